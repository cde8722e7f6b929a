#pragma once
// What all socket objects share: the start-up and clean-up of the socket library,
// counted over the living objects; the one hidden window "SOCKET_WINDOW" that
// receives every socket notice and host-lookup answer; the routing of each such
// message to the object that owns the socket or lookup; the registered sockets;
// the accepted connections parked until their owner takes them; and the texts
// of the socket error numbers.
//
// A route always names a living object: an object's routes go when it closes
// its socket, cancels its lookups or is destroyed, so a message for a handle
// without a route reaches the window's own procedure and no object.

#include "platform/message_window.h"
#include "platform/socket_api.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class AsyncSocket;

namespace modSocketRegistry {

using platform::sockets::Handle;

constexpr unsigned hostLookupMessage = 2048;
constexpr unsigned socketNoticeMessage = 2049;
// Read 1 + write 2 + accept 8 + connect 16 + close 32.
constexpr unsigned noticeMask = 59;
constexpr auto messageWindowTitle = "SOCKET_WINDOW";

// Handle -> owning object, in slots numbered from 1. Slots 1 to `count` are in
// use; a freed slot holds -1 and no object until a new route takes it.
struct RouteTable {
    std::vector<std::intptr_t> handles;
    std::vector<AsyncSocket*> objects;
    int count = 0;

    std::intptr_t handleAt(int slot) const { return handles[static_cast<size_t>(slot - 1)]; }
    AsyncSocket* objectAt(int slot) const { return objects[static_cast<size_t>(slot - 1)]; }
};

// Counts one socket object in; starts the library with the first.
int InitiateProcesses();
// Counts one socket object out; cleans up after the last.
void FinalizeProcesses();

// Routes the socket's messages to the object, asks for its notices when `select`
// is true, and records the socket as registered. The first registration creates
// the message window.
bool RegisterSocket(Handle handle, AsyncSocket* object, bool select);
// Forgets the socket's route and registration; after the last one the message
// window goes.
void DropSocketRegistration(Handle handle);
bool SocketIsRegistered(Handle handle);

// Starts an asynchronous lookup of the host, answered by message 2048 into the
// buffer, and routes the answer to the object. Returns the lookup handle, or 0
// with the reason in `error`.
unsigned StartHostLookup(const QString& host, platform::sockets::HostEntryBuffer* buffer,
                         AsyncSocket* object, int& error);
void removeLookupRoute(unsigned lookup);
// The socket's messages now go to `object` (an owner taking a parked connection).
void changeSocketRoute(Handle handle, AsyncSocket* object);

// Parks an accepted connection in a new holder object until its owner takes it.
void HoldAcceptedSocket(Handle handle);
bool AcceptIsHeld(Handle handle);
AsyncSocket* AcceptHolderOf(Handle handle);
// Takes the holder out of the parked connections, handing it to the caller.
std::unique_ptr<AsyncSocket> takeAcceptHolder(Handle handle);
// Takes the holder out and destroys it.
void ReleaseAcceptHolder(Handle handle);

QString WinsockErrorText(int number);

int OpenMessageWindow();
void DestroyWinsockMessageWindow();

// Removes every route and registration that still names the object; called as
// the object goes, so that nothing can reach it afterwards.
void forgetObject(const AsyncSocket* object);

// --- Looking in (tests, diagnosis) ---
platform::MessageWindow* messageWindow();
bool isStarted();
int objectCount();
const RouteTable& SocketRoute();
const RouteTable& LookupRoute();

} // namespace modSocketRegistry
