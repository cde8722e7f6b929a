#pragma once
// The HTTP window: runs the exchange with the cashier server and shows it for
// diagnosis. It is created hidden at start-up; the main window shows it on the
// operator's request (show() is enough), and "隐藏" hides it again.
//
// Each request is one short exchange on a fresh connection to port 9081 of the
// cashier host: connect, send the request 200 ms later, collect the answer until
// 200 ms pass without new data, close, read the answer. A 21-second time-out
// ends an exchange that hangs.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class AsyncSocket;
struct HttpAnswer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class Timer;
}

class Form_TCPIP : public QWidget {
  public:
    explicit Form_TCPIP(QWidget* parent = nullptr);
    ~Form_TCPIP() override;

    static Form_TCPIP* instance();

    // One-second step of the cashier poll, from the scheduler loop: a request
    // every QueryInterval calls.
    void Fun_房态Web循环发送();
    // Sends the token request while no token is held, else the room-state request.
    void Fun_发送Web数据();
    // Sets the exchange state, shows it, and lets pending events run.
    void Fun_连接状态(std::int32_t state);
    // Starts an exchange with `request`; dropped while one is running.
    void Fun_连接Web(const QString& request);
    // Ends any exchange and closes the connection; also called once at shutdown.
    void Fun_关闭连接();
    // Reads the error code, the token and the rooms of a normalised answer.
    void Fun_Json解析Token(const QString& normalised);
    // Reads the bytes of a whole answer: its framing, then the error code, the
    // token and the rooms; an answer that is not the cashier's JSON is logged and
    // changes nothing.
    void readAnswer(const QByteArray& bytes);
    // Lenient UTF-8 decoding: malformed sequences do not stop it.
    static QString Utf8ToUnicode(const QByteArray& bytes);

    // Exchange states; Label状态 shows them as these numbers.
    enum WebStateValue : std::int32_t {
        WebIdle = 0,
        WebConnecting = 1,
        WebConnected = 2,
        WebAnswerArriving = 3,
    };
    std::int32_t webState() const { return WebState; }
    std::int32_t pollCounter() const { return PollCounter; }
    const QString& answerText() const { return AnswerText; }
    AsyncSocket& socket() { return *TcpIP_Sock; }

    // The window's controls.
    platform::Timer* Timer_out;
    platform::Timer* Timer_连接;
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
    enum class Carries { heldToken, other };

    void createControls();
    void layOutControls();
    void connectControls();
    void loadWindow();
    void createSocket();

    void startExchange(const QString& request, Carries carries);
    void connectToCashier();
    void TcpIP_Sock_Connect();
    void TcpIP_Sock_DataArrival();
    void TcpIP_Sock_CloseSck();
    void TcpIP_Sock_Error();
    void Timer_连接_Timer();
    void Timer_out_Timer();
    void sendPendingRequest();
    void processAnswer();
    void readAnswer(const QByteArray& bytes, Carries carries);
    void refuseAnswer(const HttpAnswer& answer, const QString& kind);
    void showConnectionClosed();
    void showFailure(int number, const QString& description);
    void showAnswer(const QString& raw, const QString& normalised);
    void fillAnswerBoxes();

    std::int32_t WebState = 0;
    std::int32_t PollCounter = 0;
    std::int32_t TimeoutCounter = 0;
    QString PendingRequest;
    QString AnswerText;
    // Every byte that arrived in the running exchange; decoded as one text when
    // the answer is read, so that an answer in several pieces is read whole.
    QByteArray answerBytes;
    // Whether the running exchange asks for room states with the held token: a
    // refusal then means the server no longer takes that token.
    Carries exchangeCarries = Carries::other;
    // What the request of the answer being read carried (its own exchange may
    // have been closed, and another started, by then).
    Carries answerCarries = Carries::other;
    bool socketCreated = false;
    std::unique_ptr<AsyncSocket> TcpIP_Sock;
    QPointer<QObject> connectionClosedBox;
    // What Text接收 and Text转换 show (filled in while the window is visible).
    QString answerShown;
    QString normalisedShown;
};
