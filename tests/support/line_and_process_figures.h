#pragma once
// What the system tests and the long-run benchmark read off a running program and
// its line: its peak memory and open files, the frames the controller simulator
// printed, and the parameter file they start it with.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

inline constexpr int kDayMs = 24 * 3600 * 1000;

// The parameter file for the current shared values (written with the program's
// own code); its bytes, or nothing when it could not be written.
QByteArray writeParameterFile(const QString& path);

// VmHWM of a process in KiB; -1 when it cannot be read.
long peakMemoryKiB(qint64 pid);
// Open file descriptors of a process; -1 when they cannot be read.
int openFileCount(qint64 pid);

// Milliseconds of the day of a controller simulator line "HH:mm:ss.zzz …".
int controllerLineTime(const QString& line);
// Milliseconds from one time of day to a later one (across midnight too).
int msBetween(int from, int to);

struct LineFrame {
    int time; // milliseconds of the day
    QString bytes;
};

// The valid frames the controller simulator received, from its printed lines.
std::vector<LineFrame> framesIn(const QStringList& simulatorLines);
// The controller numbers a scene command lists (none for any other frame).
std::vector<int> controllersCommanded(const LineFrame& frame);
bool commandsController(const LineFrame& frame, int controller);
// The longest gap between two frames in a row.
int worstGap(const std::vector<LineFrame>& frames);
