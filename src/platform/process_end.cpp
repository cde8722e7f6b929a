/*
 * Ends the process with _exit after flushing the event log and every stdio stream, or hands the
 * status to a test hook instead.
 */
#include "platform/process_end.h"

#include "platform/event_log.h"

#include <cstdio>
#include <unistd.h>

namespace platform {
namespace {
std::function<void(int)> endHook;
}

void endProcess(int status) {
    if (endHook) {
        endHook(status);
        return;
    }
    flushEventLog();
    std::fflush(nullptr);
    ::_exit(status);
}

TestSeam endProcessHookForTest(std::function<void(int)> hook) {
    return replaceForTest(endHook, std::move(hook));
}

} // namespace platform
