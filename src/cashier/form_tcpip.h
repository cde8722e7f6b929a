#pragma once
// The HTTP window: runs the exchange with the cashier server and shows it for
// diagnosis. It is created hidden at start-up.

#include <QWidget>

class Form_TCPIP : public QWidget {
  public:
    explicit Form_TCPIP(QWidget* parent = nullptr);
    ~Form_TCPIP() override;

    static Form_TCPIP* instance();

    // One-second step of the cashier poll, from the scheduler loop.
    void Fun_房态Web循环发送();
    // Ends any exchange and closes the connection; called once at shutdown.
    void Fun_关闭连接();

  protected:
    void closeEvent(QCloseEvent* event) override;
};
