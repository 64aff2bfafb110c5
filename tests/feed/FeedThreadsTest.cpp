#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "feed/DataEventTimerThread.h"
#include "feed/FeedClock.h"
#include "feed/MessageHandleThread.h"
#include "feed/NewMsgTimerThread.h"
#include "feed/Request.h"
#include "feed/WebdataAdapter.h"
#include "tests/feed/FeedTestEnvironment.h"
#include "tests/feed/FeedWindowRecorder.h"
#include "tests/feed/ScriptedFeedTransport.h"
#include "tests/support/TestSupport.h"
#include "webapi/BufQueueManager.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps every result and, at the moment it arrives, how many buffers the pool has lent.
class PoolWatchingCallback : public WebAPI_Callback {
public:
    explicit PoolWatchingCallback(BufQueueManager& pool) : mPool(pool) {}
    void OnCallback(TDataCallback_tag data) override {
        results.append(data);
        busyAtDelivery.append(mPool.BusyCount());
    }
    QList<TDataCallback_tag> results;
    QList<qint32> busyAtDelivery;

private:
    BufQueueManager& mPool;
};

TEST(FeedRequestRun, HandsOverTheResultBeforeGivingTheBuffersBack) {
    FeedTestEnvironment::get();
    struct Case {
        const char* name;
        qint32 apiType;
        bool raise;
        qint32 code;      // of the result delivered
        qint32 returned;  // by Execute
        qint32 busy;      // buffers lent while the result is handled
    };
    const QList<Case> cases = {
        {"list page", REQ_GET_DATA, false, 0, 0, 1},
        {"new messages borrow two", REQ_GET_NEW_DATA, false, 0, 0, 2},
        {"search page", REQ_SEARCH_DATA, false, 0, 0, 1},
        {"transport throws", REQ_GET_DATA, true, ERR_REQUEST_FAILED, -1, 1},
        {"transport throws on new messages", REQ_GET_NEW_DATA, true, ERR_REQUEST_FAILED, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufQueueManager pool(2, 200);
        ScriptedFeedTransport transport;
        ScriptedFeedTransport::Reply reply;
        reply.count = 5;
        reply.rows = ScriptedFeedTransport::rows(50, 5);
        reply.raise = c.raise;
        transport.queue(reply);
        PoolWatchingCallback callback(pool);
        Request request(c.apiType, QStringLiteral("token=t"), 0, 0, &callback, &pool, &transport);

        EXPECT_EQ(request.Execute(), c.returned);
        ASSERT_EQ(callback.results.size(), 1);
        EXPECT_EQ(callback.results.first().type, c.apiType);
        EXPECT_EQ(callback.results.first().code, c.code);
        EXPECT_EQ(callback.busyAtDelivery.first(), c.busy);
        EXPECT_EQ(pool.IdleCount(), 2);
    }
}

TEST(FeedRequestRun, NoIdleBufferIsReportedAsAFailedRequest) {
    FeedTestEnvironment& env = FeedTestEnvironment::get();
    BufQueueManager pool(2, 200);
    BufQueue* first = pool.GetBuf();
    ASSERT_NE(first, nullptr);
    ScriptedFeedTransport transport;
    PoolWatchingCallback callback(pool);
    const qint64 mark = env.logMark();

    Request request(REQ_GET_NEW_DATA, QStringLiteral("token=t"), 0, 0, &callback, &pool,
                    &transport);
    EXPECT_EQ(request.Execute(), -1);
    ASSERT_EQ(callback.results.size(), 1);
    EXPECT_EQ(callback.results.first().code, ERR_REQUEST_FAILED);
    EXPECT_TRUE(transport.calls().isEmpty());
    EXPECT_EQ(env.countLogLines(mark, "ERROR", "LOG_ADAPTER", "!!! Request::Execute fail:"), 1);
    // The one it did get went back; the one lent before is still out.
    EXPECT_EQ(pool.IdleCount(), 1);
    pool.ReleaseBuf(first);
}

class FeedThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FeedTestEnvironment::get();
        globals.mUserInfo.update([](userinfo_tag& user) { user.userid = 31; });
        transport = std::make_shared<ScriptedFeedTransport>();
        restart([](WebdataAdapter::Options& options) {
            options.tickInterval = 5ms;
            options.pollInterval = 20ms;
        });
    }

    // A fresh feed on the scripted transport, posting to the recording window; `adjust` sets
    // the options that differ from the running program's.
    void restart(const std::function<void(WebdataAdapter::Options&)>& adjust) {
        adapter.reset();
        WebdataAdapter::Options options;
        options.globals = &globals;
        options.transport = transport;
        adjust(options);
        adapter = std::make_unique<WebdataAdapter>(options);
        adapter->SetMainWindow(window.handle());
        adapter->mToken = QByteArrayLiteral("tok-31");
    }

    // Shuts the feed down on another thread; false when that did not end within the time-out.
    bool shutdownWithin(std::chrono::milliseconds timeout) {
        auto done = std::async(std::launch::async, [this] { adapter->Shutdown(); });
        return done.wait_for(timeout) == std::future_status::ready;
    }

    GlobalValUtil globals;
    std::shared_ptr<ScriptedFeedTransport> transport;
    FeedWindowRecorder window;
    std::unique_ptr<WebdataAdapter> adapter;
};

TEST_F(FeedThreadsTest, RunningThreadsServeDemandsAndPushes) {
    transport->setResponder([](const FeedRequestPara& para) {
        ScriptedFeedTransport::Reply reply;
        if (para.apiType == REQ_GET_DATA) {
            reply.count = 600;
            reply.rows = ScriptedFeedTransport::rows(1000 - para.offset, 200);
        }
        return reply;
    });
    adapter->RequestUserData(0, 0, true, false);
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 1));
    EXPECT_EQ(adapter->mCount.load(), 600);

    // The main window reports a scroll to the message thread, which queues it for the timer.
    ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, 450));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 2));
    EXPECT_EQ(adapter->mListView.window().topRow, 350);

    // The poll runs once started, and a pushed change reaches the view.
    adapter->ResumeNewMsgTimer();
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return !transport->callsOf(REQ_GET_NEW_DATA).isEmpty(); }, 10s));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 3, R"({"count":1,"type":3,"ids":[650]})"));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 3));
    EXPECT_EQ(WebdataAdapter::GetRow(350, adapter->mListView)->status, 2);

    EXPECT_TRUE(shutdownWithin(5s));
}

TEST_F(FeedThreadsTest, ShutdownCutsAHeldRequestShortAndClosesTheMessageQueue) {
    adapter->ResumeNewMsgTimer();
    transport->hold();
    adapter->RequestUserData(0, 0, true, false);
    ASSERT_TRUE(transport->waitForCalls(1));
    const quint32 queue = globals.mMsgThreadId.load();
    ASSERT_NE(queue, 0u);

    ASSERT_TRUE(shutdownWithin(5s));
    EXPECT_TRUE(transport->aborted());
    EXPECT_EQ(globals.mMsgThreadId.load(), 0u);
    EXPECT_FALSE(Messages::postThread(queue, MSG_PUSH_NEW_MSG));
    // A push whose message cannot be delivered leaves no body behind for a later push.
    EXPECT_FALSE(Messages::routeTypedPush(globals, 2, R"({"count":1,"type":2,"ids":[1]})"));
    EXPECT_EQ(globals.mPushQueue.Count(), 0);
    EXPECT_EQ(adapter->dataEventTimerThread().threadId(), std::thread::id());
    EXPECT_EQ(adapter->messageHandleThread().threadId(), std::thread::id());
}

TEST_F(FeedThreadsTest, SleepingThreadsStopAtOnce) {
    // The running program's intervals: a 200 ms tick and a 3 s poll.
    restart([](WebdataAdapter::Options& options) { options.startThreads = false; });
    adapter->ResumeNewMsgTimer();
    // The poll has queued its demand and sleeps its 3 s now; then the other two start.
    ASSERT_TRUE(TestSupport::waitFor([&] { return adapter->PendingNewDataCount() == 1; }, 2s));
    adapter->dataEventTimerThread().start();
    adapter->messageHandleThread().start();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(shutdownWithin(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Time that passes only when the test says so: each sleep waits for step() or a stop.
class SteppedClock : public FeedClock {
public:
    void sleepFor(std::chrono::milliseconds interval,
                  const std::function<bool()>& stopRequested) override {
        std::unique_lock lock(mMutex);
        mAsked.push_back(interval);
        const int step = mSteps;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mSteps != step || stopRequested(); });
    }
    void wakeAll() override {
        { std::lock_guard lock(mMutex); }
        mChanged.notify_all();
    }

    // Lets every sleeper go on.
    void step() {
        {
            std::lock_guard lock(mMutex);
            ++mSteps;
        }
        mChanged.notify_all();
    }
    // Waits until `n` sleeps have begun; false after the time-out.
    bool waitForSleeps(size_t n) {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, 10s, [&] { return mAsked.size() >= n; });
    }
    std::vector<std::chrono::milliseconds> asked() {
        std::lock_guard lock(mMutex);
        return mAsked;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::chrono::milliseconds> mAsked;
    int mSteps = 0;
};

TEST_F(FeedThreadsTest, AClockOfItsOwnDrivesTheTicksAndAStopWakesItsSleepers) {
    auto clock = std::make_shared<SteppedClock>();
    // Long intervals: nothing may wait them out, since only the clock decides when time passes.
    restart([&clock](WebdataAdapter::Options& options) {
        options.clock = clock;
        options.tickInterval = 200ms;
        options.pollInterval = 1h;
    });

    // After its first tick the timer thread sleeps on the clock: a demand waits for the step.
    ASSERT_TRUE(clock->waitForSleeps(1));
    EXPECT_EQ(clock->asked().front(), 200ms);
    adapter->RequestUserData(0, 0, true, false);
    EXPECT_EQ(transport->callsOf(REQ_GET_DATA).size(), 0);
    clock->step();
    ASSERT_TRUE(clock->waitForSleeps(2));
    EXPECT_EQ(transport->callsOf(REQ_GET_DATA).size(), 1);

    // The poll sleeps its hour on the clock too; the shutdown wakes both sleepers.
    adapter->ResumeNewMsgTimer();
    ASSERT_TRUE(clock->waitForSleeps(3));
    EXPECT_TRUE(shutdownWithin(5s));
}

TEST_F(FeedThreadsTest, ReadersSeeWholeRowsWhileTheFeedWrites) {
    // Pages and pushes keep rewriting the list view; the UI thread's copies must each be one
    // whole row (a row's fields all follow from its id).
    std::atomic<int> pages{0};
    transport->setResponder([&](const FeedRequestPara& para) {
        ScriptedFeedTransport::Reply reply;
        if (para.apiType == REQ_GET_DATA) {
            ++pages;
            reply.count = 5000;
            reply.rows = ScriptedFeedTransport::rows(100000 - para.offset, 200);
        }
        return reply;
    });
    adapter->RequestUserData(0, 0, true, false);
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 1));

    std::atomic<bool> stop{false};
    std::thread scroller([&] {
        for (qint32 top = 0; !stop.load(); top = (top + 777) % 4800) {
            Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, top);
            Messages::routeTypedPush(globals, 2,
                                     QByteArray(R"({"count":1,"type":2,"ids":[)") +
                                         QByteArray::number(100000 - top) + "]}");
            // One demand at a time: let the timer thread take it before the next.
            while (!stop.load() &&
                   (adapter->EventCount(false) > 0 || globals.mPushQueue.Count() > 0))
                std::this_thread::yield();
        }
    });
    int checked = 0;
    while (pages.load() < 40 && checked < 2000000) {
        const BufQueue::Window w = adapter->mListView.window();
        for (qint32 row = w.topRow; row < w.topRow + 200; row += 17) {
            if (const auto copy = WebdataAdapter::GetRow(row, adapter->mListView)) {
                postinfo2_tag expected = ScriptedFeedTransport::row(copy->id);
                expected.status = copy->status;  // pushes mark rows dealt
                ASSERT_EQ(*copy, expected);
                ASSERT_TRUE(copy->status == 0 || copy->status == 1);
                ++checked;
            }
        }
    }
    stop = true;
    scroller.join();
    EXPECT_GE(pages.load(), 40);
    EXPECT_TRUE(shutdownWithin(5s));
}

}  // namespace
