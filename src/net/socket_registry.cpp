/*
 * Keeps one process-wide state that counts socket objects in and out of the socket library, owns
 * the hidden message window, and routes window messages to socket objects. The first
 * RegisterSocket creates the window and installs dispatch as its procedure, and the last
 * DropSocketRegistration undoes both. dispatch picks the lookup or socket route table by message
 * number, finds the object by the handle in wParam and calls its WndProc; anything else goes to
 * the window's saved procedure. Route tables reuse freed slots before they grow. Accepted
 * connections wait in owned holder objects until they are taken or released.
 */
#include "net/socket_registry.h"

#include "net/async_socket.h"
#include "net/socket_error.h"

#include <map>
#include <optional>

namespace modSocketRegistry {
namespace {

namespace sockets = platform::sockets;

// Handle value that marks a free route slot; routedObject refuses it, so a freed slot never
// matches a lookup.
constexpr std::intptr_t freeSlot = -1;

struct RegistryState {
    int startupCount = 0;
    bool started = false;
    // Created by OpenMessageWindow and disposed by DestroyWinsockMessageWindow; null in between.
    platform::MessageWindow* window = nullptr;
    // Registered sockets and their objects (not owned); exists while not empty.
    std::optional<std::map<Handle, AsyncSocket*>> sockets;
    // Holders of accepted connections not yet taken (owned).
    std::map<Handle, AsyncSocket*> acceptHolders;
    RouteTable lookupRoute;
    RouteTable socketRoute;
    // hooked is true while dispatch is the window's procedure; ownProcedure is the procedure it
    // replaced, restored on unhook and called for unrouted messages.
    bool hooked = false;
    platform::WindowProcedure ownProcedure;
};

// One instance for the whole process; every function below reads and changes it.
RegistryState state;

// Source becomes "modSocketRegistry." plus the operation, e.g. "modSocketRegistry.RegisterSocket".
[[noreturn]] void raise(int number, const QString& description, const char* operation) {
    throw SocketError(number, description,
                      QStringLiteral("modSocketRegistry.") + QLatin1String(operation));
}

[[noreturn]] void raiseSystem(int number, const char* operation) {
    raise(number, WinsockErrorText(number), operation);
}

// --- Routing tables ---

void addRoute(RouteTable& table, std::intptr_t handle, AsyncSocket* object) {
    // Takes the first slot that already holds this handle or is free, so adding a handle again
    // only replaces its object. E.g. with handles {5, -1, 9} and count 3, adding 7 lands in slot 2
    // and count stays 3.
    for (int slot = 1; slot <= table.count; ++slot) {
        const auto index = static_cast<size_t>(slot - 1);
        if (table.handles[index] == handle || table.handles[index] == freeSlot) {
            table.handles[index] = handle;
            table.objects[index] = object;
            return;
        }
    }
    ++table.count;
    // The vectors grow only when they are shorter than count; after count was zeroed, old entries
    // are overwritten in place.
    if (table.handles.size() < static_cast<size_t>(table.count)) {
        table.handles.push_back(freeSlot);
        table.objects.push_back(nullptr);
    }
    const auto index = static_cast<size_t>(table.count - 1);
    table.handles[index] = handle;
    table.objects[index] = object;
}

// Slots are numbered from 1 so that 0 can mean not found; only slots 1..count are searched.
int slotOf(const RouteTable& table, std::intptr_t handle) {
    for (int slot = 1; slot <= table.count; ++slot) {
        if (table.handleAt(slot) == handle)
            return slot;
    }
    return 0;
}

void freeRoute(RouteTable& table, std::intptr_t handle) {
    if (const int slot = slotOf(table, handle)) {
        table.handles[static_cast<size_t>(slot - 1)] = freeSlot;
        table.objects[static_cast<size_t>(slot - 1)] = nullptr;
    }
}

// Frees every slot naming the object, since one object may own several handles.
void freeRoutesOf(RouteTable& table, const AsyncSocket* object) {
    for (int slot = 1; slot <= table.count; ++slot) {
        if (table.objectAt(slot) == object) {
            table.handles[static_cast<size_t>(slot - 1)] = freeSlot;
            table.objects[static_cast<size_t>(slot - 1)] = nullptr;
        }
    }
}

// A handle of -1 would match a free slot, so it is refused before the search.
AsyncSocket* routedObject(const RouteTable& table, std::intptr_t handle) {
    if (handle == freeSlot)
        return nullptr;
    const int slot = slotOf(table, handle);
    return slot ? table.objectAt(slot) : nullptr;
}

void resetTable(RouteTable& table) {
    // Leaves one free slot in each vector and count 0.
    table.handles.assign(1, freeSlot);
    table.objects.assign(1, nullptr);
    table.count = 0;
}

// --- The window's procedure while sockets are registered ---

std::intptr_t dispatch(platform::MessageWindow* window, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    // Only the two socket messages are routed, with the socket or lookup handle in wParam; other
    // messages, or a handle without a route, go to the saved procedure, or give 0 when none was
    // saved.
    const RouteTable* table = nullptr;
    if (message == hostLookupMessage)
        table = &state.lookupRoute;
    else if (message == socketNoticeMessage)
        table = &state.socketRoute;
    if (table) {
        if (AsyncSocket* owner = routedObject(*table, static_cast<std::intptr_t>(wParam)))
            return owner->WndProc(window, message, wParam, lParam);
    }
    const platform::WindowProcedure own = state.ownProcedure;
    return own ? own(window, message, wParam, lParam) : 0;
}

void hookDispatch() {
    // Returns early when already hooked, so ownProcedure is saved only once and never replaced by
    // dispatch itself.
    if (state.hooked || !state.window)
        return;
    state.ownProcedure = state.window->setProcedure(dispatch);
    state.hooked = true;
}

// Gives the window its own procedure back; every route is forgotten with it.
void unhookDispatch() {
    if (!state.hooked)
        return;
    if (state.window)
        state.window->setProcedure(state.ownProcedure);
    state.ownProcedure = nullptr;
    state.hooked = false;
    // Only the counts are zeroed; the vectors keep their entries until new routes overwrite them.
    state.lookupRoute.count = 0;
    state.socketRoute.count = 0;
}

} // namespace

int InitiateProcesses() {
    // Every call is counted, even after the start, so FinalizeProcesses cleans up only when the
    // count returns to 0.
    ++state.startupCount;
    if (state.started)
        return 0;
    // The dispatch is an ordinary function: nothing to prepare.
    state.started = true;
    if (const int error = sockets::startup()) {
        raiseSystem(error, "InitiateProcesses");
    }
    return 0;
}

void FinalizeProcesses() {
    --state.startupCount;
    if (!state.started || state.startupCount != 0)
        return;
    // cleanup runs first, but its error is thrown only after the hook is removed and both tables
    // are reset, so the registry is cleared even when cleanup fails.
    const int error = sockets::cleanup();
    unhookDispatch();
    resetTable(state.lookupRoute);
    resetTable(state.socketRoute);
    state.started = false;
    if (error)
        raiseSystem(error, "FinalizeProcesses");
}

// The first registration creates the map, the window and the hook; later ones only add a route. If
// selectNotices fails, the route is already in place but the socket is not recorded in the map.
bool RegisterSocket(Handle handle, AsyncSocket* object, bool select) {
    if (!state.sockets) {
        state.sockets.emplace();
        if (OpenMessageWindow() != 0)
            raise(7, QStringLiteral("Out of memory"), "RegisterSocket");
        hookDispatch();
    }
    addRoute(state.socketRoute, handle, object);
    if (select) {
        if (const int error =
                sockets::selectNotices(handle, state.window, socketNoticeMessage, noticeMask))
            raiseSystem(error, "RegisterSocket");
    }
    (*state.sockets)[handle] = object;
    return true;
}

void DropSocketRegistration(Handle handle) {
    // The route is freed even when nothing is registered. When the map empties, the hook, every
    // route (lookups too, through unhookDispatch) and the window all go.
    freeRoute(state.socketRoute, handle);
    if (!state.sockets)
        return;
    state.sockets->erase(handle);
    if (!state.sockets->empty())
        return;
    state.sockets.reset();
    unhookDispatch();
    DestroyWinsockMessageWindow();
}

bool SocketIsRegistered(Handle handle) {
    return state.sockets && state.sockets->count(handle);
}

unsigned StartHostLookup(const QString& host, sockets::HostEntryBuffer* buffer, AsyncSocket* object,
                         int& error) {
    error = 0;
    const unsigned lookup =
        sockets::startHostLookup(host.toUtf8(), buffer, state.window, hostLookupMessage, error);
    // A lookup handle of 0 means failure, with the reason in error, and gets no route.
    if (lookup != 0)
        addRoute(state.lookupRoute, static_cast<std::intptr_t>(lookup), object);
    return lookup;
}

void removeLookupRoute(unsigned lookup) {
    freeRoute(state.lookupRoute, static_cast<std::intptr_t>(lookup));
}

// Changes only existing entries; a handle with no route or registration is left as it is.
void changeSocketRoute(Handle handle, AsyncSocket* object) {
    if (const int slot = slotOf(state.socketRoute, handle))
        state.socketRoute.objects[static_cast<size_t>(slot - 1)] = object;
    if (state.sockets) {
        const auto found = state.sockets->find(handle);
        if (found != state.sockets->end())
            found->second = object;
    }
}

void HoldAcceptedSocket(Handle handle) {
    // If Accept throws, unique_ptr destroys the holder and nothing is stored.
    auto holder = std::make_unique<AsyncSocket>();
    holder->Accept(handle);
    state.acceptHolders[handle] = holder.release();
}

bool AcceptIsHeld(Handle handle) {
    return state.acceptHolders.count(handle) > 0;
}

AsyncSocket* AcceptHolderOf(Handle handle) {
    const auto found = state.acceptHolders.find(handle);
    return found == state.acceptHolders.end() ? nullptr : found->second;
}

// Ownership moves back into a unique_ptr before the entry is erased; an unknown handle gives null.
std::unique_ptr<AsyncSocket> takeAcceptHolder(Handle handle) {
    const auto found = state.acceptHolders.find(handle);
    if (found == state.acceptHolders.end())
        return nullptr;
    std::unique_ptr<AsyncSocket> holder(found->second);
    state.acceptHolders.erase(found);
    return holder;
}

void ReleaseAcceptHolder(Handle handle) {
    takeAcceptHolder(handle).reset();
}

QString WinsockErrorText(int number) {
    return sockets::errorText(number);
}

int OpenMessageWindow() {
    state.window = new platform::MessageWindow(QString::fromLatin1(messageWindowTitle));
    return state.window ? 0 : 7;
}

void DestroyWinsockMessageWindow() {
    if (!state.window)
        return;
    state.window->dispose();
    state.window = nullptr;
}

void forgetObject(const AsyncSocket* object) {
    freeRoutesOf(state.socketRoute, object);
    freeRoutesOf(state.lookupRoute, object);
    if (!state.sockets)
        return;
    // Handles are collected first because DropSocketRegistration erases from the map being walked,
    // and destroys the map when it empties.
    std::vector<Handle> registered;
    for (const auto& [handle, owner] : *state.sockets) {
        if (owner == object)
            registered.push_back(handle);
    }
    for (Handle handle : registered)
        DropSocketRegistration(handle);
}

platform::MessageWindow* messageWindow() {
    return state.window;
}
bool isStarted() {
    return state.started;
}
// Returns the start-up count, not the number of registered sockets.
int objectCount() {
    return state.startupCount;
}
const RouteTable& SocketRoute() {
    return state.socketRoute;
}
const RouteTable& LookupRoute() {
    return state.lookupRoute;
}

} // namespace modSocketRegistry
