#include "serial/serial_exchange.h"

#include "platform/event_pump.h"
#include "serial/frame_protocol.h"
#include "serial/mz_alluse.h"
#include "serial/serial_port_api.h"

namespace {

constexpr int kReceivePollMs = 10;
constexpr int kIdlePassesBeforeDiscard = 100;
constexpr int kCloseSettleMs = 20;

} // namespace

SerialExchange::SerialExchange() {
    Timer串口接收.onTick = [this] { receiveTick(); };
}

void SerialExchange::Fun_强制打开串口() {
    MZ_alluse::serialValues().RxReply = false;
    M_api串口::Fun_串口初始化(MZ_alluse::serialValues().ComPort, QStringLiteral("115200"),
                              QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("0"));
    PortOpen = true;
    Timer串口接收.setInterval(kReceivePollMs);
}

void SerialExchange::Fun_关闭串口() {
    if (!PortOpen)
        return;
    Timer串口接收.setInterval(0);
    PortOpen = false;
    MZ_alluse::Fun_延时(kCloseSettleMs);
    M_api串口::Fun_串口关闭();
}

void SerialExchange::Fun_uart串口数据接收(int& count, ReceiveBuffer& buffer) {
    const M_api串口::PortRead read = M_api串口::readPort();
    if (read.count > 0) {
        for (const std::uint8_t byte : read.received()) {
            if (count >= 0 && count < MZ_alluse::kRxBuffMax)
                buffer[static_cast<std::size_t>(count++)] = byte;
            else
                count = 0; // full: start again empty; this byte is lost
        }
        M_串口协议::Fun_串口帧解析();
        IdlePolls = 0;
    }
    platform::pumpEvents();
    // Counting stops past the limit, so that a line silent for months cannot
    // overflow it; every further silent pass still empties the buffer.
    if (IdlePolls <= kIdlePassesBeforeDiscard)
        ++IdlePolls;
    if (IdlePolls > kIdlePassesBeforeDiscard)
        count = 0;
}

bool SerialExchange::Fun_串口接收delay(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        receiveTick();
        MZ_alluse::Fun_延时(1);
        // The reply handler marks every accepted frame, also those of the timer's
        // own passes that ran during the wait.
        if (MZ_alluse::serialValues().RxReply)
            return true;
    }
    return false;
}

void SerialExchange::receiveTick() {
    // The timer is off while the pass runs, so that the events the pass lets run
    // cannot start another pass inside it. Switching it on again restarts its count,
    // unless the port was closed meanwhile.
    Timer串口接收.setInterval(0);
    Fun_uart串口数据接收(MZ_alluse::serialValues().RxCount, MZ_alluse::serialValues().RxBuff);
    if (PortOpen && !Timer串口接收.isRunning())
        Timer串口接收.setInterval(kReceivePollMs);
}
