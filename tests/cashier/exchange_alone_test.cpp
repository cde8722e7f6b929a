// The cashier exchange with no window at all, against a real server on a
// loopback address of each test's own: what it tells a view, in which order,
// for an answer, a refused connection, a peer that closes and a server that
// never answers.

#include "cashier/cashier_exchange.h"
#include "cashier/cashier_peer.h"
#include "cashier/exchange_fixture.h"
#include "cashier/json_texts.h"
#include "params/shared_values.h"

#include <gtest/gtest.h>

using namespace cashier_test;

namespace {

const QByteArray kToken = "0123456789abcdef0123456789abcdef";

class ExchangeAlone : public ExchangeFixture {
  protected:
    bool withWindow() override { return false; }
    std::uint8_t addressByte() override {
        static std::uint8_t next = 150;
        return next++;
    }

    void SetUp() override {
        ExchangeFixture::SetUp();
        CashierExchange::Events& on = exchange->events;
        on.stateShown = [this](std::int32_t state) {
            told << QStringLiteral("state %1").arg(state);
        };
        on.timeoutShown = [this](std::int32_t ticks) {
            told << QStringLiteral("time-out %1").arg(ticks);
        };
        on.tokenShown = [this](const QString& text) { told << text; };
        on.answerShown = [this](const QString& raw, const QString& normalised) {
            told << QStringLiteral("answer of %1 characters, %2 normalised")
                        .arg(raw.size())
                        .arg(normalised.size());
        };
        on.failureShown = [this](int number, const QString& description) {
            told << QStringLiteral("failure %1 %2").arg(number).arg(description);
        };
        on.connectionClosed = [this] { told << QStringLiteral("connection closed"); };
    }

    // What the exchange told, in order.
    QStringList told;
};

TEST_F(ExchangeAlone, AnAnswerIsReadAndEachStepIsToldInOrder) {
    CashierPeer server(address);
    setRooms({"101"});
    M_项目使用::projectValues().AccessToken = QString::fromLatin1(kToken);
    exchange->Fun_房态Web循环发送();
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.receiveRequest(), M_Json_解析::Fun_Web请求房态().toUtf8());
    const QByteArray answer =
        httpAnswer(R"({"errcode":0,"data":[{"roomname":"101","roomid":"1","roomstatus":4}]})");
    ASSERT_TRUE(server.send(answer));
    ASSERT_TRUE(waitForIdle());

    const QString normalised = M_Json_解析::Fun_Json转键值行(QString::fromUtf8(answer));
    EXPECT_EQ(told, (QStringList{
                        "state 1",
                        "answer of 0 characters, 0 normalised",
                        "state 2",
                        "state 3",
                        "state 0",
                        QStringLiteral("answer of %1 characters, %2 normalised")
                            .arg(answer.size())
                            .arg(normalised.size()),
                        "ErrCode=0  Token=" + QString::fromLatin1(kToken),
                    }));
    EXPECT_EQ(exchange->answerText(), QString::fromUtf8(answer));
    EXPECT_EQ(M_房间::roomValues().RoomState[1], 4);
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 30);
    EXPECT_FALSE(exchange->Timer_out.isRunning());
    EXPECT_FALSE(exchange->Timer_连接.isRunning());
    EXPECT_TRUE(server.waitForClose());

    // The next exchange empties the answer shown, and keeps the normalised one.
    told.clear();
    exchange->Fun_发送Web数据();
    ASSERT_GE(told.size(), 2);
    EXPECT_EQ(told[1],
              QStringLiteral("answer of 0 characters, %1 normalised").arg(normalised.size()));
    exchange->Fun_关闭连接();
}

// The ways an exchange fails, each ending back at state 0 with what the failure
// line shows, and no answer read.
TEST_F(ExchangeAlone, AFailedExchangeIsToldAndEndsIdle) {
    CashierLogLines log;

    // Nothing listens yet: the connection is refused.
    exchange->Fun_发送Web数据();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(told.size(), 4) << told.join(u'|').toStdString();
    EXPECT_TRUE(told.value(2).startsWith(QStringLiteral("failure 10061 ")))
        << told.join(u'|').toStdString();
    EXPECT_EQ(told.last(), "state 0");
    EXPECT_EQ(log.with(QStringLiteral("cannot be reached: 10061")).size(), 1);

    // A server that closes without answering.
    CashierPeer server(address);
    told.clear();
    exchange->Fun_发送Web数据();
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(server.receiveRequest().isEmpty());
    server.closeConnection();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(told.mid(3), (QStringList{"connection closed", "state 0"}));
    EXPECT_EQ(log.with(QStringLiteral("closed the connection without answering")).size(), 1);

    // A server that never answers: the time-out's ticks, run by hand, count to 20
    // and the 21st gives the exchange up.
    told.clear();
    exchange->Fun_发送Web数据();
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(server.receiveRequest().isEmpty());
    told.clear();
    for (int tick = 1; tick <= 21; ++tick)
        exchange->Timer_out.onTick();
    QStringList expected;
    for (int tick = 1; tick <= 20; ++tick)
        expected << QStringLiteral("time-out %1").arg(tick);
    expected << "failure 10060 no answer in 21 s"
             << "state 0"
             << "time-out 0";
    EXPECT_EQ(told, expected);
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
    EXPECT_EQ(log.with(QStringLiteral("did not answer in 21 s")).size(), 1);
    EXPECT_TRUE(server.waitForClose());
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 0);
    EXPECT_TRUE(boxes.isEmpty()) << "no window, no box";
}

} // namespace
