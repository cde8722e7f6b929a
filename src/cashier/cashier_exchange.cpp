#include "cashier/cashier_exchange.h"

#include "cashier/http_answer.h"
#include "cashier/json_texts.h"
#include "net/async_socket.h"
#include "net/socket_error.h"
#include "params/shared_values.h"
#include "platform/clock.h"
#include "platform/condition_log.h"
#include "platform/event_pump.h"
#include "platform/log_categories.h"
#include "platform/socket_errors.h"
#include "rooms/room_state_update.h"

#include <QStringList>

using namespace M_Json_解析;

namespace {

constexpr int kStepMs = 200;
constexpr int kTimeoutTickMs = 1000;
// Ticks of Timer_out an exchange may take; the next one ends it.
constexpr std::int32_t kTimeoutTicks = 20;
// How long the network indicator stays lit after an answer, in runs of the
// 10 ms link display.
constexpr std::int32_t kNetLinkLit = 30;
// An answer for 254 rooms takes some kilobytes; one that grows past this is no
// answer the program can use, and is not kept.
constexpr qsizetype kLargestAnswerBytes = 1024 * 1024;
// Lines 0 to 10,000 of an answer are read; lines after them are ignored.
constexpr qsizetype kLineTableSize = 10001;

const QString kCrLf = QStringLiteral("\r\n");

// The answer's lines at their CR LF pairs, at most kLineTableSize of them.
QStringList lineTable(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(kCrLf, start);
        lines.append(text.mid(start, end < 0 ? -1 : end - start));
        if (end < 0 || lines.size() == kLineTableSize)
            return lines;
        start = end + kCrLf.size();
    }
}

// A line past the end of the answer reads as empty.
QString lineAt(const QStringList& lines, qsizetype number) {
    return number < lines.size() ? lines[number] : QString();
}

// Each room object carries its name and, with one member between them, its
// state: "roomname" on line k pairs with "roomstatus" on line k + 2.
void updateRooms(const QStringList& lines) {
    QString name;
    QString state;
    for (qsizetype k = 0; k + 1 < lines.size(); ++k) {
        if (Fun_Json匹配键(lines[k], QStringLiteral("roomname"), name) &&
            Fun_Json匹配键(lineAt(lines, k + 2), QStringLiteral("roomstatus"), state))
            M_房间::Fun_房态更新(name, state);
    }
}

// Refusals, silences, closes and error codes of the cashier: logged when they
// start and when an exchange succeeds again.
platform::ConditionLog& cashierTrouble() {
    static platform::ConditionLog log(logCashier());
    return log;
}

QString cashierHost() {
    const QString host = M_项目使用::projectValues().CashierHost.trimmed();
    return host.isEmpty() ? QStringLiteral("(no address)") : host;
}

bool isLookupError(int number) {
    using namespace platform::sockets;
    return number == WSAHOST_NOT_FOUND || number == WSATRY_AGAIN || number == WSANO_RECOVERY ||
           number == WSANO_DATA;
}

// A connection that failed, at once or later, with the socket layer's error. A
// name that could not be looked up never reached the server: it is said as such.
void noteUnreachable(int number, const QString& description) {
    const QString text = isLookupError(number)
                             ? QStringLiteral("cashier: cannot look up %1: %2 %3")
                             : QStringLiteral("cashier %1 cannot be reached: %2 %3");
    cashierTrouble().seen(text.arg(cashierHost(), QString::number(number), description));
}

// Tells a listener, if there is one.
template <typename... Args, typename... Given>
void tell(const std::function<void(Args...)>& listener, Given&&... given) {
    if (listener)
        listener(std::forward<Given>(given)...);
}

} // namespace

CashierExchange::CashierExchange() {
    Timer_out.onTick = [this] { Timer_out_Timer(); };
    Timer_连接.onTick = [this] { Timer_连接_Timer(); };
    createSocket();
}

CashierExchange::~CashierExchange() {
    // The socket goes first: its events would reach the timers and the listeners.
    TcpIP_Sock.reset();
}

void CashierExchange::createSocket() {
    TcpIP_Sock = std::make_unique<AsyncSocket>();
    AsyncSocket::Events& on = TcpIP_Sock->events;
    on.Connect = [this] { TcpIP_Sock_Connect(); };
    on.DataArrival = [this](std::int32_t) { TcpIP_Sock_DataArrival(); };
    on.CloseSck = [this] { TcpIP_Sock_CloseSck(); };
    on.Error = [this](int number, QString& description, std::int32_t, const QString&,
                      const QString&, std::int32_t, bool&) {
        noteUnreachable(number, description);
        showFailure(number, description);
        TcpIP_Sock_Error();
    };
}

// --- What a view is told ---

void CashierExchange::showFailure(int number, const QString& description) {
    tell(events.failureShown, number, description);
}

void CashierExchange::showToken(const QString& text) {
    tell(events.tokenShown, text);
}

void CashierExchange::showAnswer(const QString& raw, const QString& normalised) {
    normalisedText = normalised;
    tell(events.answerShown, raw, normalised);
}

// --- The poll and the exchange ---

void CashierExchange::Fun_房态Web循环发送() {
    ++PollCounter;
    if (PollCounter >= M_项目使用::projectValues().QueryInterval) {
        Fun_发送Web数据();
        PollCounter = 0;
    }
}

void CashierExchange::Fun_发送Web数据() {
    if (M_项目使用::projectValues().AccessToken.isEmpty())
        startExchange(Fun_Web请求Token(), Carries::other);
    else
        startExchange(Fun_Web请求房态(), Carries::heldToken);
}

void CashierExchange::Fun_连接状态(std::int32_t state) {
    WebState = state;
    tell(events.stateShown, state);
    platform::pumpEvents();
}

void CashierExchange::Fun_连接Web(const QString& request) {
    startExchange(request, Carries::other);
}

void CashierExchange::startExchange(const QString& request, Carries carries) {
    if (WebState != WebIdle)
        return; // one exchange at a time: this request is dropped
    TimeoutCounter = 0;
    Timer_out.setInterval(kTimeoutTickMs);
    PendingRequest = request;
    exchangeCarries = carries;
    answerBytes.clear();
    AnswerText.clear();
    Fun_连接状态(WebConnecting);
    showAnswer(QString(), normalisedText);
    connectToCashier();
}

// A connection that cannot even be attempted ends the exchange the way a failed
// one does, so the next poll starts afresh.
void CashierExchange::connectToCashier() {
    try {
        TcpIP_Sock->Connect(M_项目使用::projectValues().CashierHost.trimmed(),
                            QStringLiteral("9081"));
    } catch (const SocketError& error) {
        noteUnreachable(error.Number, error.Description);
        showFailure(error.Number, error.Description);
        Fun_关闭连接();
    }
}

void CashierExchange::TcpIP_Sock_Connect() {
    Fun_连接状态(WebConnected);
    Timer_连接.setInterval(kStepMs);
}

// Every arrival is added to the answer and restarts the 200 ms wait, so the
// answer is read 200 ms after its last piece came.
void CashierExchange::TcpIP_Sock_DataArrival() {
    QVariant data;
    try {
        TcpIP_Sock->GetData(data, ValueType::ByteArray);
    } catch (const SocketError&) {
        return;
    }
    answerBytes += data.toByteArray();
    if (answerBytes.size() > kLargestAnswerBytes) {
        answerBytes.clear();
        Fun_关闭连接();
        return;
    }
    // Showing the state lets events run; once it shows 3, later pieces need not,
    // which keeps a quick stream of pieces from nesting handlers.
    if (WebState != WebAnswerArriving)
        Fun_连接状态(WebAnswerArriving);
    Timer_连接.setInterval(kStepMs);
}

// The peer has closed, after everything it sent was received: an answer that
// arrived is complete and is read now; the operator is told (a view shows a box
// that does not hold up the program).
void CashierExchange::TcpIP_Sock_CloseSck() {
    tell(events.connectionClosed);
    if (WebState == WebAnswerArriving) {
        Timer_连接.setInterval(0);
        processAnswer();
    } else {
        cashierTrouble().seen(QStringLiteral("cashier %1 closed the connection without answering")
                                  .arg(cashierHost()));
        Fun_关闭连接();
    }
}

void CashierExchange::TcpIP_Sock_Error() {
    Fun_关闭连接();
}

void CashierExchange::Timer_连接_Timer() {
    Timer_连接.setInterval(0);
    if (WebState == WebConnected)
        sendPendingRequest();
    else if (WebState == WebAnswerArriving)
        processAnswer();
}

void CashierExchange::sendPendingRequest() {
    qCDebug(logCashier).noquote() << "request:" << PendingRequest;
    try {
        TcpIP_Sock->SendData(PendingRequest);
    } catch (const SocketError&) {
        Fun_关闭连接();
    }
}

// Closing lets events run: a click may start the next exchange inside it. What
// the answer is read against (its bytes, what its request carried) is therefore
// taken from this exchange before the close.
void CashierExchange::processAnswer() {
    const QByteArray bytes = answerBytes;
    const Carries carries = exchangeCarries;
    Fun_关闭连接();
    readAnswer(bytes, carries);
}

// The framing comes off first (chunks joined, a length respected), so that only
// the head and the body are flattened.
void CashierExchange::readAnswer(const QByteArray& bytes) {
    readAnswer(bytes, exchangeCarries);
}

void CashierExchange::readAnswer(const QByteArray& bytes, Carries carries) {
    answerCarries = carries;
    const HttpAnswer answer = readHttpAnswer(bytes);
    AnswerText = Utf8ToUnicode(answer.text());
    qCDebug(logCashier).noquote() << "answer:" << AnswerText;
    const QString normalised = Fun_Json转键值行(AnswerText);
    showAnswer(AnswerText, normalised);
    if (const QString kind = notCashierJson(answer); kind.isEmpty())
        Fun_Json解析Token(normalised);
    else
        refuseAnswer(answer, kind);
    M_项目使用::projectValues().NetLinkCountdown = kNetLinkLit;
    M_项目使用::projectValues().lastAnswerMs = platform::timeGetTime();
}

// An answer that cannot be the cashier's JSON is not read for values at all (a
// redirect or an error page may hold text that looks like them); the error code
// of an answer without one is shown, and the log says what came.
void CashierExchange::refuseAnswer(const HttpAnswer& answer, const QString& kind) {
    showToken(QStringLiteral("ErrCode=1"));
    cashierTrouble().seen(QStringLiteral("cashier %1 answered %2, not its JSON: \"%3\"")
                              .arg(cashierHost(), kind, printableStatusLine(answer)));
}

void CashierExchange::Timer_out_Timer() {
    ++TimeoutCounter;
    if (TimeoutCounter > kTimeoutTicks) {
        TimeoutCounter = 0;
        Timer_out.setInterval(0);
        // A lookup that has not come back in the time is no silence of the server,
        // which was never contacted.
        const bool lookingUp = TcpIP_Sock->State() == AsyncSocket::sckResolvingHost;
        const QString seconds = QString::number(kTimeoutTicks + 1);
        const QString text = lookingUp
                                 ? QStringLiteral("cashier: cannot look up %1: no answer in %2 s")
                                 : QStringLiteral("cashier %1 did not answer in %2 s");
        cashierTrouble().seen(text.arg(cashierHost(), seconds),
                              (kTimeoutTicks + 1) * kTimeoutTickMs);
        // A given-up exchange is told as a refused one is, in the socket layer's
        // numbers for the two.
        showFailure(lookingUp ? platform::sockets::WSAHOST_NOT_FOUND
                              : platform::sockets::WSAETIMEDOUT,
                    (lookingUp ? QStringLiteral("host name not looked up in %1 s")
                               : QStringLiteral("no answer in %1 s"))
                        .arg(seconds));
        Fun_关闭连接();
    }
    tell(events.timeoutShown, TimeoutCounter);
}

void CashierExchange::Fun_关闭连接() {
    TimeoutCounter = 0;
    Timer_out.setInterval(0);
    try {
        TcpIP_Sock->CloseSck();
    } catch (const SocketError&) {
        // A failed close leaves the socket as it is; the next exchange closes it again.
    }
    Fun_连接状态(WebIdle);
}

// --- Reading an answer ---

void CashierExchange::Fun_Json解析Token(const QString& normalised) {
    const QStringList lines = lineTable(normalised);
    QString namedErrcode;
    QString token;
    for (const QString& line : lines) {
        Fun_Json读取值(line, QStringLiteral("accesstoken"), token);
        Fun_Json读取值(line, QStringLiteral("errcode"), namedErrcode);
    }
    const QString errcode = namedErrcode.isEmpty() ? QStringLiteral("1") : namedErrcode;
    const QString errcodeText = QStringLiteral("ErrCode=") + errcode;
    if (errcode != QStringLiteral("0")) {
        showToken(errcodeText);
        cashierTrouble().seen(
            QStringLiteral("cashier %1 answered error code %2").arg(cashierHost(), errcode));
        // A room-state request refused with an error code means the server no
        // longer takes the held token: the next request fetches a new one instead
        // of sending it again. An answer without one (cut short, line noise) says
        // nothing about the token, which is kept.
        if (answerCarries == Carries::heldToken && !namedErrcode.isEmpty())
            M_项目使用::projectValues().AccessToken.clear();
        return;
    }
    cashierTrouble().over();
    if (!token.isEmpty() && token != M_项目使用::projectValues().AccessToken)
        qCInfo(logCashier) << "new token received";
    if (!token.isEmpty())
        M_项目使用::projectValues().AccessToken = token;
    showToken(errcodeText + QStringLiteral("  Token=") + M_项目使用::projectValues().AccessToken);
    updateRooms(lines);
}

QString CashierExchange::Utf8ToUnicode(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    return QString::fromUtf8(bytes);
}
