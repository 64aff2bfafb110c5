/*
 * Tests FakeState, the fake service's shared in-memory data, against what its callers depend on.
 * They cover tokens and forgotten sessions, finding the token in form and JSON requests, assigned
 * and explicit ids, and unique ids and tokens from threads that hold lock(). They also check the
 * sample data: message text, member rights and the looping picture advert. The last tests drive
 * carryOutRepeatPosts with a clock of their own and check how many copies each call publishes. The
 * two helpers build POST requests whose body carries the token the way a client sends it.
 */
#include "tests/fakeservice/FakeRequest.h"
#include "tests/fakeservice/FakeState.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A POST with an url-encoded form body, the shape in which memberForRequest and checkToken look
// for a "token" field.
FakeRequest formRequest(const QByteArray& body) {
    FakeRequest request;
    request.method = "POST";
    request.headers.append(
        {QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    request.body = body;
    return request;
}

// Reuses formRequest for the method and body, then replaces the header list outright, so the
// request carries only the JSON content type and not both.
FakeRequest jsonRequest(const QByteArray& body) {
    FakeRequest request = formRequest(body);
    request.headers = {{"Content-Type", "application/json"}};
    return request;
}

TEST(FakeState, TokensIdentifyTheirMemberUntilReplaced) {
    FakeState state;
    // Designated initializers must follow FakeMember's declaration order (userId, userName,
    // password, ...), or the code does not compile.
    FakeMember* alice = state.addMember({.userName = "alice", .password = "pw"});
    FakeMember* bob = state.addMember({.userName = "bob", .password = "pw"});
    ASSERT_NE(alice, bob);
    EXPECT_NE(alice->userId, bob->userId);

    const QString first = state.issueToken(alice);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(state.memberByToken(first), alice);
    const QString bobToken = state.issueToken(bob);
    EXPECT_NE(bobToken, first);
    EXPECT_EQ(state.memberByToken(bobToken), bob);

    // Issuing again replaces the token, so the first one no longer finds alice.
    const QString second = state.issueToken(alice);
    EXPECT_NE(second, first);
    EXPECT_EQ(state.memberByToken(first), nullptr);
    EXPECT_EQ(state.memberByToken(second), alice);

    state.revokeToken(alice);
    EXPECT_EQ(state.memberByToken(second), nullptr);
    // A logged-out member's empty token must not match an empty token in a request.
    EXPECT_EQ(state.memberByToken(QString()), nullptr);
    // The form field is present but empty, so checkToken must refuse it like a missing one.
    EXPECT_FALSE(state.checkToken(formRequest("token=")));
}

// The service forgets sessions by itself: one member's (a login elsewhere, an expired token) or
// every one (a restart). The forgotten tokens stop working; the members stay.
TEST(FakeState, ForgetsOneSessionOrAll) {
    FakeState state;
    FakeMember* alice = state.addMember({.userName = "alice", .password = "a"});
    FakeMember* bob = state.addMember({.userName = "bob", .password = "b"});
    state.addMember({.userName = "carol", .password = "c"});  // never logged in
    const QString aliceToken = state.issueToken(alice);
    const QString bobToken = state.issueToken(bob);

    // forgetSession is true only while the member holds a token: the second call for alice, carol
    // who never logged in, and an unknown name all give false.
    EXPECT_TRUE(state.forgetSession(QStringLiteral("alice")));
    EXPECT_EQ(state.memberByToken(aliceToken), nullptr);
    EXPECT_EQ(state.memberByToken(bobToken), bob);
    EXPECT_FALSE(state.forgetSession(QStringLiteral("alice")));
    EXPECT_FALSE(state.forgetSession(QStringLiteral("carol")));
    EXPECT_FALSE(state.forgetSession(QStringLiteral("nobody")));

    // Only members holding a token are counted: alice's new token and bob's make 2. carol is not
    // counted, and a second call finds none.
    const QString again = state.issueToken(alice);
    EXPECT_EQ(state.forgetAllSessions(), 2);
    EXPECT_EQ(state.memberByToken(again), nullptr);
    EXPECT_EQ(state.memberByToken(bobToken), nullptr);
    EXPECT_EQ(state.forgetAllSessions(), 0);
    EXPECT_EQ(state.members().size(), 3);
}

// The token must match exactly and sit in a field named "token": an extra character, the key
// "xtoken" and a JSON null are all refused.
TEST(FakeState, ChecksTheTokenWhereverTheRequestCarriesIt) {
    FakeState state;
    FakeMember* member = state.addMember({.userName = "demo", .password = "demo123"});
    const QByteArray token = state.issueToken(member).toUtf8();

    EXPECT_TRUE(state.checkToken(formRequest("offset=0&token=" + token)));
    EXPECT_TRUE(state.checkToken(jsonRequest(R"({"content":"x","token":")" + token + "\"}")));
    EXPECT_EQ(state.memberForRequest(formRequest("token=" + token)), member);

    EXPECT_FALSE(state.checkToken(formRequest("offset=0")));
    EXPECT_FALSE(state.checkToken(formRequest("token=" + token + "x")));
    EXPECT_FALSE(state.checkToken(formRequest("xtoken=" + token)));
    EXPECT_FALSE(state.checkToken(jsonRequest(R"({"token":null})")));
}

TEST(FakeState, AssignsIdsAndKeepsExplicitOnes) {
    FakeState state;
    // An explicit id is kept, and the next automatic id is 20001 rather than the starting 10001,
    // so automatic ids continue past an explicit one.
    EXPECT_EQ(state.addMember({.userId = 20000, .userName = "a"})->userId, 20000);
    EXPECT_EQ(state.addMember({.userName = "b"})->userId, 20001);
    EXPECT_EQ(state.memberByName("b")->userId, 20001);
    EXPECT_EQ(state.memberById(20000)->userName, "a");
    EXPECT_EQ(state.memberById(1), nullptr);

    // Both messages pass id 0 and get ids in increasing order; the missing addTime is filled in,
    // as the check below shows.
    const qint64 first = state.addMessage({.userId = 20000, .content = "x"});
    const qint64 second = state.addMessage({.userId = 20001, .content = "y"});
    EXPECT_LT(first, second);
    EXPECT_TRUE(state.message(first)->addTime.isValid());

    // updateMessage replaces the stored message with the same id. A second removeMessage of the
    // same id finds nothing and gives false.
    FakeMessage changed = *state.message(second);
    changed.status = 2;
    EXPECT_TRUE(state.updateMessage(changed));
    EXPECT_EQ(state.message(second)->status, 2);
    EXPECT_TRUE(state.removeMessage(first));
    EXPECT_FALSE(state.removeMessage(first));
    EXPECT_EQ(state.messages().size(), 1);

    // Each named counter runs on its own: "repeat" starts at the given 500 and then gives 501,
    // while "other" starts at the default 1.
    EXPECT_EQ(state.nextId("repeat", 500), 500);
    EXPECT_EQ(state.nextId("repeat", 500), 501);
    EXPECT_EQ(state.nextId("other"), 1);
}

// Four threads each add 200 members, tokens and messages; all 800 of each must differ.
TEST(FakeState, HandsOutUniqueIdsAndTokensAcrossThreads) {
    FakeState state;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&state, t] {
            for (int i = 0; i < kEach; ++i) {
                // The member pointer is used by three calls in a row, so the lock is held across
                // them. The mutex is recursive, so the methods' own locking inside does not
                // deadlock.
                auto lock = state.lock();
                FakeMember* member = state.addMember({.userName = QString("u%1-%2").arg(t).arg(i)});
                state.issueToken(member);
                state.addMessage({.userId = member->userId, .content = "m"});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    QSet<qint32> userIds;
    QSet<QString> tokens;
    for (const FakeMember& member : state.members()) {
        userIds.insert(member.userId);
        tokens.insert(member.token);
    }
    QSet<qint64> messageIds;
    for (const FakeMessage& message : state.messages())
        messageIds.insert(message.id);
    EXPECT_EQ(userIds.size(), kThreads * kEach);
    EXPECT_EQ(tokens.size(), kThreads * kEach);
    EXPECT_EQ(messageIds.size(), kThreads * kEach);
}

TEST(FakeState, SampleDataOffersTheDemoAccountAndRealisticMessages) {
    FakeState state;
    state.loadSampleData();
    const FakeMember* demo = state.memberByName("demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->password, "demo123");

    // The first pattern matches a CJK ideograph. The second accepts an 11-digit mobile number
    // starting 13-19, the same number dashed 3-4-4, or a landline with a 0-led area code and 7 or
    // 8 digits.
    const QRegularExpression chinese(u"[\u4e00-\u9fff]"_qs);
    const QRegularExpression phone("1[3-9]\\d{9}|1[3-9]\\d-\\d{4}-\\d{4}|0\\d{2,3}-\\d{7,8}");
    const QList<FakeMessage> messages = state.messages();
    ASSERT_FALSE(messages.isEmpty());
    for (const FakeMessage& message : messages) {
        EXPECT_TRUE(message.content.contains(chinese)) << message.content.toStdString();
        EXPECT_TRUE(message.content.contains(phone)) << message.content.toStdString();
        // Every sample message must belong to an existing member.
        EXPECT_TRUE(state.memberById(message.userId)) << message.id;
    }
}

TEST(FakeState, SampleMembersCanTryEveryPublishingWindow) {
    FakeState state;
    state.loadSampleData();
    struct RightsCase {
        const char* userName;
        int role;
        bool repeats;       // the publish dialog's repeat lists (0x80)
        const char* shown;  // what the demo's members table says
    };
    const RightsCase cases[] = {
        {"demo", 6, true, "own repeat times in minutes or hours"},
        {"carrier", 1, true, "repeat posts every 3 minute(s) or more, up to 100 times"},
        {"admin", 3, true, "changes a message's kind (变更类型)"},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.userName);
        const FakeMember* member = state.memberByName(QString::fromUtf8(c.userName));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->role, c.role);
        // 0x80 is the right to the publish dialog's repeat lists and 0x100 the right to publish at
        // all; each sample member needs the latter.
        EXPECT_EQ((member->permission & 0x80) != 0, c.repeats);
        EXPECT_NE(member->permission & 0x100, 0) << "may publish";
        EXPECT_TRUE(memberRightsText(*member).contains(QString::fromUtf8(c.shown)))
            << memberRightsText(*member).toStdString();
    }
    // A default member has permission 0 and may not publish. With only 0x100 set the text names
    // the base length and no repeats.
    EXPECT_EQ(memberRightsText(FakeMember{}), "may not publish");
    FakeMember plain;
    plain.permission = 0x100;
    EXPECT_EQ(memberRightsText(plain), "publishes up to 108 characters; no repeat posts");
}

// Reads the advert from memory as a GIF. A loopCount of -1 means it repeats without end, and each
// frame needs a positive delay.
TEST(FakeState, SampleBannerAdvertIsAnAnimationThatLoops) {
    FakeState state;
    state.loadSampleData();
    QByteArray gif = state.gifAdvert().content;
    QBuffer buffer(&gif);
    QImageReader reader(&buffer, "gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_TRUE(reader.supportsAnimation());
    EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
    QList<QImage> frames;
    while (reader.canRead()) {
        const QImage frame = reader.read();
        ASSERT_FALSE(frame.isNull()) << reader.errorString().toStdString();
        EXPECT_GT(reader.nextImageDelay(), 0);
        // Frames are converted to one format so that the inequality check below compares pixels
        // and not formats.
        frames.append(frame.convertToFormat(QImage::Format_RGB32));
    }
    ASSERT_GE(frames.size(), 4);
    for (qsizetype i = 1; i < frames.size(); ++i)
        EXPECT_NE(frames[i], frames[i - 1]) << "frame " << i << " moves on";
}

}  // namespace

// Repeat posts are carried out as the service does: each interval after the schedule was made a
// copy of its message appears on the board and the count goes down, until none remain. The
// clock is the test's.
TEST(FakeState, RepeatPostsArePublishedAgainAtTheirIntervalAndCountDown) {
    FakeState state;
    FakeMember* alice = state.addMember({.userName = "alice", .password = "pw"});
    // The schedule and its parent message share this time, so the intervals below count from it.
    const QDateTime made(QDate(2026, 5, 4), QTime(10, 0));
    FakeMessage message;
    message.userId = alice->userId;
    message.type = 2;
    message.content = QStringLiteral("上海到宁波 散货\n13800001111");
    message.addTime = made;
    const qint64 parent = state.addMessage(message);
    FakeRepeatPost post;
    post.userId = alice->userId;
    post.parentId = parent;
    post.type = 2;
    post.content = QStringLiteral("上海到宁波 散货 13800001111");
    post.timeType = 1;
    post.timeInterval = 60;
    post.times = 3;
    post.remainTimes = 3;
    post.addTime = made;
    const qint32 id = state.addRepeatPost(post);

    // Interval 60, 3 times. At 59 s nothing is due. At 60 s one copy comes. At 60 and 119 s
    // nothing more, since under 60 s have passed since that copy. At 400 s one copy only, and the
    // next counts from 400, so 459 s gives none and 460 s gives the last. At 10000 s none remain.
    const struct {
        int seconds;    // the clock, after the schedule was made
        int newCopies;  // copies this call publishes
        int remain;     // remainTimes after it
    } steps[] = {
        {59, 0, 3},
        {60, 1, 2},
        {60, 0, 2},
        {119, 0, 2},
        // A late call brings one copy, and the next counts its interval from that one.
        {400, 1, 1},
        {459, 0, 1},
        {460, 1, 0},
        {10000, 0, 0},
    };
    int copies = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seconds);
        const QList<qint64> published = state.carryOutRepeatPosts(made.addSecs(step.seconds));
        ASSERT_EQ(published.size(), step.newCopies);
        copies += step.newCopies;
        EXPECT_EQ(state.repeatPost(id)->remainTimes, step.remain);
        for (const qint64 copyId : published) {
            const std::optional<FakeMessage> copy = state.message(copyId);
            ASSERT_TRUE(copy.has_value());
            EXPECT_NE(copyId, parent);
            EXPECT_EQ(copy->userId, alice->userId);
            EXPECT_EQ(copy->type, 2);
            // The copy takes the parent message's content, which differs from the schedule's own
            // content, not the schedule's.
            EXPECT_EQ(copy->content, message.content);
            EXPECT_EQ(copy->addTime, made.addSecs(step.seconds));
        }
    }
    EXPECT_EQ(copies, 3);
    // The parent plus three copies.
    EXPECT_EQ(state.messages().size(), 4);
}

// The sample member's schedule made "long ago" does not flood the demo's board at its start: its
// next copy comes one interval later.
TEST(FakeState, TheSampleRepeatPostContinuesOneIntervalAfterTheStart) {
    FakeState state;
    state.loadSampleData();
    const qsizetype before = state.messages().size();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(state.carryOutRepeatPosts(now.addSecs(60)).isEmpty());
    // After 60 s nothing is due, and after 301 s exactly one copy comes, the schedule's next
    // interval counted from the start rather than from its old addTime.
    EXPECT_EQ(state.carryOutRepeatPosts(now.addSecs(301)).size(), 1);
    EXPECT_EQ(state.messages().size(), before + 1);
}
