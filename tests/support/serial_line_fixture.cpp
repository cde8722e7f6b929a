#include "support/serial_line_fixture.h"

#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

ComLinkFolder::ComLinkFolder() {
    platform::setProgramFolderForTest(dir.path());
}

ComLinkFolder::~ComLinkFolder() {
    platform::setProgramFolderForTest(QString());
}

QString ComLinkFolder::linkPath(int port) const {
    return dir.filePath(QStringLiteral("COM") + QString::number(port));
}

bool ComLinkFolder::link(int port, const QString& device) {
    remove(port);
    return QFile::link(device, linkPath(port));
}

void ComLinkFolder::remove(int port) {
    const QString path = linkPath(port);
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);
}

void ComLinkFolder::linkAllNowhere() {
    for (int port = 1; port <= 30; ++port)
        link(port, dir.filePath(QStringLiteral("nowhere")));
}

std::vector<std::uint8_t> readBytes(platform::SerialLineEnd& line, std::size_t count,
                                    int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    QElapsedTimer timer;
    timer.start();
    while (bytes.size() < count && timer.elapsed() < timeoutMs) {
        const auto more = line.read(static_cast<int>(timeoutMs - timer.elapsed()));
        if (!more)
            break;
        bytes.insert(bytes.end(), more->begin(), more->end());
    }
    return bytes;
}

std::vector<std::uint8_t> hexBytes(const char* spacedHex) {
    std::vector<std::uint8_t> bytes;
    for (const QString& pair : QString::fromLatin1(spacedHex).split(u' ', Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(pair.toUInt(nullptr, 16)));
    return bytes;
}

ControllerSim::ControllerSim(const QStringList& arguments) {
    QString executable = qEnvironmentVariable("CONTROLLER_SIM_EXE");
    if (executable.isEmpty())
        executable = QStringLiteral(CONTROLLER_SIM_EXE_DEFAULT);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(executable, arguments);
    if (!process.waitForStarted(5000))
        return;
    listening = waitForLine(QStringLiteral("listening"), 10000).has_value();
    for (const QString& line : printed) {
        if (line.startsWith(QStringLiteral("pty ")))
            ptyPath = line.section(u' ', 1, 1);
    }
}

ControllerSim::~ControllerSim() {
    stop();
}

int ControllerSim::stop() {
    if (process.state() == QProcess::NotRunning)
        return process.exitCode();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    collect();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void ControllerSim::collect() {
    partialLine += process.readAllStandardOutput();
    qsizetype end;
    while ((end = partialLine.indexOf('\n')) >= 0) {
        printed << QString::fromUtf8(partialLine.left(end));
        partialLine.remove(0, end + 1);
    }
}

QStringList ControllerSim::lines() {
    QCoreApplication::processEvents();
    collect();
    return printed;
}

std::optional<QString> ControllerSim::waitForLine(const QString& text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        collect();
        for (const QString& line : printed) {
            if (line.contains(text))
                return line;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return std::nullopt;
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
}

QStringList ControllerSim::receivedFrames() {
    QStringList frames;
    for (const QString& line : lines()) {
        const qsizetype at = line.indexOf(QStringLiteral(" rx "));
        if (at >= 0)
            frames << line.mid(at + 4).section(QStringLiteral(" | "), 0, 0);
    }
    return frames;
}

QStringList ControllerSim::waitForFrames(qsizetype count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QStringList frames = receivedFrames();
    while (frames.size() < count && timer.elapsed() < timeoutMs &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        frames = receivedFrames();
    }
    return frames;
}
