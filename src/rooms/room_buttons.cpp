#include "rooms/room_buttons.h"

#include "params/shared_values.h"
#include "rooms/form_main.h"
#include "rooms/room_cycle.h"

namespace M_房间 {
namespace {

using window_parts::SystemColour;

constexpr int kRoomsPerPage = Form主窗体::kRoomButtons;
constexpr int kDefaultFontSize = 9;
// The caption line that shows the room's address.
constexpr int kAddressLine = 1;

// A room the table holds and that is in use.
bool roomInUse(int room) {
    return room >= 1 && room <= roomValues().RoomCount && room <= kMaxRooms;
}

// Name, address and, for a room with a state, "[state]" and the seconds it still
// waits, each on a line of its own.
QString roomCaption(int room) {
    const auto r = static_cast<std::size_t>(room);
    QString caption =
        roomValues().RoomName[r] + QStringLiteral("\r\n") + roomValues().RoomAddress[r];
    if (roomValues().RoomState[r] >= 1) {
        caption += QStringLiteral("\r\n[%1]").arg(roomValues().RoomState[r]);
        if (roomValues().RoomDelayCount[r] >= 1)
            caption += QStringLiteral(" %1s").arg(roomValues().RoomDelayCount[r]);
    }
    return caption;
}

// The legend colour of a state 0 to 10; any other state has none.
QColor stateColour(const Form主窗体& window, std::int32_t state) {
    if (state >= 0 && state <= Form主窗体::kLegendLabels)
        return window_parts::backColour(*window.Label状态(state));
    return window_parts::systemColour(SystemColour::WindowBackground);
}

int buttonFontSize() {
    if (roomValues().FontSize < 1)
        roomValues().FontSize = kDefaultFontSize;
    return roomValues().FontSize;
}

void refreshRoomButton(Form主窗体& window, int button, bool colourButtons) {
    window_parts::ColourButton& roomButton = *window.Command房间(button);
    const int room = Fun_按钮房号(button);
    QColor colour;
    if (roomInUse(room)) {
        roomButton.setVisible(true);
        window_parts::setTextIfChanged(roomButton, roomCaption(room));
        // An address that names no controller is marked, so that an installer sees
        // that the room can never be commanded.
        const bool commandable =
            controllerNumberOf(roomValues().RoomAddress[static_cast<std::size_t>(room)]) > 0;
        roomButton.setMarkedLine(commandable ? -1 : kAddressLine);
        colour = stateColour(window, roomValues().RoomState[static_cast<std::size_t>(room)]);
    } else {
        window_parts::setTextIfChanged(roomButton, QString());
        roomButton.setVisible(false);
        colour = window_parts::systemColour(SystemColour::WindowBackground);
    }
    window_parts::setPointSizeIfChanged(roomButton, buttonFontSize());
    // While the operator colours by hand, the colours set by the legend stay.
    if (colourButtons)
        window_parts::setBackColour(roomButton, colour);
}

} // namespace

int Fun_按钮房号(int button) {
    return button + (roomValues().CurPage - 1) * kRoomsPerPage;
}

void Fun_翻页按钮显示() {
    Form主窗体* window = Form主窗体::instance();
    if (!window)
        return;
    const bool secondPage = roomValues().RoomCount > kRoomsPerPage;
    const bool thirdPage = roomValues().RoomCount > 2 * kRoomsPerPage;
    window->Command翻页(1)->setVisible(secondPage);
    window->Command翻页(2)->setVisible(secondPage);
    window->Command翻页(3)->setVisible(thirdPage);
    const int lastPage = thirdPage ? 3 : secondPage ? 2 : 1;
    if (roomValues().CurPage > lastPage) {
        roomValues().CurPage = 1;
        // As when page 1 is chosen: page 1 marked and its first room selected, so
        // that the marked page and the room in the edit boxes are the ones shown.
        window->markChosenPage(1);
        window->roomButtonClicked(1);
    }
}

void Fun_房间显示刷新() {
    Form主窗体* window = Form主窗体::instance();
    if (!window)
        return;
    Fun_翻页按钮显示();
    const bool colourButtons = !window->check->isChecked();
    for (int button = 1; button <= Form主窗体::kRoomButtons; ++button)
        refreshRoomButton(*window, button, colourButtons);
}

} // namespace M_房间
