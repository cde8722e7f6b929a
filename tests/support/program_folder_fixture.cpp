/*
 * Sets up a temporary program folder holding a copy of the program and starts it from there. The
 * caller owns the returned QProcess. The lock helpers find out whether the single-instance lock in
 * a folder is held by trying to take it themselves.
 */
#include "support/program_folder_fixture.h"

#include "support/test_child.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ProgramFolder::ProgramFolder() {
    QString built = qEnvironmentVariable("ROOMBRIDGE_EXE");
    if (built.isEmpty())
        built = QStringLiteral(ROOMBRIDGE_EXE_DEFAULT);
    const QString copy = dir.filePath(QStringLiteral("roombridge"));
    // An empty path or a failed copy leaves `executable` empty, which makes ready() false.
    if (!built.isEmpty() && QFile::copy(built, copy))
        executable = copy;
}

std::unique_ptr<QProcess> ProgramFolder::start(const QString& display) const {
    return start(Start{display, {}, {}});
}

std::unique_ptr<QProcess> ProgramFolder::start(const Start& how) const {
    auto process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               how.display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!how.display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), how.display);
    for (const QString& entry : how.environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir.path());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    startsAsTestChild(*process, how.inChild);
    process->start(executable, {});
    // The process is returned whether or not it started within 5 s; the caller reads its state.
    process->waitForStarted(5000);
    return process;
}

bool instanceLockHeldIn(const QString& folder) {
    const QByteArray lockPath = (folder + QStringLiteral("/roombridge.lock")).toLocal8Bit();
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A failing non-blocking exclusive flock means another process holds the lock. A missing file
    // means nobody holds it, and closing the descriptor releases a lock that was taken here.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool waitForInstanceLockIn(const QString& folder, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!instanceLockHeldIn(folder)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}
