// The socket error table: which system errno values and resolver codes become
// which numbers, and that no failure turns into success or a number without text.

#include "platform/socket_errors.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

namespace {

namespace sockets = platform::sockets;

const QString unknownText = QStringLiteral("Unknown error.");

bool hasText(int number) {
    return sockets::errorText(number) != unknownText;
}

TEST(SocketErrors, ErrnoValuesBecomeTheirNumbers) {
    struct Case {
        int errnoValue;
        int number;
    };
    const Case cases[] = {
        {0, 0},
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {EAGAIN, 10035},
        {EINPROGRESS, 10035}, // a connect under way reads as "would block"
        {EPIPE, 10054},       // a send after the peer went away
        {EBADF, 10038},
        {ENOMEM, 10055},
        {EPERM, 10013},
        {EHOSTDOWN, 10065},
        {EADDRNOTAVAIL, 10049},
        {ENOENT, sockets::WSABASEERR}, // no number of its own
    };
    for (const Case& c : cases)
        EXPECT_EQ(sockets::errorFromErrno(c.errnoValue), c.number) << "errno " << c.errnoValue;
}

TEST(SocketErrors, ResolverCodesBecomeTheirNumbers) {
    struct Case {
        int code;
        int errnoValue;
        int number;
    };
    const Case cases[] = {
        {EAI_NONAME, 0, 11001},     {EAI_AGAIN, 0, 11002},
        {EAI_FAIL, 0, 11003},       {EAI_NODATA, 0, 11004},
        {EAI_ADDRFAMILY, 0, 11004}, {EAI_MEMORY, 0, 10055},
        {EAI_SERVICE, 0, 11003},    {EAI_SYSTEM, ETIMEDOUT, 10060},
        {EAI_SYSTEM, 0, 11003}, // a system failure that left no reason
    };
    for (const Case& c : cases) {
        errno = c.errnoValue;
        EXPECT_EQ(sockets::errorFromResolver(c.code), c.number) << "resolver code " << c.code;
    }
}

TEST(SocketErrors, EveryFailureGivesANumberWithItsText) {
    for (int value = 1; value < 150; ++value) {
        const int number = sockets::errorFromErrno(value);
        EXPECT_TRUE(number == sockets::WSABASEERR || hasText(number)) << "errno " << value;
    }
    errno = 0;
    for (int code = -120; code < 0; ++code) {
        const int number = sockets::errorFromResolver(code);
        EXPECT_TRUE(hasText(number)) << "resolver code " << code;
    }
    EXPECT_EQ(sockets::errorText(10059), unknownText);
}

} // namespace
