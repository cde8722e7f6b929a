/*
 * Delivers messages to a MessageWindow's replaceable procedure, either at once through sendMessage
 * or later through a posted Qt event that the event override turns back into a sendMessage call.
 * Both routes stop delivering once the CallbackLifetime is closed. dispose lets that lifetime put
 * off the delete until no procedure is running.
 */
#include "platform/message_window.h"

#include <QCoreApplication>
#include <QEvent>

namespace platform {
namespace {

const QEvent::Type postedMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
    PostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(postedMessageType), message(message), wParam(wParam), lParam(lParam) {}
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

} // namespace

MessageWindow::MessageWindow(const QString& title) : procedure(ownProcedure()) {
    setObjectName(title);
}

MessageWindow::~MessageWindow() = default;

WindowProcedure MessageWindow::setProcedure(WindowProcedure replacement) {
    WindowProcedure previous = std::move(procedure);
    procedure = std::move(replacement);
    return previous;
}

WindowProcedure MessageWindow::ownProcedure() {
    // The default procedure only counts what reaches it, so ownProcedureMessageCount shows how
    // many messages no hooked procedure took.
    return [this](MessageWindow*, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        ++ownMessages;
        return 0;
    };
}

std::intptr_t MessageWindow::sendMessage(unsigned message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    if (lifetime.closed())
        return 0;
    // A copy: the procedure may replace itself while it runs (the last socket
    // closed inside its own notice unhooks the dispatch).
    const WindowProcedure current = procedure;
    // Marks a procedure as running for as long as this scope lasts, so a dispose called from
    // inside it waits until the call returns.
    const CallbackLifetime::InCallback handling(lifetime);
    return current ? current(this, message, wParam, lParam) : 0;
}

void MessageWindow::postMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    QCoreApplication::postEvent(this, new PostedMessage(message, wParam, lParam));
}

void MessageWindow::dispose() {
    lifetime.close([this] { delete this; });
}

bool MessageWindow::event(QEvent* event) {
    if (event->type() != postedMessageType)
        return QObject::event(event);
    const auto* posted = static_cast<PostedMessage*>(event);
    // Going through sendMessage means a window disposed after posting drops the message here.
    sendMessage(posted->message, posted->wParam, posted->lParam);
    return true;
}

} // namespace platform
