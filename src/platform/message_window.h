#pragma once
// A hidden window that only receives messages: a message number and two
// parameters, handed to the window's current procedure. The procedure can be
// replaced (hooked) and restored (unhooked) while the window lives.

#include "platform/callback_lifetime.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

class MessageWindow;

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProcedure =
    std::function<std::intptr_t(MessageWindow*, unsigned, std::uintptr_t, std::intptr_t)>;

// A 32-bit message parameter made of two 16-bit halves, and the halves of one. A
// socket notice carries its code in the low half and its error in the high half.
inline std::intptr_t packParam(unsigned low, unsigned high) {
    return static_cast<std::intptr_t>(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}
inline unsigned lowWord(std::intptr_t value) {
    return static_cast<unsigned>(value) & 0xFFFFu;
}
inline unsigned highWord(std::intptr_t value) {
    return (static_cast<unsigned>(value) >> 16) & 0xFFFFu;
}

class MessageWindow : public QObject {
  public:
    explicit MessageWindow(const QString& title);
    ~MessageWindow() override;

    QString title() const { return objectName(); }

    // Installs a new procedure and returns the one it replaces.
    WindowProcedure setProcedure(WindowProcedure procedure);
    // The procedure the window was created with: it takes every message and does
    // nothing with it.
    WindowProcedure ownProcedure();

    // Hands the message to the current procedure now.
    std::intptr_t sendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Queues the message; it reaches the procedure from the event loop. A window
    // destroyed before then never sees it.
    void postMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // Messages the window's own procedure has taken (nobody else wanted them).
    int ownProcedureMessageCount() const { return ownMessages; }

    // Closes the window: from now on it takes no message, sent or posted. It is
    // destroyed at once, or, when it is handling a message right now (its
    // procedure is on the call stack), as that procedure returns.
    void dispose();
    bool disposed() const { return lifetime.closed(); }

  protected:
    bool event(QEvent* event) override;

  private:
    WindowProcedure procedure;
    CallbackLifetime lifetime;
    int ownMessages = 0;
};

} // namespace platform
