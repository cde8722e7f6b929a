#include "rooms/form_main.h"

#include "params/byte_cursor.h"
#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/log_categories.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "rooms/form_settings.h"
#include "rooms/room_buttons.h"
#include "rooms/state_names.h"

#include <QCloseEvent>
#include <algorithm>

namespace {

using window_parts::ClickLabel;
using window_parts::ColourButton;
using window_parts::SystemColour;
using window_parts::twipsRect;
using window_parts::twipsToPixels;

const QString kMainCaption = QStringLiteral("R-7300 澄川收银对接A14");

// Back colours of the legend labels 0 to 10; the room buttons take them over.
const std::array<QColor, Form主窗体::kLegendLabels + 1> kLegendColours{{
    {128, 128, 128},
    {128, 255, 255},
    {128, 255, 128},
    {255, 128, 255},
    {192, 192, 192},
    {255, 0, 0},
    {192, 192, 192},
    {255, 192, 128},
    {128, 128, 128},
    {192, 255, 255},
    {255, 192, 192},
}};
const QColor kChosenColour(255, 192, 128);
const QColor kLitColour(0, 255, 0);
const QColor kSelectionColour(128, 0, 0);

// Geometry in twips.
constexpr int kWindowWidth = 14895;
constexpr int kWindowHeight = 9655;
constexpr int kRoomButtonWidth = 1335;
constexpr int kRoomButtonHeight = 735;
constexpr int kBottomRowTop = 8640;
constexpr int kBoxWidth = 2175;
constexpr int kBoxHeight = 375;
// The selection mark reaches this far beyond the button's top and left edges.
constexpr int kSelectionMargin = 60;

QRect roomButtonRect(int button, const QWidget& frame) {
    const int row = (button - 1) / 10;
    const int column = (button - 1) % 10;
    return twipsRect(120 + 1440 * column, 240 + 840 * row, kRoomButtonWidth, kRoomButtonHeight,
                     frame);
}

ClickLabel* centredLabel(const QString& caption, QWidget* parent) {
    auto* label = new ClickLabel(caption, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A caption that ends where its box begins.
QLabel* boxCaption(const QString& caption, int left, int right, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(twipsRect(left, kBottomRowTop, right - left, kBoxHeight, *parent));
    label->hide();
    return label;
}

QLineEdit* bottomBox(int left, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setGeometry(twipsRect(left, kBottomRowTop, kBoxWidth, kBoxHeight, *parent));
    box->hide();
    return box;
}

} // namespace

Form主窗体::Form主窗体(QWidget* parent)
    : QWidget(parent, window_parts::fixedSizeWindowFlags(Qt::Window)) {
    setFixedSize(twipsToPixels(kWindowWidth, *this), twipsToPixels(kWindowHeight, *this));
    createLegend();
    createIndicators();
    createRoomFrame();
    createEditRow();
}

Form主窗体::~Form主窗体() = default;

void Form主窗体::createLegend() {
    for (int i = 0; i <= kLegendLabels; ++i) {
        ClickLabel* label = centredLabel(QString(), this);
        label->setGeometry(twipsRect(360 + 1080 * (i - 1), 40, 1095, 285, *this));
        window_parts::setBackColour(*label, kLegendColours[static_cast<std::size_t>(i)]);
        label->onClick = [this, i] { legendClicked(i); };
        // Label 0 only holds the colour of rooms without a state.
        label->setVisible(i != 0);
        legendLabels[static_cast<std::size_t>(i)] = label;
    }
    check = new QCheckBox(QStringLiteral("手动"), this);
    check->setGeometry(twipsRect(11400, 120, 800, 255, *this));
    // While colouring by hand the legend labels can be reached with Tab and
    // pressed with Space or Enter, like buttons; otherwise they take no focus.
    QObject::connect(check, &QCheckBox::toggled, this, [this](bool manual) {
        for (int i = 1; i <= kLegendLabels; ++i)
            Label状态(i)->setFocusPolicy(manual ? Qt::StrongFocus : Qt::NoFocus);
    });
}

void Form主窗体::createIndicators() {
    Label房态 = new ClickLabel(QStringLiteral("房态"), this);
    Label房态->setGeometry(twipsRect(0, 120, 360, 255, *this));
    Label房态->onPress = [this] {
        if (++PwdClicks <= kGesturePresses)
            return;
        // The box takes the keyboard as it appears, so the password can be typed at once.
        const bool appears = Text设置密码->isHidden();
        Label设置密码->show();
        Text设置密码->show();
        if (appears)
            Text设置密码->setFocus(Qt::OtherFocusReason);
    };
    LabelTCP_IP连接 = centredLabel(QStringLiteral("TCP/IP连接"), this);
    LabelTCP_IP连接->setGeometry(twipsRect(12240, 40, 1215, 285, *this));
    LabelTCP_IP连接->onPress = [this] {
        if (++TcpClicks > kGesturePresses && showHttpWindow)
            showHttpWindow();
    };
    Label串口连接 = centredLabel(QStringLiteral("串口连接"), this);
    Label串口连接->setGeometry(twipsRect(13560, 40, 1215, 285, *this));
    for (QLabel* indicator : {static_cast<QLabel*>(LabelTCP_IP连接), Label串口连接})
        window_parts::setBackColour(*indicator,
                                    window_parts::systemColour(SystemColour::ActiveBorder));
}

void Form主窗体::createRoomFrame() {
    Frame2 = new QGroupBox(QStringLiteral("房间"), this);
    Frame2->setGeometry(twipsRect(120, 400, 14655, 9135, *this));

    // Made first, so that it lies behind the room buttons.
    Label选择背景 = new QLabel(Frame2);
    Label选择背景->resize(twipsToPixels(kRoomButtonWidth + 100, *this),
                          twipsToPixels(kRoomButtonHeight + 100, *this));
    window_parts::setBackColour(*Label选择背景, kSelectionColour);
    Label选择背景->hide();

    for (int b = 1; b <= kRoomButtons; ++b) {
        auto* button = new ColourButton(Frame2);
        button->setGeometry(roomButtonRect(b, *Frame2));
        button->hide();
        QObject::connect(button, &QPushButton::clicked, this, [this, b] { roomButtonClicked(b); });
        roomButtons[static_cast<std::size_t>(b)] = button;
    }
    const std::array<QString, kPages + 1> pageCaptions{
        QString(), QStringLiteral("1-100"), QStringLiteral("101-200"), QStringLiteral("201-254")};
    for (int p = 1; p <= kPages; ++p) {
        auto* button = new ColourButton(pageCaptions[static_cast<std::size_t>(p)], Frame2);
        button->setGeometry(
            twipsRect(10200 + 1440 * (p - 1), kBottomRowTop, kRoomButtonWidth, 375, *Frame2));
        window_parts::setBackColour(*button, window_parts::systemColour(SystemColour::ButtonFace));
        button->hide();
        QObject::connect(button, &QPushButton::clicked, this, [this, p] { pageButtonClicked(p); });
        pageButtons[static_cast<std::size_t>(p)] = button;
    }
}

void Form主窗体::createEditRow() {
    Label设置密码 = boxCaption(QStringLiteral("设置密码"), 120, 945, Frame2);
    Text设置密码 = bottomBox(960, Frame2);
    Text设置密码->setToolTip(QStringLiteral("默认密码") + M_参数保存::kDefaultPassword.toString());
    Label房间名称 = boxCaption(QStringLiteral("房间名称"), 3135, 3945, Frame2);
    Text房间名称 = bottomBox(3960, Frame2);
    Label主控IP = boxCaption(QStringLiteral("主控IP"), 6135, 6945, Frame2);
    Text智控IP = bottomBox(6960, Frame2);
    // No more than the parameter file keeps, so that what is typed is what the
    // room still has after a restart.
    window_parts::limitTextBox(*Text房间名称, MZ_alluse::kFileTextChars);
    window_parts::limitTextBox(*Text智控IP, MZ_alluse::kFileTextChars);

    QObject::connect(Text设置密码, &QLineEdit::textChanged, this,
                     [this](const QString& text) { passwordChanged(text); });
    QObject::connect(Text房间名称, &QLineEdit::textChanged, this,
                     [this](const QString& text) { roomTextEdited(RoomText::name, text); });
    QObject::connect(Text智控IP, &QLineEdit::textChanged, this,
                     [this](const QString& text) { roomTextEdited(RoomText::address, text); });
}

void Form主窗体::showCaptionAndFirstPage() {
    setWindowTitle(kMainCaption);
    // The application's title is also the caption of the program's message boxes,
    // which belong to this window.
    platform::setApplicationTitle(kMainCaption);
    platform::setMessageBoxOwner(this);
    // Before the parameter file is read no room is in use, so this first refresh
    // hides every room button and page button.
    pageButtonClicked(1);
}

void Form主窗体::showLegendCaptions() {
    for (int i = 1; i <= kLegendLabels; ++i)
        Label状态(i)->setText(QStringLiteral("[%1]").arg(i) + M_房间::stateName(i));
}

void Form主窗体::setHttpWindowShower(std::function<void()> show) {
    showHttpWindow = std::move(show);
}

void Form主窗体::markChosenPage(int page) {
    for (int p = 1; p <= kPages; ++p) {
        window_parts::setBackColour(
            *Command翻页(p),
            p == page ? kChosenColour : window_parts::systemColour(SystemColour::ButtonFace));
    }
}

void Form主窗体::pageButtonClicked(int page) {
    markChosenPage(page);
    M_房间::roomValues().CurPage = page;
    roomButtonClicked(1);
    M_房间::Fun_房间显示刷新(*this);
}

void Form主窗体::roomButtonClicked(int button) {
    M_房间::roomValues().SelIndex = button;
    Fun_房间设置显示(button);
    const QPoint buttonCorner = Command房间(button)->pos();
    const int margin = twipsToPixels(kSelectionMargin, *this);
    Label选择背景->move(buttonCorner - QPoint(margin, margin));
}

void Form主窗体::Fun_房间设置显示(int button) {
    Updating = true;
    const int room = M_房间::Fun_按钮房号(button);
    const bool inTable = room >= 1 && room <= M_房间::kMaxRooms;
    Text房间名称->setText(inTable ? M_房间::roomValues().RoomName[static_cast<std::size_t>(room)]
                                  : QString());
    Text智控IP->setText(inTable ? M_房间::roomValues().RoomAddress[static_cast<std::size_t>(room)]
                                : QString());
    Updating = false;
}

void Form主窗体::roomTextEdited(RoomText which, const QString& text) {
    if (Updating)
        return;
    // Page 3 has buttons beyond the table's last room; they are never shown, and
    // the settings object refuses them.
    const int room = M_房间::Fun_按钮房号(M_房间::roomValues().SelIndex);
    if (which == RoomText::name)
        edits.setRoomName(room, text);
    else
        edits.setRoomAddress(room, text);
}

void Form主窗体::legendClicked(int index) {
    if (!check->isChecked())
        return;
    const int button = M_房间::roomValues().SelIndex;
    if (button < 1 || button > kRoomButtons)
        return;
    window_parts::setBackColour(*Command房间(button), window_parts::backColour(*Label状态(index)));
    const int room = M_房间::Fun_按钮房号(button);
    if (room < 1 || room > M_房间::kMaxRooms)
        return;
    std::int32_t& state = M_房间::roomValues().RoomState[static_cast<std::size_t>(room)];
    if (state != index)
        qCInfo(logRooms).noquote()
            << QStringLiteral("room %1 \"%2\": state %3 -> %4 by hand")
                   .arg(room)
                   .arg(M_房间::roomValues().RoomName[static_cast<std::size_t>(room)])
                   .arg(state)
                   .arg(index);
    state = index;
}

void Form主窗体::passwordChanged(const QString& text) {
    // An empty stored password (a cleared or damaged setting) opens nothing:
    // otherwise an empty box, or erasing its last character, would unlock.
    const QString& stored = M_参数保存::parameterValues().SettingsPassword;
    const bool storedMatches = !stored.isEmpty() && text == stored;
    if (!storedMatches && text != QLatin1String(kAccessCode))
        return;
    roomButtonClicked(1);
    Fun_房间参数更改Visible(true);
    showSettingsWindow();
}

void Form主窗体::Fun_房间参数更改Visible(bool show) {
    for (QWidget* control :
         {static_cast<QWidget*>(Label房间名称), static_cast<QWidget*>(Text房间名称),
          static_cast<QWidget*>(Label主控IP), static_cast<QWidget*>(Text智控IP),
          static_cast<QWidget*>(Label选择背景)})
        control->setVisible(show);
    Text设置密码->clear();
}

void Form主窗体::showSettingsWindow() {
    // One settings window serves the whole run. Opened while it is not open (never
    // opened, or closed) it loads: its controls are filled anew, and the password
    // box here is hidden again.
    if (!settings) {
        settings = new Form_设置(this);
        hidePasswordBox();
    } else if (!settings->isVisible()) {
        settings->loadWindow();
        hidePasswordBox();
    }
    settings->show();
    settings->raise();
    settings->activateWindow();
}

void Form主窗体::hidePasswordBox() {
    Label设置密码->hide();
    Text设置密码->hide();
}

void Form主窗体::Fun_连接状态显示() {
    const std::uint32_t now = platform::timeGetTime();
    const bool serialLit = serialLamp.step(MZ_alluse::serialValues().SerialLinkCountdown, now);
    const bool netLit = netLamp.step(M_项目使用::projectValues().NetLinkCountdown, now);
    // Where nobody sees the window (a platform that draws into memory) only the
    // counts step: a colour nobody sees is not worth its palette change.
    if (!platform::windowsSeen())
        return;
    showLamp(*Label串口连接, serialLit);
    showLamp(*LabelTCP_IP连接, netLit);
}

void Form主窗体::showLamp(QLabel& indicator, bool lit) {
    window_parts::setBackColour(
        indicator, lit ? kLitColour : window_parts::systemColour(SystemColour::ActiveBorder));
}

std::uint32_t Form主窗体::indicatorStepsUntilChange() const {
    const std::uint32_t serial =
        serialLamp.periodsUntilChange(MZ_alluse::serialValues().SerialLinkCountdown);
    const std::uint32_t net =
        netLamp.periodsUntilChange(M_项目使用::projectValues().NetLinkCountdown);
    if (serial == 0 || net == 0)
        return std::max(serial, net);
    return std::min(serial, net);
}

void Form主窗体::closeEvent(QCloseEvent* event) {
    qCInfo(logLoop) << "the main window was closed: the program ends";
    M_00_main::appValues().ExitFlag = true;
    event->accept();
}
