#include "rooms/form_settings.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/number_text.h"
#include "rooms/state_names.h"
#include "serial/mz_alluse.h"
#include "serial/serial_port_api.h"
#include "serial/serial_shared.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <limits>

namespace {

using window_parts::ColourButton;
using window_parts::PickOnlyComboBox;
using window_parts::SystemColour;

const QColor kSelectedStateColour(255, 192, 128);
const QString kAllOff = QStringLiteral("全关");
const QString kAllOn = QStringLiteral("全开");
constexpr int kLastNumberedScene = 30;
constexpr int kLastNamedScene = 6;

void requestSave() {
    M_参数保存::Fun_参数保存服务(true);
}

// Scene names shown for the codes 1 to 6 (code 5 has none).
QString sceneNameOf(int scene) {
    static const std::array<QString, kLastNamedScene + 1> names{QString(),
                                                                QStringLiteral("动感"),
                                                                QStringLiteral("柔和"),
                                                                QStringLiteral("明亮"),
                                                                QStringLiteral("抒情"),
                                                                QString(),
                                                                QStringLiteral("浪漫")};
    return names.at(static_cast<std::size_t>(scene));
}

QStringList sceneEntries() {
    return window_parts::numberTexts(kLastNumberedScene) << kAllOff << kAllOn;
}

// The Link texts are stored with CR LF line breaks, as the room cycle removes
// them; the text box works with LF alone.
QString linkTextOf(const QPlainTextEdit& box) {
    return box.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void showLinkText(QPlainTextEdit& box, const QString& text) {
    box.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QLabel* captionLabel(const QString& text) {
    return new QLabel(text);
}

} // namespace

Form_设置::Form_设置(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createGeneralFrame());
    layout->addWidget(createStateFrame());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connectGeneralValues();
    connectStateValues();
    // Loading the window.
    Fun_控件初始化();
}

QWidget* Form_设置::createGeneralFrame() {
    auto* frame = new QGroupBox;
    auto* grid = new QGridLayout(frame);
    using window_parts::numberTexts;
    roomCountBox = new PickOnlyComboBox([] { return numberTexts(M_房间::kMaxRooms); });
    portBox = new PickOnlyComboBox();
    fontSizeBox = new PickOnlyComboBox([] { return numberTexts(30); });
    intervalBox = new PickOnlyComboBox([] { return numberTexts(30); });
    repeatBox = new PickOnlyComboBox([] { return numberTexts(10); });
    roomCountBox->setEditText(QStringLiteral("1"));
    portBox->setEditText(QStringLiteral("0"));
    fontSizeBox->setEditText(QStringLiteral("9"));
    intervalBox->setEditText(QStringLiteral("10"));
    repeatBox->setEditText(QStringLiteral("0"));
    hostBox = new QLineEdit;
    passwordBox = new QLineEdit;
    passwordCaption = captionLabel(QStringLiteral("设置密码"));

    grid->addWidget(captionLabel(QStringLiteral("房间数")), 0, 0);
    grid->addWidget(roomCountBox, 0, 1);
    grid->addWidget(captionLabel(QStringLiteral("串口")), 0, 2);
    grid->addWidget(portBox, 0, 3);
    grid->addWidget(captionLabel(QStringLiteral("字体大小")), 1, 0);
    grid->addWidget(fontSizeBox, 1, 1);
    grid->addWidget(captionLabel(QStringLiteral("查询间隔")), 1, 2);
    grid->addWidget(intervalBox, 1, 3);
    grid->addWidget(captionLabel(QStringLiteral("指令发送次数")), 2, 0);
    grid->addWidget(repeatBox, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("收银服务器IP")), 3, 0);
    grid->addWidget(hostBox, 3, 1, 1, 3);
    // The password is only changed through the parameter file; the box is filled
    // but never shown.
    grid->addWidget(passwordCaption, 4, 0);
    grid->addWidget(passwordBox, 4, 1, 1, 3);
    passwordCaption->hide();
    passwordBox->hide();
    return frame;
}

QWidget* Form_设置::createStateFrame() {
    auto* frame = new QGroupBox(QStringLiteral("房态操作"));
    auto* column = new QVBoxLayout(frame);
    column->addWidget(createStateButtons());
    column->addWidget(createSceneRow());
    column->addWidget(createLinkRows());
    copyButton = new QPushButton(QStringLiteral("复制"));
    pasteButton = new QPushButton(QStringLiteral("粘贴"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(pasteButton);
    column->addLayout(buttons);
    return frame;
}

QWidget* Form_设置::createStateButtons() {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int state = 1; state <= kStates; ++state) {
        auto* button = new ColourButton;
        button->setMinimumSize(110, 30);
        grid->addWidget(button, (state - 1) / 5, (state - 1) % 5);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, state] { stateButtonClicked(state); });
        stateButtons[static_cast<std::size_t>(state)] = button;
    }
    return panel;
}

QWidget* Form_设置::createSceneRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    sceneBox = new PickOnlyComboBox(sceneEntries);
    sceneBox->setEditText(QStringLiteral("0"));
    sceneName = new QLabel(QStringLiteral("Label13"));
    sceneName->setMinimumWidth(40);
    sceneName->hide();
    lockBox = new QCheckBox(QStringLiteral("锁定场景"));
    delayBox = new QLineEdit(QStringLiteral("0"));
    delayBox->setMaximumWidth(70);
    layout->addWidget(captionLabel(QStringLiteral("场景")));
    layout->addWidget(sceneBox);
    layout->addWidget(sceneName);
    layout->addSpacing(12);
    layout->addWidget(lockBox);
    layout->addSpacing(12);
    layout->addWidget(captionLabel(QStringLiteral("延时")));
    layout->addWidget(delayBox);
    layout->addWidget(captionLabel(QStringLiteral("秒")));
    layout->addStretch();
    return row;
}

QWidget* Form_设置::createLinkRows() {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    auto linkBoxOf = [] {
        auto* box = new QPlainTextEdit;
        box->setFixedHeight(48);
        box->setMinimumWidth(300);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setWordWrapMode(QTextOption::WrapAnywhere);
        return box;
    };
    nLinkBox = linkBoxOf();
    linkBox = linkBoxOf();
    nLinkOnBox = new QCheckBox(QStringLiteral("时序开"));
    nLinkOffBox = new QCheckBox(QStringLiteral("时序关"));
    linkOnBox = new QCheckBox(QStringLiteral("时序开"));
    linkOffBox = new QCheckBox(QStringLiteral("时序关"));
    grid->addWidget(captionLabel(QStringLiteral("N-Link\r\n指令")), 0, 0);
    grid->addWidget(nLinkBox, 0, 1);
    grid->addWidget(captionLabel(QStringLiteral("NLink")), 0, 2);
    grid->addWidget(nLinkOnBox, 0, 3);
    grid->addWidget(nLinkOffBox, 0, 4);
    grid->addWidget(captionLabel(QStringLiteral("Link\r\n指令")), 1, 0);
    grid->addWidget(linkBox, 1, 1);
    grid->addWidget(captionLabel(QStringLiteral("Link")), 1, 2);
    grid->addWidget(linkOnBox, 1, 3);
    grid->addWidget(linkOffBox, 1, 4);
    return panel;
}

void Form_设置::connectGeneralValues() {
    struct Picked {
        PickOnlyComboBox* box;
        int* value;
    };
    for (const Picked& picked : {Picked{roomCountBox, &M_房间::roomValues().RoomCount},
                                 Picked{portBox, &MZ_alluse::serialValues().ComPort},
                                 Picked{fontSizeBox, &M_房间::roomValues().FontSize},
                                 Picked{intervalBox, &M_项目使用::projectValues().QueryInterval},
                                 Picked{repeatBox, &M_房间::roomValues().RepeatCount}}) {
        int* value = picked.value;
        picked.box->onPick = [value](const QString& entry) {
            if (const auto number = platform::textToInt32(entry))
                *value = *number;
            requestSave();
        };
    }
    QObject::connect(hostBox, &QLineEdit::textChanged, this, [](const QString& text) {
        M_项目使用::projectValues().CashierHost = text;
        requestSave();
    });
    QObject::connect(passwordBox, &QLineEdit::textChanged, this, [](const QString& text) {
        M_参数保存::parameterValues().SettingsPassword = text;
        requestSave();
    });
}

void Form_设置::connectStateValues() {
    sceneBox->onPick = [this](const QString& entry) { scenePicked(entry); };
    QObject::connect(lockBox, &QCheckBox::clicked, this, [this](bool ticked) {
        M_项目使用::projectValues().StateLock[static_cast<std::size_t>(SelectedState)] =
            ticked ? 1 : 0;
        requestSave();
    });
    QObject::connect(delayBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A text that is not a number (an empty one too) keeps the delay as it was.
        if (const auto seconds = platform::textToInt32(text)) {
            M_项目使用::projectValues().StateDelay[static_cast<std::size_t>(SelectedState)] =
                *seconds;
            requestSave();
        }
    });
    QObject::connect(nLinkBox, &QPlainTextEdit::textChanged, this, [this] {
        M_项目使用::projectValues().StateNLink[static_cast<std::size_t>(SelectedState)] =
            linkTextOf(*nLinkBox);
        requestSave();
    });
    QObject::connect(linkBox, &QPlainTextEdit::textChanged, this, [this] {
        M_项目使用::projectValues().StateLink[static_cast<std::size_t>(SelectedState)] =
            linkTextOf(*linkBox);
        requestSave();
    });
    struct Preset {
        QCheckBox* box;
        QPlainTextEdit* text;
        QCheckBox* other;
        const char* preset;
    };
    for (const Preset& p : {Preset{nLinkOnBox, nLinkBox, nLinkOffBox, kPresetOn},
                            Preset{nLinkOffBox, nLinkBox, nLinkOnBox, kPresetOff},
                            Preset{linkOnBox, linkBox, linkOffBox, kPresetOn},
                            Preset{linkOffBox, linkBox, linkOnBox, kPresetOff}}) {
        QObject::connect(p.box, &QCheckBox::clicked, this, [this, p](bool ticked) {
            presetClicked(*p.text, *p.other, ticked, p.preset);
        });
    }
    QObject::connect(copyButton, &QPushButton::clicked, this, [this] {
        // The copy slot is never stored, so a copy asks for no save.
        copyRow(SelectedState, 0);
    });
    QObject::connect(pasteButton, &QPushButton::clicked, this, [this] {
        copyRow(0, SelectedState);
        requestSave();
        Fun_房态显示(SelectedState);
    });
}

void Form_设置::Fun_控件初始化() {
    roomCountBox->setEditText(QString::number(M_房间::roomValues().RoomCount));
    M_api串口::Fun_串口列表(*portBox);
    portBox->setEditText(QString::number(MZ_alluse::serialValues().ComPort));
    fontSizeBox->setEditText(QString::number(M_房间::roomValues().FontSize));
    passwordBox->setText(M_参数保存::parameterValues().SettingsPassword);
    for (int state = 1; state <= kStates; ++state) {
        Command房态(state)->setText(QStringLiteral("[%1] ").arg(state) + M_房间::stateName(state));
    }
    stateButtonClicked(1);
    hostBox->setText(M_项目使用::projectValues().CashierHost);
    intervalBox->setEditText(QString::number(M_项目使用::projectValues().QueryInterval));
    repeatBox->setEditText(QString::number(M_房间::roomValues().RepeatCount));
}

void Form_设置::stateButtonClicked(int state) {
    SelectedState = state;
    Fun_房态显示(state);
}

void Form_设置::Fun_房态显示(int state) {
    if (state < 1 || state > kStates)
        return;
    const auto s = static_cast<std::size_t>(state);
    const std::int32_t scene = M_项目使用::projectValues().StateScene[s];
    if (scene <= kLastNumberedScene)
        sceneBox->setEditText(QString::number(scene));
    else if (scene == kSceneAllOff)
        sceneBox->setEditText(kAllOff);
    else if (scene == kSceneAllOn)
        sceneBox->setEditText(kAllOn);
    // Any other code (only a damaged file holds one) leaves the box as it was.

    showPresetMarks(M_项目使用::projectValues().StateNLink[s], *nLinkOnBox, *nLinkOffBox);
    showPresetMarks(M_项目使用::projectValues().StateLink[s], *linkOnBox, *linkOffBox);
    lockBox->setChecked(M_项目使用::projectValues().StateLock[s] != 0);
    delayBox->setText(QString::number(M_项目使用::projectValues().StateDelay[s]));
    showLinkText(*nLinkBox, M_项目使用::projectValues().StateNLink[s]);
    showLinkText(*linkBox, M_项目使用::projectValues().StateLink[s]);
    for (int n = 1; n <= kStates; ++n) {
        window_parts::setBackColour(
            *Command房态(n), n == state ? kSelectedStateColour
                                        : window_parts::systemColour(SystemColour::ButtonFace));
    }
    showSceneName(scene);
}

// Ticks the box of the preset that the text equals; a text that is neither
// preset leaves both boxes as they are.
void Form_设置::showPresetMarks(const QString& text, QCheckBox& onBox, QCheckBox& offBox) {
    if (text == QLatin1String(kPresetOn)) {
        onBox.setChecked(true);
        offBox.setChecked(false);
    } else if (text == QLatin1String(kPresetOff)) {
        offBox.setChecked(true);
        onBox.setChecked(false);
    }
}

void Form_设置::showSceneName(int scene) {
    if (scene < 1 || scene > kLastNamedScene) {
        sceneName->clear();
        return;
    }
    // Once shown the label stays, with an empty caption for the other codes.
    sceneName->show();
    sceneName->setText(sceneNameOf(scene));
}

void Form_设置::scenePicked(const QString& entry) {
    std::int32_t scene = 0;
    if (entry == kAllOff)
        scene = kSceneAllOff;
    else if (entry == kAllOn)
        scene = kSceneAllOn;
    else
        scene = platform::textToInt32(entry).value_or(0);
    M_项目使用::projectValues().StateScene[static_cast<std::size_t>(SelectedState)] = scene;
    showSceneName(scene);
    requestSave();
}

void Form_设置::presetClicked(QPlainTextEdit& box, QCheckBox& other, bool ticked,
                              const char* preset) {
    // Clearing a box leaves the text as it is; ticking one fills in its preset
    // and clears the other box of the pair.
    if (ticked) {
        showLinkText(box, QString::fromLatin1(preset));
        other.setChecked(false);
    }
    requestSave();
}

void Form_设置::copyRow(int from, int to) {
    using namespace M_项目使用;
    const auto f = static_cast<std::size_t>(from);
    const auto t = static_cast<std::size_t>(to);
    projectValues().StateScene[t] = projectValues().StateScene[f];
    projectValues().StateLock[t] = projectValues().StateLock[f];
    projectValues().StateDelay[t] = projectValues().StateDelay[f];
    projectValues().StateNLink[t] = projectValues().StateNLink[f];
    projectValues().StateLink[t] = projectValues().StateLink[f];
}
