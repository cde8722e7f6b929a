// The controller number a room's address gives.

#include "rooms/room_address.h"

#include <gtest/gtest.h>
#include <utility>

using namespace MZ_alluse;

namespace {

// Each pair is an address text and the number expected; 0 means no usable number, as for 0, 255,
// three or five parts, an empty last part or letters, while blanks around parts are ignored.
TEST(Addresses, ControllerNumberIsTheFourthPart) {
    const std::pair<const char*, int> cases[] = {
        {"192.168.1.20", 20},
        {"192.168.1.255", 0},
        {"192.168.1.0", 0},
        {"192.168.1", 0},
        {" 10. 0 .0. 7 ", 7},
        {"1.2.3.x", 0},
        {"", 0},
        {"1.2.3.4.5", 0},
        {"1.2.3.", 0},
        {"1.2.3.300", 300},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(Fun_IP末段(QString::fromLatin1(text)), expected) << text;
}

} // namespace
