#include "params/parameter_file.h"

#include "params/shared_values.h"
#include "platform/condition_log.h"
#include "platform/log_categories.h"
#include "platform/program_folder.h"

namespace M_参数保存 {
namespace {

// A change is written on the second service call after it (100 to 200 ms later).
constexpr std::int32_t kSaveAfterCalls = 2;

// After a failed write the values stay in memory, the old file stays as it was,
// and the save is tried again 100 service calls later: 10 s while the loop
// passes every 100 ms, longer while it idles.
constexpr std::int32_t kRetryAfterCalls = 100;

platform::ConditionLog& saveTrouble() {
    static platform::ConditionLog log(logSettings());
    return log;
}

bool saveAndLog() {
    const platform::FileWrite saved = Fun_参数保存();
    if (saved) {
        saveTrouble().over();
        qCInfo(logSettings).noquote() << "settings saved to" << parameterFilePath();
        return true;
    }
    saveTrouble().seen(QStringLiteral("settings cannot be saved to %1 (%2); they are kept in "
                                      "memory and saved once it can be written")
                           .arg(parameterFilePath(), saved.problem));
    return false;
}

} // namespace

QString parameterFilePath() {
    return platform::programFolder() + QStringLiteral("/Save.KP42");
}

void Fun_参数保存服务(bool request) {
    if (request) {
        parameterValues().SaveCountdown = kSaveAfterCalls;
        return;
    }
    if (parameterValues().SaveCountdown <= 0)
        return;
    if (--parameterValues().SaveCountdown > 0)
        return;
    if (!saveAndLog())
        parameterValues().SaveCountdown = kRetryAfterCalls;
}

// A retry is counted down by the passes the loop makes anyway; only its last two
// calls wake the loop, so a folder that cannot be written does not keep an idle
// program waking every 100 ms.
bool saveFallsDueSoon() {
    return parameterValues().SaveCountdown > 0 &&
           parameterValues().SaveCountdown <= kSaveAfterCalls;
}

} // namespace M_参数保存
