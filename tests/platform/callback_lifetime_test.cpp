#include "platform/callback_lifetime.h"

#include "platform/event_pump.h"
#include "platform/message_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::CallbackLifetime;

// An object that follows the rule and counts its frees; the sanitizer reports any
// use after one.
struct Probe {
    explicit Probe(int& frees) : frees(frees) {}
    ~Probe() { ++frees; }

    // Runs `body` as a callback of the probe; false when the probe was closed
    // meanwhile (it must not be touched then).
    bool callback(const std::function<void(Probe&)>& body) {
        const CallbackLifetime::InCallback running(lifetime);
        body(*this);
        ++callbacksDone;
        return !running.closed();
    }
    void close() {
        lifetime.close([this] { delete this; });
    }

    int& frees;
    int callbacksDone = 0;
    CallbackLifetime lifetime;
};

TEST(CallbackLifetime, ClosedOutsideItsCallbacksIsFreedAtOnce) {
    int frees = 0;
    auto* probe = new Probe(frees);
    EXPECT_TRUE(probe->callback([](Probe&) {}));
    probe->close();
    EXPECT_EQ(frees, 1);
}

TEST(CallbackLifetime, ClosedInsideItsCallbackIsFreedAsTheCallbackReturns) {
    int frees = 0;
    auto* probe = new Probe(frees);
    const bool open = probe->callback([&](Probe& self) {
        self.close();
        EXPECT_TRUE(self.lifetime.closed());
        EXPECT_EQ(frees, 0) << "still there for the rest of its callback";
        ++self.callbacksDone; // its members may still be used
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(frees, 1);
}

TEST(CallbackLifetime, ASecondCloseChangesNothing) {
    int frees = 0;
    int otherFrees = 0;
    auto* probe = new Probe(frees);
    probe->callback([&](Probe& self) {
        self.close();
        self.lifetime.close([&] { ++otherFrees; });
    });
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(otherFrees, 0);
}

// A callback lets events run; a second callback of the same object, run from
// that event pass, closes it. The object stays until the outer callback returns.
TEST(CallbackLifetime, ClosedFromANestedEventPassIsFreedAsTheOutermostCallbackReturns) {
    int frees = 0;
    auto* probe = new Probe(frees);
    bool innerSawItOpen = false;
    bool outerSawItClosed = false;
    const bool open = probe->callback([&](Probe& self) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] { innerSawItOpen = self.callback([](Probe& same) { same.close(); }); },
            Qt::QueuedConnection);
        platform::pumpEvents();
        outerSawItClosed = self.lifetime.closed();
        EXPECT_EQ(frees, 0);
        EXPECT_EQ(self.callbacksDone, 1) << "the nested callback ran to its end";
    });
    EXPECT_FALSE(innerSawItOpen);
    EXPECT_TRUE(outerSawItClosed);
    EXPECT_FALSE(open);
    EXPECT_EQ(frees, 1);
}

// The message window under the rule: disposed inside its own procedure, it takes
// no further message and is gone as soon as the procedure has returned.
TEST(CallbackLifetime, AWindowDisposedInItsProcedureTakesNoMoreMessagesAndGoesAfterIt) {
    auto* window = new platform::MessageWindow(QStringLiteral("SOCKET_WINDOW"));
    QPointer<platform::MessageWindow> watch(window);
    int handled = 0;
    window->setProcedure([&](platform::MessageWindow* self, unsigned, std::uintptr_t,
                             std::intptr_t) -> std::intptr_t {
        ++handled;
        self->dispose();
        EXPECT_EQ(self->sendMessage(2049, 0, 0), 0);
        EXPECT_TRUE(self->disposed());
        return 7;
    });
    window->postMessage(2049, 1, 0);
    window->postMessage(2049, 2, 0);
    platform::pumpEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(watch.isNull());
}

} // namespace
