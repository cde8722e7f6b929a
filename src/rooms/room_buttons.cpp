#include "rooms/room_buttons.h"

#include "params/shared_values.h"
#include "platform/window_system.h"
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
    return roomValues().FontSize < 1 ? kDefaultFontSize : roomValues().FontSize;
}

// What a room button shows for the tables as they are now.
struct ButtonLook {
    bool visible = false;
    QString caption;
    QColor colour;
    // The caption line drawn as a warning, or -1: an address that names no
    // controller is marked, so that an installer sees the room can never be
    // commanded.
    int markedLine = -1;
    // The room and state the colour stands for.
    window_parts::ColourButton::ColouredFor colouredFor;
};

ButtonLook lookOf(const Form主窗体& window, int button) {
    const int room = Fun_按钮房号(button);
    if (!roomInUse(room))
        return {
            false, QString(), window_parts::systemColour(SystemColour::WindowBackground), -1, {}};
    const auto r = static_cast<std::size_t>(room);
    const bool commandable = controllerNumberOf(roomValues().RoomAddress[r]) > 0;
    const std::int32_t state = roomValues().RoomState[r];
    return {true,
            roomCaption(room),
            stateColour(window, state),
            commandable ? -1 : kAddressLine,
            {room, state}};
}

// The whole name, address and state of a room, for the tooltip of its button: the
// caption may be cut, and its state shows only as a number.
QString toolTipOf(const Form主窗体& window, int room) {
    const auto r = static_cast<std::size_t>(room);
    const QString& address = roomValues().RoomAddress[r];
    const int controller = controllerNumberOf(address);
    const std::int32_t state = roomValues().RoomState[r];
    QString text = QStringLiteral("房间名称: ") + roomValues().RoomName[r] +
                   QStringLiteral("\n主控IP: ") + address;
    text += controller > 0 ? QStringLiteral("  (控制器 %1)").arg(controller)
                           : QStringLiteral("  (无控制器编号，不发送指令)");
    text += QStringLiteral("\n房态: ");
    text += state >= 1 && state <= Form主窗体::kLegendLabels ? window.Label状态(state)->text()
                                                             : QStringLiteral("[%1]").arg(state);
    if (state >= 1 && roomValues().RoomDelayCount[r] >= 1)
        text += QStringLiteral("  %1s").arg(roomValues().RoomDelayCount[r]);
    return text;
}

// Whether the refresh paints the button in its state's colour. While the operator
// colours by hand the colours stay, except on a button whose room or state changed
// since it was coloured (the cashier reported another state, another page is
// shown): its colour would no longer agree with its caption.
bool takesColour(const window_parts::ColourButton& roomButton, const ButtonLook& look,
                 bool colourButtons) {
    if (colourButtons)
        return true;
    return look.visible && roomButton.colouredFor != look.colouredFor;
}

void refreshRoomButton(Form主窗体& window, int button, bool colourButtons) {
    window_parts::ColourButton& roomButton = *window.Command房间(button);
    const ButtonLook look = lookOf(window, button);
    if (look.visible)
        roomButton.setVisible(true);
    if (roomButton.text() != look.caption) {
        roomButton.setText(look.caption);
        roomButton.setToolTip(look.visible ? toolTipOf(window, look.colouredFor.room) : QString());
    }
    roomButton.setMarkedLine(look.markedLine);
    roomButton.setMiddleCutLine(kAddressLine);
    if (!look.visible)
        roomButton.setVisible(false);
    window_parts::setPointSizeIfChanged(roomButton, buttonFontSize());
    if (takesColour(roomButton, look, colourButtons)) {
        window_parts::setBackColour(roomButton, look.colour);
        roomButton.colouredFor = look.colouredFor;
    }
}

bool showsLook(const Form主窗体& window, int button, bool colourButtons) {
    const window_parts::ColourButton& roomButton = *window.Command房间(button);
    const ButtonLook look = lookOf(window, button);
    return roomButton.isHidden() != look.visible && roomButton.text() == look.caption &&
           roomButton.markedLine() == look.markedLine &&
           roomButton.font().pointSize() == buttonFontSize() &&
           (!takesColour(roomButton, look, colourButtons) ||
            (roomButton.autoFillBackground() &&
             window_parts::backColour(roomButton) == look.colour &&
             roomButton.colouredFor == look.colouredFor));
}

// The page buttons shown and the page chosen, for the room count as it is now.
struct PageLook {
    bool secondPage = false;
    bool thirdPage = false;
    int lastPage = 1;
};

PageLook pageLook() {
    PageLook look;
    look.secondPage = roomValues().RoomCount > kRoomsPerPage;
    look.thirdPage = roomValues().RoomCount > 2 * kRoomsPerPage;
    look.lastPage = look.thirdPage ? 3 : look.secondPage ? 2 : 1;
    return look;
}

bool showsPages(const Form主窗体& window) {
    const PageLook look = pageLook();
    return window.Command翻页(1)->isHidden() != look.secondPage &&
           window.Command翻页(2)->isHidden() != look.secondPage &&
           window.Command翻页(3)->isHidden() != look.thirdPage &&
           roomValues().CurPage <= look.lastPage;
}

} // namespace

int Fun_按钮房号(int button) {
    return button + (roomValues().CurPage - 1) * kRoomsPerPage;
}

void Fun_翻页按钮显示(Form主窗体& window) {
    const PageLook look = pageLook();
    window.Command翻页(1)->setVisible(look.secondPage);
    window.Command翻页(2)->setVisible(look.secondPage);
    window.Command翻页(3)->setVisible(look.thirdPage);
    if (roomValues().CurPage > look.lastPage) {
        roomValues().CurPage = 1;
        // As when page 1 is chosen: page 1 marked and its first room selected, so
        // that the marked page and the room in the edit boxes are the ones shown.
        window.markChosenPage(1);
        window.roomButtonClicked(1);
    }
}

void Fun_房间显示刷新(Form主窗体& window) {
    if (roomValues().FontSize < 1)
        roomValues().FontSize = kDefaultFontSize;
    Fun_翻页按钮显示(window);
    // Where nobody sees the grid (a platform that draws into memory) its hundred
    // buttons are left as they are; the page and the font above still follow the
    // tables.
    if (!platform::windowsSeen())
        return;
    const bool colourButtons = !window.check->isChecked();
    for (int button = 1; button <= Form主窗体::kRoomButtons; ++button)
        refreshRoomButton(window, button, colourButtons);
}

bool gridOutOfDate(const Form主窗体& window) {
    if (!showsPages(window))
        return true;
    const bool colourButtons = !window.check->isChecked();
    for (int button = 1; button <= Form主窗体::kRoomButtons; ++button) {
        if (!showsLook(window, button, colourButtons))
            return true;
    }
    return false;
}

} // namespace M_房间
