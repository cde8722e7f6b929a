#pragma once
// A temporary program folder holding a copy of the real roombridge executable,
// for tests that run the program as an installer would.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// True while some running program holds the single-instance lock of `folder`.
bool instanceLockHeldIn(const QString& folder);
// Waits until the lock of `folder` is held or `ms` passed.
bool waitForInstanceLockIn(const QString& folder, int ms);

class ProgramFolder {
  public:
    ProgramFolder();

    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }
    bool ready() const { return !executable.isEmpty(); }

    // Starts the program from this folder, offscreen, or on the X server
    // `display` when one is named; the caller owns the process.
    std::unique_ptr<QProcess> start(const QString& display = {}) const;

    struct Start {
        QString display;               // offscreen when empty
        QStringList environment;       // "NAME=value" entries added to the test's own
        std::function<void()> inChild; // runs in the new process just before the
                                       // program starts (to change its standard
                                       // streams, say): async-signal-safe calls only
    };
    std::unique_ptr<QProcess> start(const Start& how) const;

    bool instanceLockHeld() const { return instanceLockHeldIn(path()); }
    bool waitForInstanceLock(int ms) const { return waitForInstanceLockIn(path(), ms); }

  private:
    QTemporaryDir dir;
    QString executable;
};
