/*
 * Helpers for the window tests. SetUp links every port to nowhere and points the shared ini path
 * into the temporary folder, and writeIni writes the file there. The other helpers drive widgets
 * with synthetic mouse and input-method events through QTest. A failed ASSERT in one of these void
 * helpers returns only from the helper, so the calling test goes on.
 */
#include "rooms/window_test_support.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "platform/app_state.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace testing_rooms {

void WindowTest::SetUp() {
    folder.linkAllNowhere();
    M_00_main::appValues().IniPath = folder.path() + QStringLiteral("/system.ini");
}

void WindowTest::writeIni(const QByteArray& lines) {
    QFile file(M_00_main::appValues().IniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

void showAndActivate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
}

void click(QWidget& widget) {
    ASSERT_TRUE(widget.isVisible()) << "a hidden control cannot be clicked";
    QTest::mouseClick(&widget, Qt::LeftButton);
}

// Sends presses only, with no release, so a widget sees `times` presses in a row.
void press(QWidget& widget, int times) {
    for (int i = 0; i < times; ++i)
        QTest::mousePress(&widget, Qt::LeftButton);
}

// The text arrives as one input-method commit sent straight to the widget, with no key events.
void commitText(QWidget& box, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&box, &event);
}

// Needs an editable box: the first click goes to its line edit, which opens the list.
void pick(QComboBox& box, const QString& entry) {
    QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000));
    const int row = box.findText(entry);
    ASSERT_GE(row, 0) << entry.toStdString() << " is not in the list";
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling first keeps the entry's rectangle inside the viewport, so the click at its centre
    // hits it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 2000));
}

} // namespace testing_rooms
