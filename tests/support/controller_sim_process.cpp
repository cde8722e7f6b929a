/*
 * Starts the controller simulator on a link path and collects its standard output line by line.
 * The constructor blocks until the simulator prints "listening", exits, or 10 s pass. readOutput
 * is called both from there and from waitForFrames, and it turns each " rx " line into a received
 * frame. Frames build up for the object's whole lifetime, and the destructor asks the process to
 * end before it kills it.
 */
#include "support/controller_sim_process.h"

#include "platform/clock.h"
#include "serial/mz_alluse.h"

ControllerSimProcess::ControllerSimProcess(const QString& linkPath,
                                           const QStringList& extraArguments) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(QStringLiteral(CONTROLLER_SIM_EXE),
                  QStringList{QStringLiteral("--link"), linkPath} + extraArguments);
    const std::uint32_t start = platform::timeGetTime();
    while (!isListening && process.state() != QProcess::NotRunning &&
           platform::elapsedMs(platform::timeGetTime(), start) < 10000) {
        process.waitForReadyRead(100);
        readOutput();
    }
}

ControllerSimProcess::~ControllerSimProcess() {
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    // Gives a killed process time to finish before the QProcess goes away.
    process.waitForFinished(3000);
}

void ControllerSimProcess::readOutput() {
    pending += process.readAllStandardOutput();
    // A line whose newline has not arrived yet stays in pending until a later read completes it.
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        lines << line;
        if (line == QStringLiteral("listening"))
            isListening = true;
        // "<time> rx AA 55 ... | meaning": a valid frame the simulator received.
        const qsizetype rx = line.indexOf(QStringLiteral(" rx "));
        if (rx < 0)
            continue;
        // The hex digits lie between " rx " and the first '|', so "t rx AA 55 | meaning" gives "AA
        // 55".
        const QString hex = line.mid(rx + 4).section(u'|', 0, 0).trimmed();
        Frame frame;
        for (const QString& pair : hex.split(u' ', Qt::SkipEmptyParts))
            frame.push_back(static_cast<std::uint8_t>(pair.toUInt(nullptr, 16)));
        received.push_back(std::move(frame));
    }
}

const std::vector<ControllerSimProcess::Frame>&
ControllerSimProcess::waitForFrames(std::size_t count, int ms) {
    const std::uint32_t start = platform::timeGetTime();
    readOutput();
    // Polls every 5 ms until count frames are held or ms pass, then returns every frame received
    // so far, which may be fewer than count.
    while (received.size() < count &&
           platform::elapsedMs(platform::timeGetTime(), start) < static_cast<std::uint32_t>(ms)) {
        MZ_alluse::Fun_延时(5);
        readOutput();
    }
    return received;
}

std::vector<std::uint8_t> ControllerSimProcess::payloadOf(const Frame& frame) {
    if (frame.size() < 8)
        return {};
    // The payload lies between the command at index 6 and the last byte, the checksum, so a 9-byte
    // frame gives its single byte at index 7.
    return {frame.begin() + 7, frame.end() - 1};
}
