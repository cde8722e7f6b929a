// Host-name lookups away from the user-interface thread. The system's resolver
// may take seconds (a DNS server that does not answer), so each lookup runs on a
// thread of its own; its answer is handed back to the user-interface thread,
// which writes the host entry into the caller's buffer and delivers the answer
// message there. A lookup cancelled before its answer arrives is forgotten: its
// buffer is never written, even if the resolver finishes later.

#include "platform/socket_internals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace platform::sockets {
namespace {

// Layout of a host entry in the 1024-byte buffer: the number of addresses
// (16 bits), the addresses (4 bytes each, most significant byte first), then the
// name that was looked up, ended by a NUL and cut to what fits.
constexpr int countBytes = 2;
constexpr int addressBytes = 4;
constexpr int maxAddresses = (hostEntrySize - countBytes - 1) / addressBytes / 2;

struct LookupAnswer {
    unsigned lookup = 0;
    QByteArray name;
    int error = 0;
    std::vector<std::uint32_t> addresses;
};

// Shared by the user-interface side and the lookup threads; the threads post
// their answers only while the receiver still exists.
struct AnswerChannel {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

const QEvent::Type answerEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct AnswerEvent : QEvent {
    explicit AnswerEvent(std::shared_ptr<LookupAnswer> answer)
        : QEvent(answerEventType), answer(std::move(answer)) {}
    std::shared_ptr<LookupAnswer> answer;
};

struct PendingLookup {
    HostEntryBuffer* buffer = nullptr;
    QPointer<MessageWindow> window;
    unsigned message = 0;
};

int writeHostEntry(HostEntryBuffer& buffer, const LookupAnswer& answer) {
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.bytes);
    const int count = std::min<int>(static_cast<int>(answer.addresses.size()), maxAddresses);
    bytes[0] = static_cast<unsigned char>(count >> 8);
    bytes[1] = static_cast<unsigned char>(count);
    int position = countBytes;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t address = answer.addresses[static_cast<size_t>(i)];
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[position++] = static_cast<unsigned char>(address >> shift);
    }
    const int nameRoom = hostEntrySize - position - 1;
    const int nameLength = std::min<int>(static_cast<int>(answer.name.size()), nameRoom);
    std::memcpy(bytes + position, answer.name.constData(), static_cast<size_t>(nameLength));
    return position + nameLength + 1;
}

// A test's stand-in for the resolver; each lookup takes a copy when it starts.
HostResolver resolverStandIn;

// Lives on the user-interface thread for the rest of the program (a child of
// the application object).
class LookupDesk : public QObject {
  public:
    LookupDesk() : channel(std::make_shared<AnswerChannel>()) {
        setParent(QCoreApplication::instance());
        channel->receiver = this;
    }

    ~LookupDesk() override {
        std::lock_guard lock(channel->mutex);
        channel->receiver = nullptr;
    }

    unsigned start(const QByteArray& name, HostEntryBuffer* buffer, MessageWindow* window,
                   unsigned message, int& error) {
        const unsigned lookup = unusedHandle();
        auto answer = std::make_shared<LookupAnswer>();
        answer->lookup = lookup;
        answer->name = name;
        pending[lookup] = PendingLookup{buffer, window, message};
        try {
            std::thread([channel = channel, answer, resolve = resolverStandIn] {
                answer->error = resolve ? resolve(answer->name, answer->addresses)
                                        : lookUpAddresses(answer->name, answer->addresses);
                std::lock_guard lock(channel->mutex);
                if (channel->receiver)
                    QCoreApplication::postEvent(channel->receiver, new AnswerEvent(answer));
            }).detach();
        } catch (const std::system_error&) {
            pending.erase(lookup);
            error = WSAENOBUFS;
            return 0;
        }
        return lookup;
    }

    bool cancel(unsigned lookup) { return pending.erase(lookup) > 0; }
    void cancelAll() { pending.clear(); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != answerEventType)
            return QObject::event(event);
        deliver(*static_cast<AnswerEvent*>(event)->answer);
        return true;
    }

  private:
    unsigned unusedHandle() {
        do {
            ++lastHandle;
        } while (lastHandle == 0 || pending.count(lastHandle) > 0);
        return lastHandle;
    }

    void deliver(const LookupAnswer& answer) {
        const auto found = pending.find(answer.lookup);
        if (found == pending.end())
            return;
        const PendingLookup target = found->second;
        pending.erase(found);
        int length = 0;
        if (answer.error == 0)
            length = writeHostEntry(*target.buffer, answer);
        if (target.window)
            target.window->sendMessage(
                target.message, answer.lookup,
                packParam(static_cast<unsigned>(length), static_cast<unsigned>(answer.error)));
    }

    std::shared_ptr<AnswerChannel> channel;
    std::map<unsigned, PendingLookup> pending;
    unsigned lastHandle = 0;
};

QPointer<LookupDesk> desk;

LookupDesk& theDesk() {
    if (!desk)
        desk = new LookupDesk;
    return *desk;
}

} // namespace

int lookUpAddresses(const QByteArray& name, std::vector<std::uint32_t>& addresses) {
    // A name with a NUL inside would be looked up as its first part only.
    if (name.isEmpty() || name.contains('\0'))
        return WSAHOST_NOT_FOUND;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int code = ::getaddrinfo(name.constData(), nullptr, &hints, &found))
        return errorFromResolver(code);
    addresses.clear();
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        addresses.push_back(ntohl(ipv4->sin_addr.s_addr));
    }
    ::freeaddrinfo(found);
    return addresses.empty() ? WSANO_DATA : 0;
}

TestSeam hostResolverForTest(HostResolver resolver) {
    return replaceForTest(resolverStandIn, std::move(resolver));
}

void forgetHostLookups() {
    if (desk)
        desk->cancelAll();
}

unsigned startHostLookup(const QByteArray& name, HostEntryBuffer* buffer, MessageWindow* window,
                         unsigned message, int& error) {
    if (!buffer || !window) {
        error = WSAEFAULT;
        return 0;
    }
    return theDesk().start(name, buffer, window, message, error);
}

int cancelHostLookup(unsigned lookup) {
    if (desk && desk->cancel(lookup))
        return 0;
    return WSAEINVAL;
}

bool firstAddressOfHostEntry(const HostEntryBuffer& buffer, std::uint32_t& address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.bytes);
    const int count = (bytes[0] << 8) | bytes[1];
    if (count == 0)
        return false;
    address = 0;
    for (int i = 0; i < addressBytes; ++i)
        address = (address << 8) | bytes[countBytes + i];
    return true;
}

} // namespace platform::sockets
