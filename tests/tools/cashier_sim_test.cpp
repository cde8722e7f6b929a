// The cashier simulator as the server of the HTTP window: every answer shape it
// can be told to give is read, its room file is read again for each request, and
// it refuses a token it did not give.

#include "cashier/exchange_fixture.h"
#include "cashier/form_tcpip.h"
#include "params/shared_values.h"
#include "support/cashier_sim_process.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cashier_test;

namespace {

// The token the simulator is told to give; after a gettoken exchange AccessToken must hold exactly
// this.
const QString kToken = QStringLiteral("simtoken0123456789");

class CashierSimServer : public ExchangeFixture {
  protected:
    std::uint8_t addressByte() override {
        // Each call gives the next byte from 100, and the static counter carries over from test to
        // test, so every simulator started here listens on an address of its own.
        static std::uint8_t next = 100;
        return next++;
    }

    void writeRooms(const QByteArray& lines) {
        QFile file(roomsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
    }

    // The common arguments come first and the mode's options are appended after them.
    QStringList simArguments(const QStringList& mode) const {
        return QStringList{"--address", addressText(address), "--rooms", roomsFile, "--token",
                           kToken} +
               mode;
    }

    // One poll, and the wait until its exchange has ended.
    bool pollOnce() {
        // Starting from an empty token, the first poll asks for a token and the next one for the
        // room states, as the two requests recorded in EveryAnswerShapeIsRead show.
        exchange->Fun_房态Web循环发送();
        return waitForIdle();
    }

    QTemporaryDir dir;
    const QString roomsFile = dir.filePath("rooms.txt");
};

TEST_F(CashierSimServer, EveryAnswerShapeIsRead) {
    const QStringList modes[] = {{},
                                 {"--split", "--split-gap", "100"},
                                 {"--close-after"},
                                 {"--delay", "300"},
                                 {"--split", "--close-after"}};
    // The second name is made of multi-byte UTF-8 characters, so the --split modes cut the answer
    // inside one of them.
    writeRooms("101 3\n天字一号 5\n");
    for (const QStringList& mode : modes) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        setRooms({"101", "天字一号"});
        // Cleared for each mode, so every simulator sees a gettoken request before the room-state
        // one.
        M_项目使用::projectValues().AccessToken.clear();
        CashierSim sim(simArguments(mode));
        ASSERT_TRUE(sim.ready());

        ASSERT_TRUE(pollOnce());
        EXPECT_EQ(M_项目使用::projectValues().AccessToken, kToken);
        ASSERT_TRUE(pollOnce());
        EXPECT_EQ(roomStates(2), (std::vector<std::int32_t>{3, 5}));

        // 9081 is the simulator's default port, since no --port is given.
        const QString host = "POST http://" + addressText(address) + ":9081/";
        EXPECT_EQ(sim.requests(), (QStringList{host + "gettoken HTTP/1.1",
                                               host + "vkgetallroomstateinfo HTTP/1.1"}));
    }
}

TEST_F(CashierSimServer, FollowsItsRoomFileAndRefusesATokenItDidNotGive) {
    writeRooms("101 3\n");
    setRooms({"101"});
    // A token the simulator did not give: the first poll is answered with 40001, the token is
    // cleared, and only then is a fresh one fetched.
    M_项目使用::projectValues().AccessToken = QStringLiteral("stale");
    CashierSim sim(simArguments({"--reject-unknown-token"}));
    ASSERT_TRUE(sim.ready());

    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(form->Label_Token->text(), "ErrCode=40001");
    EXPECT_TRUE(M_项目使用::projectValues().AccessToken.isEmpty());
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(M_项目使用::projectValues().AccessToken, kToken);
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{3});

    // The simulator reads the file again for each request, so the new state shows without
    // restarting it.
    writeRooms("101 7\n");
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(roomStates(1), std::vector<std::int32_t>{7});
    EXPECT_EQ(sim.stop(), 0);
}

} // namespace
