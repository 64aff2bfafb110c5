/*
 * Exercises ThreadPoolManager_New with a fixed number of workers. The tests cover the cap on
 * exchanges in flight, the first-in-first-out handing of waiting requests, reuse of the worker
 * that has been idle longest, survival of requests that throw, a start racing a worker's return,
 * and Stop and destruction. GatedRequest blocks inside DoRequest until the test releases it, so
 * the test decides exactly when each worker frees up. Journal records the order, thread and
 * overlap of those runs. ScriptedRequest runs real exchanges against the fake service, whose
 * replies can be held and released.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/ScriptedRequest.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/GetWebDataThread_New.h"
#include "webapi/ThreadPoolManager_New.h"

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QByteArray kPath = "/vd/test/pool";

// What the gated requests did, in order.
class Journal {
public:
    // Records the start order, the thread that ran the request, and the highest number of
    // overlapping runs. The pre-increment counts this run before the maximum is taken, and the
    // notify wakes waitStarted.
    void started(int id) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_order.push_back(id);
        m_threads[id] = std::this_thread::get_id();
        m_maxRunning = std::max(m_maxRunning, ++m_running);
        m_changed.notify_all();
    }
    // Does not notify, because no one waits on the running count.
    void finished() {
        std::lock_guard<std::mutex> guard(m_mutex);
        --m_running;
    }
    // Returns true once at least n starts have been recorded in total, and false after 10 s.
    bool waitStarted(size_t n) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, 10s, [&] { return m_order.size() >= n; });
    }
    std::vector<int> order() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_order;
    }
    // An id that never started yields a default-constructed thread id, which no running thread
    // has.
    std::thread::id threadOf(int id) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_threads.find(id);
        return it == m_threads.end() ? std::thread::id() : it->second;
    }
    int maxRunning() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_maxRunning;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_order;
    std::map<int, std::thread::id> m_threads;
    int m_running = 0;
    int m_maxRunning = 0;
};

// A request carried out locally that holds its worker until it is released, or throws.
class GatedRequest : public Webapi_base_New {
public:
    enum class Throws { Nothing, StdException, Other };

    GatedRequest(WebAPI_Callback* callback, Journal* journal, int id,
                 Throws throws = Throws::Nothing)
        : Webapi_base_New(callback), m_journal(journal), m_id(id), m_throws(throws) {}

    // The flag is set under the mutex so a DoRequest that is between its predicate check and its
    // wait cannot miss the wakeup.
    void release() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    CRequestPara* GetRequestPara() override {
        // With a method other than the post method the base calls DoRequest instead of an
        // exchange, so no service is involved.
        requestPara.method = CRequestPara::DownloadMethod;
        return &requestPara;
    }
    qint32 DoRequest() override {
        // The start is logged before any throw, so a throwing run still counts in order() and
        // waitStarted.
        m_journal->started(m_id);
        if (m_throws != Throws::Nothing) {
            // Calls finished before throwing, so the running count stays balanced and maxRunning
            // stays meaningful afterwards.
            m_journal->finished();
            if (m_throws == Throws::StdException)
                throw std::runtime_error("broken request");
            throw 42;
        }
        std::unique_lock<std::mutex> guard(m_mutex);
        // The 20 s cap keeps a forgotten release from hanging the test; the cap turns into status
        // -1 instead of 0.
        const bool released = m_changed.wait_for(guard, 20s, [this] { return m_released; });
        m_journal->finished();
        return released ? 0 : -1;
    }
    void OnResponse(qint32 status) override {
        TDataCallback_tag data;
        data.type = ScriptedRequest::Type;
        data.code = status;
        // Carries the request's id as the value, so a recorded result shows which request it came
        // from.
        data.value = m_id;
        callback->OnCallback(data);
    }

private:
    Journal* m_journal;
    const int m_id;
    const Throws m_throws;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

class ThreadPoolTest : public ::testing::Test {
protected:
    // Both SetUp and TearDown reset the shared environment, so held replies, scripts and log marks
    // never leak between tests.
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->reset();
    }
    void TearDown() override { env->reset(); }

    // Gated requests numbered from 1.
    void makeGated(int n) {
        // Ids start at 1, matching request(id), which reads index id - 1.
        for (int id = 1; id <= n; ++id)
            gated.push_back(std::make_unique<GatedRequest>(&callback, &journal, id));
    }
    GatedRequest* request(int id) { return gated[size_t(id - 1)].get(); }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
    Journal journal;
    std::vector<std::unique_ptr<GatedRequest>> gated;
};

TEST_F(ThreadPoolTest, NeverMoreThanFiveExchangesAtOnce) {
    // The reply is scripted for the path; the -1 is passed as given.
    env->service().script(kPath, FakeReply::service(0, 1), -1);
    std::vector<std::unique_ptr<ScriptedRequest>> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(std::make_unique<ScriptedRequest>(&callback, env->apiUrl("test/pool")));
    // Eight requests on five workers: five exchanges go out and three requests must wait.
    ThreadPoolManager_New pool(5);
    // Holding replies keeps all five exchanges in flight, so the counts below are stable.
    env->service().holdReplies();
    const qint64 mark = env->logMark();

    for (auto& r : requests)
        pool.StartRequest(r.get());

    // The starts returned while every reply is held: three wait.
    EXPECT_EQ(pool.waitingCount(), 3);
    EXPECT_EQ(pool.busyCount(), 5);
    EXPECT_EQ(pool.idleCount(), 0);
    // One warning is expected per request that found no free worker: 8 - 5 = 3.
    EXPECT_EQ(env->countLogLines(mark, "WARN", "ThreadPoolManager_New", "no used thread,wait..."),
              3);
    // Requests reach the service asynchronously, so the test waits for all five before asserting
    // that no result has come yet.
    ASSERT_TRUE(env->service().waitForRequests(5, 10s));
    EXPECT_EQ(callback.count(), 0);

    env->service().releaseReplies();
    ASSERT_TRUE(callback.waitForResults(8));

    // The fake service saw at most five exchanges overlap, even after the waiting three ran.
    EXPECT_EQ(env->service().maxConcurrentExchanges(), 5);
    EXPECT_EQ(env->service().requestsFor(kPath).size(), 8);
    for (const RecordingCallback::Result& result : callback.results()) {
        EXPECT_EQ(result.data.code, 0);
        // Results are delivered on pool workers, never on the test thread.
        EXPECT_NE(result.thread, std::this_thread::get_id());
    }
    // Workers go idle asynchronously after their callback, so the test polls rather than checking
    // once.
    EXPECT_TRUE(TestSupport::waitFor([&] { return pool.idleCount() == 5; }));
    EXPECT_EQ(pool.waitingCount(), 0);
}

TEST_F(ThreadPoolTest, WaitingRequestsRunInOrderOnTheWorkerThatFinishesFirst) {
    makeGated(6);
    // Two workers and six requests: 1 and 2 run, and 3 to 6 wait.
    ThreadPoolManager_New pool(2);
    for (int id = 1; id <= 6; ++id)
        pool.StartRequest(request(id));
    ASSERT_TRUE(journal.waitStarted(2));
    EXPECT_EQ(pool.waitingCount(), 4);

    // Each release frees one worker, which takes the oldest waiting request before going idle.
    const int releaseOrder[] = {2, 1, 3, 4, 5, 6};
    // With ids equal to start positions, expectedNext is also the total number of starts to wait
    // for. Releasing 2 makes its worker take 3, releasing 1 makes its worker take 4, releasing 3
    // hands 5 to 2's worker, releasing 4 hands 6 on, and 5 and 6 free workers with nothing left
    // waiting.
    const int expectedNext[] = {3, 4, 5, 6, 0, 0};
    for (size_t step = 0; step < 6; ++step) {
        const int released = releaseOrder[step];
        request(released)->release();
        ASSERT_TRUE(callback.waitForResults(int(step) + 1));
        if (expectedNext[step]) {
            ASSERT_TRUE(journal.waitStarted(size_t(expectedNext[step])));
            EXPECT_EQ(journal.order().back(), expectedNext[step]);
            // The next waiting request runs on the very thread of the request just released.
            EXPECT_EQ(journal.threadOf(expectedNext[step]), journal.threadOf(released));
            // Idle is 0 because the freed worker took the next request before it could go idle.
            EXPECT_EQ(pool.idleCount(), 0);
        }
        // Every worker is always either idle or busy, so the sum equals the pool size at each
        // step.
        EXPECT_EQ(pool.idleCount() + pool.busyCount(), 2);
    }
    // 1 and 2 started side by side; the waiting ones in the order they were handed over.
    const std::vector<int> order = journal.order();
    EXPECT_EQ(std::vector<int>(order.begin() + 2, order.end()), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_TRUE(TestSupport::waitFor([&] { return pool.idleCount() == 2; }));
}

TEST_F(ThreadPoolTest, TheWorkerIdleLongestIsHandedOutFirst) {
    makeGated(6);
    ThreadPoolManager_New pool(3);
    for (int id = 1; id <= 3; ++id)
        pool.StartRequest(request(id));
    ASSERT_TRUE(journal.waitStarted(3));
    EXPECT_EQ(journal.maxRunning(), 3);

    // Workers become idle in the order 3, 1, 2.
    int idle = 0;
    // The test waits for each worker to turn idle before releasing the next, which fixes the idle
    // order at 3, 1, 2.
    for (int id : {3, 1, 2}) {
        request(id)->release();
        ++idle;
        ASSERT_TRUE(TestSupport::waitFor([&] { return pool.idleCount() == idle; }));
    }
    for (int id = 4; id <= 6; ++id)
        pool.StartRequest(request(id));
    ASSERT_TRUE(journal.waitStarted(6));

    // Starts 4, 5 and 6 take the idle workers in the order those workers went idle, oldest first.
    EXPECT_EQ(journal.threadOf(4), journal.threadOf(3));
    EXPECT_EQ(journal.threadOf(5), journal.threadOf(1));
    EXPECT_EQ(journal.threadOf(6), journal.threadOf(2));
    for (int id = 4; id <= 6; ++id)
        request(id)->release();
    ASSERT_TRUE(callback.waitForResults(6));
}

TEST_F(ThreadPoolTest, AThrowingRequestKeepsItsWorker) {
    // One request throws a std::exception, the other throws an int, so the pool's handling of both
    // kinds is seen.
    GatedRequest throwsStd(&callback, &journal, 1, GatedRequest::Throws::StdException);
    GatedRequest throwsOther(&callback, &journal, 2, GatedRequest::Throws::Other);
    GatedRequest after1(&callback, &journal, 3);
    GatedRequest after2(&callback, &journal, 4);
    ThreadPoolManager_New pool(2);
    const qint64 mark = env->logMark();

    pool.StartRequest(&throwsStd);
    pool.StartRequest(&throwsOther);
    ASSERT_TRUE(journal.waitStarted(2));
    // Both workers must be idle again after their requests threw.
    ASSERT_TRUE(TestSupport::waitFor([&] { return pool.idleCount() == 2; }));
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "ThreadPoolManager_New"), 2)
        << env->logSince(mark).toStdString();
    // Only the std::exception has a message text; the int throw still gives an ERROR line, just
    // without that text.
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "ThreadPoolManager_New", "broken request"), 1);

    // Both workers still run requests, side by side.
    pool.StartRequest(&after1);
    pool.StartRequest(&after2);
    ASSERT_TRUE(journal.waitStarted(4));
    // maxRunning covers the whole test, so 2 also shows the throwing runs never overlapped a
    // third.
    EXPECT_EQ(journal.maxRunning(), 2);
    EXPECT_EQ(pool.waitingCount(), 0);
    after1.release();
    after2.release();
    ASSERT_TRUE(callback.waitForResults(2));
    for (const RecordingCallback::Result& result : callback.results())
        EXPECT_EQ(result.data.code, 0);
}

// Signals each result at once, so the next start can race the worker's return to the pool.
class SignallingCallback : public WebAPI_Callback {
public:
    // Notifies from the worker's own thread the moment the callback runs. The test thread can then
    // start the next request while that worker is still on its way back to idle.
    void OnCallback(TDataCallback_tag) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, 10s, [&] { return m_count >= n; });
    }
    int count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST_F(ThreadPoolTest, ARequestStartedWhileItsWorkerReturnsRunsExactlyOnce) {
    // Many repetitions widen the chance of hitting each timing of the race.
    constexpr int kRuns = 2000;
    SignallingCallback signalling;
    std::vector<std::unique_ptr<ScriptedRequest>> requests;
    for (int i = 0; i < kRuns; ++i) {
        requests.push_back(std::make_unique<ScriptedRequest>(&signalling, QByteArray()));
        // RenameMethod makes the base run DoRequest locally, so the empty url is never used and
        // each run is fast.
        requests.back()->method = CRequestPara::RenameMethod;
    }
    // One worker, so every start after the first meets that same worker in whatever state the
    // previous run left it.
    ThreadPoolManager_New pool(1);

    // Each start comes the moment the previous result is out: the worker is then still busy,
    // between returning and sleeping, or asleep.
    for (int i = 0; i < kRuns; ++i) {
        pool.StartRequest(requests[size_t(i)].get());
        ASSERT_TRUE(signalling.waitFor(i + 1)) << "run " << i << " never finished";
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return pool.idleCount() == 1; }));
    EXPECT_EQ(signalling.count(), kRuns);
    for (const auto& r : requests)
        ASSERT_EQ(r->doRequestCalls, 1);
    EXPECT_EQ(pool.busyCount(), 0);
    EXPECT_EQ(pool.waitingCount(), 0);
}

TEST_F(ThreadPoolTest, StopAbortsRunningExchangesDropsWaitingOnesAndJoins) {
    env->service().script(kPath, FakeReply::service(0, 1), -1);
    std::vector<std::unique_ptr<ScriptedRequest>> requests;
    for (int i = 0; i < 7; ++i) {
        requests.push_back(std::make_unique<ScriptedRequest>(&callback, env->apiUrl("test/pool")));
        // A default CTimeoutPara replaces the 15 s limits of the constructor.
        requests.back()->timeouts = CTimeoutPara{};  // nothing but the stop ends them
    }
    ScriptedRequest late(&callback, env->apiUrl("test/pool"));
    // Held in a unique_ptr so the pool can be destroyed before the replies are released below.
    auto pool = std::make_unique<ThreadPoolManager_New>(5);
    env->service().holdReplies();
    for (auto& r : requests)
        pool->StartRequest(r.get());
    ASSERT_TRUE(env->service().waitForRequests(5, 10s));
    const qint64 mark = env->logMark();
    QElapsedTimer clock;
    clock.start();

    pool->Stop();

    // Stop must abort the five held exchanges rather than wait for replies that never come.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(callback.count(), 5);
    for (const RecordingCallback::Result& result : callback.results())
        EXPECT_EQ(result.data.code, ERR_NO_REPLY);
    // The dropped waiting requests are reported as one warning that names their count.
    EXPECT_EQ(env->countLogLines(mark, "WARN", "ThreadPoolManager_New", "2 waiting"), 1);

    pool->StartRequest(&late);
    // A start after Stop is neither run nor queued.
    EXPECT_EQ(pool->waitingCount(), 0);
    pool.reset();
    env->service().releaseReplies();
    EXPECT_EQ(callback.count(), 5);
    // Releasing replies after destruction delivers nothing more; only the five exchanges in flight
    // ever reached the service.
    EXPECT_EQ(env->service().requestsFor(kPath).size(), 5);
}

TEST_F(ThreadPoolTest, APoolOfIdleWorkersEndsAtOnce) {
    QElapsedTimer clock;
    clock.start();
    {
        ThreadPoolManager_New pool(5);
        EXPECT_EQ(pool.threadCount(), 5);
        EXPECT_EQ(pool.idleCount(), 5);
        EXPECT_EQ(pool.busyCount(), 0);
    }
    // Destroying a pool whose workers are all idle must not wait on any time-out.
    EXPECT_LT(clock.elapsed(), 2000);
}

}  // namespace
