// The main window driven as an operator drives it: the room grid and its pages,
// the manual colouring, the password gate, room editing, the link indicators and
// the HTTP-window gesture.

#include "rooms/form_main.h"
#include "rooms/main_window_load.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/message_box.h"
#include "rooms/room_buttons.h"
#include "rooms/room_state_update.h"
#include "rooms/window_test_support.h"
#include "support/log_lines.h"
#include "support/paint_counter.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace testing_rooms;
using window_parts::backColour;
using window_parts::ClickLabel;

// Expected colours: grey for state 0, red for state 5, the legend colours of states 3 and 10,
// orange for the chosen page button, and green for a lit link lamp.
const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kLegend3(255, 128, 255);
const QColor kLegend10(255, 192, 192);
const QColor kOrange(255, 192, 128);
const QColor kGreen(0, 255, 0);
// States that have no legend colour, such as 11 or -2, leave the button on this system colour.
QColor windowBackground() {
    return window_parts::systemColour(window_parts::SystemColour::WindowBackground);
}
QColor buttonFace() {
    return window_parts::systemColour(window_parts::SystemColour::ButtonFace);
}

// The pixels of `image` that differ from `background`, cut to the smallest
// rectangle that holds them.
QImage inkOf(const QImage& image, const QColor& background) {
    // ink starts as a null rectangle and grows by uniting it with each differing pixel. If no
    // pixel differs it stays null, and copy then returns the whole image.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return image.copy(ink);
}

// Whether `part` appears somewhere in `image`, pixel for pixel.
bool holds(const QImage& image, const QImage& part) {
    // Compares part at every offset where it fits, so a part larger than the image never matches.
    // Each comparison copies a region, which makes the search slow on large images.
    for (int y = 0; y + part.height() <= image.height(); ++y)
        for (int x = 0; x + part.width() <= image.width(); ++x)
            if (image.copy(x, y, part.width(), part.height()) == part)
                return true;
    return false;
}

// Rows of `image` with ink, counted as bands of consecutive rows.
int inkBands(const QImage& image, const QColor& background) {
    // A band is counted on each change from a blank row to a row with ink. For example, the rows
    // ink, ink, blank, ink give 2 bands.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // The scan of a row stops at its first ink pixel.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y) != background;
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

// Contrast of two colours as the web's accessibility guidelines measure it, from
// 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            // Each 0..1 channel is turned into linear light before the weighted sum.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 to each side keeps the ratio finite. Black on white gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage shotOf(QWidget& widget) {
    // Converted to RGB32 so that pixel and image comparisons do not depend on the format the grab
    // returns.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every test gets a new main window that has been loaded as the program loads it, then shown and
// activated. The window is destroyed before the base fixture tears down.
class MainWindow : public WindowTest {
  protected:
    std::unique_ptr<Form主窗体> window;

    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<Form主窗体>();
        M_房间::loadMainWindow(*window);
        showAndActivate(*window);
    }
    void TearDown() override {
        window.reset();
        WindowTest::TearDown();
    }

    // Room r named "R<r>" with address "A<r>", for rooms 1 to count.
    static void nameRooms(int count) {
        // Room arrays are indexed from 1, and RoomCount decides how many of them the refresh
        // shows.
        M_房间::roomValues().RoomCount = count;
        for (int r = 1; r <= count; ++r) {
            M_房间::roomValues().RoomName[r] = QStringLiteral("R%1").arg(r);
            M_房间::roomValues().RoomAddress[r] = QStringLiteral("A%1").arg(r);
        }
    }
    // Takes a button position in the grid, not a room number: on page 2, button 1 shows room 101.
    window_parts::ColourButton& room(int button) { return *window->Command房间(button); }
    int shownButtons() {
        int shown = 0;
        for (int b = 1; b <= Form主窗体::kRoomButtons; ++b)
            shown += room(b).isVisible() ? 1 : 0;
        return shown;
    }
    std::vector<bool> pageButtonsShown() {
        return {window->Command翻页(1)->isVisible(), window->Command翻页(2)->isVisible(),
                window->Command翻页(3)->isVisible()};
    }
    void typePassword(const QString& text) { QTest::keyClicks(window->Text设置密码, text); }
    // Eleven presses on the state caption show the password box, as a test below checks.
    void openPasswordBox() { press(*window->Label房态, 11); }
};

// With ten rooms, only buttons 1 to 10 show a room. Button 11 keeps an empty caption, and no page
// buttons appear because there is only one page.
TEST_F(MainWindow, TenRoomsShowTheFirstRowOnlyAndNoPageButtons) {
    nameRooms(10);
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(shownButtons(), 10);
    for (int b = 1; b <= 10; ++b)
        EXPECT_TRUE(room(b).isVisible()) << b;
    EXPECT_EQ(room(11).text(), QString());
    EXPECT_EQ(pageButtonsShown(), (std::vector<bool>{false, false, false}));
}

// Pages hold 100 rooms, so 150 rooms make two pages: page buttons 1 and 2 appear, and button 3
// does not.
TEST_F(MainWindow, OnPageTwoOf150RoomsTheFirst50ButtonsShowRooms101To150) {
    nameRooms(150);
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(pageButtonsShown(), (std::vector<bool>{true, true, false}));
    click(*window->Command翻页(2));

    EXPECT_EQ(M_房间::roomValues().CurPage, 2);
    EXPECT_EQ(shownButtons(), 50);
    // A caption is the name and the address, separated by CR LF.
    EXPECT_EQ(room(1).text(), QStringLiteral("R101\r\nA101"));
    EXPECT_EQ(room(50).text(), QStringLiteral("R150\r\nA150"));
    EXPECT_FALSE(room(51).isVisible());
    EXPECT_EQ(backColour(*window->Command翻页(2)), kOrange);
    EXPECT_EQ(backColour(*window->Command翻页(1)), buttonFace());
    // Choosing a page selects its first button.
    EXPECT_EQ(M_房间::roomValues().SelIndex, 1);
    EXPECT_EQ(window->Text房间名称->text(), QStringLiteral("R101"));
}

// 254 rooms give page 3 rooms 201 to 254, which is 54 buttons. Page 3 no longer exists with 150
// rooms, so the refresh returns to page 1.
TEST_F(MainWindow, LoweringTheRoomCountBelowTheShownPageGoesBackToPageOne) {
    nameRooms(254);
    M_房间::Fun_房间显示刷新(*window);
    click(*window->Command翻页(3));
    EXPECT_EQ(shownButtons(), 54);
    click(room(2));

    M_房间::roomValues().RoomCount = 150;
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(M_房间::roomValues().CurPage, 1);
    EXPECT_EQ(shownButtons(), 100);
    EXPECT_EQ(room(1).text(), QStringLiteral("R1\r\nA1"));
    EXPECT_EQ(pageButtonsShown(), (std::vector<bool>{true, true, false}));
    // The marked page and the room in the edit boxes follow the page shown.
    EXPECT_EQ(backColour(*window->Command翻页(1)), kOrange);
    EXPECT_EQ(backColour(*window->Command翻页(3)), buttonFace());
    EXPECT_EQ(M_房间::roomValues().SelIndex, 1);
    EXPECT_EQ(window->Text房间名称->text(), QStringLiteral("R1"));

    // 101 to 200 rooms keep page 2.
    click(*window->Command翻页(2));
    // Page 2 holds rooms 101 to 200, so 101 rooms still include it.
    M_房间::roomValues().RoomCount = 101;
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(M_房间::roomValues().CurPage, 2);
}

TEST_F(MainWindow, CaptionAndColourFollowTheRoomState) {
    struct Case {
        std::int32_t state;
        std::int32_t delay;
        QString caption;
        QColor colour;
    };
    // State 0 never shows a state line, even with a delay. A state line reads "[state]", with "
    // Ns" added when the delay is nonzero. State 11 has a line but no legend colour, and -2 has
    // neither.
    const std::vector<Case> cases{
        {0, 0, QStringLiteral("R1\r\nA1"), kGrey},
        {0, 7, QStringLiteral("R1\r\nA1"), kGrey},
        {5, 0, QStringLiteral("R1\r\nA1\r\n[5]"), kRed},
        {3, 12, QStringLiteral("R1\r\nA1\r\n[3] 12s"), kLegend3},
        {11, 0, QStringLiteral("R1\r\nA1\r\n[11]"), windowBackground()},
        {-2, 0, QStringLiteral("R1\r\nA1"), windowBackground()},
    };
    nameRooms(10);
    for (const Case& c : cases) {
        M_房间::roomValues().RoomState[1] = c.state;
        M_房间::roomValues().RoomDelayCount[1] = c.delay;
        M_房间::Fun_房间显示刷新(*window);
        EXPECT_EQ(room(1).text(), c.caption) << "state " << c.state;
        EXPECT_EQ(backColour(room(1)), c.colour) << "state " << c.state;
    }
}

// A font size of 0 is changed to 9 in the shared value itself. The new size reaches every button,
// including button 100, which shows no room.
TEST_F(MainWindow, AFontSizeBelowOneBecomesNine) {
    nameRooms(10);
    M_房间::roomValues().FontSize = 14;
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(room(1).font().pointSize(), 14);
    M_房间::roomValues().FontSize = 0;
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(M_房间::roomValues().FontSize, 9);
    EXPECT_EQ(room(1).font().pointSize(), 9);
    EXPECT_EQ(room(100).font().pointSize(), 9);
}

// Button 7 of page 2 is room 107.
TEST_F(MainWindow, WithManualTickedALegendClickColoursTheSelectedRoomAndSetsItsState) {
    nameRooms(150);
    M_房间::roomValues().RoomState[107] = 5;
    M_房间::Fun_房间显示刷新(*window);
    click(*window->Command翻页(2));
    click(room(7));

    QStringList loggedByHand;
    // Collects only the lines of category "roombridge.rooms" that end in "by hand".
    const LinesOf roomLines("roombridge.rooms", [&](const QString& line) {
        if (line.endsWith(QStringLiteral("by hand")))
            loggedByHand << line;
    });

    // Not ticked: a legend click does nothing.
    click(*window->Label状态(3));
    // With the check box unticked, the legend click left the state at 5.
    EXPECT_EQ(M_房间::roomValues().RoomState[107], 5);

    click(*window->check);
    ASSERT_TRUE(window->check->isChecked());
    click(*window->Label状态(3));
    // With the check box ticked, the click sets the state and the colour at once, before any
    // refresh.
    EXPECT_EQ(M_房间::roomValues().RoomState[107], 3);
    EXPECT_EQ(backColour(room(7)), kLegend3);

    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(room(7).text(), QStringLiteral("R107\r\nA107\r\n[3]"));
    EXPECT_EQ(backColour(room(7)), kLegend3);
    // One line for each change by hand: the room number, its name, and the old and new state.
    EXPECT_EQ(loggedByHand, QStringList{QStringLiteral("room 107 \"R107\": state 5 -> 3 by hand")});

    // The cashier's next answer gives the room another state: caption and colour
    // change together, while the refresh leaves the other hand colours alone.
    M_房间::Fun_房态更新(QStringLiteral("R107"), QStringLiteral("10"));
    // The state comes from the cashier's answer, which gives the room name and the state as text.
    // This change is not logged as made by hand, so the count of such lines stays at one.
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(room(7).text(), QStringLiteral("R107\r\nA107\r\n[10]"));
    EXPECT_EQ(backColour(room(7)), kLegend10);
    EXPECT_EQ(backColour(room(8)), kGrey);
    // Unticking and refreshing keep room 7 on the colour of state 10.
    click(*window->check);
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(backColour(room(7)), kLegend10);
    EXPECT_EQ(loggedByHand.size(), 1);
}

TEST_F(MainWindow, TheEleventhPressOnTheStateCaptionShowsThePasswordBox) {
    press(*window->Label房态, 10);
    EXPECT_FALSE(window->Text设置密码->isVisible());
    EXPECT_FALSE(window->Label设置密码->isVisible());
    // Ten presses leave the box hidden, and the eleventh shows it.
    press(*window->Label房态, 1);
    EXPECT_TRUE(window->Text设置密码->isVisible());
    EXPECT_TRUE(window->Label设置密码->isVisible());
}

TEST_F(MainWindow, TypingThePasswordOpensTheSettingsAtTheLastCharacter) {
    // Both texts open the settings. Each one runs on a window torn down and set up anew, so that
    // the second run does not inherit the open settings of the first.
    for (const QString& password : {QStringLiteral("3629"), QStringLiteral("@Key=QV")}) {
        SCOPED_TRACE(password.toStdString());
        TearDown();
        SetUp();
        M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
        nameRooms(150);
        M_房间::Fun_房间显示刷新(*window);
        click(*window->Command翻页(2));
        click(room(5));
        openPasswordBox();

        // Typed up to its next-to-last character, the password opens nothing, because the match is
        // checked as each character arrives.
        typePassword(password.chopped(1));
        EXPECT_EQ(window->settingsWindow(), nullptr);
        EXPECT_FALSE(window->Text房间名称->isVisible());
        typePassword(password.right(1));

        ASSERT_NE(window->settingsWindow(), nullptr);
        EXPECT_TRUE(window->settingsWindow()->isVisible());
        EXPECT_EQ(window->Text设置密码->text(), QString());
        // Loading the settings window hid the password box again.
        EXPECT_FALSE(window->Text设置密码->isVisible());
        EXPECT_FALSE(window->Label设置密码->isVisible());
        // Button 1 of the current page is selected and the editing is unlocked.
        EXPECT_EQ(M_房间::roomValues().SelIndex, 1);
        EXPECT_EQ(window->Text房间名称->text(), QStringLiteral("R101"));
        EXPECT_EQ(window->Text智控IP->text(), QStringLiteral("A101"));
        for (QWidget* control :
             {static_cast<QWidget*>(window->Label房间名称),
              static_cast<QWidget*>(window->Text房间名称),
              static_cast<QWidget*>(window->Label主控IP), static_cast<QWidget*>(window->Text智控IP),
              static_cast<QWidget*>(window->Label选择背景)})
            EXPECT_TRUE(control->isVisible());
        // The selection frame covers button 1, which is the selected one.
        EXPECT_TRUE(window->Label选择背景->geometry().contains(room(1).geometry()));
    }
}

// A wrong password stays in the box, and nothing is opened or unlocked.
TEST_F(MainWindow, AWrongPasswordKeepsTheTextAndOpensNothing) {
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    typePassword(QStringLiteral("3269"));
    EXPECT_EQ(window->Text设置密码->text(), QStringLiteral("3269"));
    EXPECT_EQ(window->settingsWindow(), nullptr);
    EXPECT_FALSE(window->Text房间名称->isVisible());
}

// An empty stored password is not matched by an empty box: clearing the box opens nothing, and
// only kAccessCode opens the settings.
TEST_F(MainWindow, AnEmptyStoredPasswordOpensOnlyWithTheAccessCode) {
    M_参数保存::parameterValues().SettingsPassword.clear();
    openPasswordBox();
    typePassword(QStringLiteral("1"));
    QTest::keyClick(window->Text设置密码, Qt::Key_Backspace); // back to an empty box
    EXPECT_EQ(window->settingsWindow(), nullptr);
    EXPECT_FALSE(window->Text房间名称->isVisible());
    EXPECT_TRUE(window->Text设置密码->isVisible());

    typePassword(QString::fromLatin1(Form主窗体::kAccessCode));
    EXPECT_NE(window->settingsWindow(), nullptr);
}

TEST_F(MainWindow, AfterTheSettingsOpenedOnePressShowsThePasswordBoxAgain) {
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    typePassword(QStringLiteral("3629"));
    QPointer<Form_设置> first = window->settingsWindow();
    ASSERT_FALSE(first.isNull());

    // After the settings opened, one press is enough to show the password box again, instead of
    // eleven.
    press(*window->Label房态, 1);
    EXPECT_TRUE(window->Text设置密码->isVisible());
    // While it is open, the password only brings the same settings window forward.
    typePassword(QStringLiteral("3629"));
    EXPECT_EQ(window->settingsWindow(), first.data());
    EXPECT_TRUE(window->Text设置密码->isVisible());

    // Closed, the same window loads anew at the next match: filled from the
    // shared values as they are now.
    first->close();
    M_房间::roomValues().RoomCount = 123;
    typePassword(QStringLiteral("3629"));
    // The same object is shown again rather than a new window being created, and it is filled from
    // the values as they are at that moment: 123 rooms.
    EXPECT_EQ(window->settingsWindow(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Combo房间数->currentText(), QStringLiteral("123"));
    EXPECT_FALSE(window->Text设置密码->isVisible());
    // Closing the settings does not request the exit, while closing the main window does, as the
    // last test checks.
    EXPECT_FALSE(M_00_main::appValues().ExitFlag);
}

// Closed and opened again, the settings window loads as it is designed: the ticks
// and the scene of the state shown before closing are not carried over to state 1.
TEST_F(MainWindow, ReopenedSettingsStartWithClearedTicksAndSceneZero) {
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    // Scene 35 does not appear in the scene list.
    M_项目使用::projectValues().StateScene[1] = 35; // outside the list
    M_项目使用::projectValues().StateScene[3] = 2;
    M_项目使用::projectValues().StateNLink[3] = QStringLiteral("BE8C974F");
    M_项目使用::projectValues().StateLink[3] = QStringLiteral("BE8C9D4F");
    openPasswordBox();
    typePassword(QStringLiteral("3629"));
    Form_设置* settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Choosing state 3 loads its ticks and scene into the window.
    click(*settings->Command房态(3));
    ASSERT_TRUE(settings->Check时序开NLINK->isChecked());
    ASSERT_TRUE(settings->Label_场景->isVisible());
    settings->close();

    press(*window->Label房态, 1);
    typePassword(QStringLiteral("3629"));
    ASSERT_TRUE(settings->isVisible());
    // Reopened, the window shows state 1 with all four ticks cleared and scene "0", and the scene
    // label is hidden again.
    for (QCheckBox* box : {settings->Check时序开NLINK, settings->Check时序关NLINK,
                           settings->Check时序开LINK, settings->Check时序关LINK})
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(settings->Combo场景->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(settings->Label_场景->isVisible());

    // The operator's first tick fills in its preset, as on a window opened first.
    click(*settings->Check时序开NLINK);
    // The expected text is the one set for state 3 above, now stored for state 1.
    EXPECT_TRUE(settings->Check时序开NLINK->isChecked());
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[1], QStringLiteral("BE8C974F"));
}

// Keyboard habits of a desktop: the password box takes the keyboard as it appears,
// fixed-size windows offer no maximise button, and the legend can be pressed with
// keys while colouring by hand. (Esc and the window manager: tests/system.)
TEST_F(MainWindow, TheWindowsAnswerTheKeyboardAsDesktopWindowsDo) {
    nameRooms(10);
    M_房间::Fun_房间显示刷新(*window);
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    // The password box takes the focus as it appears, so keys typed at the focus widget go into
    // it.
    EXPECT_TRUE(window->Text设置密码->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3629"));
    Form_设置* settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Neither window offers a maximise button, and both keep their close button. Only the main
    // window is checked for a minimise button.
    for (QWidget* fixed : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(settings)}) {
        EXPECT_FALSE(fixed->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(fixed->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // Legend labels take keyboard focus only while colouring by hand is ticked. They return to
    // NoFocus once it is unticked.
    EXPECT_EQ(window->Label状态(3)->focusPolicy(), Qt::NoFocus);
    click(*window->check);
    click(room(2));
    EXPECT_EQ(window->Label状态(3)->focusPolicy(), Qt::StrongFocus);
    window->Label状态(3)->setFocus();
    // Space on a focused legend label acts as a click and sets the selected room's state. Enter on
    // label 5 then sets state 5.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(M_房间::roomValues().RoomState[2], 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    window->Label状态(5)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(M_房间::roomValues().RoomState[2], 5);
    click(*window->check);
    EXPECT_EQ(window->Label状态(3)->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindow, TheRoomBoxesKeepNoMoreThanTheFileKeepsAndNoHalfCharacter) {
    nameRooms(10);
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    typePassword(QStringLiteral("3629"));
    const QString emoji = QStringLiteral("\U0001F600");
    // 29 letters leave room for one UTF-16 unit before the limit of 30.
    const QString letters29(29, u'n');
    for (QLineEdit* box : {window->Text房间名称, window->Text智控IP}) {
        const QString& stored = box == window->Text房间名称 ? M_房间::roomValues().RoomName[1]
                                                            : M_房间::roomValues().RoomAddress[1];
        box->clear();
        click(*box);
        QTest::keyClicks(box, QString(35, u'x'));
        // The stored value follows the box as it is typed, and it is cut at 30 units.
        EXPECT_EQ(stored, QString(30, u'x'));

        box->clear();
        QTest::keyClicks(box, letters29);
        // The emoji takes two UTF-16 units, and 29 + 2 is over 30, so it is left out whole rather
        // than cut into half a character.
        commitText(*box, emoji); // does not fit whole: left out
        EXPECT_EQ(stored, letters29);
        box->clear();
        // 2 letters and the emoji's 2 units make 4, so 26 of the 29 letters fit within 30.
        commitText(*box, QStringLiteral("ab") + emoji + letters29); // pasted: cut after 30
        EXPECT_EQ(stored, QStringLiteral("ab") + emoji + letters29.left(26));
    }
}

// A copied spreadsheet cell ends in a line break; pasted into the name box it
// would be stored with it, and the room would no longer match the cashier's name.
// A paste keeps its first non-empty line and no control character; blanks stay.
TEST_F(MainWindow, APasteKeepsItsFirstLineAndNoControlCharacterInTheRoomBoxes) {
    nameRooms(10);
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    typePassword(QStringLiteral("3629"));
    struct Case {
        const char16_t* before; // the box's text, the cursor after "|"
        const char16_t* pasted;
        const char16_t* after;
    };
    // From the cases: tab, U+0001 and U+0090 are dropped, while LF, CR, U+0085 and U+2028 end a
    // line. Leading empty lines are skipped, spaces are kept, and the text is inserted at the
    // cursor.
    const Case cases[] = {
        {u"|", u"101\n", u"101"},
        {u"|", u"\r\n\t\r\n102\r\n103", u"102"},
        {u"|", u" 1\t0\u00011 ", u" 101 "},
        {u"|", u"A\u0085B", u"A"},
        {u"|", u"A\u0090B\u2028C", u"AB"},
        {u"K|M", u"1\n2", u"K1M"},
        {u"|", u"\n\n", u""},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QLineEdit* box : {window->Text房间名称, window->Text智控IP}) {
        const QString& stored = box == window->Text房间名称 ? M_房间::roomValues().RoomName[1]
                                                            : M_房间::roomValues().RoomAddress[1];
        for (const Case& c : cases) {
            const QString before = QString::fromUtf16(c.before);
            SCOPED_TRACE(QString::fromUtf16(c.pasted).toStdString());
            box->setText(QString(before).remove(u'|'));
            // The "|" marks where the cursor stands and is removed from the text.
            box->setCursorPosition(static_cast<int>(before.indexOf(u'|')));
            clipboard->setText(QString::fromUtf16(c.pasted));
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(box->text(), QString::fromUtf16(c.after));
            EXPECT_EQ(stored, QString::fromUtf16(c.after));
        }
    }
    // Typed after a paste, text goes where the paste ended.
    window->Text房间名称->clear();
    // The paste keeps "1" with the cursor after it, so the typed "x" follows it.
    clipboard->setText(QStringLiteral("1\n2"));
    QTest::keyClick(window->Text房间名称, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(window->Text房间名称, QStringLiteral("x"));
    EXPECT_EQ(M_房间::roomValues().RoomName[1], QStringLiteral("1x"));

    // The cashier host box of the settings window keeps one line the same way.
    Form_设置* settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->Text收银服务器IP->clear();
    // The trailing CR LF is dropped, and the host reaches the shared value.
    clipboard->setText(QStringLiteral("192.168.1.8\r\n"));
    QTest::keyClick(settings->Text收银服务器IP, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(M_项目使用::projectValues().CashierHost, QStringLiteral("192.168.1.8"));
}

TEST_F(MainWindow, SettingsWindowAndMessageBoxesBelongToTheMainWindowWithTheirOwnTitles) {
    nameRooms(10);
    M_房间::Fun_房间显示刷新(*window);
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    openPasswordBox();
    typePassword(QStringLiteral("3629"));
    Form_设置* settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // The settings window is a non-modal child window of the main window, so clicks on the grid
    // still reach the main window.
    EXPECT_EQ(settings->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_FALSE(settings->isModal());
    click(room(1));
    EXPECT_TRUE(settings->isVisible()) << "a click on the grid leaves the settings open";

    // Window captions carry nothing beyond what each window says.
    const QString caption = QStringLiteral("R-7300 澄川收银对接A14");
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("设置"));
    // Qt would append a display name that differs from the application name to every window
    // caption.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
        << "a display name would be appended to every window caption";

    // With the empty recorder, a real box is shown and can be inspected.
    const platform::TestSeam realBoxes = platform::messageBoxRecorderForTest({});
    QPointer<QObject> shown = platform::messageBoxNonModal(QStringLiteral("Connection closed"));
    auto* box = qobject_cast<QMessageBox*>(shown.data());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 2000));
    EXPECT_EQ(box->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowTitle(), caption);
    // The box must be at least the caption's width plus 100 pixels wide.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(caption) + 100)
        << "wide enough for the whole caption and the title bar's buttons";
    click(*box->button(QMessageBox::Ok));
    // After OK the box is destroyed, and the QPointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return shown.isNull(); }, 2000));
}

TEST_F(MainWindow, RoomsThatCanNeverBeCommandedAreMarkedWithoutChangingTheirColour) {
    struct Case {
        QString address;
        bool commandable;
    };
    // An address is commandable only as a dotted address whose last part is 1 to 254. An empty
    // address, text, a last part of 0, or a part over 255 are all marked.
    const std::vector<Case> cases{
        {QString(), false},
        {QStringLiteral("abc"), false},
        {QStringLiteral("10.0.0.0"), false},
        {QStringLiteral("192.168.1.300"), false},
        {QStringLiteral("192.168.1.7"), true},
        {QStringLiteral("10.0.0.254"), true},
    };
    nameRooms(static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        M_房间::roomValues().RoomAddress[i + 1] = cases[i].address;
        M_房间::roomValues().RoomState[i + 1] = 5;
    }
    M_房间::Fun_房间显示刷新(*window);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].address.toStdString());
        const int button = static_cast<int>(i + 1);
        // markedLine is -1 for no mark and 1 for the address line, which is the second line of the
        // caption. The red of state 5 stays in every case.
        EXPECT_EQ(room(button).markedLine(), cases[i].commandable ? -1 : 1);
        EXPECT_EQ(backColour(room(button)), kRed);
    }
}

// The mark of a room that can never be commanded is drawn on a band of its own, so
// it reads on the red of state 5 and the greys as well as on the light colours,
// and an empty address shows it too.
TEST_F(MainWindow, TheNoControllerMarkReadsOnEveryLegendColourAndOnAnEmptyAddress) {
    // The mark's text and its band must contrast by at least 4.5 to 1.
    ASSERT_GE(contrast(window_parts::markingTextColour(), window_parts::markingColour()), 4.5);
    // States 0 to kLegendLabels are each shown twice: once on rooms whose address is "abc", and
    // once on rooms with an empty address.
    constexpr int kStates = Form主窗体::kLegendLabels + 1;
    nameRooms(2 * kStates);
    for (int state = 0; state < kStates; ++state) {
        M_房间::roomValues().RoomAddress[state + 1] = QStringLiteral("abc");
        M_房间::roomValues().RoomAddress[state + 1 + kStates].clear();
        M_房间::roomValues().RoomState[state + 1] = state;
        M_房间::roomValues().RoomState[state + 1 + kStates] = state;
    }
    M_房间::Fun_房间显示刷新(*window);
    for (int button = 1; button <= 2 * kStates; ++button) {
        SCOPED_TRACE(button);
        const QImage shot = shotOf(room(button));
        const QColor back = backColour(room(button));
        // The band runs across the button in the address line, which holds text in
        // the marking text colour unless the address is empty.
        int bandRows = 0;
        bool textInBand = false;
        for (int y = 0; y < shot.height(); ++y) {
            // Column 4 lies inside the border, so each row where it has the band colour counts as
            // a row of the band.
            const int x = 4;
            if (shot.pixelColor(x, y) != window_parts::markingColour())
                continue;
            ++bandRows;
            for (int across = x; across < shot.width() - x; ++across)
                textInBand |= shot.pixelColor(across, y) == window_parts::markingTextColour();
        }
        // The band is at least as tall as a text line less 2 pixels, whatever the button's colour.
        EXPECT_GE(bandRows, room(button).fontMetrics().height() - 2)
            << "on " << back.name().toStdString();
        // Text appears in the band only on the first kStates buttons; the empty addresses draw the
        // band alone.
        EXPECT_EQ(textInBand, button <= kStates) << "on " << back.name().toStdString();
    }
}

// Each room button names the whole room in its tooltip: the caption may be cut,
// and it shows the state only as a number.
TEST_F(MainWindow, ARoomButtonsTooltipHoldsTheWholeNameAddressAndState) {
    nameRooms(2);
    window->Label状态(3)->setText(QStringLiteral("[3]开房"));
    M_房间::roomValues().RoomName[1] = QStringLiteral("豪华大包厢一号贵宾房间");
    M_房间::roomValues().RoomAddress[1] = QStringLiteral("192.168.100.254");
    M_房间::roomValues().RoomState[1] = 3;
    M_房间::roomValues().RoomDelayCount[1] = 12;
    M_房间::roomValues().RoomAddress[2] = QStringLiteral("10.0.0.0");
    M_房间::roomValues().RoomState[2] = 11;
    M_房间::Fun_房间显示刷新(*window);
    // The controller number is the last part of the address, and the state uses the legend's own
    // caption and the delay.
    EXPECT_EQ(room(1).toolTip(), QStringLiteral("房间名称: 豪华大包厢一号贵宾房间\n"
                                                "主控IP: 192.168.100.254  (控制器 254)\n"
                                                "房态: [3]开房  12s"));
    EXPECT_EQ(room(2).toolTip(), QStringLiteral("房间名称: R2\n"
                                                "主控IP: 10.0.0.0  (无控制器编号，不发送指令)\n"
                                                "房态: [11]"));
    M_房间::roomValues().RoomDelayCount[1] = 11;
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_TRUE(room(1).toolTip().endsWith(QStringLiteral("  11s")));
    M_房间::roomValues().RoomCount = 1;
    M_房间::Fun_房间显示刷新(*window);
    // After RoomCount drops to 1, button 2 is hidden and its tooltip is cleared.
    EXPECT_EQ(room(2).toolTip(), QString()) << "a hidden button names no room";
}

TEST_F(MainWindow, NamesThatDoNotFitKeepTheirStartAddressesTheirEndAndLargeFontsEveryLine) {
    nameRooms(2);
    const QString name = QStringLiteral("豪华大包厢一号贵宾房间");
    const QString address = QStringLiteral("192.168.100.254");
    M_房间::roomValues().RoomName[1] = name;
    M_房间::roomValues().RoomAddress[1] = address;
    M_房间::Fun_房间显示刷新(*window);
    window_parts::ColourButton& button = room(1);
    const QImage shot = shotOf(button);
    const QColor face = backColour(button);
    const QFontMetrics metrics(button.font());
    // The raised border takes 2 pixels on each side.
    const int inner = button.width() - 4; // inside the raised border
    ASSERT_GT(metrics.horizontalAdvance(address), inner);
    // The name keeps its start; the address both ends, so that its controller
    // number stays in sight.
    const std::pair<QString, Qt::TextElideMode> lines[] = {{name, Qt::ElideRight},
                                                           {address, Qt::ElideMiddle}};
    // The name is cut at its end. The address is cut in the middle so that ".254" stays visible.
    for (const auto& [line, cut] : lines) {
        const QString elided = metrics.elidedText(line, cut, inner);
        ASSERT_TRUE(elided.contains(QChar(0x2026)));
        ASSERT_TRUE(cut == Qt::ElideRight || elided.endsWith(QStringLiteral(".254")));
        // The expected line is drawn on the button's own colour, font and text colour, cut down to
        // its ink, and then searched for anywhere in the real shot.
        QImage expected(button.width(), metrics.height(), QImage::Format_RGB32);
        expected.fill(face);
        QPainter painter(&expected);
        painter.setFont(button.font());
        painter.setPen(button.palette().color(QPalette::ButtonText));
        painter.drawText(QRect(2, 0, inner, metrics.height()), Qt::AlignCenter, elided);
        painter.end();
        EXPECT_TRUE(holds(shot, inkOf(expected, face))) << "drawn as " << elided.toStdString();
    }

    // The legend caption is cut at its end, so its "[3]" remains. The whole label must match the
    // drawing pixel for pixel.
    ClickLabel& legend = *window->Label状态(3);
    legend.setText(QStringLiteral("[3]预订待入住的贵宾房间"));
    const QImage legendShot = shotOf(legend);
    QImage expected(legend.size(), QImage::Format_RGB32);
    expected.fill(backColour(legend));
    QPainter painter(&expected);
    painter.setFont(legend.font());
    painter.setPen(legend.palette().color(QPalette::WindowText));
    painter.drawText(legend.contentsRect(), Qt::AlignCenter,
                     legend.fontMetrics().elidedText(legend.text(), Qt::ElideRight,
                                                     legend.contentsRect().width()));
    painter.end();
    EXPECT_EQ(legendShot, expected) << "the legend keeps its [3]";

    // At font size 14 three lines are higher than the button: all three are drawn,
    // none cut at the border.
    M_房间::roomValues().FontSize = 14;
    M_房间::roomValues().RoomState[2] = 3;
    M_房间::roomValues().RoomDelayCount[2] = 12;
    M_房间::Fun_房间显示刷新(*window);
    ASSERT_EQ(room(2).text(), QStringLiteral("R2\r\nA2\r\n[3] 12s"));
    // The 2-pixel border is cut away, so that the first and last rows checked lie inside the
    // button.
    const QImage big = shotOf(room(2)).copy(room(2).rect().adjusted(2, 2, -2, -2));
    const QColor legend3 = backColour(room(2));
    EXPECT_EQ(inkBands(big, legend3), 3);
    // Ink in the first or last inner row would mean a line runs into the border.
    EXPECT_EQ(inkBands(big.copy(0, 0, big.width(), 1), legend3), 0) << "top line cut";
    EXPECT_EQ(inkBands(big.copy(0, big.height() - 1, big.width(), 1), legend3), 0)
        << "bottom line cut";
}

TEST_F(MainWindow, TypingTheNameOfButton2OnPage3RenamesRoom202AndRearmsTheSave) {
    nameRooms(254);
    M_房间::Fun_房间显示刷新(*window);
    click(*window->Command翻页(3));
    click(room(2));
    // Showing a room's texts is no change of the room.
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 0);
    window->Fun_房间参数更改Visible(true);

    window->Text房间名称->clear();
    QTest::keyClicks(window->Text房间名称, QStringLiteral("V2"));
    EXPECT_EQ(M_房间::roomValues().RoomName[202], QStringLiteral("V2"));
    // Each edit sets the countdown to 2. One step of the save service lowers it to 1, and the next
    // edit sets it back to 2.
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 2);
    M_参数保存::Fun_参数保存服务(false);
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 1);
    commitText(*window->Text房间名称, QStringLiteral("号"));
    EXPECT_EQ(M_房间::roomValues().RoomName[202], QStringLiteral("V2号"));
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 2);

    // Page 3, button 2 is room 202: Backspace turns "A202" into "A20" and leaves room 2 alone.
    QTest::keyClick(window->Text智控IP, Qt::Key_Backspace);
    EXPECT_EQ(M_房间::roomValues().RoomAddress[202], QStringLiteral("A20"));
    EXPECT_EQ(M_房间::roomValues().RoomName[2], QStringLiteral("R2"));
    M_房间::Fun_房间显示刷新(*window);
    EXPECT_EQ(room(2).text(), QStringLiteral("V2号\r\nA20"));
}

TEST_F(MainWindow, LinkIndicatorsStayGreenWhileTheirCountsRunDown) {
    MZ_alluse::serialValues().SerialLinkCountdown = 2;
    M_项目使用::projectValues().NetLinkCountdown = 1;
    // Each call lights a lamp whose count is above 0 and then lowers that count. Serial 2 stays
    // lit for two calls and is dark on the third; network 1 stays lit for one call.
    EXPECT_EQ(window->indicatorStepsUntilChange(), 1u) << "both light at the next step";

    window->Fun_连接状态显示();
    EXPECT_EQ(backColour(*window->Label串口连接), kGreen);
    EXPECT_EQ(backColour(*window->LabelTCP_IP连接), kGreen);
    EXPECT_EQ(MZ_alluse::serialValues().SerialLinkCountdown, 1);
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 0);

    window->Fun_连接状态显示();
    EXPECT_EQ(backColour(*window->Label串口连接), kGreen);
    EXPECT_NE(backColour(*window->LabelTCP_IP连接), kGreen);
    EXPECT_EQ(window->indicatorStepsUntilChange(), 1u) << "the serial one goes dark next";

    // With both counts at 0, both lamps are dark, and no step is pending for them.
    window->Fun_连接状态显示();
    EXPECT_NE(backColour(*window->Label串口连接), kGreen);
    EXPECT_EQ(MZ_alluse::serialValues().SerialLinkCountdown, 0);
    // Both dark: the scheduler loop need not wake for them any more.
    EXPECT_EQ(window->indicatorStepsUntilChange(), 0u);
}

// Repaints waiting to be drawn are drawn now.
void drawPendingRepaints() {
    // Repeated so that repaints posted while one pass runs are drawn by a later pass.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The class names of the widgets painted, for a failure message.
std::string paintedWidgets(const PaintCounter& paints) {
    // Lists the class name of each widget that was painted, so a failure shows which widgets
    // repainted.
    std::string names;
    for (auto it = paints.perWidget().cbegin(); it != paints.perWidget().cend(); ++it)
        names += std::string(it.key()->metaObject()->className()) + " ";
    return names;
}

// A lamp that lights up or goes dark repaints itself alone: not the window, the
// legend, the other lamp or the room grid.
TEST_F(MainWindow, ALampThatChangesRepaintsItselfAlone) {
    nameRooms(100);
    M_房间::Fun_房间显示刷新(*window);
    drawPendingRepaints();
    struct Lamp {
        const char* name;
        QLabel* label;
        // A reference into the shared value, so the assignment below sets the real count.
        int& countdown;
    };
    for (const Lamp& lamp :
         {Lamp{"serial", window->Label串口连接, MZ_alluse::serialValues().SerialLinkCountdown},
          Lamp{"network", window->LabelTCP_IP连接, M_项目使用::projectValues().NetLinkCountdown}}) {
        SCOPED_TRACE(lamp.name);
        PaintCounter paints;
        // A count of 1 lights the lamp on the first call, leaves it dark on the second, and leaves
        // it unchanged on the third.
        lamp.countdown = 1;
        window->Fun_连接状态显示();
        ASSERT_EQ(backColour(*lamp.label), kGreen);
        drawPendingRepaints();
        // Exactly one paint, and of the lamp alone.
        EXPECT_EQ(paints.perWidget(), (QHash<const QObject*, int>{{lamp.label, 1}}))
            << "lit: " << paintedWidgets(paints);

        paints.clear();
        window->Fun_连接状态显示();
        ASSERT_NE(backColour(*lamp.label), kGreen);
        drawPendingRepaints();
        EXPECT_EQ(paints.perWidget(), (QHash<const QObject*, int>{{lamp.label, 1}}))
            << "dark: " << paintedWidgets(paints);

        paints.clear();
        window->Fun_连接状态显示();
        drawPendingRepaints();
        // An unchanged lamp causes no paint at all.
        EXPECT_EQ(paints.total(), 0) << "unchanged: " << paintedWidgets(paints);
    }
}

TEST_F(MainWindow, TheEleventhPressOnTheTcpIndicatorShowsTheHttpWindow) {
    int shown = 0;
    window->setHttpWindowShower([&shown] { ++shown; });
    // Ten presses show nothing. Each press after the tenth shows the window, so two more presses
    // give 2.
    press(*window->LabelTCP_IP连接, 10);
    EXPECT_EQ(shown, 0);
    press(*window->LabelTCP_IP连接, 2);
    EXPECT_EQ(shown, 2);
}

TEST_F(MainWindow, ClosingTheWindowRequestsTheExit) {
    // Closing the main window sets ExitFlag.
    window->close();
    EXPECT_TRUE(M_00_main::appValues().ExitFlag);
}

} // namespace
