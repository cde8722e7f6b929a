#pragma once
// The one rule for an object that may be closed while one of its own callbacks
// runs: closing takes effect at once, and the object is freed only once every
// callback of it that is on the stack has returned. A socket's handler that
// destroys its socket, the last socket closed inside its own notice taking the
// message window with it, a notice watcher retired while it delivers: each is
// closed where it happens, and the code that ran the callback finds the object
// still there, sees it closed and returns without using it further.
//
// An object holds one CallbackLifetime, runs each callback inside an InCallback
// scope, and closes through close() with what frees it.

#include <functional>

namespace platform {

class CallbackLifetime {
  public:
    using Free = std::function<void()>;

    CallbackLifetime() = default;
    CallbackLifetime(const CallbackLifetime&) = delete;
    CallbackLifetime& operator=(const CallbackLifetime&) = delete;

    // Marks a callback of the object as running for as long as the scope lives;
    // scopes nest (a callback that lets events run may see another callback of the
    // same object). The outermost one to end frees a closed object: after it,
    // nothing may touch the object.
    class InCallback {
      public:
        explicit InCallback(CallbackLifetime& lifetime);
        ~InCallback();
        InCallback(const InCallback&) = delete;
        InCallback& operator=(const InCallback&) = delete;

        // True once the object was closed, inside this callback or anywhere else:
        // the code that ran the callback returns without using the object.
        bool closed() const { return lifetime.closedNow; }

      private:
        CallbackLifetime& lifetime;
    };

    // Closes the object: from now on closed() is true. `free` runs at once when no
    // callback of the object is running, else as the outermost one returns. A
    // second close changes nothing.
    void close(Free free);

    bool closed() const { return closedNow; }
    bool inCallback() const { return depth > 0; }

  private:
    void freeNow();

    int depth = 0;
    bool closedNow = false;
    Free pendingFree;
};

} // namespace platform
