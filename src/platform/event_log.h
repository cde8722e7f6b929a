#pragma once
// The event log: every Qt log message becomes one line with a time stamp, on
// standard error and, when standard error is not the systemd journal, also in
// <folder>/roombridge.log. When it is the journal, a line has no time stamp of
// ours but the journal's priority prefix ("<4>" for a warning), so that
// `journalctl -p warning` shows exactly the warnings. That file is rotated at 1 MiB (roombridge.log
// → roombridge.log.1 → roombridge.log.2), so the log never takes more than 3 MiB.
//
// Lines are handed to a writer thread through a bounded queue, so logging never
// waits for a disk or a pipe; when the queue is full, lines are dropped and
// counted, and the count is logged once there is room again. A file that cannot
// be written (full disk, read-only folder) turns the file log off, with one line
// on standard error; standard error goes on, and the file is tried again every
// few seconds while there are lines to write (see rotating_log_file.h).

#include <QString>
#include <cstdint>

namespace platform {

struct EventLogLimits {
    std::int64_t fileBytes = 1024 * 1024; // a file is rotated before it grows past this
    int keptFiles = 3;                    // roombridge.log and this many minus one older ones
};

// Installs the log as Qt's message handler. An empty folder: standard error only.
void installEventLog(const QString& folder, EventLogLimits limits = {});

// Waits (at most a second) until the queued lines are written; called before the
// process ends.
void flushEventLog();

// Whether standard error is connected to the systemd journal ($JOURNAL_STREAM
// names its device and inode).
bool standardErrorIsJournal();

// The log file's path in `folder`.
QString eventLogPath(const QString& folder);

} // namespace platform
