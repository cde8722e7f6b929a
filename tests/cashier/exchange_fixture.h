#pragma once
// A fresh cashier exchange for each test, shown in a "TCP/IP" window unless the
// test runs it without one, with the cashier host set to a loopback address of
// the test's own, a small room table, and message boxes recorded.

#include "cashier/cashier_exchange.h"
#include "cashier/cashier_peer.h"
#include "cashier/form_tcpip.h"
#include "platform/message_box.h"
#include "support/shared_values_guard.h"

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace cashier_test {

// The cashier's log lines while it lives (warnings and information).
class CashierLogLines {
  public:
    CashierLogLines();
    ~CashierLogLines();
    CashierLogLines(const CashierLogLines&) = delete;
    CashierLogLines& operator=(const CashierLogLines&) = delete;

    const QStringList& lines() const;
    // The lines that contain `text`.
    QStringList with(const QString& text) const { return lines().filter(text); }

  private:
    QtMessageHandler previous;
};

class ExchangeFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The last byte of this test's address in 127.0.7.x; each test takes the next.
    virtual std::uint8_t addressByte();
    // Whether the exchange is shown in a window (`form`); without one, `form` is null.
    virtual bool withWindow() { return true; }

    // Names rooms 1, 2, ... and sets RoomCount to their number; states start at 0.
    static void setRooms(const std::vector<QString>& names);
    static std::vector<std::int32_t> roomStates(int count);

    // Lets events run until the exchange has ended.
    bool waitForIdle(int timeoutMs = 5000) const;

    // Real message boxes open with this text.
    static int openBoxes(const QString& text);
    static void closeAllBoxes();

    SharedValuesGuard sharedValues;
    std::uint32_t address = 0;
    QStringList boxes;
    const platform::TestSeam recorder =
        platform::messageBoxRecorderForTest([this](const QString& text) { boxes << text; });
    std::unique_ptr<CashierExchange> exchange;
    std::unique_ptr<Form_TCPIP> form;
};

} // namespace cashier_test
