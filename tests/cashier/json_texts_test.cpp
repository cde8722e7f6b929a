/*
 * Checks the request texts sent to the cashier and the helpers that read its answers. The request
 * tests build the gettoken and vkgetallroomstateinfo requests from CashierHost and AccessToken,
 * then compare them whole, including the content-length worked out from the body. The answer tests
 * turn raw JSON into key=value lines with Fun_Json转键值行 and read single lines with the key helpers.
 */
#include "cashier/json_texts.h"
#include "support/shared_values_guard.h"

#include "params/shared_values.h"

#include <gtest/gtest.h>

using namespace M_Json_解析;

namespace {

class RequestTexts : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;

    void SetUp() override {
        M_项目使用::projectValues().CashierHost = QStringLiteral("192.168.1.8");
    }
};

TEST_F(RequestTexts, TokenRequestIsExact) {
    const QString body = QStringLiteral(
        R"({"devicemac":"xx","deviceip":"xx","deviceapp":"888","version":"qvtm1 .0","data":{}})");
    // The content-length header must equal this count, 83.
    ASSERT_EQ(body.size(), 83);
    EXPECT_EQ(Fun_Web请求Token(),
              QStringLiteral("POST http://192.168.1.8:9081/gettoken HTTP/1.1\r\n"
                             "Content-Type: application/json;charset=UTF-8\r\n"
                             "content-length: 83\r\n"
                             "\r\n") +
                  body);
}

TEST_F(RequestTexts, BlanksAroundTheHostStayOutOfTheRequestLine) {
    M_项目使用::projectValues().CashierHost = QStringLiteral(" 127.0.0.57 ");
    EXPECT_TRUE(
        Fun_Web请求Token().startsWith(QStringLiteral("POST http://127.0.0.57:9081/gettoken ")));
}

TEST_F(RequestTexts, RoomStateRequestCarriesTheToken) {
    const QString token(32, u'a');
    M_项目使用::projectValues().AccessToken = token;
    const QString body =
        QStringLiteral(R"({"devicemac":"xx","deviceip":"xx","deviceapp":"888","access_token":")") +
        token + QStringLiteral(R"(","data":{}})");
    // The 80 characters of the body without a token plus the 32-character token give 112.
    ASSERT_EQ(body.size(), 112);
    EXPECT_EQ(Fun_Web请求房态(),
              QStringLiteral("POST http://192.168.1.8:9081/vkgetallroomstateinfo HTTP/1.1\r\n"
                             "Content-Type: application/json;charset=UTF-8\r\n"
                             "content-length: 112\r\n\r\n") +
                  body);

    // With no token the value is empty but the key stays, so the body is 80.
    M_项目使用::projectValues().AccessToken.clear();
    EXPECT_TRUE(Fun_Web请求房态().endsWith(
        QStringLiteral("content-length: 80\r\n\r\n") +
        QStringLiteral(
            R"({"devicemac":"xx","deviceip":"xx","deviceapp":"888","access_token":"","data":{}})")));
}

TEST_F(RequestTexts, ValuesGoOutUnescapedAndTheLengthCountsUtf8Bytes) {
    // The quote and backslash in the value are written as they are, and a comma follows the pair.
    EXPECT_EQ(Fun_Json键值(QStringLiteral("k"), QStringLiteral(R"(a"b\c)")),
              QStringLiteral(R"("k":"a"b\c",)"));
    M_项目使用::projectValues().AccessToken =
        QStringLiteral("令牌"); // 2 characters, 6 bytes in UTF-8
    // 令牌 adds 6 bytes to the empty-token body of 80, giving 86; counting characters would give 82.
    EXPECT_TRUE(Fun_Web请求房态().contains(QStringLiteral("content-length: 86\r\n")));
}

TEST(AnswerTexts, NormalisationFollowsTheReplacementSteps) {
    struct Case {
        QString answer;
        QString expected;
    };
    // CRLF pairs and double quotes vanish, colons become '=', and commas and '{' become CRLF. '[',
    // ']' and '}' vanish, while a lone CR or LF is kept. Characters inside a string value are
    // treated the same, so x:y,z is split.
    const Case cases[] = {
        {QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                        R"({"errcode":0,"data":[{"roomname":"101","x":1,"roomstatus":2}]})"),
         QStringLiteral("HTTP/1.1 200 OKContent-Type= application/json\r\nerrcode=0\r\ndata="
                        "\r\nroomname=101\r\nx=1\r\nroomstatus=2")},
        {QStringLiteral("plain \"text\"\r\nnext\rlone\nlf"),
         QStringLiteral("plain textnext\rlone\nlf")},
        {QStringLiteral(R"({"a":"x:y,z"})"), QStringLiteral("\r\na=x=y\r\nz")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fun_Json转键值行(c.answer), c.expected) << c.answer.toStdString();
}

TEST(AnswerTexts, KeyTest) {
    struct Case {
        const char* line;
        const char* key;
        bool carries;
        const char* value;
    };
    // A key matches only at the very start of the line, in the same case, with '=' right after it.
    // The value is everything after that first '='. A line that does not match leaves the value
    // empty, not stale.
    const Case cases[] = {
        {"errcode=0", "errcode", true, "0"},
        {"errcode=", "errcode", true, ""},
        {" errcode=0", "errcode", false, ""},
        {"errcode", "errcode", false, ""},
        {"roomnames=1", "roomname", false, ""},
        {"Roomname=1", "roomname", false, ""},
        {"accesstoken=a=b", "accesstoken", true, "a=b"},
        {"", "errcode", false, ""},
    };
    for (const Case& c : cases) {
        QString value = QStringLiteral("stale");
        EXPECT_EQ(Fun_Json匹配键(QString::fromUtf8(c.line), QString::fromUtf8(c.key), value),
                  c.carries)
            << c.line;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.line;
        EXPECT_EQ(Fun_Json取值(QString::fromUtf8(c.line), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.value));
    }
}

TEST(AnswerTexts, ConditionalStoreKeepsTheLastNonEmptyValue) {
    QString errcode = QStringLiteral("5");
    // errcode=0 stores 0. The empty value, the other key and the line with a leading blank store
    // nothing, so 0 stays.
    for (const char* line : {"errcode=0", "errcode=", "other=1", " errcode=7"})
        Fun_Json读取值(QString::fromUtf8(line), QStringLiteral("errcode"), errcode);
    EXPECT_EQ(errcode, QStringLiteral("0"));
}

} // namespace
