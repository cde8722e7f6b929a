// Reading a cashier server answer, fed arbitrary bytes in arbitrary pieces: the
// pieces are joined as the cashier exchange joins the arrivals of one exchange,
// then read as the exchange reads them: the HTTP framing taken off (chunks, a length),
// the text decoded, normalised into key=value lines, and read for the error code,
// the token and the room states, which are applied to a table of three rooms.
//
// Input: one byte that chooses the piece sizes (1 to 256) and whether a token is
// held already (odd: held), then the answer.
// Properties:
// - the framing never yields more bytes than came, and bytes without an HTTP
//   head are read as they came;
// - the normalised text holds none of the characters that shape the JSON;
// - without a line "errcode=0" no room changes and the token stays;
// - without "roomstatus" in the normalised answer no room changes;
// - the token held afterwards is the one held before or a value the answer gave.

#include "cashier/cashier_exchange.h"
#include "cashier/http_answer.h"
#include "cashier/json_texts.h"
#include "fuzz_check.h"
#include "params/shared_values.h"
#include "piece_sizes.h"
#include "platform/event_pump.h"
#include "support/shared_values_guard.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <array>

namespace {

CashierExchange* exchange = nullptr;
// What the exchange last gave as its error code and token line.
QString tokenShown;

const QString kHeldToken = QStringLiteral("held0123456789abcdef0123456789ab");
const std::array<QString, 3> kRoomNames{QStringLiteral("101"), QStringLiteral("102"),
                                        QStringLiteral("天字一号")};

void setUpRooms(bool tokenHeld) {
    resetAllSharedValues();
    auto& rooms = M_房间::roomValues();
    rooms.RoomCount = static_cast<std::int32_t>(kRoomNames.size());
    for (std::size_t i = 0; i < kRoomNames.size(); ++i)
        rooms.RoomName[i + 1] = kRoomNames[i];
    M_项目使用::projectValues().AccessToken = tokenHeld ? kHeldToken : QString();
}

bool roomsUnchanged() {
    const auto& states = M_房间::roomValues().RoomState;
    return std::all_of(states.begin(), states.end(), [](std::int32_t state) { return state == 0; });
}

bool hasLine(const QString& normalised, const QString& line) {
    const QString crLf = QStringLiteral("\r\n");
    return (crLf + normalised + crLf).contains(crLf + line + crLf);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The event log's lines of each answer would cost more than reading it.
    QLoggingCategory::setFilterRules(QStringLiteral("roombridge.*=false"));
    platform::chooseLeanEventDispatcher();
    new QCoreApplication(*argc, *argv);
    exchange = new CashierExchange();
    exchange->events.tokenShown = [](const QString& text) { tokenShown = text; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool tokenHeld = data[0] % 2 == 1;
    setUpRooms(tokenHeld);
    const QString tokenBefore = M_项目使用::projectValues().AccessToken;

    PieceSizes pieces(data[0], 256);
    QByteArray joined;
    for (std::size_t at = 1; at < size;) {
        const std::size_t piece = std::min(pieces.next(), size - at);
        joined +=
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(piece));
        at += piece;
    }
    const HttpAnswer framed = readHttpAnswer(joined);
    FUZZ_CHECK(framed.text().size() <= joined.size());
    if (framed.statusLine.isEmpty())
        FUZZ_CHECK(framed.text() == joined);
    const QString normalised =
        M_Json_解析::Fun_Json转键值行(CashierExchange::Utf8ToUnicode(framed.text()));
    tokenShown.clear();
    exchange->readAnswer(joined);

    for (const QChar shaping : QStringLiteral("{}[],:\""))
        FUZZ_CHECK(!normalised.contains(shaping));
    FUZZ_CHECK(tokenShown.startsWith(QStringLiteral("ErrCode=")));
    if (!hasLine(normalised, QStringLiteral("errcode=0"))) {
        FUZZ_CHECK(roomsUnchanged());
        FUZZ_CHECK(M_项目使用::projectValues().AccessToken == tokenBefore);
    }
    if (!normalised.contains(QStringLiteral("roomstatus")))
        FUZZ_CHECK(roomsUnchanged());
    const QString token = M_项目使用::projectValues().AccessToken;
    FUZZ_CHECK(token == tokenBefore ||
               (!token.isEmpty() && normalised.contains(QStringLiteral("accesstoken=") + token)));
    return 0;
}
