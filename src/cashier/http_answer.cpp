#include "cashier/http_answer.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <optional>

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kEndOfHead = QByteArrayLiteral("\r\n\r\n");

// A chunk size of more hex digits than this is no size an answer can have; the
// bound keeps the number inside 64 bits.
constexpr int kLongestChunkSizeDigits = 15;
// How much of a status line or a header value goes into a log line.
constexpr qsizetype kLongestShownText = 120;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(QByteArrayView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toByteArray();
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The three-digit code of a status line "HTTP/x.y NNN reason", or 0.
int statusCodeOf(QByteArrayView line) {
    const qsizetype space = line.indexOf(' ');
    if (space < 0 || space + 4 > line.size())
        return 0;
    int code = 0;
    for (qsizetype i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    const bool endsThere = space + 4 == line.size() || line[space + 4] == ' ';
    return endsThere ? code : 0;
}

struct Headers {
    QByteArray transferEncoding;
    QList<QByteArray> contentLengths;
    QByteArray contentType;
    QByteArray contentEncoding;
    QByteArray location;
};

void addValue(QByteArray& joined, const QByteArray& value) {
    if (!joined.isEmpty())
        joined += ", ";
    joined += value;
}

// The header lines of a head (the status line and the empty line left out).
Headers headersOf(QByteArrayView headerLines) {
    Headers headers;
    qsizetype at = 0;
    while (at < headerLines.size()) {
        qsizetype end = headerLines.indexOf(kCrLf, at);
        if (end < 0)
            end = headerLines.size();
        const QByteArrayView line = headerLines.sliced(at, end - at);
        at = end + kCrLf.size();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue; // not a header line; nothing to take from it
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = trimmedBlanks(line.sliced(colon + 1));
        if (name == "transfer-encoding")
            addValue(headers.transferEncoding, value);
        else if (name == "content-length")
            headers.contentLengths.append(value);
        else if (name == "content-type")
            addValue(headers.contentType, value);
        else if (name == "content-encoding")
            addValue(headers.contentEncoding, value);
        else if (name == "location")
            addValue(headers.location, value);
    }
    return headers;
}

// The length a body announces: every Content-Length line must name the same
// decimal number. A missing, unreadable or contradictory length is none.
std::optional<qsizetype> announcedLength(const QList<QByteArray>& values) {
    std::optional<qsizetype> length;
    for (const QByteArray& value : values) {
        // Eighteen digits stay inside 64 bits; no answer comes near them.
        if (value.isEmpty() || value.size() > 18)
            return std::nullopt;
        qsizetype number = 0;
        for (const char c : value) {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (length && *length != number)
            return std::nullopt;
        length = number;
    }
    return length;
}

struct TransferCodings {
    bool chunked = false; // the last coding is "chunked": the body comes in chunks
    QByteArray others;    // any other coding, in the order sent
};

TransferCodings transferCodingsOf(const QByteArray& header) {
    TransferCodings codings;
    const QList<QByteArray> names = header.split(',');
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray name = names[i];
        if (const qsizetype parameters = name.indexOf(';'); parameters >= 0)
            name.truncate(parameters);
        name = trimmedBlanks(name).toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "chunked" && i == names.size() - 1)
            codings.chunked = true;
        else
            addValue(codings.others, name);
    }
    return codings;
}

// The size at the start of a chunk's size line, "1a", "1A ; name=value". Any
// extension after ";" is skipped; anything else after the digits is no size.
std::optional<qint64> chunkSizeOf(QByteArrayView line) {
    qsizetype at = 0;
    qint64 size = 0;
    int significantDigits = 0;
    for (; at < line.size() && hexDigitValue(line[at]) >= 0; ++at) {
        if (size > 0 || line[at] != '0')
            ++significantDigits;
        if (significantDigits > kLongestChunkSizeDigits)
            return std::nullopt;
        size = size * 16 + hexDigitValue(line[at]);
    }
    if (at == 0)
        return std::nullopt;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at < line.size() && line[at] != ';')
        return std::nullopt;
    // A line break inside the line would be a line end of another convention.
    if (line.sliced(at).contains('\r') || line.sliced(at).contains('\n'))
        return std::nullopt;
    return size;
}

// Joins the chunks of a body that starts at `at`, up to the last chunk; trailer
// lines after it are skipped. Stops at the first fault.
void readChunks(const QByteArray& bytes, qsizetype at, HttpAnswer& answer) {
    for (;;) {
        const qsizetype lineEnd = bytes.indexOf(kCrLf, at);
        if (lineEnd < 0) {
            answer.cutShort = true;
            return;
        }
        const auto size = chunkSizeOf(QByteArrayView(bytes).sliced(at, lineEnd - at));
        if (!size) {
            answer.chunkingBroken = true;
            return;
        }
        at = lineEnd + kCrLf.size();
        if (*size == 0)
            return; // the last chunk: trailer lines, if any, are not read
        const qsizetype left = bytes.size() - at;
        if (*size > left) {
            answer.body += QByteArrayView(bytes).sliced(at);
            answer.cutShort = true;
            return;
        }
        answer.body += QByteArrayView(bytes).sliced(at, static_cast<qsizetype>(*size));
        at += static_cast<qsizetype>(*size);
        const QByteArrayView after = QByteArrayView(bytes).sliced(at).first(
            std::min<qsizetype>(kCrLf.size(), bytes.size() - at));
        if (!QByteArrayView(kCrLf).startsWith(after)) {
            answer.chunkingBroken = true;
            return;
        }
        if (after.size() < kCrLf.size()) {
            answer.cutShort = true;
            return;
        }
        at += kCrLf.size();
    }
}

bool beginsWithHttpHead(QByteArrayView bytes, qsizetype at) {
    return bytes.sliced(at).startsWith("HTTP/");
}

// Where the final answer's header lines and its body lie; interim answers (1xx)
// before it are skipped.
struct HeadPlace {
    qsizetype headerLinesStart = 0;
    qsizetype headerLinesEnd = 0;
    qsizetype bodyStart = 0;
};

// The place of the final head, with its status line taken into `answer`; none
// when the bytes hold no complete head.
std::optional<HeadPlace> findHead(const QByteArray& bytes, HttpAnswer& answer) {
    qsizetype at = 0;
    for (;;) {
        if (!beginsWithHttpHead(bytes, at))
            return std::nullopt;
        const qsizetype headEnd = bytes.indexOf(kEndOfHead, at);
        if (headEnd < 0)
            return std::nullopt;
        // The status line ends at the first CR LF, at headEnd at the latest.
        const qsizetype lineEnd = bytes.indexOf(kCrLf, at);
        answer.statusLine = bytes.sliced(at, lineEnd - at);
        answer.statusCode = statusCodeOf(answer.statusLine);
        const qsizetype next = headEnd + kEndOfHead.size();
        if (answer.statusCode < 100 || answer.statusCode > 199)
            return HeadPlace{lineEnd + kCrLf.size(), headEnd + kCrLf.size(), next};
        at = next;
    }
}

bool isWhitespace(char c) {
    return isBlank(c) || c == '\r' || c == '\n';
}

// The first character of the body that is not white space (a UTF-8 byte order
// mark skipped as well), or 0 for an empty body.
char firstSignificantByte(const QByteArray& body) {
    qsizetype at = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < body.size() && isWhitespace(body[at]))
        ++at;
    return at < body.size() ? body[at] : '\0';
}

QString shown(const QByteArray& text) {
    QString printable = QString::fromUtf8(text.left(kLongestShownText));
    for (QChar& c : printable) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    if (text.size() > kLongestShownText)
        printable += QStringLiteral("…");
    return printable;
}

} // namespace

HttpAnswer readHttpAnswer(const QByteArray& bytes) {
    HttpAnswer answer;
    const auto place = findHead(bytes, answer);
    if (!place) {
        answer = HttpAnswer{};
        answer.body = bytes;
        return answer;
    }
    answer.head = bytes.first(place->bodyStart);
    const Headers headers = headersOf(QByteArrayView(bytes).sliced(
        place->headerLinesStart, place->headerLinesEnd - place->headerLinesStart));
    answer.contentType = headers.contentType;
    answer.contentEncoding = headers.contentEncoding;
    answer.location = headers.location;
    const TransferCodings codings = transferCodingsOf(headers.transferEncoding);
    answer.otherTransferCodings = codings.others;
    // A transfer coding decides the framing before any length (a sender may give
    // both; the length then does not count).
    if (codings.chunked) {
        readChunks(bytes, place->bodyStart, answer);
        return answer;
    }
    const qsizetype left = bytes.size() - place->bodyStart;
    const auto length =
        headers.transferEncoding.isEmpty() ? announcedLength(headers.contentLengths) : std::nullopt;
    if (length && *length < left) {
        answer.body = bytes.sliced(place->bodyStart, *length);
        return answer;
    }
    answer.body = bytes.sliced(place->bodyStart);
    answer.cutShort = length && *length > left;
    return answer;
}

QString notCashierJson(const HttpAnswer& answer) {
    if (answer.statusLine.isEmpty())
        return {};
    if (answer.chunkingBroken)
        return QStringLiteral("a chunked body whose framing is broken");
    if (answer.statusCode >= 300 && answer.statusCode <= 399) {
        return answer.location.isEmpty()
                   ? QStringLiteral("a redirect")
                   : QStringLiteral("a redirect to %1").arg(shown(answer.location));
    }
    const QByteArray encoding = answer.contentEncoding.toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("a body encoded as %1").arg(shown(answer.contentEncoding));
    if (!answer.otherTransferCodings.isEmpty())
        return QStringLiteral("a body encoded as %1").arg(shown(answer.otherTransferCodings));
    if (answer.body.startsWith("\x1f\x8b"))
        return QStringLiteral("a gzip body");
    if (answer.body.contains('\0'))
        return QStringLiteral("a body with NUL bytes");
    const char first = firstSignificantByte(answer.body);
    if (answer.contentType.toLower().startsWith("text/html") || first == '<')
        return QStringLiteral("an HTML page");
    if (first == '\0')
        return QStringLiteral("an empty body");
    if (first != '{')
        return QStringLiteral("a body that is not JSON");
    return {};
}

QString printableStatusLine(const HttpAnswer& answer) {
    return shown(answer.statusLine);
}
