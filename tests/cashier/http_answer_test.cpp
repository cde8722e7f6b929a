// The framing of an answer read before it is flattened, and the answers that are
// not the cashier's JSON.

#include "cashier/http_answer.h"

#include <gtest/gtest.h>

namespace {

// Feeds raw answer bytes to readHttpAnswer and checks what it takes out: the body, whether the
// chunking was broken or the bytes ended early, and the final status line, code and Location. Two
// parameter tables drive most checks. One holds framing cases. The other holds cases for
// notCashierJson, which names an answer that cannot be the cashier's JSON and gives an empty text
// otherwise. A third test cuts and alters a chunked answer byte by byte to see that no read yields
// more than its input. kJson, the body most cases carry, is 62 bytes, which is why 62 and hex 3e
// appear as its length.
const QByteArray kJson = R"({"errcode":0,"data":[{"roomname":"101","x":1,"roomstatus":2}]})";
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

// Builds the status line, the given header lines and the blank line that closes the head. Each
// header line must already end in CRLF, and head("") gives a head with no headers.
QByteArray head(const QByteArray& headerLines) {
    return kOk + headerLines + "\r\n";
}

// `body` in chunks of `size` bytes, each size line followed by `extension`.
QByteArray chunked(const QByteArray& body, qsizetype size,
                   const QByteArray& extension = QByteArray()) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        // Each size line is the piece length in hex. So chunked(kJson, 40) gives a chunk sized 28
        // holding 40 bytes, then one sized 16 holding the remaining 22, then the closing zero
        // chunk with an empty trailer.
        out += QByteArray::number(piece.size(), 16) + extension + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// One framing case: the bytes read, the body expected, and the values chunkingBroken and cutShort
// must take.
struct FramingCase {
    const char* name;
    QByteArray bytes;
    QByteArray body; // expected body
    bool broken = false;
    bool cutShort = false;
};

// Lets googletest print a parameter by its name instead of its bytes.
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

const QByteArray kChunkedHead = head("Transfer-Encoding: chunked\r\n");

// broken means the chunk framing itself is wrong: a size that is not bare hex, a size past 64
// bits, a bare LF, or data not followed by CRLF. cutShort means the framing held but the bytes
// stopped before it ended. The size fffffffffffffff fits in 64 bits, so only the missing bytes
// count against it. A size of hex 10 (16 bytes) leaves kJson's first 16 bytes as the body and then
// finds no CRLF, so that case is broken.
const FramingCase kFramingCases[] = {
    {"no_head_read_as_it_came", kJson, kJson},
    {"head_not_complete_read_as_it_came", kOk + "Content-Length: 3", kOk + "Content-Length: 3"},
    {"no_length_runs_to_the_end", head("") + kJson, kJson},
    {"length_equal", head("Content-Length: 62\r\n") + kJson, kJson},
    {"length_shorter_than_what_came", head("Content-Length: 5\r\n") + kJson, kJson.left(5)},
    {"length_longer_than_what_came", head("Content-Length: 900\r\n") + kJson, kJson, false, true},
    {"length_zero", head("Content-Length: 0\r\n") + kJson, ""},
    {"length_not_a_number_ignored", head("Content-Length: 5x\r\n") + kJson, kJson},
    {"length_negative_ignored", head("Content-Length: -5\r\n") + kJson, kJson},
    {"lengths_that_disagree_ignored", head("Content-Length: 5\r\nContent-Length: 6\r\n") + kJson,
     kJson},
    {"lengths_that_agree", head("content-length: 5\r\nCONTENT-LENGTH:5\r\n") + kJson,
     kJson.left(5)},
    {"length_past_64_bits_ignored", head("Content-Length: 99999999999999999999\r\n") + kJson,
     kJson},
    {"chunked_in_40_bytes", kChunkedHead + chunked(kJson, 40), kJson},
    {"chunked_in_1_byte", kChunkedHead + chunked(kJson, 1), kJson},
    {"chunked_upper_case_hex_and_leading_zeros",
     kChunkedHead + "0000003E\r\n" + kJson + "\r\n0\r\n\r\n", kJson},
    {"chunked_with_extensions", kChunkedHead + chunked(kJson, 16, " ; name=\"a;b\"\t;x"), kJson},
    {"chunked_with_trailers",
     kChunkedHead + "3e\r\n" + kJson + "\r\n0\r\nChecksum: 1\r\nOther: 2\r\n\r\n", kJson},
    {"chunked_bytes_after_the_last_chunk_ignored", kChunkedHead + chunked(kJson, 20) + "garbage",
     kJson},
    {"chunked_wins_over_length",
     head("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n") + chunked(kJson, 30), kJson},
    {"chunked_coding_case_and_list",
     head("transfer-encoding: Identity, CHUNKED\r\n") + chunked(kJson, 30), kJson},
    {"chunked_cut_in_a_chunk", kChunkedHead + "3e\r\n" + kJson.left(10), kJson.left(10), false,
     true},
    {"chunked_cut_in_a_size_line", kChunkedHead + "1", "", false, true},
    {"chunked_cut_before_the_chunk_end", kChunkedHead + "3e\r\n" + kJson + "\r", kJson, false,
     true},
    {"chunked_without_the_last_chunk", kChunkedHead + "3e\r\n" + kJson + "\r\n", kJson, false,
     true},
    {"chunk_size_not_hex", kChunkedHead + "zz\r\n" + kJson + "\r\n0\r\n\r\n", "", true},
    {"chunk_size_empty", kChunkedHead + "\r\n" + kJson + "\r\n0\r\n\r\n", "", true},
    {"chunk_size_negative", kChunkedHead + "-3e\r\n" + kJson + "\r\n0\r\n\r\n", "", true},
    {"chunk_size_with_0x", kChunkedHead + "0x3e\r\n" + kJson + "\r\n0\r\n\r\n", "", true},
    {"chunk_size_past_64_bits", kChunkedHead + "10000000000000000\r\n" + kJson, "", true},
    {"chunk_size_huge_but_bounded", kChunkedHead + "fffffffffffffff\r\n" + kJson, kJson, false,
     true},
    {"chunk_size_too_small", kChunkedHead + "10\r\n" + kJson + "\r\n0\r\n\r\n", kJson.left(16),
     true},
    {"chunk_size_line_with_lf_only", kChunkedHead + "3e\n" + kJson + "\r\n0\r\n\r\n", "", true},
    {"chunks_after_an_interim_answer",
     "HTTP/1.1 100 Continue\r\n\r\n" + kChunkedHead + chunked(kJson, 40), kJson},
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, TakesTheBodyOutOfItsFraming) {
    const FramingCase& c = GetParam();
    const HttpAnswer answer = readHttpAnswer(c.bytes);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.chunkingBroken, c.broken);
    EXPECT_EQ(answer.cutShort, c.cutShort);
    // The head is kept as it came, so the text still carries the status line.
    EXPECT_TRUE(c.bytes.startsWith(answer.head));
    // text() is only required to end with the body, so whatever it keeps of the head comes before
    // it.
    EXPECT_TRUE(answer.text().endsWith(answer.body));
}

INSTANTIATE_TEST_SUITE_P(Answers, Framing, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, TheFinalStatusLineIsRead) {
    const HttpAnswer answer =
        readHttpAnswer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n");
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(answer.statusCode, 302);
    EXPECT_EQ(answer.location, "/x");
    // A status code that is not all digits reads as 0.
    EXPECT_EQ(readHttpAnswer("HTTP/1.1 2x0 OK\r\n\r\n{}").statusCode, 0);
}

// Every prefix of a chunked answer and every one-byte change of it is read
// without a fault of its own; the sanitizers watch the reads.
TEST(Framing, EveryPrefixAndEveryChangedByteIsReadSafely) {
    // Pieces of 7 bytes with a ;e=1 extension give many size lines. The cuts and changes therefore
    // fall in size lines, extensions, data and CRLFs alike.
    const QByteArray whole = kChunkedHead + chunked(kJson, 7, ";e=1");
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        const HttpAnswer answer = readHttpAnswer(whole.left(cut));
        // A prefix of cut bytes must never yield more text than it holds, whatever framing state
        // the cut leaves.
        EXPECT_LE(answer.text().size(), cut);
    }
    for (qsizetype at = 0; at < whole.size(); ++at) {
        // Each byte is replaced in turn by NUL, CR, LF, a hex digit, an extension separator and a
        // blank.
        for (const char replacement : {'\0', '\r', '\n', 'f', ';', ' '}) {
            QByteArray changed = whole;
            changed[at] = replacement;
            EXPECT_LE(readHttpAnswer(changed).text().size(), changed.size());
        }
    }
}

// kind is the text notCashierJson gives for these bytes once readHttpAnswer has taken them apart.
struct KindCase {
    const char* name;
    QByteArray bytes;
    QString kind; // empty: may be the cashier's JSON
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

// Several kinds of answer count as possibly the cashier's JSON: one with an error status and a
// JSON body, one opening with a byte order mark and blanks, and bytes with no HTTP head at all.
// gzip is found from Content-Encoding, from a transfer coding, or from the two bytes that open a
// gzip stream. HTML is found from the type or from a first non-blank '<'.
const KindCase kKindCases[] = {
    {"json", head("Content-Type: application/json\r\n") + kJson, ""},
    {"json_after_blanks_and_a_byte_order_mark", head("") + "\xEF\xBB\xBF \r\n" + kJson, ""},
    {"json_with_an_error_status_is_read", "HTTP/1.1 500 Oops\r\n\r\n{\"errcode\":5}", ""},
    {"no_head_is_read_as_it_came", "\x9f\x02 noise", ""},
    {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://10.0.0.9/\r\n\r\n",
     "a redirect to http://10.0.0.9/"},
    {"redirect_without_a_location", "HTTP/1.1 301 Moved\r\n\r\n" + kJson, "a redirect"},
    {"gzip_content_encoding", head("Content-Encoding: gzip\r\n") + "\x1f\x8b\x08",
     "a body encoded as gzip"},
    {"gzip_transfer_coding", head("Transfer-Encoding: gzip, chunked\r\n") + chunked("\x1f\x8b", 2),
     "a body encoded as gzip"},
    {"gzip_bytes_without_a_header", head("") + "\x1f\x8b\x08\x00", "a gzip body"},
    {"nul_bytes", head("") + QByteArray(R"({"errcode":0,)") + '\0' + "}", "a body with NUL bytes"},
    {"html_by_type", head("Content-Type: text/html; charset=utf-8\r\n") + "Bad Gateway",
     "an HTML page"},
    {"html_by_its_first_character", "HTTP/1.1 502 Bad Gateway\r\n\r\n  <html></html>",
     "an HTML page"},
    {"empty_body", head("Content-Length: 0\r\n"), "an empty body"},
    {"plain_text", head("") + "Service Unavailable", "a body that is not JSON"},
    {"broken_chunks", kChunkedHead + "zz\r\n{}\r\n0\r\n\r\n",
     "a chunked body whose framing is broken"},
};

class Kind : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kind, NamesWhatIsNotTheCashiersJson) {
    EXPECT_EQ(notCashierJson(readHttpAnswer(GetParam().bytes)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Answers, Kind, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kind, TheStatusLineIsShownPrintableAndCut) {
    HttpAnswer answer;
    // The 200 'x' bytes make the line far longer than the 130 characters the shown text must stay
    // under, and \x01 is a control byte.
    answer.statusLine = "HTTP/1.1 200 \x01OK" + QByteArray(200, 'x');
    const QString shown = printableStatusLine(answer);
    // The control byte comes out as '?'.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("HTTP/1.1 200 ?OK")));
    EXPECT_LT(shown.size(), 130);
}

} // namespace
