#pragma once
// The settings window: the general values of the bridge and, for each of the ten
// room states, the scene command that rooms in that state receive. Every change
// goes at once into the shared tables through the settings object, which asks
// for a deferred save of the parameter file.

#include "params/settings.h"
#include "rooms/window_parts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>

class Form_设置 : public QWidget {
  public:
    static constexpr int kStates = 10;
    static constexpr int kSceneAllOff = M_参数保存::Settings::kSceneAllOff; // "全关"
    static constexpr int kSceneAllOn = M_参数保存::Settings::kSceneAllOn;   // "全开"
    static constexpr const char* kPresetOn = "BE8C974F";                    // "时序开"
    static constexpr const char* kPresetOff = "BE8C9D4F";                   // "时序关"

    // Builds the window and loads it: the controls are filled from the shared
    // values and state 1 is selected.
    explicit Form_设置(QWidget* parent = nullptr);

    // What the window does each time it loads (built, or opened again after it was
    // closed): its controls back as the window is designed, then filled from the
    // shared values with state 1 selected.
    void loadWindow();
    // Fills all controls from the shared values and selects state 1.
    void Fun_控件初始化();
    // Shows the state table's row of `state` and marks its button.
    void Fun_房态显示(int state);

    int selectedState() const { return SelectedState; }

    // The state buttons, by state.
    window_parts::ColourButton* Command房态(int state) const { return stateButtons.at(state); }

    // The other controls, by their names on the window.
    window_parts::PickOnlyComboBox* Combo房间数 = nullptr;
    window_parts::PickOnlyComboBox* Combo串口 = nullptr;
    window_parts::PickOnlyComboBox* Combo字体大小 = nullptr;
    window_parts::PickOnlyComboBox* Combo查询间隔 = nullptr;
    window_parts::PickOnlyComboBox* Combo指令发送次数 = nullptr;
    QLineEdit* Text收银服务器IP = nullptr;
    QLineEdit* Text设置密码 = nullptr;
    QLabel* Label4 = nullptr;
    window_parts::PickOnlyComboBox* Combo场景 = nullptr;
    QLabel* Label_场景 = nullptr;
    QCheckBox* Check锁定场景 = nullptr;
    QLineEdit* Text延时 = nullptr;
    QPlainTextEdit* TextNewLink = nullptr;
    QPlainTextEdit* Text_OldLink = nullptr;
    QCheckBox* Check时序开NLINK = nullptr;
    QCheckBox* Check时序关NLINK = nullptr;
    QCheckBox* Check时序开LINK = nullptr;
    QCheckBox* Check时序关LINK = nullptr;
    QPushButton* Command复制 = nullptr;
    QPushButton* Command粘贴 = nullptr;

  private:
    QWidget* createGeneralFrame();
    QWidget* createStateFrame();
    QWidget* createStateButtons();
    QWidget* createSceneRow();
    QWidget* createLinkRows();
    void connectGeneralValues();
    void connectStateValues();
    void showDesignedState();

    void stateButtonClicked(int state);
    void scenePicked(const QString& entry);
    void showSceneName(int scene);
    void presetClicked(QPlainTextEdit& box, QCheckBox& other, bool ticked, const char* preset);
    void showPresetMarks(const QString& text, QCheckBox& onBox, QCheckBox& offBox);

    std::array<window_parts::ColourButton*, kStates + 1> stateButtons{};

    // What every control changes goes through it.
    M_参数保存::Settings settings;

    // The state whose row the state controls show and edit.
    int SelectedState = 1;
    // True while the window fills its controls from the values: the change
    // signals this raises are not the operator's, so they store and save nothing.
    bool FillingControls = false;
};
