/*
 * Builds a fresh `CashierExchange`, and optionally its window, for each test, pointing the cashier
 * host at an address of the test's own. It also provides helpers for setting up rooms, waiting for
 * the exchange to go idle, and inspecting message boxes. `CashierLogLines` swaps in a Qt message
 * handler that collects the cashier category's non-debug lines into a file-static list until it is
 * destroyed.
 */
#include "cashier/exchange_fixture.h"

#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace cashier_test {
namespace {

// File-static because the installed handler is a plain function and cannot reach an object.
QStringList capturedLines;

void captureCashierLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && context.category &&
        QByteArray(context.category) == QByteArrayLiteral("roombridge.cashier"))
        capturedLines << text;
}

} // namespace

// Clears the list on construction, so each logger sees only lines written during its own lifetime.
CashierLogLines::CashierLogLines() : previous(qInstallMessageHandler(captureCashierLine)) {
    capturedLines.clear();
}

CashierLogLines::~CashierLogLines() {
    qInstallMessageHandler(previous);
}

const QStringList& CashierLogLines::lines() const {
    return capturedLines;
}

void ExchangeFixture::SetUp() {
    // The host and interval are set before the exchange is built, so its first poll already uses
    // them.
    address = loopbackAddress(addressByte());
    M_项目使用::projectValues().CashierHost = addressText(address);
    M_项目使用::projectValues().QueryInterval = 1;
    exchange = std::make_unique<CashierExchange>();
    if (withWindow())
        form = std::make_unique<Form_TCPIP>(*exchange);
}

void ExchangeFixture::TearDown() {
    // The form holds a reference to `*exchange`, so it is destroyed first.
    form.reset();
    exchange.reset();
    closeAllBoxes();
}

std::uint8_t ExchangeFixture::addressByte() {
    // A static counter shared by every test, so each test gets a new address. As a `uint8_t` it
    // wraps to 0 after 255.
    static std::uint8_t next = 1;
    return next++;
}

void ExchangeFixture::setRooms(const std::vector<QString>& names) {
    M_房间::roomValues().RoomName = {};
    M_房间::roomValues().RoomState = {};
    M_房间::roomValues().RoomCount = static_cast<std::int32_t>(names.size());
    // Names start at index 1: {"101", "102"} sets `RoomName[1]` and `RoomName[2]` and a
    // `RoomCount` of 2.
    for (std::size_t i = 0; i < names.size(); ++i)
        M_房间::roomValues().RoomName[i + 1] = names[i];
}

std::vector<std::int32_t> ExchangeFixture::roomStates(int count) {
    // Returns the states of rooms 1 to `count`, skipping index 0.
    return {M_房间::roomValues().RoomState.begin() + 1,
            M_房间::roomValues().RoomState.begin() + 1 + count};
}

bool ExchangeFixture::waitForIdle(int timeoutMs) const {
    return loopback::waitUntil([this] { return exchange->webState() == CashierExchange::WebIdle; },
                               timeoutMs);
}

int ExchangeFixture::openBoxes(const QString& text) {
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto* box = qobject_cast<QMessageBox*>(window);
        // Only visible boxes whose text matches exactly are counted.
        if (box && box->isVisible() && box->text() == text)
            ++open;
    }
    return open;
}

void ExchangeFixture::closeAllBoxes() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            box->close();
    }
    loopback::settle(20); // lets the closed boxes be deleted
}

} // namespace cashier_test
