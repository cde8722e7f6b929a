/*
 * Calls each module's own reset in turn, then resets the main loop's state, so every shared value
 * is as at start.
 */
#include "support/shared_values_guard.h"

#include "core/main_loop.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "serial/serial_port_api.h"

void resetAllSharedValues() {
    M_房间::resetRoomValues();
    M_项目使用::resetProjectValues();
    M_参数保存::resetParameterValues();
    MZ_alluse::resetSerialValues();
    M_api串口::resetPortValues();
    M_00_main::resetAppValues();
    M_00_main::resetLoopForTest();
}
