// Readiness of the sockets, watched in the event loop, becomes notice messages to
// a message window, following the rules of the socket library the socket layer
// was written for: one read notice until the socket is read, one accept notice
// until a connection is accepted, a connect notice when a connect ends, a write
// notice after a connect and after a send that would block, and one close notice
// once the peer has closed and everything it sent has been read.

#include "platform/socket_internals.h"

#include "platform/callback_lifetime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <unordered_map>

namespace platform::sockets {
namespace {

// enterPhase ties each phase to the notifiers: connecting watches for writability; connected,
// listening and datagram watch for readability; idle and finished watch neither.
enum class Phase { idle, connecting, connected, listening, datagram, finished };

// One event type, registered once, serves every watcher's notices.
const QEvent::Type noticeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Notices are posted rather than sent at once, so they reach the window from the event loop and
// never from inside the socket call that caused them.
struct NoticeEvent : QEvent {
    NoticeEvent(unsigned code, unsigned error)
        : QEvent(noticeEventType), code(code), error(error) {}
    unsigned code;
    unsigned error;
};

// Guesses the phase of a socket that gets notices only after it was set up, such as an accepted
// connection. The type is checked first because a UDP socket that called connect also has a peer
// and must still count as datagram.
Phase phaseOfExistingSocket(Handle handle) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM)
        return Phase::datagram;
    int listening = 0;
    length = sizeof listening;
    if (::getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
        return Phase::listening;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        return Phase::connected;
    return Phase::idle;
}

class NoticeWatcher : public QObject {
  public:
    NoticeWatcher(Handle handle, MessageWindow* window, unsigned message, unsigned mask)
        : handle(handle), window(window), message(message), mask(mask),
          readNotifier(std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read)),
          writeNotifier(std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Write)) {
        // Both notifiers start disabled; enterPhase decides which one runs.
        readNotifier->setEnabled(false);
        writeNotifier->setEnabled(false);
        QObject::connect(readNotifier.get(), &QSocketNotifier::activated, this,
                         [this] { onReadable(); });
        QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, this,
                         [this] { onWritable(); });
    }

    // Only where later notices go changes. Notices already queued go to the new window and
    // message, because event reads them at delivery, while the mask is applied when a notice is
    // posted.
    void retarget(MessageWindow* newWindow, unsigned newMessage, unsigned newMask) {
        window = newWindow;
        message = newMessage;
        mask = newMask;
    }

    MessageWindow* targetWindow() const { return window; }
    unsigned targetMessage() const { return message; }
    unsigned targetMask() const { return mask; }

    void enterPhase(Phase next) {
        phase = next;
        const bool reads =
            phase == Phase::connected || phase == Phase::listening || phase == Phase::datagram;
        readNotifier->setEnabled(reads);
        writeNotifier->setEnabled(phase == Phase::connecting);
    }

    // A connect that ended at once posts its connect notice first, then the write notice from
    // becomeConnected, in that order.
    void connectStarted(bool connectedAtOnce) {
        if (!connectedAtOnce) {
            enterPhase(Phase::connecting);
            return;
        }
        post(noticeConnect, 0);
        becomeConnected();
    }

    void becomeConnected() {
        enterPhase(Phase::connected);
        post(noticeWrite, 0);
    }

    // A receive in idle, connecting or finished re-arms nothing.
    void rearmRead() {
        if (phase == Phase::connected || phase == Phase::listening || phase == Phase::datagram)
            readNotifier->setEnabled(true);
    }

    // A listening socket never gets write notices.
    void rearmWrite() {
        if (phase == Phase::connected || phase == Phase::datagram)
            writeNotifier->setEnabled(true);
    }

    // The socket is about to be closed: stop watching it at once (the system may
    // give its number to the next socket) and drop what is still queued. A watcher
    // retired while it delivers a notice goes once that delivery has returned.
    void retire() {
        readNotifier.reset();
        writeNotifier.reset();
        lifetime.close([this] { delete this; });
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != noticeEventType)
            return QObject::event(event);
        const auto* notice = static_cast<NoticeEvent*>(event);
        // Notices queued before retire are dropped, and so are those whose window has been
        // destroyed, because `window` is a QPointer.
        if (lifetime.closed() || !window)
            return true;
        const CallbackLifetime::InCallback delivering(lifetime);
        window->sendMessage(message, static_cast<std::uintptr_t>(handle),
                            packParam(notice->code, notice->error));
        return true;
    }

  private:
    void post(unsigned code, unsigned error) {
        // A code outside the mask is never queued, but the phase changes that go with it still
        // happen; a connected socket reads even when noticeWrite is masked out.
        if (mask & code)
            QCoreApplication::postEvent(this, new NoticeEvent(code, error));
    }

    // Each notice disables the read notifier until a receive or accept re-arms it, so one
    // readiness gives one notice. Readable in any other phase only switches the notifier off.
    void onReadable() {
        switch (phase) {
        case Phase::listening:
            readNotifier->setEnabled(false);
            post(noticeAccept, 0);
            return;
        case Phase::datagram:
            readNotifier->setEnabled(false);
            post(noticeRead, 0);
            return;
        case Phase::connected:
            onConnectionReadable();
            return;
        default:
            readNotifier->setEnabled(false);
            return;
        }
    }

    // Data waiting gives a read notice; a socket that is readable with nothing to
    // read has reached the end of what the peer sent, or failed.
    void onConnectionReadable() {
        int waiting = 0;
        if (readableBytes(handle, waiting) == 0 && waiting > 0) {
            readNotifier->setEnabled(false);
            post(noticeRead, 0);
            return;
        }
        // When FIONREAD fails or reports nothing, a one-byte peek decides: a byte is data, 0 is
        // the peer's end (a close notice with error 0), and any failure other than would-block is
        // a close notice with that error.
        char probe = 0;
        const ssize_t peeked = ::recv(handle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            readNotifier->setEnabled(false);
            post(noticeRead, 0);
            return;
        }
        const int error = peeked == 0 ? 0 : errorFromErrno(errno);
        // Nothing there after all; the notifier stays enabled and waits for the next wake-up.
        if (error == WSAEWOULDBLOCK)
            return;
        // finished disables both notifiers, so the close notice is posted only once.
        enterPhase(Phase::finished);
        post(noticeClose, static_cast<unsigned>(error));
    }

    void onWritable() {
        if (phase == Phase::connecting) {
            // The connect's result is read from SO_ERROR. For example ECONNREFUSED gives a connect
            // notice with WSAECONNREFUSED and the phase finished; 0 gives a connect notice with 0,
            // then the connected phase and a write notice.
            int failure = 0;
            socklen_t length = sizeof failure;
            if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
                failure = errno;
            const int error = errorFromErrno(failure);
            post(noticeConnect, static_cast<unsigned>(error));
            if (error)
                enterPhase(Phase::finished);
            else
                becomeConnected();
            return;
        }
        // Outside connecting the write notifier is one-shot; rearmWrite enables it again after the
        // next blocked send.
        writeNotifier->setEnabled(false);
        if (phase == Phase::connected || phase == Phase::datagram)
            post(noticeWrite, 0);
    }

    Handle handle;
    QPointer<MessageWindow> window;
    unsigned message;
    unsigned mask;
    Phase phase = Phase::idle;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    CallbackLifetime lifetime;
};

// One watcher per handle; forgetNotices removes the entry before the socket is closed, so a reused
// number starts with a fresh watcher.
std::unordered_map<Handle, NoticeWatcher*> watchers;

NoticeWatcher* watcherOf(Handle handle) {
    const auto found = watchers.find(handle);
    return found == watchers.end() ? nullptr : found->second;
}

} // namespace

// A socket that has a watcher is retargeted, or loses its watcher when the mask is 0 or there is
// no window; otherwise a new watcher starts in the phase read from the socket.
int selectNotices(Handle handle, MessageWindow* window, unsigned message, unsigned mask) {
    if (handle < 0)
        return WSAENOTSOCK;
    if (NoticeWatcher* existing = watcherOf(handle)) {
        if (mask == 0 || !window) {
            forgetNotices(handle);
            return 0;
        }
        existing->retarget(window, message, mask);
        return 0;
    }
    if (mask == 0 || !window)
        return 0;
    const Phase phase = phaseOfExistingSocket(handle);
    auto* watcher = new NoticeWatcher(handle, window, message, mask);
    watchers[handle] = watcher;
    // A socket that is already connected gets a write notice at once, as after a connect that
    // succeeds.
    if (phase == Phase::connected)
        watcher->becomeConnected();
    else
        watcher->enterPhase(phase);
    return 0;
}

void noticesAfterConnectStarted(Handle handle, bool connectedAtOnce) {
    if (NoticeWatcher* watcher = watcherOf(handle))
        watcher->connectStarted(connectedAtOnce);
}

void noticesAfterListen(Handle handle) {
    if (NoticeWatcher* watcher = watcherOf(handle))
        watcher->enterPhase(Phase::listening);
}

void noticesAfterAccept(Handle listener, Handle accepted) {
    NoticeWatcher* watcher = watcherOf(listener);
    if (!watcher)
        return;
    // Re-armed even when the accept failed, so the next incoming connection raises a new accept
    // notice.
    watcher->rearmRead();
    if (accepted < 0)
        return;
    // The accepted connection inherits the listener's notices.
    selectNotices(accepted, watcher->targetWindow(), watcher->targetMessage(),
                  watcher->targetMask());
}

void noticesAfterReceive(Handle handle) {
    if (NoticeWatcher* watcher = watcherOf(handle))
        watcher->rearmRead();
}

void noticesAfterSendBlocked(Handle handle) {
    if (NoticeWatcher* watcher = watcherOf(handle))
        watcher->rearmWrite();
}

void forgetNotices(Handle handle) {
    const auto found = watchers.find(handle);
    if (found == watchers.end())
        return;
    NoticeWatcher* watcher = found->second;
    // The entry is removed before retire, so the handle no longer finds this watcher even while
    // its deletion waits for a delivery to return.
    watchers.erase(found);
    watcher->retire();
}

} // namespace platform::sockets
