#pragma once
// The room cycle: once a second it turns the room states into one frame for the
// room controllers, the scene command of the next state that has rooms due (in
// cyclic order of the states 1 to 10), or the idle command when none has.

#include <QString>
#include <array>
#include <cstdint>

class SerialExchange;

namespace M_房间 {

// The controller number that a room address gives (the last part of a dotted
// address), or 0 when it gives none that a scene command can carry: such a room
// is never commanded.
int controllerNumberOf(const QString& address);

// Controller numbers of the rooms of one scene command, at indexes 1 to 300.
using RoomList = std::array<std::int32_t, 301>;

// Counts the per-room delays down by one (every 1000 ms).
void Fun_延时倒计();

// One serial exchange on `serial`: open the port, send one frame, wait for a
// controller's reply, close the port.
void Fun_串口收发周期(SerialExchange& serial);

// Sends one frame: the scene command of the next state with rooms due, or the
// idle command.
void Fun_房态轮询();

// Updates the delay bookkeeping of the rooms in `state`, sends the scene command
// for the rooms due and returns how many it commanded.
int Fun_房态分组(int state);

// Builds the scene command of `state` for the first `count` rooms of `list` and
// sends it.
void Fun_场景指令发送(int state, int count, const RoomList& list);

// Sends the idle command.
void Fun_空闲指令发送();

} // namespace M_房间
