/*
 * Builds the settings window and keeps its controls in step with the shared values through the
 * settings object. Construction lays out the general frame and the state frame, wires each
 * control's change to a Settings setter, then loads the window. A load resets the controls that
 * showing a state may leave alone, fills everything from the shared tables and selects state 1.
 * Every fill runs with FillingControls raised, so the change signals it causes store nothing and
 * only the operator's edits reach the settings object. The state controls read and write the row
 * of SelectedState, which a state button sets before its row is shown.
 */
#include "rooms/form_settings.h"

#include "params/byte_cursor.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/number_text.h"
#include "rooms/state_names.h"
#include "serial/serial_port_api.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using window_parts::ColourButton;
using window_parts::PickOnlyComboBox;
using window_parts::SystemColour;

// Background of the selected state's button; Fun_房态显示 gives every other state button the system
// button face colour.
const QColor kSelectedStateColour(255, 192, 128);
// The scene box's entries after the numbers; scenePicked turns these texts into kSceneAllOff and
// kSceneAllOn, and Fun_房态显示 turns those codes back into them.
const QString kAllOff = QStringLiteral("全关");
const QString kAllOn = QStringLiteral("全开");
// Scene codes up to this one are shown in the scene box as their number; a higher code is shown
// only when it is the all-off or all-on code.
constexpr int kLastNumberedScene = M_参数保存::Settings::kNumberedScenes.last;
// Only codes 1 to this one have a name slot; showSceneName clears the label for any code outside
// that range.
constexpr int kLastNamedScene = 6;

// Scene names shown for the codes 1 to 6 (code 5 has none).
QString sceneNameOf(int scene) {
    static const std::array<QString, kLastNamedScene + 1> names{QString(),
                                                                QStringLiteral("动感"),
                                                                QStringLiteral("柔和"),
                                                                QStringLiteral("明亮"),
                                                                QStringLiteral("抒情"),
                                                                QString(),
                                                                QStringLiteral("浪漫")};
    // Index 0 and 5 hold empty names so that the code is the index; at() throws past 6, so callers
    // keep the code in 1 to 6, as showSceneName and createSceneRow do.
    return names.at(static_cast<std::size_t>(scene));
}

QStringList sceneEntries() {
    // The two word entries follow the numbers, so the list ends with all-off and then all-on.
    return window_parts::numberTexts(kLastNumberedScene) << kAllOff << kAllOn;
}

// The Link texts are stored with CR LF line breaks, as the room cycle removes
// them; the text box works with LF alone.
QString linkTextOf(const QPlainTextEdit& box) {
    // For example "A\nB" in the box is stored as "A\r\nB".
    return box.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void showLinkText(QPlainTextEdit& box, const QString& text) {
    // The reverse of linkTextOf on a copy, so the stored string is left untouched; a CR LF text
    // shown and then stored comes back the same.
    box.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QLabel* captionLabel(const QString& text) {
    return new QLabel(text);
}

} // namespace

// A dialog-type window: with the main window as parent the window manager keeps
// it above the main window, and it stays non-modal.
Form_设置::Form_设置(QWidget* parent)
    : QWidget(parent, window_parts::fixedSizeWindowFlags(Qt::Dialog)) {
    setWindowTitle(QStringLiteral("设置"));
    // Esc closes the window, as it closes a dialog; everything was stored already.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [this] { close(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createGeneralFrame());
    layout->addWidget(createStateFrame());
    // With a fixed-size constraint the window takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The two frames create every control that the connect functions use, so they must come first;
    // the load comes last, after the handlers exist, and its fill is kept from storing by
    // FillingControls.
    connectGeneralValues();
    connectStateValues();
    loadWindow();
}

void Form_设置::loadWindow() {
    showDesignedState();
    Fun_控件初始化();
}

// The controls that showing a state may leave as they were (the preset ticks, the
// scene box for a code outside its list, the scene name) start from the window's
// design at every load, not from the last state shown before it was closed.
void Form_设置::showDesignedState() {
    // The rollback puts back the earlier value at scope exit, so a fill nested inside another fill
    // (Fun_房态显示 inside Fun_控件初始化) leaves the flag raised until the outer one ends.
    const QScopedValueRollback filling(FillingControls, true);
    for (QCheckBox* box :
         {Check锁定场景, Check时序开NLINK, Check时序关NLINK, Check时序开LINK, Check时序关LINK})
        box->setChecked(false);
    Combo场景->setEditText(QStringLiteral("0"));
    // The label's designed caption; it stays hidden until showSceneName shows it for a named
    // scene.
    Label_场景->setText(QStringLiteral("Label13"));
    Label_场景->hide();
}

QWidget* Form_设置::createGeneralFrame() {
    auto* frame = new QGroupBox;
    auto* grid = new QGridLayout(frame);
    // The lists offer what the settings object takes.
    using M_参数保存::Settings;
    // Each list is produced from the range its setter takes, ending at range.last.
    const auto listOf = [](M_参数保存::NumberRange range) {
        return [range] { return window_parts::numberTexts(range.last); };
    };
    Combo房间数 = new PickOnlyComboBox(listOf(Settings::kRoomCounts));
    Combo串口 = new PickOnlyComboBox();
    Combo字体大小 = new PickOnlyComboBox(listOf(Settings::kFontSizes));
    Combo查询间隔 = new PickOnlyComboBox(listOf(Settings::kQueryIntervals));
    Combo指令发送次数 = new PickOnlyComboBox(listOf(Settings::kRepeatCounts));
    // Starting texts that hold only until Fun_控件初始化 writes the shared values; the serial box gets
    // its entries only there, from Fun_串口列表.
    Combo房间数->setEditText(QStringLiteral("1"));
    Combo串口->setEditText(QStringLiteral("0"));
    Combo字体大小->setEditText(QStringLiteral("9"));
    Combo查询间隔->setEditText(QStringLiteral("10"));
    Combo指令发送次数->setEditText(QStringLiteral("0"));
    Text收银服务器IP = new QLineEdit;
    window_parts::limitTextBox(*Text收银服务器IP, MZ_alluse::kFileTextChars);
    Text设置密码 = new QLineEdit;
    Label4 = captionLabel(QStringLiteral("设置密码"));

    grid->addWidget(captionLabel(QStringLiteral("房间数")), 0, 0);
    grid->addWidget(Combo房间数, 0, 1);
    grid->addWidget(captionLabel(QStringLiteral("串口")), 0, 2);
    grid->addWidget(Combo串口, 0, 3);
    grid->addWidget(captionLabel(QStringLiteral("字体大小")), 1, 0);
    grid->addWidget(Combo字体大小, 1, 1);
    grid->addWidget(captionLabel(QStringLiteral("查询间隔")), 1, 2);
    grid->addWidget(Combo查询间隔, 1, 3);
    grid->addWidget(captionLabel(QStringLiteral("指令发送次数")), 2, 0);
    grid->addWidget(Combo指令发送次数, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("收银服务器IP")), 3, 0);
    grid->addWidget(Text收银服务器IP, 3, 1, 1, 3);
    // The password is only changed through the parameter file; the box is filled
    // but never shown.
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(Text设置密码, 4, 1, 1, 3);
    Label4->hide();
    Text设置密码->hide();
    return frame;
}

QWidget* Form_设置::createStateFrame() {
    auto* frame = new QGroupBox(QStringLiteral("房态操作"));
    auto* column = new QVBoxLayout(frame);
    column->addWidget(createStateButtons());
    column->addWidget(createSceneRow());
    column->addWidget(createLinkRows());
    Command复制 = new QPushButton(QStringLiteral("复制"));
    Command粘贴 = new QPushButton(QStringLiteral("粘贴"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command复制);
    buttons->addWidget(Command粘贴);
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
        // Five buttons to a row: state 7 goes to row 1, column 1.
        grid->addWidget(button, (state - 1) / 5, (state - 1) % 5);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, state] { stateButtonClicked(state); });
        // Slot 0 stays null so that the index equals the state number.
        stateButtons[static_cast<std::size_t>(state)] = button;
    }
    return panel;
}

QWidget* Form_设置::createSceneRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Combo场景 = new PickOnlyComboBox(sceneEntries);
    Label_场景 = new QLabel;
    // Wide enough for the longest scene name and holding its place while hidden,
    // so that the controls after it never move.
    int widest = 0;
    // Code 5 has an empty name and measures 0, which leaves the widest unchanged.
    for (int scene = 1; scene <= kLastNamedScene; ++scene)
        widest = std::max(widest, Label_场景->fontMetrics().horizontalAdvance(sceneNameOf(scene)));
    // The widest name plus the label's margin on both sides and 4 pixels of slack.
    Label_场景->setFixedWidth(widest + 2 * Label_场景->margin() + 4);
    QSizePolicy keepPlace = Label_场景->sizePolicy();
    // Keeping its size while hidden stops the later controls from moving when the label first
    // appears.
    keepPlace.setRetainSizeWhenHidden(true);
    Label_场景->setSizePolicy(keepPlace);
    Check锁定场景 = new QCheckBox(QStringLiteral("锁定场景"));
    Text延时 = new QLineEdit(QStringLiteral("0"));
    Text延时->setMaximumWidth(70);
    layout->addWidget(captionLabel(QStringLiteral("场景")));
    layout->addWidget(Combo场景);
    layout->addWidget(Label_场景);
    layout->addSpacing(12);
    layout->addWidget(Check锁定场景);
    layout->addSpacing(12);
    layout->addWidget(captionLabel(QStringLiteral("延时")));
    layout->addWidget(Text延时);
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
        // WrapAnywhere also breaks inside words, so a long command with no spaces wraps at the box
        // width.
        box->setWordWrapMode(QTextOption::WrapAnywhere);
        return box;
    };
    TextNewLink = linkBoxOf();
    Text_OldLink = linkBoxOf();
    Check时序开NLINK = new QCheckBox(QStringLiteral("时序开"));
    Check时序关NLINK = new QCheckBox(QStringLiteral("时序关"));
    Check时序开LINK = new QCheckBox(QStringLiteral("时序开"));
    Check时序关LINK = new QCheckBox(QStringLiteral("时序关"));
    grid->addWidget(captionLabel(QStringLiteral("N-Link\r\n指令")), 0, 0);
    grid->addWidget(TextNewLink, 0, 1);
    grid->addWidget(captionLabel(QStringLiteral("NLink")), 0, 2);
    grid->addWidget(Check时序开NLINK, 0, 3);
    grid->addWidget(Check时序关NLINK, 0, 4);
    grid->addWidget(captionLabel(QStringLiteral("Link\r\n指令")), 1, 0);
    grid->addWidget(Text_OldLink, 1, 1);
    grid->addWidget(captionLabel(QStringLiteral("Link")), 1, 2);
    grid->addWidget(Check时序开LINK, 1, 3);
    grid->addWidget(Check时序关LINK, 1, 4);
    return panel;
}

void Form_设置::connectGeneralValues() {
    using M_参数保存::Settings;
    struct Picked {
        PickOnlyComboBox* box;
        // Each setter returns a bool that this handler does not use.
        bool (Settings::*store)(std::int32_t);
    };
    for (const Picked& picked :
         {Picked{Combo房间数, &Settings::setRoomCount}, Picked{Combo串口, &Settings::setComPort},
          Picked{Combo字体大小, &Settings::setFontSize},
          Picked{Combo查询间隔, &Settings::setQueryInterval},
          Picked{Combo指令发送次数, &Settings::setRepeatCount}}) {
        // The setter is captured per box, so each pick calls the setter that belongs to its box.
        picked.box->onPick = [this, store = picked.store](const QString& entry) {
            if (FillingControls)
                return;
            // An entry that is not a number stores nothing.
            if (const auto number = platform::textToInt32(entry))
                (settings.*store)(*number);
        };
    }
    QObject::connect(Text收银服务器IP, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!FillingControls)
            settings.setCashierHost(text);
    });
    QObject::connect(Text设置密码, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!FillingControls)
            settings.setSettingsPassword(text);
    });
}

void Form_设置::connectStateValues() {
    Combo场景->onPick = [this](const QString& entry) {
        if (!FillingControls)
            scenePicked(entry);
    };
    // QCheckBox::clicked comes only from the user, never from setChecked, so this handler needs no
    // FillingControls check.
    QObject::connect(Check锁定场景, &QCheckBox::clicked, this,
                     [this](bool ticked) { settings.setStateLock(SelectedState, ticked); });
    QObject::connect(Text延时, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (FillingControls)
            return;
        // A text that is not a number (an empty one too) keeps the delay as it was.
        if (const auto seconds = platform::textToInt32(text))
            settings.setStateDelay(SelectedState, *seconds);
    });
    // textChanged also fires on setPlainText; during a fill the guard drops it, but
    // presetClicked's showLinkText runs outside a fill, so this handler stores the preset.
    QObject::connect(TextNewLink, &QPlainTextEdit::textChanged, this, [this] {
        if (!FillingControls)
            settings.setStateNLink(SelectedState, linkTextOf(*TextNewLink));
    });
    QObject::connect(Text_OldLink, &QPlainTextEdit::textChanged, this, [this] {
        if (!FillingControls)
            settings.setStateLink(SelectedState, linkTextOf(*Text_OldLink));
    });
    struct Preset {
        QCheckBox* box;
        QPlainTextEdit* text;
        QCheckBox* other;
        const char* preset;
    };
    for (const Preset& p : {Preset{Check时序开NLINK, TextNewLink, Check时序关NLINK, kPresetOn},
                            Preset{Check时序关NLINK, TextNewLink, Check时序开NLINK, kPresetOff},
                            Preset{Check时序开LINK, Text_OldLink, Check时序关LINK, kPresetOn},
                            Preset{Check时序关LINK, Text_OldLink, Check时序开LINK, kPresetOff}}) {
        // The Preset is captured by copy; its pointers refer to child widgets that live as long as
        // the window.
        QObject::connect(p.box, &QCheckBox::clicked, this, [this, p](bool ticked) {
            presetClicked(*p.text, *p.other, ticked, p.preset);
        });
    }
    // Copy only stores the row in the settings object's slot and changes nothing on screen.
    QObject::connect(Command复制, &QPushButton::clicked, this,
                     [this] { settings.copyStateToSlot(SelectedState); });
    QObject::connect(Command粘贴, &QPushButton::clicked, this, [this] {
        settings.pasteSlotToState(SelectedState);
        // Paste changes the table row and not the controls, so the row is shown again.
        Fun_房态显示(SelectedState);
    });
}

void Form_设置::Fun_控件初始化() {
    const QScopedValueRollback filling(FillingControls, true);
    Combo房间数->setEditText(QString::number(M_房间::roomValues().RoomCount));
    // The port list is filled before the saved port is written into the box.
    M_api串口::Fun_串口列表(*Combo串口);
    Combo串口->setEditText(QString::number(MZ_alluse::serialValues().ComPort));
    Combo字体大小->setEditText(QString::number(M_房间::roomValues().FontSize));
    Text设置密码->setText(M_参数保存::parameterValues().SettingsPassword);
    for (int state = 1; state <= kStates; ++state) {
        Command房态(state)->setText(QStringLiteral("[%1] ").arg(state) + M_房间::stateName(state));
    }
    // The selected state goes back to 1 at every load, whatever was selected before the window was
    // closed.
    stateButtonClicked(1);
    Text收银服务器IP->setText(M_项目使用::projectValues().CashierHost);
    Combo查询间隔->setEditText(QString::number(M_项目使用::projectValues().QueryInterval));
    Combo指令发送次数->setEditText(QString::number(M_房间::roomValues().RepeatCount));
}

void Form_设置::stateButtonClicked(int state) {
    SelectedState = state;
    Fun_房态显示(state);
}

void Form_设置::Fun_房态显示(int state) {
    // An out-of-range state is ignored, which keeps the table index and stateButtons.at() in
    // range.
    if (state < 1 || state > kStates)
        return;
    const QScopedValueRollback filling(FillingControls, true);
    const auto s = static_cast<std::size_t>(state);
    const std::int32_t scene = M_项目使用::projectValues().StateScene[s];
    if (scene <= kLastNumberedScene)
        Combo场景->setEditText(QString::number(scene));
    else if (scene == kSceneAllOff)
        Combo场景->setEditText(kAllOff);
    else if (scene == kSceneAllOn)
        Combo场景->setEditText(kAllOn);
    // Any other code (only a damaged file holds one) leaves the box as it was.

    showPresetMarks(M_项目使用::projectValues().StateNLink[s], *Check时序开NLINK,
                    *Check时序关NLINK);
    // Ticks change only when a text equals a preset, so without showDesignedState at load the
    // ticks of an earlier state could remain.
    showPresetMarks(M_项目使用::projectValues().StateLink[s], *Check时序开LINK, *Check时序关LINK);
    Check锁定场景->setChecked(M_项目使用::projectValues().StateLock[s] != 0);
    Text延时->setText(QString::number(M_项目使用::projectValues().StateDelay[s]));
    showLinkText(*TextNewLink, M_项目使用::projectValues().StateNLink[s]);
    showLinkText(*Text_OldLink, M_项目使用::projectValues().StateLink[s]);
    for (int n = 1; n <= kStates; ++n) {
        // Every state button is repainted, so only the shown state keeps the highlight.
        window_parts::setBackColour(
            *Command房态(n), n == state ? kSelectedStateColour
                                        : window_parts::systemColour(SystemColour::ButtonFace));
    }
    // The raw code is passed on: the all-off and all-on codes lie outside 1 to 6, so they clear
    // the label.
    showSceneName(scene);
}

// Ticks the box of the preset that the text equals; a text that is neither
// preset leaves both boxes as they are.
void Form_设置::showPresetMarks(const QString& text, QCheckBox& onBox, QCheckBox& offBox) {
    // Only a whole-text match counts; a preset with any other text around it matches neither.
    if (text == QLatin1String(kPresetOn)) {
        onBox.setChecked(true);
        offBox.setChecked(false);
    } else if (text == QLatin1String(kPresetOff)) {
        offBox.setChecked(true);
        onBox.setChecked(false);
    }
}

void Form_设置::showSceneName(int scene) {
    // The label is cleared but not hidden; once shown it keeps its place with an empty caption.
    if (scene < 1 || scene > kLastNamedScene) {
        Label_场景->clear();
        return;
    }
    // Once shown the label stays, with an empty caption for the other codes.
    Label_场景->show();
    Label_场景->setText(sceneNameOf(scene));
}

void Form_设置::scenePicked(const QString& entry) {
    // For example "全开" becomes kSceneAllOn, "3" becomes 3 and any other text becomes 0.
    std::int32_t scene = 0;
    if (entry == kAllOff)
        scene = kSceneAllOff;
    else if (entry == kAllOn)
        scene = kSceneAllOn;
    else
        scene = platform::textToInt32(entry).value_or(0);
    // The code is stored for the selected state only.
    settings.setStateScene(SelectedState, scene);
    showSceneName(scene);
}

void Form_设置::presetClicked(QPlainTextEdit& box, QCheckBox& other, bool ticked,
                              const char* preset) {
    // Ticking a box fills in its preset (the text box's change stores it) and
    // clears the other box of the pair; clearing one leaves the text as it is.
    // Either click asks for a save.
    if (ticked) {
        showLinkText(box, QString::fromLatin1(preset));
        // setChecked raises no clicked signal, so the other box's handler does not run and only
        // one save is asked for.
        other.setChecked(false);
    }
    settings.requestSave();
}
