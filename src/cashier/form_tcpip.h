#pragma once
// The "TCP/IP" window: shows the cashier exchange for diagnosis and lets an
// operator send a request by hand. It is created hidden at start-up; the main
// window shows it on the operator's request (show() is enough), and "隐藏" hides
// it again. The exchange itself runs in CashierExchange, with or without it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class CashierExchange;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class Form_TCPIP : public QWidget {
  public:
    explicit Form_TCPIP(CashierExchange& exchange, QWidget* parent = nullptr);
    ~Form_TCPIP() override;

    CashierExchange& exchange() { return cashier; }

    // The window's controls.
    QLabel* Label状态;
    QLabel* Label超时;
    QLabel* Label_Token;
    QPlainTextEdit* Text接收;
    QPlainTextEdit* Text转换;
    QPlainTextEdit* Text发送Token;
    QPlainTextEdit* Text发送房态;
    QPushButton* Command发送;
    QPushButton* Command发送Token;
    QPushButton* Command发送房态;
    QPushButton* Command隐藏;
    // The last failed exchange: the socket error's number and text, and when.
    QLabel* lastFailure;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void layOutControls();
    void connectControls();
    void loadWindow();
    void followExchange();

    void showConnectionClosed();
    void showFailure(int number, const QString& description);
    void showAnswer(const QString& raw, const QString& normalised);
    void fillAnswerBoxes();

    CashierExchange& cashier;
    QPointer<QObject> connectionClosedBox;
    // What Text接收 and Text转换 show (filled in while the window is visible).
    QString answerShown;
    QString normalisedShown;
};
