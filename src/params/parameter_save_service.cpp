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
// and the save is tried again 5 service calls (half a second) later, so that it is
// written soon after the disk has room again or the folder can be written. The
// trouble is logged when it starts and when it ends, not at every try.
constexpr std::int32_t kRetryAfterCalls = 5;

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

// A pending save or retry keeps the loop waking for the 100 ms slot, which counts
// it down; an idle program without one does not wake for the slot.
bool saveFallsDueSoon() {
    return parameterValues().SaveCountdown > 0;
}

void saveBeforeStop() {
    if (parameterValues().SaveCountdown <= 0)
        return;
    parameterValues().SaveCountdown = 0;
    // A second try, should the first meet a passing trouble.
    if (saveAndLog() || saveAndLog())
        return;
    qCCritical(logSettings).noquote()
        << "stopping without saving the last changes to" << parameterFilePath();
}

} // namespace M_参数保存
