// A server that accepts and never answers: the window counts the seconds and
// closes the exchange on the 21st.

#include "cashier/exchange_fixture.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace cashier_test;

namespace {

class ExchangeTimeout : public ExchangeFixture {
  protected:
    std::uint8_t addressByte() override { return 200; }
};

TEST_F(ExchangeTimeout, AServerThatNeverAnswersIsLeftOnTheTwentyFirstSecond) {
    CashierPeer server(address);
    exchange->Fun_房态Web循环发送();
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(server.receiveRequest().isEmpty());

    // Every caption the time-out label shows, and the exchange state meanwhile.
    QStringList shown;
    bool endedEarly = false;
    const bool ended = loopback::waitUntil(
        [&] {
            const QString caption = form->Label超时->text();
            if (shown.isEmpty() || shown.last() != caption)
                shown << caption;
            endedEarly =
                endedEarly || (exchange->webState() == CashierExchange::WebIdle && caption != "0");
            return exchange->webState() == CashierExchange::WebIdle;
        },
        23000);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(endedEarly);

    QStringList expected{"超时"};
    for (int second = 1; second <= 20; ++second)
        expected << QString::number(second);
    expected << "0";
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(server.waitForClose(1000));
    EXPECT_TRUE(boxes.isEmpty());
    // The window says why no answer came.
    EXPECT_TRUE(form->lastFailure->text().startsWith(
        QStringLiteral("上次连接失败: 10060 no answer in 21 s")))
        << form->lastFailure->text().toStdString();
}

} // namespace
