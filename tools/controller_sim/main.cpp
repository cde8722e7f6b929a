// controller-sim: stands in for the room controllers on the far end of the serial
// line, for installers checking a line and for the tests. It prints every frame it
// receives (time stamp, raw bytes, meaning) and answers each valid frame with one
// valid frame. Every line is flushed at once so that it can be read live.
//
//   controller-sim --link /opt/roombridge/COM3        pseudo-terminal behind COM3
//   controller-sim /dev/ttyUSB1                        a real line, null-modem wired
//   controller-sim --help

#include "frame_report.h"
#include "platform/exit_signals.h"
#include "platform/serial_line_end.h"
#include "serial/frame_protocol.h"
#include "sim_options.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kReadWaitMs = 100;
// An incomplete frame left this long without a further byte is noise.
constexpr int kStaleAfterMs = 200;
constexpr std::size_t kBufferSize = 2000;

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void sayTimed(const QString& what) {
    say(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + what);
}

std::vector<std::uint8_t> noiseBytes(int count) {
    // Never 0xAA, so that noise cannot start a header.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0x01 + i % 0x80));
    return bytes;
}

class Simulator {
  public:
    Simulator(const SimOptions& options, platform::SerialLineEnd& line)
        : options(options), line(line) {
        sinceStart.start();
    }

    // Takes newly received bytes, reports and answers the frames they complete.
    void take(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) {
            if (filled == static_cast<int>(buffer.size()))
                dropAll("overflow");
            buffer[static_cast<std::size_t>(filled++)] = byte;
        }
        sinceLastByte.start();
        scan();
    }

    // Says once, with a time stamp, that the faults asked for have ended.
    void reportFaultOver() {
        if (options.faultForMs >= 0 && !faultOverReported && !faultNow()) {
            faultOverReported = true;
            sayTimed(QStringLiteral("fault over"));
        }
    }

    // Drops an incomplete frame that has waited too long for its remaining bytes.
    void expireStale() {
        if (filled > 0 && sinceLastByte.isValid() && sinceLastByte.elapsed() > kStaleAfterMs)
            dropAll("incomplete");
    }

  private:
    void scan() {
        // The receive buffer's rules stop dropping noise early; keep going while the
        // scan makes progress, so that a frame after noise is answered at once.
        for (int before = -1; filled > 0 && filled != before;) {
            before = filled;
            const std::vector<std::uint8_t> front(buffer.begin(), buffer.begin() + filled);
            std::size_t taken = 0; // bytes of `front` already counted as noise or frames
            const auto noiseUpTo = [&](std::size_t end) {
                if (end > taken)
                    noise.insert(noise.end(), front.begin() + static_cast<std::ptrdiff_t>(taken),
                                 front.begin() + static_cast<std::ptrdiff_t>(end));
                taken = std::max(taken, end);
            };
            M_串口协议::scanFrames(buffer, filled, [&](auto frame, bool checksumOk) {
                // The frame sits at the front of what is left of the buffer.
                const auto at = static_cast<std::size_t>(before - filled);
                noiseUpTo(at);
                taken = at + frame.size();
                reportNoise();
                handleFrame(frame, checksumOk);
            });
            noiseUpTo(static_cast<std::size_t>(before - filled));
        }
        reportNoise();
    }

    void reportNoise(const char* why = nullptr) {
        if (noise.empty())
            return;
        sayTimed(QStringLiteral("noise %1 bytes%2: %3")
                     .arg(noise.size())
                     .arg(why ? QStringLiteral(" (%1)").arg(QLatin1String(why)) : QString())
                     .arg(spacedHex(noise)));
        noise.clear();
    }

    void handleFrame(std::span<const std::uint8_t> frame, bool checksumOk) {
        if (!checksumOk) {
            sayTimed(QStringLiteral("bad-checksum ") + spacedHex(frame));
            return;
        }
        sayTimed(QStringLiteral("rx ") + spacedHex(frame) + QStringLiteral(" | ") +
                 describeFrame(frame));
        if (!(options.silent && faultNow()))
            reply(frame[6]);
    }

    // Whether the faults asked for (silence, noise, bad checksums) still last.
    bool faultNow() const {
        return options.faultForMs < 0 || sinceStart.elapsed() < options.faultForMs;
    }

    void reply(std::uint8_t receivedCommand) {
        if (options.delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(options.delayMs));
        const bool fault = faultNow();
        std::vector<std::uint8_t> bytes = noiseBytes(fault ? options.garbageBytes : 0);
        auto frame = M_串口协议::buildFrame(options.replyCommand.value_or(receivedCommand),
                                            options.replyPayload);
        if (fault && options.badChecksum)
            frame.back() ^= 0xFF;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        const bool sent = line.write(bytes);
        sayTimed((sent ? QStringLiteral("tx ") : QStringLiteral("tx-failed ")) + spacedHex(bytes));
    }

    void dropAll(const char* why) {
        noise.insert(noise.end(), buffer.begin(), buffer.begin() + filled);
        filled = 0;
        reportNoise(why);
    }

    const SimOptions& options;
    platform::SerialLineEnd& line;
    std::array<std::uint8_t, kBufferSize> buffer{};
    int filled = 0;
    std::vector<std::uint8_t> noise; // dropped bytes not yet reported
    QElapsedTimer sinceLastByte;
    QElapsedTimer sinceStart;
    bool faultOverReported = false;
};

std::unique_ptr<platform::SerialLineEnd> openLine(const SimOptions& options) {
    if (!options.device.isEmpty()) {
        auto line = platform::SerialLineEnd::openDevice(options.device);
        if (line)
            say(QStringLiteral("device ") + options.device);
        return line;
    }
    auto line = platform::SerialLineEnd::createPseudoTerminal();
    if (line)
        say(QStringLiteral("pty ") + line->peerPath());
    return line;
}

// Points the link at the pseudo-terminal, replacing an old link left by an earlier
// run but never a file that is not a link.
bool makeLink(const QString& linkPath, const QString& target) {
    if (QFileInfo(linkPath).isSymLink())
        QFile::remove(linkPath);
    if (!QFile::link(target, linkPath))
        return false;
    say(QStringLiteral("link ") + linkPath + QStringLiteral(" -> ") + target);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    const auto options = parseSimOptions(app.arguments(), exitCode);
    if (!options)
        return exitCode;

    const auto line = openLine(*options);
    if (!line) {
        std::fprintf(stderr, "controller-sim: cannot open %s\n",
                     options->device.isEmpty() ? "a pseudo-terminal" : qPrintable(options->device));
        return 1;
    }
    if (!options->linkPath.isEmpty() && !makeLink(options->linkPath, line->peerPath())) {
        std::fprintf(stderr, "controller-sim: cannot create the link %s\n",
                     qPrintable(options->linkPath));
        return 1;
    }

    bool quit = false;
    platform::installExitSignalHandlers([&quit] { quit = true; });
    Simulator simulator(*options, *line);
    say(QStringLiteral("listening"));
    while (!quit) {
        const auto bytes = line->read(kReadWaitMs);
        QCoreApplication::processEvents(); // a stop signal arrives as an event
        if (!bytes) {
            sayTimed(QStringLiteral("line gone"));
            exitCode = 1;
            break;
        }
        simulator.reportFaultOver();
        if (bytes->empty())
            simulator.expireStale();
        else
            simulator.take(*bytes);
    }
    if (!options->linkPath.isEmpty())
        QFile::remove(options->linkPath);
    return exitCode;
}
