#pragma once
// The serial link's side of each exchange with the room controllers: it opens and
// closes the COM port, polls the port every 10 ms while it is open, and waits for
// a controller's reply. A plain object with its timer, made once by the start
// routine and handed to the room cycle; no window is involved.

#include "params/serial_shared.h"
#include "platform/timer.h"

#include <array>
#include <cstdint>

class SerialExchange {
  public:
    using ReceiveBuffer = std::array<std::uint8_t, MZ_alluse::kRxBuffMax + 1>;

    SerialExchange();
    SerialExchange(const SerialExchange&) = delete;
    SerialExchange& operator=(const SerialExchange&) = delete;

    // (Re)opens port ComPort at 115200 baud, 8N1, and starts polling it, whether or
    // not the port opened: a missing or busy port is polled without a port. A reply
    // counts for the exchange from here on: RxReply is cleared first.
    void Fun_强制打开串口();

    // Stops polling, waits 20 ms and closes the port; nothing when not polling.
    void Fun_关闭串口();

    // One receive pass: appends the bytes of one read to the buffer (at most 2000
    // are held; a byte that finds it full empties it and is lost), runs the frame
    // parser when bytes came, and empties the buffer on the 100th pass in a row
    // that brought nothing, and on every further one.
    void Fun_uart串口数据接收(int& count, ReceiveBuffer& buffer);

    // Waits for a controller's reply: runs up to `passes` receive passes, each
    // followed by a wait of more than 1 ms; true as soon as a frame has been
    // accepted since the port was opened (RxReply), checked after each pass.
    bool Fun_串口接收delay(int passes);

    // True while polling runs (from Fun_强制打开串口 to Fun_关闭串口).
    bool PortOpen = false;
    // Receive passes in a row that brought no byte (stops counting at the limit).
    int IdlePolls = 0;
    platform::Timer Timer串口接收;

  private:
    // The work of one tick of the receive timer.
    void receiveTick();
};
