// Prints what the room-button refresh of the main window costs: the time of one
// refresh (all 100 buttons) when nothing changed and when every caption changed,
// with the window shown offscreen.
//   bench_room_refresh [refreshes]     (default 2000)

#include "bench_app.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "rooms/form_main.h"
#include "rooms/main_window_load.h"
#include "rooms/room_buttons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void nameRooms(int count) {
    M_房间::roomValues().RoomCount = count;
    for (int r = 1; r <= count; ++r) {
        M_房间::roomValues().RoomName[r] = QStringLiteral("%1").arg(100 + r);
        M_房间::roomValues().RoomAddress[r] = QStringLiteral("192.168.1.%1").arg(r);
        M_房间::roomValues().RoomState[r] = r % 11;
    }
}

// Microseconds per refresh over `runs` refreshes, each followed by the repaints
// it causes; `change` runs before each refresh.
double timeRefreshes(Form主窗体& window, int runs, const std::function<void(int)>& change) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        change(i);
        M_房间::Fun_房间显示刷新(window);
        platform::pumpEvents();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / runs;
}

} // namespace

int main(int argc, char** argv) {
    prepareBenchApplication();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    QTemporaryDir folder;
    const auto folderSeam = platform::programFolderForTest(folder.path());
    M_00_main::appValues().IniPath = folder.filePath(QStringLiteral("system.ini"));
    const auto recorder = platform::messageBoxRecorderForTest([](const QString&) {});

    Form主窗体 window;
    M_房间::loadMainWindow(window);
    window.show();
    for (int rooms : {10, 100}) {
        nameRooms(rooms);
        M_房间::Fun_房间显示刷新(window);
        platform::pumpEvents();
        const double same = timeRefreshes(window, runs, [](int) {});
        const double changed = timeRefreshes(window, runs, [rooms](int i) {
            for (int r = 1; r <= rooms; ++r)
                M_房间::roomValues().RoomDelayCount[r] = i % 2 == 0 ? 5 : 0;
        });
        std::printf("%3d rooms shown: %.1f us a refresh when nothing changed, %.1f us when "
                    "every caption changed (%d refreshes each)\n",
                    rooms, same, changed, runs);
    }
    return 0;
}
