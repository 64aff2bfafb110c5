/*
 * Checks that a MessageReceiver built on a widget has a non-zero handle through which
 * MessageRouter::instance() posts or sends numbered messages, that each number reaches only the
 * handler registered for it with its wParam, lParam and payload, that a second registration
 * replaces the first, and that the router refuses the handle once the window is destroyed.
 */
#include "gui/widgets/MessageReceiver.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A copy of each delivered message's fields, kept so the checks can run after the handlers have
// returned.
struct Seen {
    uint message;
    quintptr wParam;
    qintptr lParam;
    QVariant payload;
};

}  // namespace

TEST(MessageReceiverTest, EachNumberReachesItsHandlerInOrderWithItsValues) {
    QWidget window;
    auto* receiver = new MessageReceiver(&window);
    std::vector<Seen> first;
    std::vector<Seen> second;
    receiver->on(10031, [&](const MessageEvent& m) {
        first.push_back({m.message, m.wParam, m.lParam, m.payload});
    });
    receiver->on(10032, [&](const MessageEvent& m) {
        second.push_back({m.message, m.wParam, m.lParam, m.payload});
    });

    MessageRouter& router = MessageRouter::instance();
    ASSERT_NE(receiver->handle(), 0u);
    EXPECT_TRUE(router.post(receiver->handle(), 10031, 1, 2, QStringLiteral("运价")));
    EXPECT_TRUE(router.send(receiver->handle(), 10032, 3, -4));
    EXPECT_TRUE(router.post(receiver->handle(), 10031, 5, 6));
    EXPECT_TRUE(router.post(receiver->handle(), 9999));  // no handler: dropped quietly

    // Waits (bounded) for two messages numbered 10031 and one numbered 10032. The 9999 message has
    // no handler and lands in neither vector. first[1] holding 5 shows that the two posts of 10031
    // arrived in the order they were sent.
    ASSERT_TRUE(TestSupport::waitFor([&] { return first.size() == 2 && second.size() == 1; }));
    EXPECT_EQ(first[0].wParam, 1u);
    EXPECT_EQ(first[0].lParam, 2);
    EXPECT_EQ(first[0].payload.toString(), QStringLiteral("运价"));
    EXPECT_EQ(first[1].wParam, 5u);
    EXPECT_EQ(second[0].lParam, -4);
}

TEST(MessageReceiverTest, ALaterHandlerReplacesTheEarlierOne) {
    QWidget window;
    auto* receiver = new MessageReceiver(&window);
    int earlier = 0;
    int later = 0;
    receiver->on(10040, [&](const MessageEvent&) { ++earlier; });
    // Registering 10040 again replaces the first lambda, so earlier must still read 0 after later
    // has run.
    receiver->on(10040, [&](const MessageEvent&) { ++later; });
    MessageRouter::instance().post(receiver->handle(), 10040);
    ASSERT_TRUE(TestSupport::waitFor([&] { return later == 1; }));
    EXPECT_EQ(earlier, 0);
}

TEST(MessageReceiverTest, AClosedWindowsMessagesAreDroppedNotDelivered) {
    int handled = 0;
    auto window = std::make_unique<QWidget>();
    auto* receiver = new MessageReceiver(window.get());
    receiver->on(10031, [&](const MessageEvent&) { ++handled; });
    const WindowHandle handle = receiver->handle();

    // One message already queued when the window closes, one sent afterwards.
    EXPECT_TRUE(MessageRouter::instance().post(handle, 10031));
    // The receiver was built on this window, so destroying the window must end it: from here on
    // the router reports the handle dead and refuses new posts.
    window.reset();
    EXPECT_FALSE(MessageRouter::instance().isAlive(handle));
    EXPECT_FALSE(MessageRouter::instance().post(handle, 10031));

    // Whatever was queued goes with the receiver: process events and see nothing ran.
    bool settled = false;
    // A queued call on the application gives the event loop its turns. Once it has run, handled
    // still at 0 shows that the message posted before the reset was dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(TestSupport::waitFor([&] { return settled; }));
    EXPECT_EQ(handled, 0);
}
