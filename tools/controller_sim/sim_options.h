#pragma once
// Command line of the controller simulator.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct SimOptions {
    QString device;                           // empty: create a pseudo-terminal
    QString linkPath;                         // symlink to the pseudo-terminal, or empty
    std::optional<std::uint8_t> replyCommand; // none: answer with the received command
    std::vector<std::uint8_t> replyPayload{0x00};
    int delayMs = 0;
    bool silent = false;
    int garbageBytes = 0;
    bool badChecksum = false; // replies carry a wrong checksum
    int faultForMs = -1;      // silent, garbage and bad checksums end after this; -1: never
};

// Parses the arguments (program name first). Prints help or the error and returns
// no value when the simulator should not run; `exitCode` then says how to end.
std::optional<SimOptions> parseSimOptions(const QStringList& arguments, int& exitCode);

// Hex digits (spaces allowed, an optional "0x" in front) as bytes; no value for
// anything else.
std::optional<std::vector<std::uint8_t>> parseHexBytes(QString text);
