/*
 * Tests MessageRouter. A QObject is registered for a numeric handle, and post or send to that
 * handle delivers a MessageEvent carrying message, wParam, lParam and payload. A RecordingReceiver
 * keeps each delivered event with the thread that handled it. The tests expect delivery on the
 * receiver's thread, with the payload outliving the sender's object. They expect false for handle
 * 0, unknown, unregistered or destroyed handles, and no delivery of pending events to a destroyed
 * receiver. Handles are never reused, order is kept per sending thread, and send from a worker
 * does not block.
 */
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Received {
    uint message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    QVariant payload;
    QThread* thread = nullptr;
};

// Records every message it is given, with the thread that handled it.
class RecordingReceiver : public QObject {
public:
    // A copy is returned under the lock, since the receiver's thread may append while the test
    // reads.
    std::vector<Received> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }

protected:
    // Router events are recorded and marked handled. Every other event goes to QObject as usual.
    bool event(QEvent* e) override {
        if (MessageEvent* m = MessageEvent::cast(e)) {
            std::lock_guard lock(m_mutex);
            m_received.push_back(
                {m->message, m->wParam, m->lParam, m->payload, QThread::currentThread()});
            return true;
        }
        return QObject::event(e);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

struct Offer {
    QString from;
    int weight = 0;
};

// Drops whatever a test left queued, so the next test starts with an empty queue.
class MessageRouterTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::processEvents(); }

    // A reference to the single router, so every test shares its handles and handle numbering.
    MessageRouter& router = MessageRouter::instance();
};

}  // namespace

TEST_F(MessageRouterTest, DeliversNumberParametersAndPayloadCopyOnTheReceiversThread) {
    RecordingReceiver receiver;
    const WindowHandle handle = router.registerReceiver(&receiver);
    // Handle 0 means no receiver: registerReceiver(nullptr) returns it, and messages to it are
    // refused.
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(router.isAlive(handle));

    auto offer = std::make_unique<Offer>(Offer{QStringLiteral("张三"), 12});
    ASSERT_TRUE(router.post(handle, 10003, 7, -42, QVariant::fromValue(*offer)));
    offer.reset();  // the sender's copy is gone before delivery, as a stack value would be
    std::thread worker(
        [&] { router.send(handle, 10010, quintptr(-1), 5, QVariant(QStringLiteral("text"))); });
    worker.join();

    ASSERT_TRUE(TestSupport::waitFor([&] { return receiver.count() == 2; }));
    const auto got = receiver.received();
    EXPECT_EQ(got[0].message, 10003u);
    EXPECT_EQ(got[0].wParam, 7u);
    // The negative lParam is expected back with its sign intact.
    EXPECT_EQ(got[0].lParam, -42);
    ASSERT_TRUE(got[0].payload.canConvert<Offer>());
    EXPECT_EQ(got[0].payload.value<Offer>().from, QStringLiteral("张三"));
    EXPECT_EQ(got[0].payload.value<Offer>().weight, 12);
    EXPECT_EQ(got[1].message, 10010u);
    EXPECT_EQ(got[1].wParam, quintptr(-1));
    EXPECT_EQ(got[1].payload.toString(), QStringLiteral("text"));
    // The receiver was made on this thread, so both deliveries, including the worker's send, must
    // run here.
    for (const Received& r : got)
        EXPECT_EQ(r.thread, QThread::currentThread());
}

TEST_F(MessageRouterTest, HandlesAreUniqueAndNeverReused) {
    auto first = std::make_unique<RecordingReceiver>();
    const WindowHandle a = router.registerReceiver(first.get());
    // Registering the same live object again is expected to return the handle it already has.
    EXPECT_EQ(router.registerReceiver(first.get()), a) << "one object, one handle";
    first.reset();

    // A new object may get the old one's address; it must still get a new handle, and messages
    // for the old handle must not reach it.
    RecordingReceiver second;
    const WindowHandle b = router.registerReceiver(&second);
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    // The stale handle stays dead even if second took first's address.
    EXPECT_FALSE(router.post(a, 1));
    EXPECT_EQ(router.registerReceiver(nullptr), 0u);
}

TEST_F(MessageRouterTest, MessageForNoOrClosedReceiverIsDroppedAndReportedFalse) {
    RecordingReceiver kept;
    struct Case {
        const char* what;
        // Each handle is made by a function called inside the loop, so its setup runs under that
        // case's trace.
        std::function<WindowHandle()> handle;
    };
    const std::vector<Case> cases = {
        {"handle 0", [] { return WindowHandle(0); }},
        {"never registered", [] { return WindowHandle(0x7fff'fff0); }},
        {"destroyed receiver",
         [this] {
             // The receiver is destroyed when the lambda returns, leaving a handle whose object is
             // gone.
             auto receiver = std::make_unique<RecordingReceiver>();
             return router.registerReceiver(receiver.get());
         }},
        {"unregistered receiver",
         [&] {
             const WindowHandle h = router.registerReceiver(&kept);
             // Here the object is still alive; only the registration is removed.
             router.unregisterReceiver(h);
             return h;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowHandle h = c.handle();
        EXPECT_FALSE(router.isAlive(h));
        EXPECT_FALSE(router.post(h, 10001, 1, 2, QStringLiteral("x")));
        EXPECT_FALSE(router.send(h, 10001, 1, 2));
    }
    QCoreApplication::processEvents();
}

TEST_F(MessageRouterTest, ReceiverDestroyedWithMessagesPendingDropsThemSafely) {
    RecordingReceiver survivor;
    const WindowHandle survivorHandle = router.registerReceiver(&survivor);
    auto doomed = std::make_unique<RecordingReceiver>();
    const WindowHandle doomedHandle = router.registerReceiver(doomed.get());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(router.post(doomedHandle, 10020, i, i, QStringLiteral("payload %1").arg(i)));
    ASSERT_TRUE(router.post(survivorHandle, 10021));

    doomed.reset();
    EXPECT_FALSE(router.isAlive(doomedHandle));
    EXPECT_FALSE(router.post(doomedHandle, 10020));

    // The pending events of the destroyed object are discarded; the other receiver still gets
    // its message.
    ASSERT_TRUE(TestSupport::waitFor([&] { return survivor.count() == 1; }));
    // One more pass of events, to show nothing further reaches the survivor.
    QCoreApplication::processEvents();
    EXPECT_EQ(survivor.count(), 1u);
}

TEST_F(MessageRouterTest, ReceiverDestroyedOnItsThreadWhileOthersPostIsNeverPostedToAfterwards) {
    QThread owner;
    owner.start();
    auto* receiver = new RecordingReceiver;
    receiver->moveToThread(&owner);
    const WindowHandle handle = router.registerReceiver(receiver);

    std::atomic<int> started{0};
    std::vector<std::future<bool>> posters;
    for (int t = 0; t < 4; ++t) {
        // Each poster keeps posting until post returns false or 20 s pass. It returns true only if
        // it saw the handle die.
        posters.push_back(std::async(std::launch::async, [&, t] {
            ++started;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
                if (!router.post(handle, 10030, t, i, QStringLiteral("payload")))
                    return true;  // saw the receiver go
            }
            return false;
        }));
    }
    // Waiting for all four posters and more than 100 deliveries makes the delete happen while
    // posts are in flight.
    ASSERT_TRUE(TestSupport::waitFor([&] { return started == 4 && receiver->count() > 100; }));
    receiver->deleteLater();  // destroyed on its own thread

    for (auto& poster : posters) {
        // 30 s is longer than a poster's 20 s deadline, so a poster that never saw false still
        // finishes and fails the next check.
        ASSERT_EQ(poster.wait_for(30s), std::future_status::ready);
        EXPECT_TRUE(poster.get()) << "post kept succeeding after the receiver was destroyed";
    }
    EXPECT_FALSE(router.isAlive(handle));
    owner.quit();
    ASSERT_TRUE(owner.wait(10000));
}

TEST_F(MessageRouterTest, OrderIsKeptPerSenderForManyMessagesFromSeveralThreads) {
    RecordingReceiver receiver;
    const WindowHandle handle = router.registerReceiver(&receiver);
    constexpr int Threads = 4;
    // 4 × 2000 = 8000 messages in all.
    constexpr int PerThread = 2000;

    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // Alternate the two names: both must keep one order.
                if (i % 2)
                    router.send(handle, 10040, t, i);
                else
                    router.post(handle, 10040, t, i);
            }
        });
    }
    for (auto& s : senders)
        s.join();

    ASSERT_TRUE(
        TestSupport::waitFor([&] { return receiver.count() == size_t(Threads * PerThread); }));
    // next[t] is the lParam expected next from sender t. Each sender sends 0, 1, 2, …, so its
    // messages must arrive in that order, though senders may interleave with one another.
    std::vector<qintptr> next(Threads, 0);
    for (const Received& r : receiver.received()) {
        // wParam carries the sender's index.
        ASSERT_LT(r.wParam, quintptr(Threads));
        ASSERT_EQ(r.lParam, next[r.wParam]) << "from sender " << r.wParam;
        ++next[r.wParam];
    }
}

TEST_F(MessageRouterTest, SendFromAWorkerDoesNotWaitForTheUiThread) {
    RecordingReceiver receiver;
    const WindowHandle handle = router.registerReceiver(&receiver);

    // The UI thread does not run its event loop until the worker has finished: a send that
    // waited for the receiver would never finish.
    auto worker = std::async(std::launch::async, [&] {
        // send is expected to return true at once. The receiver has still seen nothing, because
        // this thread has not run its events.
        return router.send(handle, 10050, 1, 2, QStringLiteral("roster"));
    });
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(receiver.count(), 0u);

    ASSERT_TRUE(TestSupport::waitFor([&] { return receiver.count() == 1; }));
}
