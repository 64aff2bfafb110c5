/*
 * Tests the demo's two background loops and the text LivePublisher builds. RepeatPoster is driven
 * by a clock the test moves forward, so no test waits for real intervals. publishLiveMessage is
 * checked for rising ids, fresh times, all four categories, and posters that are never logged in.
 * updatePush and the two Lua-line builders are compared with exact expected strings, including
 * names and keys that would otherwise end their Lua string early.
 */
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/LivePublisher.h"
#include "tests/fakeservice/RepeatPoster.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// The demo's loop carries out a repeat post once its interval has passed on the clock it reads,
// and tells who is to announce the copy, one copy per interval.
TEST(RepeatPoster, PublishesEachCopyWhenItsIntervalHasPassed) {
    FakeState state;
    FakeMember* alice = state.addMember({.userName = "alice", .password = "pw"});
    const QDateTime made = QDateTime::currentDateTime();
    FakeMessage message;
    message.userId = alice->userId;
    message.type = 1;
    message.content = QStringLiteral("上海到北京 拼箱");
    FakeRepeatPost post;
    post.userId = alice->userId;
    post.parentId = state.addMessage(message);
    post.type = 1;
    post.content = message.content;
    post.timeType = 1;
    // The test expects one copy each time the clock moves another 60 seconds past addTime, three
    // copies in all.
    post.timeInterval = 60;
    post.times = 3;
    post.remainTimes = 3;
    post.addTime = made;
    const qint32 id = state.addRepeatPost(post);

    // The clock passed to RepeatPoster reads made plus this offset, so raising it jumps time ahead
    // without sleeping.
    std::atomic<qint64> offset{0};  // seconds the test's clock is ahead
    std::mutex mutex;
    QList<qint64> told;
    RepeatPoster::Options options;
    options.tick = std::chrono::milliseconds(5);
    options.clock = [&] { return made.addSecs(offset.load()); };
    options.published = [&](qint64 copy) {
        std::lock_guard guard(mutex);
        told.append(copy);
    };
    RepeatPoster poster(state, options);
    poster.start();
    // The schedule's remaining count is how the test sees that a copy was made.
    const auto remain = [&] { return state.repeatPost(id)->remainTimes; };
    // Polls every 2 ms for up to 10 s, then checks once more, so a success that comes just at the
    // deadline still counts.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    const qsizetype before = state.messages().size();
    // After each step remainTimes should drop by one: 2 at 60 s, 1 at 120 s and 0 at 180 s.
    for (const int seconds : {60, 120, 180}) {
        SCOPED_TRACE(seconds);
        offset = seconds;
        ASSERT_TRUE(waitFor([&] { return remain() == 3 - seconds / 60; }));
    }
    // Stopping first means the loop can no longer call published while told is being read.
    poster.stop();
    std::lock_guard guard(mutex);
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(state.messages().size(), before + 3);
    for (const qint64 copy : told)
        EXPECT_EQ(state.message(copy)->content, message.content);
}

TEST(LivePublisher, PublishesFreshMessagesOfTheBoardsCategoriesByItsPosters) {
    FakeState state;
    QRandomGenerator random(7);
    // An empty state has no posters, and 0 is the id that means nothing was published.
    EXPECT_EQ(publishLiveMessage(state, random), 0) << "no posters yet";

    FeedStoreOptions options;
    options.posters = 5;
    options.messages = 20;
    loadFeedStore(state, options);
    QSet<int> types;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Ids must rise, starting above the last message loaded by loadFeedStore.
    qint64 lastId = state.messages().last().id;
    for (int i = 0; i < 40; ++i) {
        const qint64 id = publishLiveMessage(state, random);
        ASSERT_GT(id, lastId) << "each new message is the newest";
        lastId = id;
        const auto message = state.message(id);
        ASSERT_TRUE(message.has_value());
        EXPECT_FALSE(message->content.isEmpty());
        EXPECT_GE(message->addTime, before);
        EXPECT_TRUE(
            state.memberById(message->userId)->userName.startsWith(QStringLiteral("poster")));
        types.insert(message->type);
    }
    // Forty draws with seed 7 must cover every category from 1 to 4.
    EXPECT_EQ(types, (QSet<int>{1, 2, 3, 4}));
}

TEST(LivePublisher, NeverPostsAsAMemberWhoIsLoggedIn) {
    struct LoginCase {
        const char* name;
        QStringList loggedIn;
    };
    const LoginCase cases[] = {
        {"nobody logged in", {}},
        {"the demo members", {"demo", "carrier", "admin"}},
        {"posters logged in as well", {"demo", "poster1", "poster2", "poster3"}},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeState state;
        state.loadSampleData();
        FeedStoreOptions options;
        options.posters = 4;
        options.messages = 10;
        loadFeedStore(state, options);
        for (const QString& name : c.loggedIn)
            state.issueToken(state.memberByName(name));
        QRandomGenerator random(11);
        QSet<QString> seen;
        for (int i = 0; i < 60; ++i) {
            const auto message = state.message(publishLiveMessage(state, random));
            ASSERT_TRUE(message.has_value());
            const FakeMember* poster = state.memberById(message->userId);
            EXPECT_TRUE(poster->boardPoster) << poster->userName.toStdString();
            EXPECT_TRUE(poster->token.isEmpty()) << poster->userName.toStdString();
            seen.insert(poster->userName);
        }
        // Logged-in posters drop out of the draw: in the third case filter matches poster1 to
        // poster3, so 4 - 3 = 1 poster is left to be seen.
        EXPECT_EQ(seen.size(), 4 - (c.loggedIn.filter(QStringLiteral("poster")).size()));
    }
    // With every poster logged in nobody is left to post.
    FakeState state;
    FeedStoreOptions options;
    options.posters = 2;
    options.messages = 1;
    loadFeedStore(state, options);
    state.issueToken(state.memberByName(QStringLiteral("poster1")));
    state.issueToken(state.memberByName(QStringLiteral("poster2")));
    QRandomGenerator random(3);
    // Both posters hold tokens, so no poster can be drawn and 0 comes back.
    EXPECT_EQ(publishLiveMessage(state, random), 0);
}

TEST(LivePublisher, TellsWhichMessageWasDealtDeletedOrMoved) {
    struct PushCase {
        int action;
        int newType;
        QByteArray push;
    };
    const PushCase cases[] = {
        {1, 0, R"({"count":1,"type":2,"ids":[17]})"},
        {2, 0, R"({"count":1,"type":3,"ids":[17]})"},
        {3, 2, R"({"count":1,"type":4,"ids":[{"id":17,"type":2}]})"},
        {4, 0, ""},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(LivePublisher::updatePush(c.action, 17, c.newType), c.push);
    }
}

TEST(LivePublisher, AnnouncesAHeadlineFromTheServiceAddress) {
    const QByteArray line = LivePublisher::announcementLine(QStringLiteral("localhost"),
                                                            QStringLiteral("demo"), "{\"type\":1}");
    // The line begins with the shell prompt "> ", names the domain as both host and sender,
    // escapes the JSON body's quotes and ends with one newline.
    EXPECT_EQ(line,
              "> local st=require\"util.stanza\"; prosody.core_post_stanza(prosody.hosts["
              "\"localhost\"], st.message({from=\"localhost\",to=\"demo@localhost\","
              "type=\"headline\"}):tag(\"body\"):text(\"{\\\"type\\\":1}\"):up())\n");
    // A name cannot break out of its string.
    EXPECT_TRUE(
        LivePublisher::announcementLine(QStringLiteral("localhost"), QStringLiteral("a\"b\nc"), "x")
            .contains("to=\"a\\\"b\\10c@localhost\""));
}

TEST(LivePublisher, TheChatRecordersAddressAndKeyCannotBreakOutOfTheirStrings) {
    const QByteArray hostile = LivePublisher::chatRecorderLine(
        QStringLiteral("localhost"), QStringLiteral("x\"}) os.exit() --\n"), "a\"b");
    EXPECT_TRUE(hostile.contains("url=\"x\\\"}) os.exit() --\\10\""));
    EXPECT_TRUE(hostile.contains("key=\"a\\\"b\""));
    // The newline inside the url is escaped, so the only raw newline is the one that ends the
    // line.
    EXPECT_EQ(hostile.count('\n'), 1);
}

}  // namespace
