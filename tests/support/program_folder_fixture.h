#pragma once
// A temporary program folder holding a copy of the real roombridge executable,
// for tests that run the program as an installer would.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class ProgramFolder {
  public:
    ProgramFolder();

    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }
    bool ready() const { return !executable.isEmpty(); }

    // Starts the program from this folder (offscreen); the caller owns the process.
    std::unique_ptr<QProcess> start() const;

    // True while some running program holds the folder's single-instance lock.
    bool instanceLockHeld() const;
    // Waits (letting events run) until the lock is held or `ms` passed.
    bool waitForInstanceLock(int ms) const;

  private:
    QTemporaryDir dir;
    QString executable;
};
