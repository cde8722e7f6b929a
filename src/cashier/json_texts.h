#pragma once
// The texts of the cashier exchange: the two requests, assembled from fixed
// pieces, and the answer flattened into key=value lines by a fixed series of
// replacements (there is no general JSON parser).

#include <QString>

namespace M_Json_解析 {

// Request line and headers for a POST of `body` to `path` on port 9081 of the
// cashier host, ending with the empty line. The length header counts the body's
// UTF-8 bytes, which is how the text goes out.
QString Fun_Web请求头(const QString& body, const QString& path);
// "key":"value", — neither part escaped.
QString Fun_Json键值(const QString& key, const QString& value);
QString Fun_Json数据项();
QString Fun_Web请求Token();
// Uses the token held for the run.
QString Fun_Web请求房态();

// The same two requests for a host and token of the caller's choosing (the HTTP
// window's example requests use them).
QString tokenRequestTo(const QString& host);
QString roomStateRequestTo(const QString& host, const QString& token);

// Turns a whole answer (status line, headers and body) into key=value lines
// separated by CR LF.
QString Fun_Json转键值行(const QString& answer);

// True when `line` begins with `key` followed by "="; `value` is set to "" first
// and to the rest of the line after that "=" on a match.
bool Fun_Json匹配键(const QString& line, const QString& key, QString& value);
// The line's value for the key, or "".
QString Fun_Json取值(const QString& line, const QString& key);
// Stores the line's value for the key into `variable` only when it is not empty.
void Fun_Json读取值(const QString& line, const QString& key, QString& variable);

} // namespace M_Json_解析
