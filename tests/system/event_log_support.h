#pragma once
// For the system tests of the event log: settings for two rooms, and the log file
// that the real program writes in its program folder.

#include "support/program_folder_fixture.h"

#include <QString>
#include <QStringList>
#include <optional>

inline constexpr int kLogTestComPort = 4;

// Save.KP42 in `folder`: rooms "101" and "102" with controllers 101 and 102, state 2
// is scene 4 and state 5 scene 42, the cashier at `cashierAddress` asked every 2 s,
// the line on COM4.
void writeTwoRoomSettings(const QString& folder, const QString& cashierAddress);

// Writes `path` anew with `bytes`.
void replaceFile(const QString& path, const QByteArray& bytes);

// A program folder with those settings and a room file for the cashier simulator.
struct TwoRoomFolder {
    TwoRoomFolder(const QString& cashierAddress, const QByteArray& rooms);

    ProgramFolder folder;
    QString roomsFile;
    QStringList cashierArguments; // serves the room file on the cashier's address
};

class EventLogReader {
  public:
    explicit EventLogReader(const QString& folder);

    // Every line written so far, time stamps included.
    QStringList lines() const;
    // The lines that contain `text`.
    QStringList linesWith(const QString& text) const;
    // Waits until a line after the first `from` lines contains `text` (or
    // `timeoutMs` passed); gives its index.
    std::optional<qsizetype> waitForLine(const QString& text, int timeoutMs,
                                         qsizetype from = 0) const;
    // All lines, for a failure message.
    std::string dump() const;

  private:
    QString path;
};
