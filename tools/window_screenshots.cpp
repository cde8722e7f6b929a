// window-screenshots: draws the main window, the settings window and the HTTP
// window with sample rooms and states and saves each as a PNG, for the README.
// The picture of long texts also shows a room button's tooltip as the operator
// sees it when resting the pointer on the button.
//
//   window-screenshots OUTPUT_FOLDER
//
// Runs with any Qt platform, offscreen too (QT_QPA_PLATFORM=offscreen). The
// program folder is a temporary one, so no settings of an installation are read
// or written.

#include "cashier/cashier_exchange.h"
#include "cashier/form_tcpip.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/event_pump.h"
#include "platform/program_folder.h"
#include "rooms/form_main.h"
#include "rooms/form_settings.h"
#include "rooms/main_window_load.h"
#include "rooms/room_buttons.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <cstdio>
#include <iterator>

namespace {

const char* kStateNames = "房态01=空房\n房态02=预订\n房态03=开房\n房态04=清扫\n房态05=故障\n"
                          "房态06=维修\n房态07=结账\n房态08=停用\n房态09=带客\n房态10=测试\n";

void writeStateNames(const QString& folder) {
    QFile file(folder + QStringLiteral("/system.ini"));
    if (file.open(QIODevice::WriteOnly))
        file.write(kStateNames);
}

// 120 rooms, so that two page buttons show; the first page holds every state,
// some rooms waiting out a delay and one room that has no state yet.
void fillRooms() {
    using namespace M_房间;
    roomValues().RoomCount = 120;
    roomValues().FontSize = 9;
    for (int room = 1; room <= roomValues().RoomCount; ++room) {
        const auto r = static_cast<std::size_t>(room);
        roomValues().RoomName[r] = room <= 10
                                       ? QStringLiteral("VIP%1").arg(room, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1").arg(100 + room);
        roomValues().RoomAddress[r] = QStringLiteral("192.168.1.%1").arg(room + 10);
        roomValues().RoomState[r] = room % 11;
        roomValues().RoomDelayCount[r] = room % 7 == 0 ? 12 : 0;
    }
    roomValues().RoomName[3] = QStringLiteral("豪华包");
    roomValues().RoomState[12] = 0;
}

void fillStates() {
    using namespace M_项目使用;
    for (int state = 1; state <= 10; ++state) {
        const auto s = static_cast<std::size_t>(state);
        projectValues().StateScene[s] = state <= 6 ? state : 41;
        projectValues().StateDelay[s] = state == 3 ? 5 : 0;
    }
    projectValues().StateLock[3] = 1;
    projectValues().StateNLink[3] = QStringLiteral("BE8C974F");
    projectValues().StateLink[3] = QStringLiteral("A1B2C3");
    projectValues().CashierHost = QStringLiteral("192.168.1.2");
    projectValues().QueryInterval = 10;
    M_房间::roomValues().RepeatCount = 3;
    MZ_alluse::serialValues().ComPort = 1;
}

// Long names (one with an emoji) and addresses on rooms 1 to 5: wide addresses
// keep their controller number in sight; rooms 4 (grey) and 5 (red, state 5)
// have addresses that name no controller, room 16 (red too) has none at all.
void fillLongTexts() {
    using namespace M_房间;
    const QString names[] = {QStringLiteral("豪华贵宾包厢一号"),
                             QStringLiteral("Karaoke Royal Suite"), QStringLiteral("花园套房🌸"),
                             QStringLiteral("总统包厢（带露台）"), QStringLiteral("Party Room 5")};
    const QString addresses[] = {QStringLiteral("192.168.100.254"),
                                 QStringLiteral("192.168.100.253"), QStringLiteral("10.10.10.10"),
                                 QStringLiteral("192.168.1.300"), QStringLiteral("192.168.1.0")};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        roomValues().RoomName[i + 1] = names[i];
        roomValues().RoomAddress[i + 1] = addresses[i];
    }
    roomValues().RoomAddress[16] = QString();
}

bool savePicture(const QPixmap& picture, const QString& path) {
    const bool saved = picture.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

bool save(QWidget& window, const QString& path) {
    window.show();
    platform::pumpEvents();
    return savePicture(window.grab(), path);
}

// The tooltip the toolkit shows, once it is up (it is a window of its own).
QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

// The window with the tooltip of `button` drawn where the toolkit put it: the
// pointer resting on the button's middle brings it up. A tooltip is a window of
// its own, so a grab of the main window alone would not hold it.
bool saveWithToolTip(QWidget& window, QWidget& button, const QString& path) {
    window.show();
    platform::pumpEvents();
    const QPoint pointer = button.mapToGlobal(button.rect().center());
    QToolTip::showText(pointer, button.toolTip(), &button);
    platform::pumpEvents();
    QWidget* tip = shownToolTip();
    if (!tip) {
        std::fprintf(stderr, "no tooltip came up for %s\n", qPrintable(path));
        return false;
    }
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.drawPixmap(tip->pos() - window.mapToGlobal(QPoint(0, 0)), tip->grab());
    painter.end();
    QToolTip::hideText();
    return savePicture(picture, path);
}

// A real exchange with an address of this computer where no cashier listens, so
// that the HTTP window shows a failed connection as it does on site. Waits at
// most a few seconds; the sample cashier address is put back afterwards.
void failOneConnection(Form_TCPIP& window) {
    const QString sampleHost = M_项目使用::projectValues().CashierHost;
    M_项目使用::projectValues().CashierHost = QStringLiteral("127.0.91.81");
    window.Command发送->click();
    QElapsedTimer waited;
    waited.start();
    while (window.lastFailure->text().isEmpty() && waited.elapsed() < 5000)
        platform::waitForEvents(100);
    window.exchange().Fun_关闭连接();
    M_项目使用::projectValues().CashierHost = sampleHost;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir folder;
    const auto folderSeam = platform::programFolderForTest(folder.path());
    M_00_main::appValues().IniPath = folder.filePath(QStringLiteral("system.ini"));
    writeStateNames(folder.path());

    CashierExchange cashier;
    Form_TCPIP httpWindow(cashier);
    Form主窗体 mainWindow;
    M_房间::loadMainWindow(mainWindow);
    fillRooms();
    fillStates();
    M_房间::Fun_房间显示刷新(mainWindow);
    // Unlocked, with room 5 selected and the serial link just seen.
    mainWindow.roomButtonClicked(5);
    mainWindow.Fun_房间参数更改Visible(true);
    MZ_alluse::serialValues().SerialLinkCountdown = 20;
    mainWindow.Fun_连接状态显示();

    Form_设置 settings;
    settings.Command房态(3)->click();

    bool ok = save(mainWindow, output + QStringLiteral("/main-window.png"));
    ok = save(settings, output + QStringLiteral("/settings-window.png")) && ok;
    failOneConnection(httpWindow);
    ok = save(httpWindow, output + QStringLiteral("/http-window.png")) && ok;

    fillLongTexts();
    M_房间::Fun_房间显示刷新(mainWindow);
    mainWindow.roomButtonClicked(5); // the edit boxes show the room's new texts
    ok = saveWithToolTip(mainWindow, *mainWindow.Command房间(1),
                         output + QStringLiteral("/main-window-long-texts.png")) &&
         ok;
    M_房间::roomValues().FontSize = 14;
    M_房间::Fun_房间显示刷新(mainWindow);
    ok = save(mainWindow, output + QStringLiteral("/main-window-font-14.png")) && ok;
    return ok ? 0 : 1;
}
