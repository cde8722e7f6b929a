// Loading a parameter file of arbitrary bytes, as the main window does at start
// (room count preset to 10), then saving and loading again.
//
// Properties:
// - bytes without the signature change no value;
// - round trip: whatever loads, saves, and the saved bytes load again to the
//   same values. The fields that a load reads as a default when they are 0 or
//   empty (query interval, repeat count, settings password) come back as that
//   default: a 0 there is not a value the file can hold.

#include "fuzz_check.h"
#include "params/parameter_file.h"
#include "params/parameter_format.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "support/shared_values_guard.h"

#include <span>

namespace {

using testing_params::StoredValues;

// The values right before the main window loads the file.
void startOfLoad() {
    resetAllSharedValues();
    M_房间::roomValues().RoomCount = 10;
}

// What a load makes of a 0 or empty field.
StoredValues asLoaded(StoredValues values) {
    using namespace M_参数保存::format;
    if (values.QueryInterval == 0)
        values.QueryInterval = kDefaultQueryInterval;
    if (values.RepeatCount == 0)
        values.RepeatCount = kDefaultRepeatCount;
    if (values.SettingsPassword.isEmpty())
        values.SettingsPassword = M_参数保存::kDefaultPassword.toString();
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    startOfLoad();
    const StoredValues before = testing_params::currentValues();
    if (!M_参数保存::decodeParameters(std::span(data, size))) {
        FUZZ_CHECK(testing_params::currentValues() == before);
        return 0;
    }
    const StoredValues loaded = testing_params::currentValues();
    const std::vector<std::uint8_t> saved = M_参数保存::encodeParameters();

    startOfLoad();
    FUZZ_CHECK(M_参数保存::decodeParameters(saved));
    FUZZ_CHECK(testing_params::currentValues() == asLoaded(loaded));
    return 0;
}
