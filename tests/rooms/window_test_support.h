#pragma once
// What the window tests share: a temporary program folder with a system.ini and
// no serial port (so the port list does not depend on the machine),
// recorded message boxes, shared values back to their start, and driving the
// windows with real mouse and key events.

#include "platform/message_box.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace testing_rooms {

class WindowTest : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;
    ComLinkFolder folder;
    QStringList messages;
    const platform::TestSeam recorder =
        platform::messageBoxRecorderForTest([this](const QString& text) { messages << text; });

    void SetUp() override;

    // Writes system.ini with the given lines (UTF-8).
    void writeIni(const QByteArray& lines);
};

// Shows the window and waits (bounded) until it is exposed and active.
void showAndActivate(QWidget& window);

// Presses and releases the left button in the middle of the widget.
void click(QWidget& widget);
// Presses the left button `times` times on the widget.
void press(QWidget& widget, int times);

// Enters text the way an input method delivers Chinese characters.
void commitText(QWidget& box, const QString& text);

// Picks `entry` the way an operator does: a click on the box (which takes the focus
// and opens the list) and a click on the entry in the list.
void pick(QComboBox& box, const QString& entry);

} // namespace testing_rooms
