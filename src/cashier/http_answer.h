#pragma once
// The framing of a cashier answer, read before its text is flattened, and what
// kind of answer it is.
//
// The request says HTTP/1.1, so a server, or a proxy in front of it, may send the
// body in chunks (each after a line with its size in hex) or with a length
// header followed by more bytes than it names. Flattening such an answer as it
// came would glue the chunk sizes to the neighbouring values. So the body is
// taken out of its framing first: chunks joined, a length respected. An answer
// without an HTTP head, or whose head is not complete, is read as it came.
//
// The reader never reads past the bytes it is given, allocates no more than
// their size, and turns every malformed framing into a flag.

#include <QByteArray>
#include <QString>

struct HttpAnswer {
    // The status line of the final answer, without its CR LF; empty when the
    // bytes do not begin with an HTTP head.
    QByteArray statusLine;
    // The status code, or 0 when there is no status line with a number.
    int statusCode = 0;
    // Everything before the body as it came: any interim heads (1xx), the status
    // line, the header lines and the empty line. Empty when there is no head.
    QByteArray head;
    // The body with its transfer coding undone and cut to the length it names;
    // without a head, all the bytes.
    QByteArray body;
    // Header values of interest, as sent (several lines of one header are joined
    // with ", ").
    QByteArray contentType;
    QByteArray contentEncoding;
    QByteArray location;
    // Transfer codings other than "chunked" (a body compressed in transit).
    QByteArray otherTransferCodings;
    // The body was chunked and its framing was broken: a size line that is not
    // a hex number, or a chunk not followed by CR LF.
    bool chunkingBroken = false;
    // Fewer bytes came than the framing announced (the last chunk or the length).
    bool cutShort = false;

    // The text that is decoded and flattened: the head and the body.
    QByteArray text() const { return head + body; }
};

// Reads the framing of `bytes`, all the bytes that arrived in one exchange.
HttpAnswer readHttpAnswer(const QByteArray& bytes);

// What an answer is when it cannot be the cashier's JSON: a redirect, a body
// compressed or broken in its framing, an HTML page, a body with NUL bytes, an
// empty body or one that does not begin as a JSON object. Empty when it may be
// the cashier's JSON (or carries no HTTP head, and is read as it came).
QString notCashierJson(const HttpAnswer& answer);

// The status line made safe for a log line: control characters replaced, long
// lines cut.
QString printableStatusLine(const HttpAnswer& answer);
