#pragma once
// The hidden serial form: it owns the receive timer of the COM port and stays
// hidden for the whole run.

#include <QWidget>

class Form串口 : public QWidget {
  public:
    explicit Form串口(QWidget* parent = nullptr);
    ~Form串口() override;

    // The one form created at start-up (null before it exists).
    static Form串口* instance();

  protected:
    // Closing the serial form raises the exit request but the form itself stays.
    void closeEvent(QCloseEvent* event) override;
};
