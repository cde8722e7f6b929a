#pragma once
// The exchange with the cashier server, without a window: the poll, the state
// machine of one exchange, the reading of the answer and its logging.
//
// Each request is one short exchange on a fresh connection to port 9081 of the
// cashier host: connect, send the request 200 ms later, collect the answer until
// 200 ms pass without new data, close, read the answer. A 21-second time-out
// ends an exchange that hangs.
//
// What the "TCP/IP" window shows comes from the events below, called at the
// points where its controls change; with no one listening the exchange runs the
// same.

#include "platform/timer.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class AsyncSocket;
struct HttpAnswer;

class CashierExchange {
  public:
    CashierExchange();
    ~CashierExchange();
    CashierExchange(const CashierExchange&) = delete;
    CashierExchange& operator=(const CashierExchange&) = delete;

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

    // What a view of the exchange is told. Each is called where the state it
    // shows changes, before anything else happens; none needs to be set.
    struct Events {
        // WebState after each change (before events are let run).
        std::function<void(std::int32_t state)> stateShown;
        // TimeoutCounter after each tick of Timer_out.
        std::function<void(std::int32_t ticks)> timeoutShown;
        // "ErrCode=…", and after a successful answer the token held.
        std::function<void(const QString& text)> tokenShown;
        // The raw text of the answer read (empty when an exchange starts) and the
        // normalised text of the last answer read.
        std::function<void(const QString& raw, const QString& normalised)> answerShown;
        // An exchange that failed or was given up: the socket layer's error number
        // and text.
        std::function<void(int number, const QString& description)> failureShown;
        // The peer closed the connection ("Connection closed").
        std::function<void()> connectionClosed;
    };
    Events events;

    // Exchange states, shown as these numbers.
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

    // The 1000 ms time-out tick while an exchange runs, and the 200 ms one-shot step.
    platform::Timer Timer_out;
    platform::Timer Timer_连接;

  private:
    enum class Carries { heldToken, other };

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
    void showFailure(int number, const QString& description);
    void showToken(const QString& text);
    void showAnswer(const QString& raw, const QString& normalised);

    std::int32_t WebState = 0;
    std::int32_t PollCounter = 0;
    std::int32_t TimeoutCounter = 0;
    QString PendingRequest;
    QString AnswerText;
    // The normalised text of the last answer read, shown beside the raw one.
    QString normalisedText;
    // Every byte that arrived in the running exchange; decoded as one text when
    // the answer is read, so that an answer in several pieces is read whole.
    QByteArray answerBytes;
    // Whether the running exchange asks for room states with the held token: a
    // refusal then means the server no longer takes that token.
    Carries exchangeCarries = Carries::other;
    // What the request of the answer being read carried (its own exchange may
    // have been closed, and another started, by then).
    Carries answerCarries = Carries::other;
    std::unique_ptr<AsyncSocket> TcpIP_Sock;
};
