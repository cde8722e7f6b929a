/*
 * Gives tests serial lines. ComLinkFolder is a temporary folder that serves as the program folder
 * through a test seam kept for the folder's lifetime, with COM<n> symlinks inside it.
 * ControllerSim runs the simulator as a ToolProcess and reads the frames it received from its
 * printed lines. ready() is true only once a "listening" line came within 10 s.
 */
#include "support/serial_line_fixture.h"

#include "platform/program_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

// `dir` is declared before `folderSeam`, so it already exists when its path is handed to the seam.
ComLinkFolder::ComLinkFolder() : folderSeam(platform::programFolderForTest(dir.path())) {}

QString ComLinkFolder::linkPath(int port) const {
    return dir.filePath(QStringLiteral("COM") + QString::number(port));
}

bool ComLinkFolder::link(int port, const QString& device) {
    remove(port);
    return QFile::link(device, linkPath(port));
}

void ComLinkFolder::remove(int port) {
    const QString path = linkPath(port);
    // A dangling link does not exist for QFileInfo::exists, which follows links, so isSymLink is
    // checked as well.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);
}

void ComLinkFolder::linkNowhere(int port) {
    link(port, dir.filePath(QStringLiteral("nowhere")));
}

void ComLinkFolder::linkAllNowhere() {
    for (int port = 1; port <= 30; ++port)
        linkNowhere(port);
}

std::vector<std::uint8_t> readBytes(platform::SerialLineEnd& line, std::size_t count,
                                    int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    QElapsedTimer timer;
    timer.start();
    while (bytes.size() < count && timer.elapsed() < timeoutMs) {
        // Each read gets only the time left. A read that yields nothing ends the loop, and whole
        // chunks are appended, so the result can be shorter or longer than `count`.
        const auto more = line.read(static_cast<int>(timeoutMs - timer.elapsed()));
        if (!more)
            break;
        bytes.insert(bytes.end(), more->begin(), more->end());
    }
    return bytes;
}

std::vector<std::uint8_t> hexBytes(const char* spacedHex) {
    std::vector<std::uint8_t> bytes;
    // "AA 55" gives {0xAA, 0x55}; a pair that is not hex becomes 0.
    for (const QString& pair : QString::fromLatin1(spacedHex).split(u' ', Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(pair.toUInt(nullptr, 16)));
    return bytes;
}

namespace {
QString controllerSimExecutable() {
    const QString chosen = qEnvironmentVariable("CONTROLLER_SIM_EXE");
    return chosen.isEmpty() ? QStringLiteral(CONTROLLER_SIM_EXE_DEFAULT) : chosen;
}
} // namespace

ControllerSim::ControllerSim(const QStringList& arguments)
    : tool(controllerSimExecutable(), arguments) {
    if (!tool.started())
        return;
    // The device path is the second space-separated field of the last line starting with "pty ".
    listening = waitForLine(QStringLiteral("listening"), 10000).has_value();
    for (const QString& line : tool.lines()) {
        if (line.startsWith(QStringLiteral("pty ")))
            ptyPath = line.section(u' ', 1, 1);
    }
}

int ControllerSim::stop() {
    return tool.stop();
}

QStringList ControllerSim::lines() {
    return tool.lines();
}

std::optional<QString> ControllerSim::waitForLine(const QString& text, int timeoutMs) {
    return tool.waitForLine([&](const QString& line) { return line.contains(text); }, timeoutMs,
                            ToolProcess::Waiting::blocked);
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
    // The loop also ends when the simulator stops running, with whatever frames came so far.
    while (frames.size() < count && timer.elapsed() < timeoutMs && tool.running()) {
        tool.waitForOutput(50, ToolProcess::Waiting::blocked);
        frames = receivedFrames();
    }
    return frames;
}
