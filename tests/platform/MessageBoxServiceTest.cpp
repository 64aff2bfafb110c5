/*
 * Tests MessageBoxService through a sink installed in SetUp. The sink records each request with
 * the thread it ran on, appends "box:" entries to an event log, and returns answer. Continuations
 * add their own entries, so the log shows how boxes and continuations interleave. The tests expect
 * these behaviours. On the UI thread, show returns the sink's answer at once. From a worker, show
 * returns without waiting, and the box comes later on the UI thread marked Unasked. showThen
 * continuations run right after their own box. With no sink, the default button's id is returned
 * and a line is logged in category "tovan".
 */
#include "platform/MessageBoxService.h"
#include "tests/platform/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records each box and the thread it was shown on, and answers with `answer`; also records when
// a continuation ran, so the order of box and continuation can be checked.
class MessageBoxServiceTest : public ::testing::Test {
protected:
    struct Shown {
        MessageBoxRequest request;
        QThread* thread = nullptr;
    };

    void SetUp() override {
        // Workers and the UI thread both append to shown and events, so every access goes through
        // mutex.
        MessageBoxService::setSink([this](const MessageBoxRequest& request) {
            std::lock_guard lock(mutex);
            shown.push_back({request, QThread::currentThread()});
            events.push_back(QStringLiteral("box:") + request.text);
            return answer;
        });
    }
    void TearDown() override {
        // Boxes still queued are delivered while the fixture captured by the sink still exists;
        // only then is the sink removed.
        QCoreApplication::processEvents();
        MessageBoxService::setSink({});
    }

    size_t shownCount() {
        std::lock_guard lock(mutex);
        return shown.size();
    }
    void note(const QString& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }

    std::mutex mutex;
    std::vector<Shown> shown;
    QStringList events;
    // The default is IdNo, which no default button returns (Ok and Yes win without a sink). An
    // IdNo result therefore proves the sink answered.
    int answer = MessageBoxService::IdNo;
};

}  // namespace

TEST_F(MessageBoxServiceTest, OnTheUiThreadTheBoxIsShownAtOnceAndItsAnswerReturned) {
    const int flags = MessageBoxService::YesNo | MessageBoxService::Question;
    EXPECT_EQ(MessageBoxService::show(QStringLiteral("退出？"), QStringLiteral("提示"), flags),
              MessageBoxService::IdNo);
    ASSERT_EQ(shownCount(), 1u);
    EXPECT_EQ(shown[0].request.text, QStringLiteral("退出？"));
    EXPECT_EQ(shown[0].request.caption, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].request.flags, flags);

    int result = 0;
    MessageBoxService::showThen(QStringLiteral("b"), QString(), MessageBoxService::OkCancel,
                                [&](int r) {
                                    note(QStringLiteral("then"));
                                    result = r;
                                });
    // The sink answers IdNo even for OkCancel. Seeing that value here shows the continuation
    // received the sink's answer before showThen returned.
    EXPECT_EQ(result, MessageBoxService::IdNo) << "continuation ran before showThen returned";
    EXPECT_EQ(events, (QStringList{"box:退出？", "box:b", "then"}));
}

TEST_F(MessageBoxServiceTest, BoxFromAWorkerIsShownOnTheUiThreadAndTheWorkerDoesNotWait) {
    auto worker = std::async(std::launch::async, [] {
        return MessageBoxService::show(QStringLiteral("网络错误"), QStringLiteral("错误"),
                                       MessageBoxService::Ok | MessageBoxService::Error);
    });
    // The UI thread runs no events until the worker is done: a worker that waited for the box
    // would never finish.
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    // The worker is expected to get IdOk for an Ok box while nothing has been shown yet. The sink
    // never answered this call.
    EXPECT_EQ(worker.get(), MessageBoxService::IdOk);
    EXPECT_EQ(shownCount(), 0u);

    // The box only appears once the UI thread gets to run its queued work.
    ASSERT_TRUE(TestSupport::waitFor([&] { return shownCount() == 1; }));
    EXPECT_EQ(shown[0].thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(shown[0].request.text, QStringLiteral("网络错误"));
    // What a worker reports comes whenever it comes: the box is one the member did not ask for,
    // with the buttons and icon asked.
    EXPECT_EQ(shown[0].request.flags,
              MessageBoxService::Ok | MessageBoxService::Error | MessageBoxService::Unasked);
}

TEST_F(MessageBoxServiceTest, ContinuationFromAWorkerRunsAfterTheBoxOnTheUiThread) {
    QThread* thenThread = nullptr;
    int thenResult = 0;
    // The continuations write thenThread and thenResult by reference; they are checked only after
    // all six events are logged.
    auto worker = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 3; ++i) {
            MessageBoxService::showThen(QString::number(i), QString(), MessageBoxService::YesNo,
                                        [&, i](int result) {
                                            note(QStringLiteral("then:%1").arg(i));
                                            thenThread = QThread::currentThread();
                                            thenResult = result;
                                        });
        }
    });
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    worker.get();
    EXPECT_EQ(shownCount(), 0u) << "nothing is shown before the UI thread runs its events";

    ASSERT_TRUE(TestSupport::waitFor([&] {
        std::lock_guard lock(mutex);
        return events.size() == 6;
    }));
    // Each box is followed by its own continuation before the next box, in the order the worker
    // called showThen.
    EXPECT_EQ(events, (QStringList{"box:1", "then:1", "box:2", "then:2", "box:3", "then:3"}));
    EXPECT_EQ(thenThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(thenResult, MessageBoxService::IdNo);
}

TEST(MessageBoxServiceDefaultTest, WithoutASinkTheTextGoesToDebugOutputAndTheDefaultButtonWins) {
    // Clears any sink left by another test, so the default path runs.
    MessageBoxService::setSink({});
    const struct {
        int flags;
        int expected;
    } cases[] = {
        {MessageBoxService::Ok, MessageBoxService::IdOk},
        {MessageBoxService::OkCancel | MessageBoxService::Warning, MessageBoxService::IdOk},
        {MessageBoxService::YesNo, MessageBoxService::IdYes},
        {MessageBoxService::YesNo | MessageBoxService::Question, MessageBoxService::IdYes},
        {MessageBoxService::Information, MessageBoxService::IdOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh capture per row clears earlier lines, so exactly one line is expected per show.
        LogCapture log;
        EXPECT_EQ(
            MessageBoxService::show(QStringLiteral("登录失败"), QStringLiteral("提示"), c.flags),
            c.expected);
        const auto lines = log.lines(QStringLiteral("tovan"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].text.contains(QStringLiteral("登录失败")))
            << lines[0].text.toStdString();
    }
}
