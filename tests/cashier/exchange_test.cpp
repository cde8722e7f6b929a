// The HTTP window's exchange with a real server on a loopback address of each
// test's own: the poll, the requests on the wire, answers in pieces, refusals,
// closes, oversized answers and a refused token.

#include "cashier/cashier_peer.h"
#include "cashier/exchange_fixture.h"
#include "cashier/form_tcpip.h"
#include "cashier/json_texts.h"
#include "net/async_socket.h"
#include "params/shared_values.h"
#include "platform/message_box.h"
#include "platform/socket_api.h"
#include "platform/timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace cashier_test;

namespace {

const QByteArray kToken = "0123456789abcdef0123456789abcdef";

QByteArray tokenAnswer() {
    return R"({"errcode":0,"accesstoken":")" + kToken + R"(","expires":7200})";
}

QByteArray roomsAnswer(const QByteArray& rooms) {
    return R"({"errcode":0,"data":[)" + rooms + "]}";
}

QByteArray room(const QByteArray& name, int state) {
    return R"({"roomname":")" + name + R"(","roomid":"1","roomstatus":)" +
           QByteArray::number(state) + "}";
}

// The text a request box holds as it goes out (its lines ended by CR LF).
QByteArray requestIn(const QPlainTextEdit& box) {
    return box.toPlainText().replace(u'\n', QStringLiteral("\r\n")).toUtf8();
}

class Exchange : public ExchangeFixture {
  protected:
    // Runs polls until one starts an exchange, then takes its request.
    QByteArray pollAndTakeRequest(CashierPeer& server) {
        exchange->Fun_房态Web循环发送();
        EXPECT_TRUE(server.accept());
        return server.receiveRequest();
    }
};

TEST_F(Exchange, TokenFirstAfterTheIntervalThenRoomStates) {
    CashierPeer server(address);
    M_项目使用::projectValues().QueryInterval = 3;
    setRooms({"101", "102"});

    exchange->Fun_房态Web循环发送();
    exchange->Fun_房态Web循环发送();
    EXPECT_FALSE(server.accept(300)) << "no request before the third call";
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);

    EXPECT_EQ(pollAndTakeRequest(server), M_Json_解析::Fun_Web请求Token().toUtf8());
    EXPECT_EQ(exchange->pollCounter(), 0);
    ASSERT_TRUE(server.answer(tokenAnswer()));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(server.waitForClose());
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, QString::fromLatin1(kToken));
    EXPECT_EQ(form->Label_Token->text(), "ErrCode=0  Token=" + QString::fromLatin1(kToken));
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 30);
    // The answer came while the window was hidden; showing it shows the answer.
    form->show();
    EXPECT_TRUE(form->Text接收->toPlainText().contains(R"("accesstoken":")" + kToken));
    EXPECT_TRUE(form->Text转换->toPlainText().contains("accesstoken=" + kToken));

    M_项目使用::projectValues().NetLinkCountdown = 0;
    exchange->Fun_房态Web循环发送();
    exchange->Fun_房态Web循环发送();
    const QByteArray request = pollAndTakeRequest(server);
    EXPECT_EQ(request, M_Json_解析::Fun_Web请求房态().toUtf8());
    EXPECT_TRUE(request.contains(R"("access_token":")" + kToken + '"'));
    const QByteArray rooms = roomsAnswer(room("101", 3) + ',' + room("102", 4));
    ASSERT_TRUE(server.answer(rooms));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(roomStates(2), (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 30);
    EXPECT_TRUE(boxes.isEmpty());
    // The second answer is read alone: nothing of the first is left over.
    EXPECT_EQ(exchange->answerText(), QString::fromUtf8(httpAnswer(rooms)));
    // The exchange's time-out stops with it.
    EXPECT_FALSE(exchange->Timer_out.isRunning());
}

TEST_F(Exchange, APollDuringARunningExchangeIsDropped) {
    CashierPeer server(address);
    pollAndTakeRequest(server);
    const std::int32_t running = exchange->webState();
    ASSERT_GT(running, 0);

    exchange->Fun_房态Web循环发送();
    EXPECT_EQ(exchange->webState(), running);
    EXPECT_EQ(exchange->pollCounter(), 0) << "the next attempt is a full interval later";
    EXPECT_TRUE(server.receiveWaiting().isEmpty());

    // The running exchange goes on undisturbed.
    ASSERT_TRUE(server.answer(tokenAnswer()));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, QString::fromLatin1(kToken));
    // A connection the dropped poll had made would be waiting to be accepted.
    EXPECT_FALSE(server.accept(300)) << "the dropped poll opened a second connection";
}

// Two arrivals, the second within the 200 ms the window waits for more; the cut
// falls inside the UTF-8 bytes of the room name.
TEST_F(Exchange, AnAnswerInTwoPiecesIsReadWhole) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QString::fromLatin1(kToken);
    setRooms({"天字一号"});
    form->show();
    pollAndTakeRequest(server);

    const QByteArray answer = httpAnswer(roomsAnswer(room("天字一号", 5)));
    const qsizetype cut = answer.indexOf("天") + 1;
    ASSERT_TRUE(server.send(answer.left(cut)));
    // The second piece follows as soon as the window has taken the first.
    ASSERT_TRUE(loopback::waitUntil(
        [&] { return exchange->webState() == CashierExchange::WebAnswerArriving; }));
    ASSERT_TRUE(server.send(answer.mid(cut)));
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{5});
    EXPECT_EQ(exchange->answerText(), QString::fromUtf8(answer));
    EXPECT_TRUE(form->Text接收->toPlainText().contains(QStringLiteral("天字一号")));
}

// A server or a proxy may chunk the body of an HTTP/1.1 answer: small chunks put
// a size line between the members of nearly every room. Every room is read.
TEST_F(Exchange, AChunkedAnswerIsReadWhole) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QString::fromLatin1(kToken);
    std::vector<QString> names;
    QByteArray rooms;
    for (int i = 1; i <= 10; ++i) {
        names.push_back(QString::number(100 + i));
        rooms += (i > 1 ? "," : "") + room(QByteArray::number(100 + i), i);
    }
    setRooms(names);
    pollAndTakeRequest(server);

    const QByteArray body = roomsAnswer(rooms);
    QByteArray chunks;
    for (qsizetype at = 0; at < body.size(); at += 40) {
        const QByteArray piece = body.mid(at, 40);
        chunks += QByteArray::number(piece.size(), 16) + ";piece\r\n" + piece + "\r\n";
    }
    ASSERT_TRUE(server.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks +
                            "0\r\nX-Trailer: 1\r\n\r\n"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(roomStates(10), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(form->Label_Token->text(), "ErrCode=0  Token=" + QString::fromLatin1(kToken));
}

// A redirect, a compressed body, an error page or a body with NUL bytes is no
// answer of the cashier's: nothing of it is read (the NUL case carries a valid
// room object), the held token stays, and the log names what came.
TEST_F(Exchange, AnAnswerThatIsNotTheCashiersJsonIsNamedAndChangesNothing) {
    struct Case {
        QByteArray answer;
        QString named;
    };
    const QByteArray valid = roomsAnswer(room("101", 3));
    const Case cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: http://10.1.1.1/login\r\n\r\n" + valid,
         R"(a redirect to http://10.1.1.1/login, not its JSON: "HTTP/1.1 302 Found")"},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b\x08\x00" + valid,
         R"(a body encoded as gzip, not its JSON: "HTTP/1.1 200 OK")"},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n<html>" + valid,
         R"(an HTML page, not its JSON: "HTTP/1.1 502 Bad Gateway")"},
        {httpAnswer(valid.left(12) + QByteArray(4, '\0') + valid.mid(12)),
         R"(a body with NUL bytes, not its JSON: "HTTP/1.1 200 OK")"},
    };
    CashierLogLines log;
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QStringLiteral("held");
    setRooms({"101"});
    for (const Case& c : cases) {
        pollAndTakeRequest(server);
        ASSERT_TRUE(server.send(c.answer));
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(form->Label_Token->text(), "ErrCode=1") << c.named.toStdString();
        EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{0}) << c.named.toStdString();
        EXPECT_EQ(M_项目使用::projectValues().AccessToken, QStringLiteral("held"));
        EXPECT_EQ(log.with(c.named).size(), 1) << log.lines().join(u'\n').toStdString();
    }
}

// A host name that cannot be looked up, at once or within the time-out, is said
// as a lookup problem: the server was never contacted. (The resolver is a stand-in,
// so the test needs no name server; the time-out's ticks are run by hand.)
TEST_F(Exchange, AFailedOrHangingLookupIsSaidAsALookup) {
    M_项目使用::projectValues().CashierHost = QStringLiteral("cashier.venue");
    CashierLogLines log;
    {
        const auto failing = platform::sockets::hostResolverForTest(
            [](const QByteArray&, std::vector<std::uint32_t>&) {
                return int{platform::sockets::WSAHOST_NOT_FOUND};
            });
        exchange->Fun_房态Web循环发送();
        ASSERT_TRUE(waitForIdle());
    }
    EXPECT_EQ(log.with(QStringLiteral("cashier: cannot look up cashier.venue: 11001")).size(), 1)
        << log.lines().join(u'\n').toStdString();

    const auto released = std::make_shared<std::atomic<bool>>(false);
    {
        const auto hanging = platform::sockets::hostResolverForTest(
            [released](const QByteArray&, std::vector<std::uint32_t>&) {
                while (!released->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return int{platform::sockets::WSATRY_AGAIN};
            });
        exchange->Fun_房态Web循环发送();
    }
    ASSERT_EQ(exchange->socket().State(), AsyncSocket::sckResolvingHost);
    for (int tick = 1; tick <= 21; ++tick)
        exchange->Timer_out.onTick();
    released->store(true);
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
    EXPECT_EQ(
        log.with(QStringLiteral("cashier: cannot look up cashier.venue: no answer in 21 s")).size(),
        1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.with(QStringLiteral("did not answer")).isEmpty());
    EXPECT_TRUE(log.with(QStringLiteral("cannot be reached")).isEmpty());
    loopback::settle(50); // the lookup's late answer is forgotten
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
}

TEST_F(Exchange, TheRequestWaitsAfterTheConnectionAndEachPieceRestartsTheAnswerWait) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QString::fromLatin1(kToken);
    setRooms({"101"});
    exchange->Fun_房态Web循环发送();
    ASSERT_TRUE(server.accept());
    QElapsedTimer sinceAccepted;
    sinceAccepted.start();
    ASSERT_FALSE(server.receiveRequest().isEmpty());
    // The request follows 200 ms after the connection; the bound leaves room for
    // a busy machine between the connection and the accept above.
    EXPECT_GE(sinceAccepted.elapsed(), 100);

    // Four pieces 90 ms apart: the answer takes 270 ms to come, longer than one
    // wait, but no gap is as long as one.
    const QByteArray answer = httpAnswer(roomsAnswer(room("101", 6)));
    const qsizetype piece = answer.size() / 4 + 1;
    ASSERT_TRUE(server.send(answer.left(piece)));
    ASSERT_TRUE(loopback::waitUntil(
        [&] { return exchange->webState() == CashierExchange::WebAnswerArriving; }));
    // The wait after a piece is the specified 200 ms exactly (the gaps below only
    // show that each piece restarts it).
    EXPECT_EQ(exchange->Timer_连接.interval(), 200);
    for (qsizetype at = piece; at < answer.size(); at += piece) {
        loopback::waitUntil([] { return false; }, 90);
        ASSERT_TRUE(server.send(answer.mid(at, piece)));
    }
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(exchange->answerText(), QString::fromUtf8(answer));
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{6});
}

TEST_F(Exchange, ARefusedConnectionEndsTheExchangeAtOnce) {
    // Nothing listens on this test's address.
    exchange->Fun_房态Web循环发送();
    EXPECT_TRUE(waitForIdle(1000));
    EXPECT_FALSE(exchange->Timer_out.isRunning());
    EXPECT_EQ(form->Label状态->text(), "0");
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 0);
    EXPECT_TRUE(boxes.isEmpty());

    // The next poll tries again.
    CashierPeer server(address);
    exchange->Fun_房态Web循环发送();
    EXPECT_TRUE(server.accept());
}

TEST_F(Exchange, AConnectThatFailsOutrightEndsTheExchange) {
    CashierPeer server(address);
    // A bound socket cannot connect: Connect raises at once.
    exchange->socket().Bind(0, QStringLiteral("127.0.0.1"));
    exchange->Fun_房态Web循环发送();
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
    EXPECT_EQ(exchange->socket().State(), AsyncSocket::sckClosed);

    EXPECT_EQ(pollAndTakeRequest(server), M_Json_解析::Fun_Web请求Token().toUtf8());
}

// A server that closes right after answering: the answer is read, and the box
// that tells the operator does not hold up the program; while it is open, no
// second one is stacked on it.
TEST_F(Exchange, APeerThatClosesAfterAnsweringStillHasItsAnswerRead) {
    const auto realBoxes = platform::messageBoxRecorderForTest({}); // to see they do not block
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QString::fromLatin1(kToken);
    setRooms({"101"});

    auto closeAfterAnswering = [&](int state) {
        pollAndTakeRequest(server);
        EXPECT_TRUE(server.answer(roomsAnswer(room("101", state))));
        server.closeConnection();
        EXPECT_TRUE(waitForIdle());
    };
    closeAfterAnswering(6);
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{6});
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 30);
    EXPECT_EQ(openBoxes("Connection closed"), 1);

    closeAfterAnswering(7);
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{7});
    EXPECT_EQ(openBoxes("Connection closed"), 1);

    closeAllBoxes();
    closeAfterAnswering(8);
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{8});
    EXPECT_EQ(openBoxes("Connection closed"), 1);
    closeAllBoxes();
}

TEST_F(Exchange, APeerThatClosesWithoutAnsweringEndsTheExchange) {
    CashierPeer server(address);
    pollAndTakeRequest(server);
    server.closeConnection();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(boxes, QStringList{"Connection closed"});
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 0);
    EXPECT_TRUE(M_项目使用::projectValues().AccessToken.isEmpty());
}

TEST_F(Exchange, AnAnswerPastOneMebibyteIsDroppedUnread) {
    CashierPeer server(address);
    form->show();
    pollAndTakeRequest(server);
    QByteArray body = tokenAnswer();
    body.append(1024 * 1024, ' ');
    server.send(httpAnswer(body)); // may stop short once the window has closed
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(server.waitForClose());
    EXPECT_TRUE(M_项目使用::projectValues().AccessToken.isEmpty());
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 0);
    EXPECT_TRUE(form->Text接收->toPlainText().isEmpty());
    EXPECT_EQ(form->Label_Token->text(), "Token");
}

// A server that no longer takes the held token refuses the room-state request;
// the token is dropped, so the next request fetches a new one.
TEST_F(Exchange, ARefusedTokenIsDroppedAndANewOneFetched) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QStringLiteral("stale");
    setRooms({"101"});
    pollAndTakeRequest(server);
    ASSERT_TRUE(server.answer(R"({"errcode":40001,"data":[)" + room("101", 3) + "]}"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(form->Label_Token->text(), "ErrCode=40001");
    EXPECT_TRUE(M_项目使用::projectValues().AccessToken.isEmpty());
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{0});
    EXPECT_EQ(M_项目使用::projectValues().NetLinkCountdown, 30);

    EXPECT_EQ(pollAndTakeRequest(server), M_Json_解析::Fun_Web请求Token().toUtf8());
}

// Closing an exchange lets events run, so a click on a button of the window can
// start the next exchange before the first one's answer is read. The answer is
// still judged against its own request: here a refusal of the held token drops
// it, although the exchange started meanwhile (a hand-written token request)
// does not carry the token. The click is queued as the answer's step comes, so
// that it runs inside the close.
TEST_F(Exchange, AnAnswerIsJudgedByItsOwnRequestWhenAClickStartsAnotherExchangeMeanwhile) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QStringLiteral("held");
    setRooms({"101"});
    const auto step = exchange->Timer_连接.onTick;
    bool clickQueued = false;
    exchange->Timer_连接.onTick = [&] {
        if (!clickQueued && exchange->webState() == CashierExchange::WebAnswerArriving) {
            clickQueued = true;
            QMetaObject::invokeMethod(form->Command发送Token, &QPushButton::click,
                                      Qt::QueuedConnection);
        }
        step();
    };
    const QByteArray handWritten = requestIn(*form->Text发送Token);
    EXPECT_EQ(pollAndTakeRequest(server), M_Json_解析::Fun_Web请求房态().toUtf8());
    ASSERT_TRUE(server.answer(R"({"errcode":40001,"data":[]})"));
    ASSERT_TRUE(loopback::waitUntil([&] { return clickQueued; }));
    // The click ran inside the close: the second exchange is under way.
    EXPECT_EQ(exchange->webState(), CashierExchange::WebConnecting);
    EXPECT_TRUE(M_项目使用::projectValues().AccessToken.isEmpty())
        << "the refusal was judged by the request of the exchange started meanwhile";

    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.receiveRequest(), handWritten);
    ASSERT_TRUE(server.answer(tokenAnswer()));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, QString::fromLatin1(kToken));
}

// An answer without an error code (cut short, or noise) is no refusal: the held
// token stays and the next request asks for room states again.
TEST_F(Exchange, AnAnswerWithoutAnErrorCodeKeepsTheHeldToken) {
    CashierPeer server(address);
    M_项目使用::projectValues().AccessToken = QStringLiteral("held");
    setRooms({"101"});
    pollAndTakeRequest(server);
    ASSERT_TRUE(server.answer("\x9f\x02 garbage, not an answer"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(form->Label_Token->text(), "ErrCode=1");
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, QStringLiteral("held"));
    EXPECT_EQ(pollAndTakeRequest(server), M_Json_解析::Fun_Web请求房态().toUtf8());
}

// The hand-written requests go to the cashier host too, and a token answer to
// one of them is taken like any other.
TEST_F(Exchange, AHandWrittenRequestIsSentAsItStands) {
    CashierPeer server(address);
    const QString text = QStringLiteral("POST /gettoken HTTP/1.1\r\ncontent-length: 2\r\n\r\n{}");
    form->Text发送Token->setPlainText(text);
    form->Command发送Token->click();
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.receiveRequest(), text.toUtf8());
    ASSERT_TRUE(server.answer(tokenAnswer()));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, QString::fromLatin1(kToken));
}

TEST_F(Exchange, ClosingTheConnectionAtShutdownEndsARunningExchange) {
    CashierPeer server(address);
    pollAndTakeRequest(server);
    exchange->Fun_关闭连接();
    EXPECT_EQ(exchange->webState(), CashierExchange::WebIdle);
    EXPECT_TRUE(server.waitForClose());
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
