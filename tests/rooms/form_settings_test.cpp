// The settings window driven as an operator drives it: the lists that are built
// on focus and only offer picking, the state rows, the presets, copy and paste,
// and the save that every change asks for.

#include "rooms/form_settings.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "rooms/window_test_support.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {

using namespace testing_rooms;
using window_parts::backColour;
// The scene code is taken from the window itself, so the tests need not repeat its value.
constexpr int kSceneAllOn = Form_设置::kSceneAllOn;

// One row of the state table.
struct StateRow {
    // This holds the scene code as StateScene stores it. The scene test shows that the entries 全关
    // and 全开 store 41 and 42.
    std::int32_t scene = 0;
    std::int32_t lock = 0;
    std::int32_t delay = 0;
    QString nLink;
    QString link;
    // The defaulted comparison checks all five fields, so EXPECT_EQ on rows fails on any one of
    // them. StateRow{} means zeros and empty texts, which is what a paste before any copy must
    // leave.
    bool operator==(const StateRow&) const = default;
};

// GoogleTest finds this through the argument's namespace and uses it to print rows in failure
// messages in place of raw bytes.
void PrintTo(const StateRow& row, std::ostream* out) {
    *out << "{scene " << row.scene << ", lock " << row.lock << ", delay " << row.delay
         << ", N-Link \"" << row.nLink.toStdString() << "\", Link \"" << row.link.toStdString()
         << "\"}";
}

// This writes one index of each of the five per-state arrays. rowOf reads them back in the same
// field order, so a row set here and read there compares equal.
void setRow(int state, const StateRow& row) {
    using namespace M_项目使用;
    projectValues().StateScene[state] = row.scene;
    projectValues().StateLock[state] = row.lock;
    projectValues().StateDelay[state] = row.delay;
    projectValues().StateNLink[state] = row.nLink;
    projectValues().StateLink[state] = row.link;
}

StateRow rowOf(int state) {
    using namespace M_项目使用;
    return {projectValues().StateScene[state], projectValues().StateLock[state],
            projectValues().StateDelay[state], projectValues().StateNLink[state],
            projectValues().StateLink[state]};
}

// A file that cannot be opened gives an empty array. A before-and-after comparison then still
// matches when both reads fail.
QByteArray storedBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test sets the shared values first and only then calls open(). The loading test shows that
// the controls reflect what was stored when the window was built.
class SettingsWindow : public WindowTest {
  protected:
    // The fixture owns the window. TearDown destroys it before the base fixture tears down its own
    // environment.
    std::unique_ptr<Form_设置> form;

    void SetUp() override {
        WindowTest::SetUp();
        // Only states 1 and 3 get names. The loading test expects state 1 to read "[1] 空房" and
        // state 2 to show its number alone.
        writeIni("房态01=空房\n房态03=开房\n");
    }
    void TearDown() override {
        form.reset();
        WindowTest::TearDown();
    }
    // Each call builds a fresh window and shows and activates it, so focus changes and clicks
    // reach its controls.
    void open() {
        form = std::make_unique<Form_设置>();
        showAndActivate(*form);
    }
    // Clicking a state button is how a test switches the row that the scene, lock, delay and link
    // controls edit.
    void selectState(int state) { click(*form->Command房态(state)); }
    // The save that a change asks for, and none pending before it.
    static bool saveRequested() {
        // A countdown of 2 marks a save asked for by a change; two service calls then write it.
        // Resetting to 0 means the next check sees only changes made after this one.
        const bool requested = M_参数保存::parameterValues().SaveCountdown == 2;
        M_参数保存::parameterValues().SaveCountdown = 0;
        return requested;
    }
};

TEST_F(SettingsWindow, LoadingFillsTheControlsAndSelectsStateOne) {
    M_房间::roomValues().RoomCount = 120;
    M_房间::roomValues().FontSize = 12;
    M_房间::roomValues().RepeatCount = 3;
    MZ_alluse::serialValues().ComPort = 4;
    M_项目使用::projectValues().QueryInterval = 15;
    M_项目使用::projectValues().CashierHost = QStringLiteral("192.168.1.2");
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    M_项目使用::projectValues().StateScene[1] = 42;
    M_项目使用::projectValues().StateDelay[1] = 5;
    M_项目使用::projectValues().StateLock[1] = 1;
    open();

    EXPECT_EQ(form->Combo房间数->currentText(), QStringLiteral("120"));
    EXPECT_EQ(form->Combo串口->currentText(), QStringLiteral("4"));
    EXPECT_EQ(form->Combo字体大小->currentText(), QStringLiteral("12"));
    EXPECT_EQ(form->Combo查询间隔->currentText(), QStringLiteral("15"));
    EXPECT_EQ(form->Combo指令发送次数->currentText(), QStringLiteral("3"));
    EXPECT_EQ(form->Text收银服务器IP->text(), QStringLiteral("192.168.1.2"));
    EXPECT_EQ(form->Text设置密码->text(), QStringLiteral("3629"));
    // The password is loaded into its field, but the field stays hidden.
    EXPECT_FALSE(form->Text设置密码->isVisible());
    // Button captions come from the ini names. A state without a name keeps its bracketed number
    // and a trailing space.
    EXPECT_EQ(form->Command房态(1)->text(), QStringLiteral("[1] 空房"));
    EXPECT_EQ(form->Command房态(2)->text(), QStringLiteral("[2] "));
    EXPECT_EQ(form->Command房态(10)->text(), QStringLiteral("[10] "));

    EXPECT_EQ(form->selectedState(), 1);
    // A stored scene code of 42 is shown by its list name, 全开, not as a number.
    EXPECT_EQ(form->Combo场景->currentText(), QStringLiteral("全开"));
    EXPECT_EQ(form->Text延时->text(), QStringLiteral("5"));
    EXPECT_TRUE(form->Check锁定场景->isChecked());
    // The selected state's button is coloured 255, 192, 128; the others keep the system button
    // face.
    EXPECT_EQ(backColour(*form->Command房态(1)), QColor(255, 192, 128));
    EXPECT_EQ(backColour(*form->Command房态(2)),
              window_parts::systemColour(window_parts::SystemColour::ButtonFace));
    // Filling the window stores nothing new.
    EXPECT_EQ(M_项目使用::projectValues().StateScene[1], 42);
    EXPECT_EQ(M_房间::roomValues().RoomCount, 120);
}

TEST_F(SettingsWindow, OpeningLookingAndClosingWritesNothing) {
    M_项目使用::projectValues().StateDelay[2] = 7;
    M_项目使用::projectValues().StateLink[2] = QStringLiteral("a\nb");
    // Saving first gives a file that holds a multi-line link, so any rewrite would be seen.
    ASSERT_TRUE(M_参数保存::Fun_参数保存());
    const QString path = M_参数保存::parameterFilePath();
    const QByteArray before = storedBytes(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // An old fixed modification time reveals a rewrite even when the bytes written are the same.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    open();
    selectState(2);
    selectState(1);
    form->close();
    // Five service calls are more than the two that a pending save needs, so any save asked for by
    // opening, switching or closing would have been written.
    for (int call = 0; call < 5; ++call)
        M_参数保存::Fun_参数保存服务(false);

    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 0);
    EXPECT_EQ(storedBytes(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
    EXPECT_EQ(M_项目使用::projectValues().StateLink[2], QStringLiteral("a\nb"));
}

TEST_F(SettingsWindow, PickingAGeneralValueStoresItAndAsksForASave) {
    M_房间::roomValues().RoomCount = 10;
    open();
    // Each case has the box to pick in, the entry to pick, the shared int the pick must land in,
    // and the list size the box must have once built.
    struct Case {
        window_parts::PickOnlyComboBox* box;
        QString entry;
        int* value;
        int entries;
    };
    // The built lists hold 254 room counts, 30 font sizes, 30 query intervals and 10 repeat
    // counts.
    const std::vector<Case> cases{
        {form->Combo房间数, QStringLiteral("254"), &M_房间::roomValues().RoomCount, 254},
        {form->Combo字体大小, QStringLiteral("30"), &M_房间::roomValues().FontSize, 30},
        {form->Combo查询间隔, QStringLiteral("1"), &M_项目使用::projectValues().QueryInterval, 30},
        {form->Combo指令发送次数, QStringLiteral("7"), &M_房间::roomValues().RepeatCount, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        pick(*c.box, c.entry);
        EXPECT_EQ(c.box->count(), c.entries);
        EXPECT_EQ(*c.value, c.entry.toInt());
        EXPECT_EQ(c.box->currentText(), c.entry);
        // saveRequested clears the countdown, so each pick must ask for its own save.
        EXPECT_TRUE(saveRequested());
    }
    // The stored host follows the typing; the expectation below shows the typed text stored.
    QTest::keyClicks(form->Text收银服务器IP, QStringLiteral("cashier.local"));
    EXPECT_EQ(M_项目使用::projectValues().CashierHost, QStringLiteral("cashier.local"));
    EXPECT_TRUE(saveRequested());
    // No longer than the parameter file keeps.
    QTest::keyClicks(form->Text收银服务器IP, QStringLiteral(".example.com.cn.local"));
    // The stored text stops at 30 characters: 13 for "cashier.local", then 8, 4, 3 and 2 more for
    // the pieces up to ".l".
    EXPECT_EQ(M_项目使用::projectValues().CashierHost,
              QStringLiteral("cashier.local.example.com.cn.l"));
}

TEST_F(SettingsWindow, ThePortListHoldsTheFreePortsAndShowsTheStoredPort) {
    // Two pseudo terminals are linked into the test folder as ports 3 and 12. Only these two
    // appear in the list.
    auto lineOf3 = platform::SerialLineEnd::createPseudoTerminal();
    auto lineOf12 = platform::SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(lineOf3 && lineOf12);
    ASSERT_TRUE(folder.link(3, lineOf3->peerPath()));
    ASSERT_TRUE(folder.link(12, lineOf12->peerPath()));
    MZ_alluse::serialValues().ComPort = 5;
    open();
    ASSERT_EQ(form->Combo串口->count(), 2);
    EXPECT_EQ(form->Combo串口->itemText(0), QStringLiteral("3"));
    EXPECT_EQ(form->Combo串口->itemText(1), QStringLiteral("12"));
    // Stored port 5 has no device and is not in the list, yet it is still the text the box shows.
    EXPECT_EQ(form->Combo串口->currentText(), QStringLiteral("5"));

    pick(*form->Combo串口, QStringLiteral("12"));
    EXPECT_EQ(MZ_alluse::serialValues().ComPort, 12);
    EXPECT_TRUE(saveRequested());
    EXPECT_EQ(form->Combo串口->count(), 2) << "the port list is not rebuilt on focus";
}

TEST_F(SettingsWindow, AClickOpensEveryListOnTheShownValueAndLeavesItOpen) {
    auto lineOf1 = platform::SerialLineEnd::createPseudoTerminal();
    auto lineOf3 = platform::SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(lineOf1 && lineOf3);
    ASSERT_TRUE(folder.link(1, lineOf1->peerPath()));
    ASSERT_TRUE(folder.link(3, lineOf3->peerPath()));
    MZ_alluse::serialValues().ComPort = 3;
    M_房间::roomValues().RoomCount = 17;
    M_房间::roomValues().FontSize = 12;
    M_项目使用::projectValues().QueryInterval = 20;
    M_房间::roomValues().RepeatCount = 2;
    M_项目使用::projectValues().StateScene[1] = kSceneAllOn;
    open();
    // Every pick-only box in the window goes through the same click-and-Enter check.
    for (window_parts::PickOnlyComboBox* box :
         {form->Combo串口, form->Combo房间数, form->Combo字体大小, form->Combo查询间隔,
          form->Combo指令发送次数, form->Combo场景}) {
        const QString shown = box->currentText();
        SCOPED_TRACE(shown.toStdString());
        // An operator's click: the button is held down for a moment.
        QTest::mousePress(box->lineEdit(), Qt::LeftButton);
        QTest::qWait(150);
        QTest::mouseRelease(box->lineEdit(), Qt::LeftButton);
        QTest::qWait(50);
        ASSERT_TRUE(box->view()->isVisible()) << "the list stays open after the click";
        // The highlighted row is the value the box already showed.
        EXPECT_EQ(box->view()->currentIndex().data().toString(), shown);
        // Enter picks the highlighted entry: the value shown.
        QTest::keyClick(box->view(), Qt::Key_Return);
        // The test waits up to two seconds for the list to close after Enter.
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }, 2000));
        EXPECT_EQ(box->currentText(), shown);
    }
    // Each Enter picked the value already shown, so none of the stored values changed.
    EXPECT_EQ(MZ_alluse::serialValues().ComPort, 3);
    EXPECT_EQ(M_房间::roomValues().RoomCount, 17);
    EXPECT_EQ(M_房间::roomValues().RepeatCount, 2);
    EXPECT_EQ(M_项目使用::projectValues().StateScene[1], kSceneAllOn);
}

TEST_F(SettingsWindow, TypingIntoAListIsSwallowedAndArrowKeysPick) {
    M_房间::roomValues().RoomCount = 10;
    open();
    pick(*form->Combo房间数, QStringLiteral("12"));
    // Typed characters and Backspace change neither the shown text nor the stored count.
    QTest::keyClicks(form->Combo房间数, QStringLiteral("5x"));
    QTest::keyClick(form->Combo房间数, Qt::Key_Backspace);
    EXPECT_EQ(form->Combo房间数->currentText(), QStringLiteral("12"));
    EXPECT_EQ(M_房间::roomValues().RoomCount, 12);

    // The Down arrow moves to the next entry and stores it at once: 12 becomes 13.
    QTest::keyClick(form->Combo房间数, Qt::Key_Down);
    EXPECT_EQ(M_房间::roomValues().RoomCount, 13);
}

TEST_F(SettingsWindow, AListIsBuiltOnFocusOnlyWhileItHoldsAtMostTwoEntries) {
    M_房间::roomValues().RoomCount = 77;
    open();
    // The font size box holds no entries until it first gets the focus.
    EXPECT_EQ(form->Combo字体大小->count(), 0) << "built when the box first gets the focus";
    auto* box = form->Combo房间数;
    // The list is replaced with two entries, and the text is set to the stored value, 77.
    box->clear();
    box->addItems({QStringLiteral("a"), QStringLiteral("b")});
    box->setEditText(QStringLiteral("77"));
    // Moving the focus away and back rebuilds the list to 254 entries, because it held no more
    // than two.
    form->Text收银服务器IP->setFocus();
    box->setFocus();
    EXPECT_EQ(box->count(), 254);
    EXPECT_EQ(box->currentText(), QStringLiteral("77")) << "building the list keeps the text";

    // With three entries the box counts as built, so refocusing leaves the list alone.
    box->clear();
    box->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    form->Text收银服务器IP->setFocus();
    box->setFocus();
    EXPECT_EQ(box->count(), 3);
}

TEST_F(SettingsWindow, ScenePicksStoreTheCodeAndNameTheFirstSixScenes) {
    open();
    // In this setup the name label is hidden when the window opens.
    EXPECT_FALSE(form->Label_场景->isVisible());
    struct Case {
        QString entry;
        int code;
        QString name;
    };
    // Entries 2 and 6 show the names 柔和 and 浪漫, while 5 and 30 show no name. 全关 and 全开 store 41
    // and 42.
    for (const Case& c :
         {Case{QStringLiteral("2"), 2, QStringLiteral("柔和")},
          Case{QStringLiteral("5"), 5, QString()},
          Case{QStringLiteral("6"), 6, QStringLiteral("浪漫")},
          Case{QStringLiteral("全关"), 41, QString()}, Case{QStringLiteral("全开"), 42, QString()},
          Case{QStringLiteral("30"), 30, QString()}}) {
        pick(*form->Combo场景, c.entry);
        EXPECT_EQ(M_项目使用::projectValues().StateScene[1], c.code) << c.entry.toStdString();
        EXPECT_EQ(form->Label_场景->text(), c.name) << c.entry.toStdString();
        EXPECT_TRUE(form->Label_场景->isVisible()) << "once shown the name label stays";
        EXPECT_TRUE(saveRequested());
    }
}

TEST_F(SettingsWindow, ShowingASceneNameMovesNothingInTheSceneRow) {
    M_项目使用::projectValues().StateScene[2] = 4; // "抒情"
    open();
    ASSERT_FALSE(form->Label_场景->isVisible());
    // The positions are recorded while the name label is still hidden.
    const QPoint lock = form->Check锁定场景->pos();
    const QPoint delay = form->Text延时->pos();
    selectState(2);
    // The short wait lets the layout run before the positions are compared.
    QTest::qWait(50);
    ASSERT_TRUE(form->Label_场景->isVisible());
    EXPECT_EQ(form->Check锁定场景->pos(), lock);
    EXPECT_EQ(form->Text延时->pos(), delay);
}

TEST_F(SettingsWindow, AStoredSceneCodeOutsideTheListLeavesTheSceneBoxAsItWas) {
    // State 2 stores scene 1, which has a list entry. State 4 stores 35, which has none.
    M_项目使用::projectValues().StateScene[2] = 1;
    M_项目使用::projectValues().StateScene[4] = 35;
    open();
    selectState(2);
    EXPECT_EQ(form->Label_场景->text(), QStringLiteral("动感"));
    selectState(4);
    // Selecting state 4 leaves the box on state 2's "1". The label is cleared, and the stored 35
    // stays.
    EXPECT_EQ(form->Combo场景->currentText(), QStringLiteral("1"));
    EXPECT_EQ(form->Label_场景->text(), QString());
    EXPECT_EQ(M_项目使用::projectValues().StateScene[4], 35);
}

TEST_F(SettingsWindow, LockDelayAndLinkTextsGoIntoTheSelectedStatesRow) {
    open();
    selectState(3);
    // The countdown is cleared so that the next check sees only the lock click.
    M_参数保存::parameterValues().SaveCountdown = 0;

    click(*form->Check锁定场景);
    EXPECT_EQ(M_项目使用::projectValues().StateLock[3], 1);
    EXPECT_TRUE(saveRequested());

    // Clearing the delay empties the field without storing anything or asking for a save.
    form->Text延时->clear();
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 0) << "an empty delay stores nothing";
    QTest::keyClicks(form->Text延时, QStringLiteral("15"));
    EXPECT_EQ(M_项目使用::projectValues().StateDelay[3], 15);
    EXPECT_TRUE(saveRequested());
    // Typing "s" makes the text "15s", which is not a number, so the delay stays 15 and no save is
    // asked.
    QTest::keyClicks(form->Text延时, QStringLiteral("s"));
    EXPECT_EQ(M_项目使用::projectValues().StateDelay[3], 15)
        << "a text that is not a number keeps the delay";
    EXPECT_FALSE(saveRequested());

    QTest::keyClicks(form->TextNewLink, QStringLiteral("AA 01"));
    // Return puts a line break into the text box.
    QTest::keyClick(form->TextNewLink, Qt::Key_Return);
    QTest::keyClicks(form->TextNewLink, QStringLiteral("02"));
    // Line breaks are kept as CR LF, which the room cycle removes with the blanks.
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[3], QStringLiteral("AA 01\r\n02"));
    QTest::keyClicks(form->Text_OldLink, QStringLiteral("BE"));
    EXPECT_EQ(M_项目使用::projectValues().StateLink[3], QStringLiteral("BE"));
    EXPECT_TRUE(saveRequested());
    // Only the selected state's row changes; state 1's link stays empty.
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[1], QString());

    // Shown again, the texts come back as they were typed.
    selectState(1);
    selectState(3);
    EXPECT_EQ(form->TextNewLink->toPlainText(), QStringLiteral("AA 01\n02"));
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[3], QStringLiteral("AA 01\r\n02"));
}

TEST_F(SettingsWindow, AStateWhoseNLinkIsNoPresetKeepsTheMarksOfTheStateShownBefore) {
    // States 1 and 3 hold the two preset texts, and state 2 holds text that matches neither.
    M_项目使用::projectValues().StateNLink[1] = QStringLiteral("BE8C974F");
    M_项目使用::projectValues().StateNLink[2] = QStringLiteral("0102");
    M_项目使用::projectValues().StateNLink[3] = QStringLiteral("BE8C9D4F");
    open();
    // State 1's preset ticks the "on" box. State 2 leaves that tick in place, and state 3's preset
    // moves it to the "off" box.
    EXPECT_TRUE(form->Check时序开NLINK->isChecked());
    selectState(2);
    EXPECT_TRUE(form->Check时序开NLINK->isChecked());
    EXPECT_FALSE(form->Check时序关NLINK->isChecked());
    EXPECT_EQ(form->TextNewLink->toPlainText(), QStringLiteral("0102"));
    selectState(3);
    EXPECT_FALSE(form->Check时序开NLINK->isChecked());
    EXPECT_TRUE(form->Check时序关NLINK->isChecked());
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[2], QStringLiteral("0102"));
}

TEST_F(SettingsWindow, TickingTheOtherLinkPresetSwitchesTheText) {
    // The stored link equals the "off" preset, so the "off" box is ticked on opening.
    M_项目使用::projectValues().StateLink[1] = QStringLiteral("BE8C9D4F");
    open();
    ASSERT_TRUE(form->Check时序关LINK->isChecked());
    M_参数保存::parameterValues().SaveCountdown = 0;

    // Ticking the "on" box clears the "off" box and writes the "on" preset into both the text and
    // the stored link.
    click(*form->Check时序开LINK);
    EXPECT_TRUE(form->Check时序开LINK->isChecked());
    EXPECT_FALSE(form->Check时序关LINK->isChecked());
    EXPECT_EQ(form->Text_OldLink->toPlainText(), QStringLiteral("BE8C974F"));
    EXPECT_EQ(M_项目使用::projectValues().StateLink[1], QStringLiteral("BE8C974F"));
    EXPECT_TRUE(saveRequested());

    // Clearing a box asks for a save but leaves the text.
    click(*form->Check时序开LINK);
    EXPECT_FALSE(form->Check时序开LINK->isChecked());
    EXPECT_EQ(M_项目使用::projectValues().StateLink[1], QStringLiteral("BE8C974F"));
    EXPECT_TRUE(saveRequested());

    // The N-Link box writes its preset into StateNLink only; the link row stays as it was.
    click(*form->Check时序开NLINK);
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[1], QStringLiteral("BE8C974F"));
    EXPECT_EQ(M_项目使用::projectValues().StateLink[1], QStringLiteral("BE8C974F"));
}

TEST_F(SettingsWindow, CopyOfStateTwoPastedOnStateFiveIsShownAndSaved) {
    // This row is copied from state 2, and state 5 starts with different values in every field.
    const StateRow copied{41, 1, 30, QStringLiteral("BE8C974F"), QStringLiteral("0A0B")};
    setRow(2, copied);
    setRow(5, {3, 0, 0, QStringLiteral("FF"), QString()});
    // General values as a file gives them back.
    M_房间::roomValues().RoomCount = 10;
    M_房间::roomValues().RepeatCount = 1;
    M_项目使用::projectValues().QueryInterval = 10;
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    open();
    selectState(2);
    M_参数保存::parameterValues().SaveCountdown = 0;
    // Copying fills the copy slot but asks for no save.
    click(*form->Command复制);
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 0) << "the copy slot is not stored";

    selectState(5);
    // The paste writes all five fields into state 5 and refreshes every state control.
    click(*form->Command粘贴);
    EXPECT_EQ(rowOf(5), copied);
    EXPECT_EQ(form->Combo场景->currentText(), QStringLiteral("全关"));
    EXPECT_TRUE(form->Check锁定场景->isChecked());
    EXPECT_EQ(form->Text延时->text(), QStringLiteral("30"));
    EXPECT_EQ(form->TextNewLink->toPlainText(), QStringLiteral("BE8C974F"));
    EXPECT_EQ(form->Text_OldLink->toPlainText(), QStringLiteral("0A0B"));

    // Saved on the second service call of the 100 ms slot.
    EXPECT_EQ(M_参数保存::parameterValues().SaveCountdown, 2);
    M_参数保存::Fun_参数保存服务(false);
    M_参数保存::Fun_参数保存服务(false);
    ASSERT_TRUE(QFile::exists(M_参数保存::parameterFilePath()));
    // Everything the file stores comes back; the copy slot is not stored.
    testing_params::StoredValues shown = testing_params::currentValues();
    shown.StateScene[0] = shown.StateLock[0] = shown.StateDelay[0] = 0;
    shown.StateNLink[0] = shown.StateLink[0] = QString();
    // Every shared value is reset before the read, so anything that then matches must have come
    // from the file.
    resetAllSharedValues();
    M_参数保存::Fun_参数读取();
    EXPECT_EQ(testing_params::currentValues(), shown);
    EXPECT_EQ(rowOf(5), copied);
}

TEST_F(SettingsWindow, APasteBeforeAnyCopyClearsTheRow) {
    setRow(1, {6, 1, 9, QStringLiteral("AB"), QStringLiteral("CD")});
    open();
    // No copy has been made, so the copy slot is empty. The paste writes an empty row, the scene
    // box shows "0", the name label clears, and a save is asked for.
    click(*form->Command粘贴);
    EXPECT_EQ(rowOf(1), StateRow{});
    EXPECT_EQ(form->Combo场景->currentText(), QStringLiteral("0"));
    EXPECT_EQ(form->Label_场景->text(), QString());
    EXPECT_FALSE(form->Check锁定场景->isChecked());
    EXPECT_TRUE(saveRequested());
}

} // namespace
