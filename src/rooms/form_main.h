#pragma once
// The main window: the grid of room buttons, the state legend and the link
// indicators.

#include <QWidget>

class Form主窗体 : public QWidget {
  public:
    explicit Form主窗体(QWidget* parent = nullptr);
    ~Form主窗体() override;

    static Form主窗体* instance();

    // Refreshes the serial and TCP/IP link indicators (every 10 ms).
    void Fun_连接状态显示();

  protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the window does while it loads: caption, first page, the parameter file.
    void loadWindow();
};
