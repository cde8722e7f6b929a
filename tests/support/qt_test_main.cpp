// Test entry point: the units under test need a Qt application object (windows,
// timers, socket notifiers), so one is created before the tests run.

#include "platform/event_pump.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::chooseLeanEventDispatcher(); // the same dispatcher as the program
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
