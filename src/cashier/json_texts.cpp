/*
 * Builds the two cashier requests as text and flattens the cashier's answer into key=value lines.
 * request wraps the members and an empty "data" object in braces and puts the request line and
 * headers from requestHead in front. The public request functions take the host and token either
 * from projectValues or from the caller. Fun_Json转键值行 turns a whole answer into lines, and
 * Fun_Json匹配键 and its two wrappers then read one key's value from one such line.
 */
#include "cashier/json_texts.h"

#include "params/shared_values.h"

namespace M_Json_解析 {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The members every request starts with: the program sends these constants, not
// its real addresses.
QString deviceMembers() {
    return Fun_Json键值(QStringLiteral("devicemac"), QStringLiteral("xx")) +
           Fun_Json键值(QStringLiteral("deviceip"), QStringLiteral("xx")) +
           Fun_Json键值(QStringLiteral("deviceapp"), QStringLiteral("888"));
}

// Blanks around the host text (easily typed into the settings window) would break
// the request line, so they are left out of it.
QString requestHead(const QString& host, const QString& body, const QString& path) {
    // The request line carries the absolute address with the fixed port 9081. The length counts
    // the body's UTF-8 bytes, not its characters: a body holding one "é" gives content-length 2.
    return QStringLiteral("POST http://") + host.trimmed() + QStringLiteral(":9081/") + path +
           QStringLiteral(" HTTP/1.1") + kCrLf +
           QStringLiteral("Content-Type: application/json;charset=UTF-8") + kCrLf +
           QStringLiteral("content-length: ") + QString::number(body.toUtf8().size()) + kCrLf +
           kCrLf;
}

QString request(const QString& host, const QString& path, const QString& members) {
    // Every member made by Fun_Json键值 ends in a comma, so the data item must come last: members
    // "a":"b", give {"a":"b","data":{}}.
    const QString body = u'{' + members + Fun_Json数据项() + u'}';
    return requestHead(host, body, path) + body;
}

} // namespace

QString Fun_Web请求头(const QString& body, const QString& path) {
    return requestHead(M_项目使用::projectValues().CashierHost, body, path);
}

QString Fun_Json键值(const QString& key, const QString& value) {
    return u'"' + key + QStringLiteral("\":\"") + value + QStringLiteral("\",");
}

QString Fun_Json数据项() {
    return QStringLiteral("\"data\":{}");
}

QString Fun_Web请求Token() {
    return tokenRequestTo(M_项目使用::projectValues().CashierHost);
}

QString Fun_Web请求房态() {
    return roomStateRequestTo(M_项目使用::projectValues().CashierHost,
                              M_项目使用::projectValues().AccessToken);
}

QString tokenRequestTo(const QString& host) {
    return request(host, QStringLiteral("gettoken"),
                   deviceMembers() +
                       Fun_Json键值(QStringLiteral("version"), QStringLiteral("qvtm1 .0")));
}

QString roomStateRequestTo(const QString& host, const QString& token) {
    return request(host, QStringLiteral("vkgetallroomstateinfo"),
                   deviceMembers() + Fun_Json键值(QStringLiteral("access_token"), token));
}

QString Fun_Json转键值行(const QString& answer) {
    QString text = answer;
    // The answer's own line breaks go first, so the status and header lines run together into the
    // text before the first "{". After this, the only line breaks in the result are the ones made
    // from "{" and ",".
    text.replace(kCrLf, QString());
    text.replace(u'{', kCrLf);
    text.remove(u'}');
    text.remove(u'[');
    text.remove(u']');
    text.replace(u':', u'=');
    text.replace(u',', kCrLf);
    // Traced through the steps, {"code":"0","msg":"ok"} becomes CR LF code=0 CR LF msg=ok.
    text.remove(u'"');
    return text;
}

bool Fun_Json匹配键(const QString& line, const QString& key, QString& value) {
    value.clear();
    // The "=" test keeps key "id" from matching a line "idx=5". A line that is just the key fails
    // on the size test before it is indexed.
    if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != u'=')
        return false;
    value = line.mid(key.size() + 1);
    return true;
}

QString Fun_Json取值(const QString& line, const QString& key) {
    QString value;
    Fun_Json匹配键(line, key, value);
    return value;
}

void Fun_Json读取值(const QString& line, const QString& key, QString& variable) {
    const QString value = Fun_Json取值(line, key);
    // A value that is missing, or sent as empty, leaves whatever the variable held before.
    if (!value.isEmpty())
        variable = value;
}

} // namespace M_Json_解析
