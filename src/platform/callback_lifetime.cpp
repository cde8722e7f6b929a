#include "platform/callback_lifetime.h"

#include <utility>

namespace platform {

CallbackLifetime::InCallback::InCallback(CallbackLifetime& lifetime) : lifetime(lifetime) {
    ++lifetime.depth;
}

CallbackLifetime::InCallback::~InCallback() {
    if (--lifetime.depth == 0 && lifetime.closedNow)
        lifetime.freeNow();
}

void CallbackLifetime::close(Free free) {
    if (closedNow)
        return;
    closedNow = true;
    pendingFree = std::move(free);
    if (depth == 0)
        freeNow();
}

void CallbackLifetime::freeNow() {
    // Taken out first: freeing usually destroys the object this lifetime is part
    // of, so nothing of it may be touched once `free` has run.
    const Free free = std::exchange(pendingFree, nullptr);
    if (free)
        free();
}

} // namespace platform
