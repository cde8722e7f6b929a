#include "params/parameter_file.h"

#include "platform/program_folder.h"

namespace M_参数保存 {
namespace {

// A change is written on the second service call after it (100 to 200 ms later).
constexpr std::int32_t kSaveAfterCalls = 2;

// After a failed write the values stay in memory, the old file stays as it was,
// and the save is tried again 100 service calls later: 10 s while the loop
// passes every 100 ms, longer while it idles.
constexpr std::int32_t kRetryAfterCalls = 100;

} // namespace

std::int32_t SaveCountdown = 0;

QString parameterFilePath() {
    return platform::programFolder() + QStringLiteral("/Save.KP42");
}

void Fun_参数保存服务(bool request) {
    if (request) {
        SaveCountdown = kSaveAfterCalls;
        return;
    }
    if (SaveCountdown <= 0)
        return;
    if (--SaveCountdown > 0)
        return;
    if (!Fun_参数保存())
        SaveCountdown = kRetryAfterCalls;
}

// A retry is counted down by the passes the loop makes anyway; only its last two
// calls wake the loop, so a folder that cannot be written does not keep an idle
// program waking every 100 ms.
bool saveFallsDueSoon() {
    return SaveCountdown > 0 && SaveCountdown <= kSaveAfterCalls;
}

} // namespace M_参数保存
