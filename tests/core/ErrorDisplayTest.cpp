/*
 * Tests ErrorDisplay through a subclass that records each error-log write and through a
 * message-box sink installed in MessageBoxService, so no real box appears. ShowApiError logs the
 * looked-up text for a code and, depending on the code and the request type, may also ask for an
 * Information box captioned 提示. errorText and errorBoxText expose the lookup and the box text, and
 * the routing table checks both against what was actually shown. The fixture's sink answers IdOk
 * and notes the thread it ran on. The threading tests use this to check that a box asked for off
 * the UI thread appears on the application's thread, followed by the continuation. TearDown
 * removes the sink again.
 */
#include "core/ErrorDisplay.h"

#include "platform/MessageBoxService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Everything the display does, in order: log lines and boxes (with the thread that showed them).
struct Recording {
    // One mutex guards all three lists, because the sink may run on the UI thread while worker
    // threads log.
    std::mutex lock;
    // Entries are "log:…", "box:…" or "then" from a continuation, in arrival order, so tests can
    // check that the log line comes before the box.
    QStringList events;
    QList<MessageBoxRequest> boxes;
    // Runs parallel to boxes: entry i is the thread that showed box i.
    QList<QThread*> boxThreads;

    void add(const QString& event) {
        std::lock_guard guard(lock);
        events << event;
    }
    // Returns a copy taken under the lock, so callers can compare it without racing the writers.
    QStringList snapshot() {
        std::lock_guard guard(lock);
        return events;
    }
};

// Replaces only the log output; boxes still go through ErrorDisplay and the MessageBoxService
// sink.
class RecordingDisplay : public ErrorDisplay {
public:
    explicit RecordingDisplay(Recording* recording) : m_recording(recording) {}

protected:
    void writeErrorLog(const QByteArray& text) override {
        // Decoding as UTF-8 lets the Chinese texts compare equal to the QString expectations.
        m_recording->add("log:" + QString::fromUtf8(text));
    }

private:
    // Not owned; it must outlive the display that writes through it.
    Recording* m_recording;
};

class ErrorDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this, so it is only valid while the fixture lives; TearDown removes it
        // for that reason.
        MessageBoxService::setSink([this](const MessageBoxRequest& request) {
            {
                // This scope closes before add() below, which locks the same mutex again;
                // std::mutex is not recursive, so nesting the two would deadlock.
                std::lock_guard guard(m_recording.lock);
                m_recording.boxes << request;
                m_recording.boxThreads << QThread::currentThread();
            }
            m_recording.add("box:" + request.text);
            // Answers as if OK had been pressed, so the display goes on without waiting for input.
            return int(MessageBoxService::IdOk);
        });
        // This text is appended on a new line to the boxes that send the member to customer
        // service, as the routing table expects.
        m_display.serviceContactText = QStringLiteral("客服电话 400-000-0000");
    }
    void TearDown() override { MessageBoxService::setSink({}); }

    // Declared before m_display, so it is already constructed when m_display's initializer takes
    // its address, and it is destroyed after m_display.
    Recording m_recording;
    RecordingDisplay m_display{&m_recording};
};

// The texts themselves are pinned where they are shown (RoutesByCodeAndRequestType): here, that
// a lookup finds each code's own entry and that a code outside the table falls back.
TEST_F(ErrorDisplayTest, KnownCodesFindTheirOwnTextAndOthersFallBack) {
    // Without this check an empty table would let the loop below pass without testing anything.
    ASSERT_FALSE(m_display.errorTable.isEmpty());
    for (auto it = m_display.errorTable.cbegin(); it != m_display.errorTable.cend(); ++it)
        EXPECT_EQ(m_display.errorText(it.key()), it.value()) << it.key();
    // None of these codes is in the table: zero, a negative, round numbers, and 8007, which sits
    // next to the 8001–8006 codes used below.
    for (int code : {0, -1, 100, 500, 1000, 8000, 8007})
        EXPECT_EQ(m_display.errorText(code), QByteArray("network exception")) << code;
}

TEST_F(ErrorDisplayTest, RoutesByCodeAndRequestType) {
    // The leading newline puts the contact line under the error text in the box.
    const QString contact = QStringLiteral("\n客服电话 400-000-0000");
    struct Case {
        int code;
        int requestType;
        QString logged;
        QString shown;  // empty: no box
    };
    // Four of the request-type-23 cases below expect this same text.
    const QString publishText =
        QStringLiteral("发送失败！！！请检查信息内容是否含有非法字符或文字过多");
    const Case cases[] = {
        // Login failures that send the member to customer service.
        {103, 20, "用户名或者密码错误，可在登录界面找回密码",
         "用户名或者密码错误，可在登录界面找回密码" + contact},
        {104, 20, "此端口已经被占用，可在登录界面解绑端口",
         "此端口已经被占用，可在登录界面解绑端口" + contact},
        {109, 21, "此端口已经被占用，可在登录界面解绑端口",
         "此端口已经被占用，可在登录界面解绑端口" + contact},
        {112, 20, "账号停用:可能由于长时间不在线、违规、或被投诉等原因导致",
         "账号停用:可能由于长时间不在线、违规、或被投诉等原因导致" + contact},
        {113, 19, "账号不存在", "账号不存在" + contact},
        {121, 20, "此设备没被授权", "此设备没被授权" + contact},
        // A failed publish shows its own text, unless the service was never reached: then the
        // transport's text, not a hint at the member's text.
        {301, 23, "没有发布权限", publishText},
        {103, 23, "用户名或者密码错误，可在登录界面找回密码", publishText},
        {8006, 23, "分析返回数据错误", publishText},
        {8005, 23, "其他请求错误", publishText},
        {8001, 23, "网络异常", "网络异常"},
        {8004, 23, "请求失败", "请求失败"},
        // Kinds that are only logged.
        {8001, 32, "网络异常", ""},
        {202, 18, "token expire", ""},
        {8006, 22, "分析返回数据错误", ""},
        {8001, 41, "网络异常", ""},
        {8001, 49, "网络异常", ""},
        {8001, 51, "网络异常", ""},
        {8003, 52, "服务器错误", ""},
        {8001, 53, "网络异常", ""},
        {202, 54, "token expire", ""},
        {8001, 55, "网络异常", ""},
        {8001, 56, "网络异常", ""},
        {8001, 57, "网络异常", ""},
        {8005, 64, "其他请求错误", ""},
        // Everything else is shown as looked up, without the contact line.
        {202, 44, "token expire", "token expire"},
        {202, 20, "token expire", "token expire"},
        {500, 44, "network exception", "network exception"},
        {101, 19, "此用户名已经注册", "此用户名已经注册"},
        {8002, 50, "客户端请求错误", "客户端请求错误"},
        {8001, 58, "网络异常", "网络异常"},
        {8001, 63, "网络异常", "网络异常"},
    };
    // Each case gets a fresh Recording and display, so events from one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        Recording recording;
        RecordingDisplay display(&recording);
        display.serviceContactText = m_display.serviceContactText;
        // Replaces the fixture's sink with one that also records caption and flags. The reference
        // to the loop-local recording is only valid for this iteration; the next iteration
        // installs a new sink, and TearDown clears the last one.
        MessageBoxService::setSink([&recording](const MessageBoxRequest& request) {
            recording.add("box:" + request.text + "|" + request.caption + "|" +
                          QString::number(request.flags));
            return int(MessageBoxService::IdOk);
        });
        // Called without a continuation.
        display.ShowApiError(c.code, c.requestType);

        // The log line always comes first, whether or not a box follows.
        QStringList expected{"log:" + c.logged};
        if (!c.shown.isEmpty())
            expected << "box:" + c.shown + "|提示|" +
                            QString::number(MessageBoxService::Information);
        EXPECT_EQ(recording.snapshot(), expected) << c.code << " / " << c.requestType;
        // errorBoxText must predict exactly what ShowApiError showed; an empty string means no box
        // was shown.
        EXPECT_EQ(display.errorBoxText(c.code, c.requestType), c.shown);
    }
}

TEST_F(ErrorDisplayTest, FromAWorkerTheBoxComesOnTheUiThreadAndThenTheContinuation) {
    std::atomic<bool> workerDone{false};
    std::atomic<bool> continued{false};
    // Written on the UI thread. It is read only after waitFor has seen the atomic flag set, and
    // that flag is stored after the write.
    QThread* continuationThread = nullptr;
    std::thread worker([&] {
        // Code 202 with request type 44 is shown as looked up, without the contact line (see the
        // routing table).
        m_display.ShowApiError(202, 44, [&] {
            continuationThread = QThread::currentThread();
            m_recording.add("then");
            continued = true;
        });
        workerDone = true;
    });
    // The worker does not wait for the box: it finishes while the UI thread has not yet run.
    worker.join();
    // The main thread was blocked in join() the whole time, so nothing queued for it could have
    // run yet.
    EXPECT_TRUE(workerDone);
    EXPECT_FALSE(continued);

    // The assertion stops the test if the continuation never runs before waitFor gives up.
    ASSERT_TRUE(TestSupport::waitFor([&] { return continued.load(); }));
    EXPECT_EQ(m_recording.snapshot(),
              (QStringList{"log:token expire", "box:token expire", "then"}));
    ASSERT_EQ(m_recording.boxThreads.size(), 1);
    // Although ShowApiError was called on the worker, the box came on the application's thread.
    EXPECT_EQ(m_recording.boxThreads.first(), QCoreApplication::instance()->thread());
    EXPECT_EQ(continuationThread, QCoreApplication::instance()->thread());
}

// Code 8001 with request type 32 is only logged, so the continuation runs synchronously inside
// ShowApiError on the worker, before join() returns.
TEST_F(ErrorDisplayTest, WithoutABoxTheContinuationRunsAtOnceOnTheCaller) {
    std::thread::id continuationThread;
    std::thread::id workerThread;
    std::thread worker([&] {
        workerThread = std::this_thread::get_id();
        m_display.ShowApiError(8001, 32, [&] { continuationThread = std::this_thread::get_id(); });
    });
    worker.join();
    EXPECT_EQ(continuationThread, workerThread);
    EXPECT_EQ(m_recording.snapshot(), QStringList{"log:网络异常"});
}

// Called on the main thread, so the box and the continuation both complete before ShowApiError
// returns.
TEST_F(ErrorDisplayTest, OnTheUiThreadTheBoxIsShownBeforeTheCallReturns) {
    bool continued = false;
    m_display.ShowApiError(103, 20, [&] {
        m_recording.add("then");
        continued = true;
    });
    EXPECT_TRUE(continued);
    const QStringList events = m_recording.snapshot();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0], "log:用户名或者密码错误，可在登录界面找回密码");
    EXPECT_EQ(events[1], "box:用户名或者密码错误，可在登录界面找回密码\n客服电话 400-000-0000");
    EXPECT_EQ(events[2], "then");
}

TEST_F(ErrorDisplayTest, ManyWorkersEachGetTheirOwnBox) {
    // The workers use codes 8001 to 8005 with request type 44, a type that shows a box for each of
    // them.
    constexpr int kWorkers = 5;
    std::atomic<int> continued{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back(
            [&, i] { m_display.ShowApiError(8001 + i, 44, [&] { ++continued; }); });
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(TestSupport::waitFor([&] { return continued.load() == kWorkers; }));
    // The lock is still taken, because the sink writes these lists and this read must not race
    // with it.
    std::lock_guard guard(m_recording.lock);
    EXPECT_EQ(m_recording.boxes.size(), kWorkers);
    for (const MessageBoxRequest& box : m_recording.boxes)
        EXPECT_EQ(box.caption, QStringLiteral("提示"));
}

}  // namespace
