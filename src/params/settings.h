#pragma once
// The one way the windows change the values the parameter file stores.
// Each setter takes only a value the window can offer, stores it in its shared
// table, asks for the deferred save and tells `onChanged`. The object holds no
// value of its own: the tables stay the system's data, read where they are used,
// so any number of these objects agree.

#include "params/shared_values.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace M_参数保存 {

// What a change stored.
enum class Setting {
    RoomCount,
    ComPort,
    FontSize,
    QueryInterval,
    RepeatCount,
    CashierHost,
    SettingsPassword,
    StateScene,
    StateLock,
    StateDelay,
    StateNLink,
    StateLink,
    StateRow, // a whole row, pasted from the copy slot
    RoomName,
    RoomAddress,
};

// The whole numbers from `first` to `last`.
struct NumberRange {
    int first;
    int last;
    constexpr bool holds(std::int64_t value) const { return value >= first && value <= last; }
};

class Settings {
  public:
    // What the settings window's lists offer, "1" up to the last.
    static constexpr NumberRange kRoomCounts{1, M_房间::kMaxRooms};
    static constexpr NumberRange kFontSizes{1, 30};
    static constexpr NumberRange kQueryIntervals{1, 30};
    static constexpr NumberRange kRepeatCounts{1, 10};
    static constexpr NumberRange kNumberedScenes{1, 30};
    static constexpr std::int32_t kSceneAllOff = 41; // "全关"
    static constexpr std::int32_t kSceneAllOn = 42;  // "全开"
    // Port numbers start at 1 and the file keeps one byte of them; the window's
    // list narrows them to the free ports it found.
    static constexpr NumberRange kPorts{1, 255};
    // The states whose rows the window edits; row 0 is the copy slot.
    static constexpr NumberRange kStates{1, M_项目使用::kStateCount};
    // The rooms the main window's edit row names and addresses.
    static constexpr NumberRange kRooms{1, M_房间::kMaxRooms};

    // Each stores a value the window offers and returns true; any other value
    // changes nothing, asks for nothing and returns false. Storing the value a
    // table already holds asks for a save as well, as every edit on the window
    // always has.
    bool setRoomCount(std::int32_t rooms);
    bool setComPort(std::int32_t port);
    bool setFontSize(std::int32_t size);
    bool setQueryInterval(std::int32_t seconds);
    bool setRepeatCount(std::int32_t count);
    void setCashierHost(const QString& host);
    void setSettingsPassword(const QString& password);

    // The row of a state 1 to 10. The scene is 1 to 30 or one of the two above;
    // the delay any number of seconds the delay box reads. The Link texts are
    // stored as given: a save cuts them in memory to 250 characters.
    bool setStateScene(int state, std::int32_t scene);
    bool setStateLock(int state, bool locked);
    bool setStateDelay(int state, std::int32_t seconds);
    bool setStateNLink(int state, const QString& hexText);
    bool setStateLink(int state, const QString& hexText);

    // A room's name or controller address, as typed in the main window's edit
    // row (room 1 to the table's last).
    bool setRoomName(int room, const QString& name);
    bool setRoomAddress(int room, const QString& address);

    // Copies the state's row to the copy slot. The slot is never stored, so
    // copying asks for no save.
    bool copyStateToSlot(int state);
    // Copies the copy slot's row to the state (an empty row before any copy).
    bool pasteSlotToState(int state);

    // Asks for the deferred save with no value stored: a click on the window that
    // changes nothing (a preset box cleared) still asks for one, as it always has.
    void requestSave();

    // Told of every value stored (the same one too), after the save was asked for.
    std::function<void(Setting)> onChanged;

  private:
    // Asks for the save and tells of the change.
    void stored(Setting what);
    bool storeNumber(Setting what, std::int32_t& value, std::int32_t offered, NumberRange range);
    bool storeInRow(int state, Setting what, auto store);
};

} // namespace M_参数保存
