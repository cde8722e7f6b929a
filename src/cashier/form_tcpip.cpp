#include "cashier/form_tcpip.h"

#include "cashier/cashier_exchange.h"
#include "cashier/json_texts.h"
#include "platform/app_state.h"
#include "platform/log_categories.h"
#include "platform/message_box.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

using namespace M_Json_解析;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Sample values of the example requests shown when the window loads.
const QString kExampleHost = QStringLiteral("192.168.1.100");
const QString kExampleToken = QStringLiteral("0123456789abcdef0123456789abcdef");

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

} // namespace

Form_TCPIP::Form_TCPIP(CashierExchange& exchange, QWidget* parent)
    : QWidget(parent), cashier(exchange) {
    createControls();
    layOutControls();
    connectControls();
    loadWindow();
    followExchange();
}

Form_TCPIP::~Form_TCPIP() {
    // The exchange may go on without its window.
    cashier.events = {};
}

// --- The window ---

void Form_TCPIP::createControls() {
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
    QObject::connect(Command发送, &QPushButton::clicked, this,
                     [this] { cashier.Fun_发送Web数据(); });
    QObject::connect(Command发送Token, &QPushButton::clicked, this,
                     [this] { cashier.Fun_连接Web(requestIn(Text发送Token)); });
    QObject::connect(Command发送房态, &QPushButton::clicked, this,
                     [this] { cashier.Fun_连接Web(requestIn(Text发送房态)); });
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
}

// The labels, the answer boxes, the failure line and the "Connection closed" box
// show what the exchange tells, as it happens.
void Form_TCPIP::followExchange() {
    CashierExchange::Events& on = cashier.events;
    on.stateShown = [this](std::int32_t state) { Label状态->setText(QString::number(state)); };
    on.timeoutShown = [this](std::int32_t ticks) { Label超时->setText(QString::number(ticks)); };
    on.tokenShown = [this](const QString& text) { Label_Token->setText(text); };
    on.answerShown = [this](const QString& raw, const QString& normalised) {
        showAnswer(raw, normalised);
    };
    on.failureShown = [this](int number, const QString& description) {
        showFailure(number, description);
    };
    on.connectionClosed = [this] { showConnectionClosed(); };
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

void Form_TCPIP::showConnectionClosed() {
    if (connectionClosedBox)
        return; // the last one is still open
    connectionClosedBox = platform::messageBoxNonModal(QStringLiteral("Connection closed"));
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
