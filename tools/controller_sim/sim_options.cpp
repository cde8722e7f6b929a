/*
 * Turns the simulator's command line into a SimOptions value with QCommandLineParser, checking
 * each option's text and range, with parseHexBytes reading both hex options. Whenever the
 * simulator should not run, parseSimOptions prints help to stdout or an error to stderr, sets
 * exitCode (0 after help, 2 after any error) and returns no value. Fields whose options are absent
 * keep the defaults from SimOptions.
 */
#include "sim_options.h"

#include <QCommandLineParser>
#include <cstdio>

namespace {

// Accepts only text that toInt reads whole as an int of zero or more, so "-5", "3.5" and "" all
// give no value.
std::optional<int> nonNegative(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

// Prints the message after the program prefix, sets exit code 2 for a usage error and always
// returns false.
bool fail(const QString& message, int& exitCode) {
    std::fprintf(stderr, "controller-sim: %s\n", qPrintable(message));
    exitCode = 2;
    return false;
}

} // namespace

// Spaces are dropped before the prefix check, so "0x C6 00" becomes "C600" and gives {0xC6, 0x00}.
// An empty string passes the even-length check and gives an empty vector.
std::optional<std::vector<std::uint8_t>> parseHexBytes(QString text) {
    text.remove(u' ');
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    // An odd digit count such as "ABC" cannot split into pairs, so it gives no value.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (qsizetype at = 0; at < text.size(); at += 2) {
        bool ok = false;
        const uint value = text.mid(at, 2).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<SimOptions> parseSimOptions(const QStringList& arguments, int& exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the room controllers on a serial line: prints every frame it receives,\n"
        "decoded, and answers each valid frame with one valid frame.\n"
        "Without DEVICE it creates a pseudo-terminal and prints its path: point the\n"
        "bridge's port at it with a COM<n> link in the program folder (see --link).");
    parser.addHelpOption();
    parser.addPositionalArgument("DEVICE", "Serial device to answer on (e.g. /dev/ttyUSB1).",
                                 "[DEVICE]");
    const QCommandLineOption link("link",
                                  "Make PATH a symlink to the pseudo-terminal (removed "
                                  "at exit), e.g. <program folder>/COM3.",
                                  "PATH");
    const QCommandLineOption command("reply-command",
                                     "Command byte of each reply, in hex (default: the "
                                     "command of the received frame).",
                                     "HEX");
    const QCommandLineOption payload(
        "reply-payload", "Payload of each reply, in hex; empty for none (default 00).", "HEX");
    const QCommandLineOption delay("delay", "Wait MS milliseconds before each reply.", "MS");
    const QCommandLineOption silent("silent", "Never reply.");
    const QCommandLineOption garbage("garbage", "Send N noise bytes before each reply.", "N");
    const QCommandLineOption badChecksum("bad-checksum", "Reply with a wrong checksum.");
    const QCommandLineOption faultFor("fault-for",
                                      "Be silent, noisy or wrong (the three options above) "
                                      "only for the first MS milliseconds, then answer well.",
                                      "MS");
    parser.addOptions({link, command, payload, delay, silent, garbage, badChecksum, faultFor});
    // parse, unlike process, does not exit on a bad option, so the error goes through fail and
    // returns here.
    if (!parser.parse(arguments)) {
        fail(parser.errorText(), exitCode);
        return std::nullopt;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        exitCode = 0;
        return std::nullopt;
    }

    SimOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        fail("at most one DEVICE", exitCode);
        return std::nullopt;
    }
    // value(0) gives an empty string when no DEVICE was given, which leaves the simulator in
    // pseudo-terminal mode.
    options.device = positional.value(0);
    options.linkPath = parser.value(link);
    if (!options.device.isEmpty() && !options.linkPath.isEmpty()) {
        fail("--link goes with a pseudo-terminal, not with a DEVICE", exitCode);
        return std::nullopt;
    }
    if (parser.isSet(command)) {
        const auto bytes = parseHexBytes(parser.value(command));
        // Exactly one byte is accepted: "C6" passes, while "C600" or an empty value fails.
        if (!bytes || bytes->size() != 1) {
            fail("--reply-command takes one byte in hex, e.g. C6", exitCode);
            return std::nullopt;
        }
        options.replyCommand = bytes->front();
    }
    if (parser.isSet(payload)) {
        const auto bytes = parseHexBytes(parser.value(payload));
        if (!bytes || bytes->size() > 1192) {
            fail("--reply-payload takes up to 1192 bytes in hex", exitCode);
            return std::nullopt;
        }
        options.replyPayload = *bytes;
    }
    // An absent option, or one given an empty value, is checked as "0". So no --delay gives 0,
    // while --delay abc fails below.
    const auto delayMs = nonNegative(parser.value(delay).isEmpty() ? "0" : parser.value(delay));
    const auto garbageBytes =
        nonNegative(parser.value(garbage).isEmpty() ? "0" : parser.value(garbage));
    const auto faultForMs =
        nonNegative(parser.value(faultFor).isEmpty() ? "0" : parser.value(faultFor));
    if (!delayMs || !garbageBytes || *garbageBytes > 4096 || !faultForMs) {
        fail("--delay, --garbage and --fault-for take a number (--garbage at most 4096)", exitCode);
        return std::nullopt;
    }
    // faultForMs keeps its default of -1, meaning the faults never end, unless --fault-for was
    // given. This test is needed because the "0" fallback above would otherwise turn an absent
    // option into 0.
    if (parser.isSet(faultFor))
        options.faultForMs = *faultForMs;
    options.badChecksum = parser.isSet(badChecksum);
    options.delayMs = *delayMs;
    options.garbageBytes = *garbageBytes;
    options.silent = parser.isSet(silent);
    return options;
}
