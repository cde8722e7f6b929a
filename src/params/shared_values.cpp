/*
 * Each of the three tables is a function-local static built on first call, and its reset assigns a
 * default-constructed value in place, so references that callers hold stay valid.
 */
#include "params/shared_values.h"

namespace M_房间 {

RoomValues& roomValues() {
    static RoomValues values;
    return values;
}

void resetRoomValues() {
    roomValues() = {};
}

} // namespace M_房间

namespace M_项目使用 {

ProjectValues& projectValues() {
    static ProjectValues values;
    return values;
}

void resetProjectValues() {
    projectValues() = {};
}

} // namespace M_项目使用

namespace M_参数保存 {

ParameterValues& parameterValues() {
    static ParameterValues values;
    return values;
}

void resetParameterValues() {
    parameterValues() = {};
}

} // namespace M_参数保存
