#pragma once
// The main window: the grid of room buttons (100 to a page), the state legend,
// the manual-colouring box and the two link indicators. Hidden gestures open the
// room editing and the settings window (a password) and the HTTP window.

#include "rooms/form_settings.h"
#include "rooms/link_lamp.h"
#include "rooms/window_parts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class Form主窗体 : public QWidget {
  public:
    static constexpr int kRoomButtons = 100;
    static constexpr int kPages = 3;
    static constexpr int kLegendLabels = 10; // labels 1 to 10; label 0 only keeps a colour
    // Presses on a gesture label after which it opens what it hides.
    static constexpr int kGesturePresses = 10;
    static constexpr const char* kAccessCode = "@Key=QV";

    explicit Form主窗体(QWidget* parent = nullptr);
    ~Form主窗体() override;

    // Fills the name and address boxes for the room that button `button` shows.
    void Fun_房间设置显示(int button);
    // Shows or hides the room editing controls and the selection mark and empties
    // the password box.
    void Fun_房间参数更改Visible(bool show);
    // The steps of the serial and TCP/IP link indicators that are due: one per 10 ms
    // since each lamp's count was set (at least one), so a loop that sleeps between
    // visible changes keeps the lamps lit exactly as long (rooms/link_lamp.h).
    void Fun_连接状态显示();
    // In how many 10 ms steps an indicator changes colour (lights up or goes
    // dark); 0 when neither will. The scheduler loop wakes for the 10 ms slot
    // only then, not at every step of a running count.
    std::uint32_t indicatorStepsUntilChange() const;

    // The HTTP window belongs to the cashier client; the start routine says how it
    // is shown.
    void setHttpWindowShower(std::function<void()> show);

    // The window's parts of the program's load (M_房间::loadMainWindow runs the
    // whole load): its caption, which is also the message boxes' caption, and
    // page 1 chosen while no room is in use yet.
    void showCaptionAndFirstPage();
    // The legend's captions: "[n]" and the state's name from system.ini.
    void showLegendCaptions();

    // What a click on page button `page` does.
    void pageButtonClicked(int page);
    // What a click on room button `button` does.
    void roomButtonClicked(int button);
    // Marks page button `page` as the chosen one.
    void markChosenPage(int page);

    // The indexed controls, by the numbers the window gives them.
    window_parts::ColourButton* Command房间(int button) const { return roomButtons.at(button); }
    window_parts::ColourButton* Command翻页(int page) const { return pageButtons.at(page); }
    window_parts::ClickLabel* Label状态(int index) const { return legendLabels.at(index); }
    // The settings window once it has been opened, else null.
    Form_设置* settingsWindow() const { return settings; }

    // The other controls, by their names on the window.
    QCheckBox* check = nullptr;
    window_parts::ClickLabel* Label房态 = nullptr;
    window_parts::ClickLabel* LabelTCP_IP连接 = nullptr;
    QLabel* Label串口连接 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label设置密码 = nullptr;
    QLineEdit* Text设置密码 = nullptr;
    QLabel* Label房间名称 = nullptr;
    QLineEdit* Text房间名称 = nullptr;
    QLabel* Label主控IP = nullptr;
    QLineEdit* Text智控IP = nullptr;
    QLabel* Label选择背景 = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createLegend();
    void createIndicators();
    void createRoomFrame();
    void createEditRow();
    // What the window does while it loads: caption, first page, the parameter
    // file, the legend captions.

    void legendClicked(int index);
    enum class RoomText { name, address };
    void roomTextEdited(RoomText which, const QString& text);
    void passwordChanged(const QString& text);
    void showSettingsWindow();
    void hidePasswordBox();
    static void showLamp(QLabel& indicator, bool lit);

    std::array<window_parts::ColourButton*, kRoomButtons + 1> roomButtons{};
    std::array<window_parts::ColourButton*, kPages + 1> pageButtons{};
    std::array<window_parts::ClickLabel*, kLegendLabels + 1> legendLabels{};
    QPointer<Form_设置> settings;
    // What the edit row changes goes through it, which asks for the save.
    M_参数保存::Settings edits;

    // True while Fun_房间设置显示 fills the edit boxes: their change handlers then
    // leave the room table alone.
    bool Updating = false;
    int PwdClicks = 0;
    int TcpClicks = 0;
    LinkLampSteps serialLamp;
    LinkLampSteps netLamp;
    std::function<void()> showHttpWindow;
};
