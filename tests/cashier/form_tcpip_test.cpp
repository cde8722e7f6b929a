// The HTTP window without a server: its controls as it loads, its buttons, and
// how it reads an answer that has already been normalised.

#include "cashier/exchange_fixture.h"
#include "cashier/form_tcpip.h"
#include "cashier/json_texts.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/timer.h"
#include "support/log_lines.h"

#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

using namespace cashier_test;
using namespace M_Json_解析;

namespace {

using HttpWindow = ExchangeFixture;

TEST_F(HttpWindow, LoadsHiddenWithItsCaptionsAndExampleRequests) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "TCP/IP");
    EXPECT_EQ(form->Label状态->text(), "状态");
    EXPECT_EQ(form->Label超时->text(), "超时");
    EXPECT_EQ(form->Label_Token->text(), "Token");
    EXPECT_EQ(form->Command发送->text(), "发送");
    EXPECT_EQ(form->Command发送Token->text(), "发送Token");
    EXPECT_EQ(form->Command发送房态->text(), "发送房态");
    EXPECT_EQ(form->Command隐藏->text(), "隐藏");
    EXPECT_FALSE(exchange->Timer_out.isRunning());
    EXPECT_FALSE(exchange->Timer_连接.isRunning());
    EXPECT_TRUE(form->Text发送Token->toPlainText().startsWith("POST http://"));
    EXPECT_TRUE(form->Text发送Token->toPlainText().contains(":9081/gettoken HTTP/1.1"));
    EXPECT_TRUE(form->Text发送房态->toPlainText().contains(":9081/vkgetallroomstateinfo HTTP/1.1"));
    EXPECT_TRUE(form->Text发送房态->toPlainText().contains(R"("access_token":")"));
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
}

// "隐藏" and Esc hide the window; its ×, like the main window's, ends the program,
// and the log says which window ended it.
TEST_F(HttpWindow, HidingKeepsTheProgramAndClosingEndsIt) {
    QStringList logged;
    const LinesOf loopLines("roombridge.loop", [&](const QString& line) { logged << line; });
    form->show();
    form->Command隐藏->click();
    EXPECT_FALSE(form->isVisible());

    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 2000));
    QTest::keyClick(form->Text发送Token, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible()) << "Esc hides it as 隐藏 does";
    EXPECT_FALSE(M_00_main::appValues().ExitFlag);
    EXPECT_TRUE(logged.isEmpty());

    form->show();
    form->close();
    EXPECT_TRUE(M_00_main::appValues().ExitFlag);
    EXPECT_EQ(logged,
              QStringList{QStringLiteral("the \"TCP/IP\" window was closed: the program ends")});
}

// While the cashier cannot be reached, Label_Token keeps the last answer's error
// code and token, and the window shows the failure beside it with its time.
TEST_F(HttpWindow, AFailedConnectionIsShownBesideTheLastAnswer) {
    exchange->Fun_Json解析Token(QStringLiteral("errcode=0\r\naccesstoken=T1"));
    EXPECT_EQ(form->lastFailure->text(), QString());
    // Nothing listens on this test's address.
    exchange->Fun_房态Web循环发送();
    ASSERT_TRUE(waitForIdle(2000));
    EXPECT_EQ(form->Label_Token->text(), QStringLiteral("ErrCode=0  Token=T1"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(form->lastFailure->text().contains(QStringLiteral(": 10061 ")))
        << form->lastFailure->text().toStdString();
    EXPECT_TRUE(form->lastFailure->text().contains(today));
    EXPECT_TRUE(form->lastFailure->text().contains(QStringLiteral("refused"), Qt::CaseInsensitive));
}

// Each case: the normalised answer's lines, the token held before, and what the
// token label, the token and the states of rooms "101" and "102" are afterwards.
TEST_F(HttpWindow, ReadsErrorCodeTokenAndRoomsOfAnAnswer) {
    struct Case {
        const char* what;
        QStringList lines;
        QString heldToken;
        QString label;
        QString tokenAfter;
        std::vector<std::int32_t> states;
    };
    const QString status = QStringLiteral("HTTP/1.1 200 OKContent-Type= application/json");
    const Case cases[] = {
        {"token answer",
         {status, "errcode=0", "accesstoken=T1", "expires=7200"},
         "",
         "ErrCode=0  Token=T1",
         "T1",
         {0, 0}},
        {"no errcode member", {status, "accesstoken=T1"}, "", "ErrCode=1", "", {0, 0}},
        {"success without a token keeps the held one",
         {status, "errcode=0"},
         "H",
         "ErrCode=0  Token=H",
         "H",
         {0, 0}},
        {"an error code touches nothing",
         {"errcode=5", "roomname=101", "x=1", "roomstatus=2"},
         "H",
         "ErrCode=5",
         "H",
         {0, 0}},
        {"state as the second member after the name",
         {"errcode=0", "data=", "roomname=101", "roomid=1", "roomstatus=2", "", "roomname=102",
          "roomid=2", "roomstatus=9"},
         "H",
         "ErrCode=0  Token=H",
         "H",
         {2, 9}},
        {"state right after the name is not paired",
         {"errcode=0", "roomname=101", "roomstatus=2", "x=1", "roomname=102", "roomstatus=3"},
         "H",
         "ErrCode=0  Token=H",
         "H",
         {0, 0}},
        {"a name on the last line",
         {"errcode=0", "roomname=101"},
         "H",
         "ErrCode=0  Token=H",
         "H",
         {0, 0}},
        {"the last error code found counts",
         {"errcode=0", "errcode=", "errcode=7"},
         "H",
         "ErrCode=7",
         "H",
         {0, 0}},
    };
    for (const Case& c : cases) {
        setRooms({"101", "102"});
        M_项目使用::projectValues().AccessToken = c.heldToken;
        exchange->Fun_Json解析Token(c.lines.join("\r\n"));
        EXPECT_EQ(form->Label_Token->text(), c.label) << c.what;
        EXPECT_EQ(M_项目使用::projectValues().AccessToken, c.tokenAfter) << c.what;
        EXPECT_EQ(roomStates(2), c.states) << c.what;
    }
}

// Lines 0 to 10,000 are read; a room whose state would stand past them is not.
TEST_F(HttpWindow, LinesPastTheLineTableAreIgnored) {
    for (const auto& [firstRoomLine, read] : {std::pair{9998, true}, std::pair{9999, false}}) {
        setRooms({"101"});
        QStringList lines{"errcode=0"};
        while (lines.size() < firstRoomLine)
            lines << "x=1";
        lines << "roomname=101"
              << "roomid=1"
              << "roomstatus=4"
              << "tail=1";
        exchange->Fun_Json解析Token(lines.join("\r\n"));
        EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{read ? 4 : 0}) << firstRoomLine;
    }
}

TEST_F(HttpWindow, DecodesUtf8Leniently) {
    EXPECT_EQ(CashierExchange::Utf8ToUnicode({}), QString());
    EXPECT_EQ(CashierExchange::Utf8ToUnicode("roomname"), "roomname");
    EXPECT_EQ(CashierExchange::Utf8ToUnicode("\xE5\xA4\xA9"), "天");
    // A character cut short and a stray byte do not stop the decoding.
    const QString decoded = CashierExchange::Utf8ToUnicode("a\xE5\xA4z\xFFy");
    EXPECT_TRUE(decoded.startsWith(u'a'));
    EXPECT_TRUE(decoded.contains(u'z'));
    EXPECT_TRUE(decoded.endsWith(u'y'));
}

// Random answers made of the characters that shape the lines: reading one never
// fails, and an answer that names no room state changes none.
TEST_F(HttpWindow, RandomAnswersAreReadSafely) {
    std::mt19937 random(9081);
    const QString pieces[] = {"{",          "}",   "[",  "]",       ",", ":",           "\"",
                              "\r\n",       "\r",  "\n", "errcode", "0", "accesstoken", "roomname",
                              "roomstatus", "101", "7",  "-3",      "x", "房",          " "};
    for (int trial = 0; trial < 300; ++trial) {
        setRooms({"101"});
        QString answer;
        for (int n = random() % 400; n > 0; --n)
            answer += pieces[random() % std::size(pieces)];
        exchange->Fun_Json解析Token(Fun_Json转键值行(answer));
        if (!answer.contains(QStringLiteral("roomstatus"))) {
            ASSERT_EQ(roomStates(1)[0], 0) << "trial " << trial;
        }
    }
}

} // namespace
