#pragma once
// What the socket calls, the readiness notices and the host lookups tell each
// other inside the platform layer. Not for use outside src/platform/.

#include "platform/socket_api.h"

#include <vector>

namespace platform::sockets {

// Readiness notices: the calls report what they did, so that the notices follow
// the socket's life (a socket that is connecting waits for its connect notice, a
// receive re-arms the read notice, ...).
void noticesAfterConnectStarted(Handle handle, bool connectedAtOnce);
void noticesAfterListen(Handle handle);
void noticesAfterAccept(Handle listener, Handle accepted);
void noticesAfterReceive(Handle handle);
void noticesAfterSendBlocked(Handle handle);
// Before the socket is closed: no notice of it is delivered any more.
void forgetNotices(Handle handle);

// Every IPv4 address of a name (a numeric address gives itself), blocking;
// 0 or an error number.
int lookUpAddresses(const QByteArray& name, std::vector<std::uint32_t>& addresses);
// Drops every lookup under way; their answers never arrive.
void forgetHostLookups();

} // namespace platform::sockets
