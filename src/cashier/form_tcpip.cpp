#include "cashier/form_tcpip.h"

#include "cashier/http_answer.h"
#include "cashier/json_texts.h"
#include "net/async_socket.h"
#include "net/socket_error.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/condition_log.h"
#include "platform/event_pump.h"
#include "platform/log_categories.h"
#include "platform/message_box.h"
#include "platform/socket_errors.h"
#include "platform/timer.h"
#include "rooms/room_state_update.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>

using namespace M_Json_解析;

namespace {

Form_TCPIP* theHttpWindow = nullptr;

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

// Sample values of the example requests shown when the window loads.
const QString kExampleHost = QStringLiteral("192.168.1.100");
const QString kExampleToken = QStringLiteral("0123456789abcdef0123456789abcdef");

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

// A request typed in a text box: the box keeps its lines apart with LF alone,
// while HTTP wants CR LF at the end of each.
QString requestIn(const QPlainTextEdit* box) {
    return box->toPlainText().replace(u'\n', kCrLf);
}

QPlainTextEdit* textBox(QWidget* parent, const QString& name) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return box;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* control = new QLabel(caption, parent);
    control->setObjectName(name);
    control->setMinimumWidth(80);
    return control;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* control = new QPushButton(caption, parent);
    control->setObjectName(name);
    return control;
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

} // namespace

Form_TCPIP::Form_TCPIP(QWidget* parent) : QWidget(parent) {
    theHttpWindow = this;
    createControls();
    layOutControls();
    connectControls();
    loadWindow();
}

Form_TCPIP::~Form_TCPIP() {
    if (theHttpWindow == this)
        theHttpWindow = nullptr;
    // The socket goes before the controls its events would touch.
    TcpIP_Sock.reset();
}

Form_TCPIP* Form_TCPIP::instance() {
    return theHttpWindow;
}

// --- The window ---

void Form_TCPIP::createControls() {
    Timer_out = new platform::Timer(this);
    Timer_连接 = new platform::Timer(this);
    Label状态 = label(this, QStringLiteral("Label状态"), QString());
    Label超时 = label(this, QStringLiteral("Label超时"), QString());
    Label_Token = label(this, QStringLiteral("Label_Token"), QString());
    Label_Token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text接收 = textBox(this, QStringLiteral("Text接收"));
    Text接收->setReadOnly(true);
    Text转换 = textBox(this, QStringLiteral("Text转换"));
    Text转换->setReadOnly(true);
    Text发送Token = textBox(this, QStringLiteral("Text发送Token"));
    Text发送房态 = textBox(this, QStringLiteral("Text发送房态"));
    Command发送 = button(this, QStringLiteral("Command发送"), QStringLiteral("发送"));
    Command发送Token =
        button(this, QStringLiteral("Command发送Token"), QStringLiteral("发送Token"));
    Command发送房态 = button(this, QStringLiteral("Command发送房态"), QStringLiteral("发送房态"));
    Command隐藏 = button(this, QStringLiteral("Command隐藏"), QStringLiteral("隐藏"));
    lastFailure = label(this, QStringLiteral("lastFailure"), QString());
    lastFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void Form_TCPIP::layOutControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label状态, 0, 0);
    grid->addWidget(Label超时, 0, 1);
    grid->addWidget(Label_Token, 0, 2, 1, 2);
    grid->addWidget(lastFailure, 5, 0, 1, 4);
    grid->addWidget(Text发送Token, 1, 0, 1, 3);
    grid->addWidget(Command发送Token, 1, 3);
    grid->addWidget(Text发送房态, 2, 0, 1, 3);
    grid->addWidget(Command发送房态, 2, 3);
    grid->addWidget(Text接收, 3, 0, 1, 2);
    grid->addWidget(Text转换, 3, 2, 1, 2);
    grid->addWidget(Command发送, 4, 0);
    grid->addWidget(Command隐藏, 4, 3);
    grid->setRowStretch(3, 1);
    resize(760, 560);
}

void Form_TCPIP::connectControls() {
    Timer_out->onTick = [this] { Timer_out_Timer(); };
    Timer_连接->onTick = [this] { Timer_连接_Timer(); };
    QObject::connect(Command发送, &QPushButton::clicked, this, [this] { Fun_发送Web数据(); });
    QObject::connect(Command发送Token, &QPushButton::clicked, this,
                     [this] { Fun_连接Web(requestIn(Text发送Token)); });
    QObject::connect(Command发送房态, &QPushButton::clicked, this,
                     [this] { Fun_连接Web(requestIn(Text发送房态)); });
    QObject::connect(Command隐藏, &QPushButton::clicked, this, [this] { hide(); });
    // Esc does what "隐藏" does; only the window's × ends the program.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [this] { hide(); });
}

void Form_TCPIP::loadWindow() {
    setWindowTitle(QStringLiteral("TCP/IP"));
    Label状态->setText(QStringLiteral("状态"));
    Label超时->setText(QStringLiteral("超时"));
    Label_Token->setText(QStringLiteral("Token"));
    Text发送Token->setPlainText(tokenRequestTo(kExampleHost));
    Text发送房态->setPlainText(roomStateRequestTo(kExampleHost, kExampleToken));
    if (!socketCreated) {
        socketCreated = true;
        createSocket();
    }
}

void Form_TCPIP::createSocket() {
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

// Closing this window ends the program, as closing the main window does. The log
// says which window it was: an operator who meant "隐藏" is told apart.
void Form_TCPIP::closeEvent(QCloseEvent* event) {
    qCInfo(logLoop) << "the \"TCP/IP\" window was closed: the program ends";
    M_00_main::appValues().ExitFlag = true;
    event->accept();
}

// Label_Token keeps the last answer's error code; a connection that failed shows
// here, with its time, so that the window tells why no answer came.
void Form_TCPIP::showFailure(int number, const QString& description) {
    lastFailure->setText(
        QStringLiteral("上次连接失败: %1 %2  (%3)")
            .arg(number)
            .arg(description)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
}

// --- The poll and the exchange ---

void Form_TCPIP::Fun_房态Web循环发送() {
    ++PollCounter;
    if (PollCounter >= M_项目使用::projectValues().QueryInterval) {
        Fun_发送Web数据();
        PollCounter = 0;
    }
}

void Form_TCPIP::Fun_发送Web数据() {
    if (M_项目使用::projectValues().AccessToken.isEmpty())
        startExchange(Fun_Web请求Token(), Carries::other);
    else
        startExchange(Fun_Web请求房态(), Carries::heldToken);
}

void Form_TCPIP::Fun_连接状态(std::int32_t state) {
    WebState = state;
    Label状态->setText(QString::number(state));
    platform::pumpEvents();
}

void Form_TCPIP::Fun_连接Web(const QString& request) {
    startExchange(request, Carries::other);
}

void Form_TCPIP::startExchange(const QString& request, Carries carries) {
    if (WebState != WebIdle)
        return; // one exchange at a time: this request is dropped
    TimeoutCounter = 0;
    Timer_out->setInterval(kTimeoutTickMs);
    PendingRequest = request;
    exchangeCarries = carries;
    answerBytes.clear();
    AnswerText.clear();
    Fun_连接状态(WebConnecting);
    showAnswer(QString(), normalisedShown);
    connectToCashier();
}

// A connection that cannot even be attempted ends the exchange the way a failed
// one does, so the next poll starts afresh.
void Form_TCPIP::connectToCashier() {
    try {
        TcpIP_Sock->Connect(M_项目使用::projectValues().CashierHost.trimmed(),
                            QStringLiteral("9081"));
    } catch (const SocketError& error) {
        noteUnreachable(error.Number, error.Description);
        showFailure(error.Number, error.Description);
        Fun_关闭连接();
    }
}

void Form_TCPIP::TcpIP_Sock_Connect() {
    Fun_连接状态(WebConnected);
    Timer_连接->setInterval(kStepMs);
}

// Every arrival is added to the answer and restarts the 200 ms wait, so the
// answer is read 200 ms after its last piece came.
void Form_TCPIP::TcpIP_Sock_DataArrival() {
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
    Timer_连接->setInterval(kStepMs);
}

// The peer has closed, after everything it sent was received: an answer that
// arrived is complete and is read now; the operator is told in a box that does
// not hold up the program.
void Form_TCPIP::TcpIP_Sock_CloseSck() {
    showConnectionClosed();
    if (WebState == WebAnswerArriving) {
        Timer_连接->setInterval(0);
        processAnswer();
    } else {
        cashierTrouble().seen(QStringLiteral("cashier %1 closed the connection without answering")
                                  .arg(cashierHost()));
        Fun_关闭连接();
    }
}

void Form_TCPIP::showConnectionClosed() {
    if (connectionClosedBox)
        return; // the last one is still open
    connectionClosedBox = platform::messageBoxNonModal(QStringLiteral("Connection closed"));
}

void Form_TCPIP::TcpIP_Sock_Error() {
    Fun_关闭连接();
}

void Form_TCPIP::Timer_连接_Timer() {
    Timer_连接->setInterval(0);
    if (WebState == WebConnected)
        sendPendingRequest();
    else if (WebState == WebAnswerArriving)
        processAnswer();
}

void Form_TCPIP::sendPendingRequest() {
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
void Form_TCPIP::processAnswer() {
    const QByteArray bytes = answerBytes;
    const Carries carries = exchangeCarries;
    Fun_关闭连接();
    readAnswer(bytes, carries);
}

// The framing comes off first (chunks joined, a length respected), so that only
// the head and the body are flattened.
void Form_TCPIP::readAnswer(const QByteArray& bytes) {
    readAnswer(bytes, exchangeCarries);
}

void Form_TCPIP::readAnswer(const QByteArray& bytes, Carries carries) {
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
// redirect or an error page may hold text that looks like them); the window
// shows the error code of an answer without one, and the log says what came.
void Form_TCPIP::refuseAnswer(const HttpAnswer& answer, const QString& kind) {
    Label_Token->setText(QStringLiteral("ErrCode=1"));
    cashierTrouble().seen(QStringLiteral("cashier %1 answered %2, not its JSON: \"%3\"")
                              .arg(cashierHost(), kind, printableStatusLine(answer)));
}

// Laying out a long answer in a text box costs far more than reading it, and the
// window is hidden nearly always: the boxes are filled when they can be seen.
void Form_TCPIP::showAnswer(const QString& raw, const QString& normalised) {
    answerShown = raw;
    normalisedShown = normalised;
    if (isVisible())
        fillAnswerBoxes();
}

void Form_TCPIP::fillAnswerBoxes() {
    Text接收->setPlainText(answerShown);
    Text转换->setPlainText(normalisedShown);
}

void Form_TCPIP::showEvent(QShowEvent* event) {
    fillAnswerBoxes();
    QWidget::showEvent(event);
}

void Form_TCPIP::Timer_out_Timer() {
    ++TimeoutCounter;
    if (TimeoutCounter > kTimeoutTicks) {
        TimeoutCounter = 0;
        Timer_out->setInterval(0);
        // A lookup that has not come back in the time is no silence of the server,
        // which was never contacted.
        const bool lookingUp = TcpIP_Sock->State() == AsyncSocket::sckResolvingHost;
        const QString seconds = QString::number(kTimeoutTicks + 1);
        const QString text = lookingUp
                                 ? QStringLiteral("cashier: cannot look up %1: no answer in %2 s")
                                 : QStringLiteral("cashier %1 did not answer in %2 s");
        cashierTrouble().seen(text.arg(cashierHost(), seconds),
                              (kTimeoutTicks + 1) * kTimeoutTickMs);
        // The window's failure line tells of an exchange given up as well as of a
        // refused one, in the socket layer's numbers for the two.
        showFailure(lookingUp ? platform::sockets::WSAHOST_NOT_FOUND
                              : platform::sockets::WSAETIMEDOUT,
                    (lookingUp ? QStringLiteral("host name not looked up in %1 s")
                               : QStringLiteral("no answer in %1 s"))
                        .arg(seconds));
        Fun_关闭连接();
    }
    Label超时->setText(QString::number(TimeoutCounter));
}

void Form_TCPIP::Fun_关闭连接() {
    TimeoutCounter = 0;
    Timer_out->setInterval(0);
    try {
        TcpIP_Sock->CloseSck();
    } catch (const SocketError&) {
        // A failed close leaves the socket as it is; the next exchange closes it again.
    }
    Fun_连接状态(WebIdle);
}

// --- Reading an answer ---

void Form_TCPIP::Fun_Json解析Token(const QString& normalised) {
    const QStringList lines = lineTable(normalised);
    QString namedErrcode;
    QString token;
    for (const QString& line : lines) {
        Fun_Json读取值(line, QStringLiteral("accesstoken"), token);
        Fun_Json读取值(line, QStringLiteral("errcode"), namedErrcode);
    }
    const QString errcode = namedErrcode.isEmpty() ? QStringLiteral("1") : namedErrcode;
    Label_Token->setText(QStringLiteral("ErrCode=") + errcode);
    if (errcode != QStringLiteral("0")) {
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
    Label_Token->setText(Label_Token->text() + QStringLiteral("  Token=") +
                         M_项目使用::projectValues().AccessToken);
    updateRooms(lines);
}

QString Form_TCPIP::Utf8ToUnicode(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    return QString::fromUtf8(bytes);
}
