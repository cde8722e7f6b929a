/*
 * Checks edits from the windows and writes them straight into the shared room, state, serial and
 * parameter tables. Each accepted edit goes through stored, which first arms the deferred save
 * with Fun_参数保存服务(true) and then calls onChanged, so a listener always finds the save already
 * requested. Numeric settings share the range check in storeNumber, and state-row edits share
 * storeInRow, which checks the state and hands the row index to a lambda. Row 0 of the state table
 * is the copy slot: copyRow moves whole rows into and out of it.
 */
#include "params/settings.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"

namespace M_参数保存 {
namespace {

// A state code is its own row index, so states 1 to 10 need no shift and row 0 is left to the copy
// slot.
std::size_t rowOf(int state) {
    return static_cast<std::size_t>(state);
}

// Copies all five state columns with no range check of its own, so callers check the state first;
// copyRow(3, 0) fills the slot from state 3 and copyRow(0, 3) puts it back.
void copyRow(int from, int to) {
    using namespace M_项目使用;
    const std::size_t f = rowOf(from);
    const std::size_t t = rowOf(to);
    projectValues().StateScene[t] = projectValues().StateScene[f];
    projectValues().StateLock[t] = projectValues().StateLock[f];
    projectValues().StateDelay[t] = projectValues().StateDelay[f];
    projectValues().StateNLink[t] = projectValues().StateNLink[f];
    projectValues().StateLink[t] = projectValues().StateLink[f];
}

// The scene codes the scene list offers.
bool isOfferedScene(std::int32_t scene) {
    // For example 30, 41 and 42 are accepted, while 0, 31 or 35 are refused.
    return Settings::kNumberedScenes.holds(scene) || scene == Settings::kSceneAllOff ||
           scene == Settings::kSceneAllOn;
}

} // namespace

void Settings::requestSave() {
    Fun_参数保存服务(true);
}

void Settings::stored(Setting what) {
    requestSave();
    if (onChanged)
        onChanged(what);
}

// A refused value leaves the field untouched: setFontSize(31) returns false and arms no save.
bool Settings::storeNumber(Setting what, std::int32_t& value, std::int32_t offered,
                           NumberRange range) {
    if (!range.holds(offered))
        return false;
    value = offered;
    stored(what);
    return true;
}

// The state is checked before the lambda runs, so the lambda may index its row without a check of
// its own.
bool Settings::storeInRow(int state, Setting what, auto store) {
    if (!kStates.holds(state))
        return false;
    store(M_项目使用::projectValues(), rowOf(state));
    stored(what);
    return true;
}

bool Settings::setRoomCount(std::int32_t rooms) {
    return storeNumber(Setting::RoomCount, M_房间::roomValues().RoomCount, rooms, kRoomCounts);
}

bool Settings::setComPort(std::int32_t port) {
    return storeNumber(Setting::ComPort, MZ_alluse::serialValues().ComPort, port, kPorts);
}

bool Settings::setFontSize(std::int32_t size) {
    return storeNumber(Setting::FontSize, M_房间::roomValues().FontSize, size, kFontSizes);
}

bool Settings::setQueryInterval(std::int32_t seconds) {
    return storeNumber(Setting::QueryInterval, M_项目使用::projectValues().QueryInterval, seconds,
                       kQueryIntervals);
}

bool Settings::setRepeatCount(std::int32_t count) {
    return storeNumber(Setting::RepeatCount, M_房间::roomValues().RepeatCount, count,
                       kRepeatCounts);
}

void Settings::setCashierHost(const QString& host) {
    M_项目使用::projectValues().CashierHost = host;
    stored(Setting::CashierHost);
}

// An empty password is stored as given; after a save, the next load reads it back as the default
// password.
void Settings::setSettingsPassword(const QString& password) {
    parameterValues().SettingsPassword = password;
    stored(Setting::SettingsPassword);
}

bool Settings::setRoomName(int room, const QString& name) {
    if (!kRooms.holds(room))
        return false;
    M_房间::roomValues().RoomName[static_cast<std::size_t>(room)] = name;
    stored(Setting::RoomName);
    return true;
}

bool Settings::setRoomAddress(int room, const QString& address) {
    if (!kRooms.holds(room))
        return false;
    M_房间::roomValues().RoomAddress[static_cast<std::size_t>(room)] = address;
    stored(Setting::RoomAddress);
    return true;
}

// The scene is checked first, so an unoffered scene returns false even for a valid state.
bool Settings::setStateScene(int state, std::int32_t scene) {
    if (!isOfferedScene(scene))
        return false;
    return storeInRow(state, Setting::StateScene,
                      [scene](auto& table, std::size_t row) { table.StateScene[row] = scene; });
}

bool Settings::setStateLock(int state, bool locked) {
    return storeInRow(state, Setting::StateLock, [locked](auto& table, std::size_t row) {
        table.StateLock[row] = locked ? 1 : 0;
    });
}

bool Settings::setStateDelay(int state, std::int32_t seconds) {
    return storeInRow(state, Setting::StateDelay,
                      [seconds](auto& table, std::size_t row) { table.StateDelay[row] = seconds; });
}

bool Settings::setStateNLink(int state, const QString& hexText) {
    return storeInRow(state, Setting::StateNLink, [&hexText](auto& table, std::size_t row) {
        table.StateNLink[row] = hexText;
    });
}

bool Settings::setStateLink(int state, const QString& hexText) {
    return storeInRow(state, Setting::StateLink,
                      [&hexText](auto& table, std::size_t row) { table.StateLink[row] = hexText; });
}

// No stored call here, so onChanged is not told either.
bool Settings::copyStateToSlot(int state) {
    if (!kStates.holds(state))
        return false;
    copyRow(state, 0);
    return true;
}

bool Settings::pasteSlotToState(int state) {
    // The lambda ignores the table and row it is given and calls copyRow, which reaches the table
    // itself; storeInRow still supplies the state check and the StateRow notice.
    return storeInRow(state, Setting::StateRow, [state](auto&, std::size_t) { copyRow(0, state); });
}

} // namespace M_参数保存
