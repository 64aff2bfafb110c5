// The outcome of one publication without a screen: which ends of a publish may have gone out,
// and what the check of the member's newest own messages decides.
#include "gui/publish/PublishCheck.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

namespace {

using Outcome = PublishCheck::Outcome;
using State = PublishCheck::State;

SelfMsg row(qint32 id, const QString& content) {
    SelfMsg message;
    message.id = id;
    message.type = 1;
    message.content = content;
    return message;
}

// Transport failures (no reply, a broken exchange, an unexpected HTTP status, an unparsable reply)
// give Unanswered and leave the check Waiting and busy. Service codes such as 301 or 202, and
// client or server errors, give Refused and go back to Idle. Only status 0 stores the id passed
// in, here 812.
TEST(PublishCheckTest, AnEndWithoutAnAnswerIsCheckedNeverTakenAsNotSent) {
    const struct {
        const char* name;
        qint32 status;
        Outcome outcome;
        State state;
    } cases[] = {
        {"published", 0, Outcome::Published, State::Idle},
        {"no reply at all", ERR_NO_REPLY, Outcome::Unanswered, State::Waiting},
        {"exchange broken", ERR_REQUEST_FAILED, Outcome::Unanswered, State::Waiting},
        {"an unexpected HTTP status", ERR_OTHER_STATUS, Outcome::Unanswered, State::Waiting},
        {"a reply that does not parse", ERR_PARSE_REPLY, Outcome::Unanswered, State::Waiting},
        {"no publishing rights", 301, Outcome::Refused, State::Idle},
        {"token expired", 202, Outcome::Refused, State::Idle},
        {"address not found", ERR_CLIENT_REQUEST, Outcome::Refused, State::Idle},
        {"not implemented", ERR_SERVER, Outcome::Refused, State::Idle},
    };
    // A fresh PublishCheck for each case, so no state carries over from the previous status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishCheck check;
        EXPECT_FALSE(check.busy());
        // sent moves Idle to Posting and records the text and type. Both must survive publishEnded
        // whatever its outcome, as the last two checks show.
        check.sent(QStringLiteral("上海到宁波"), 2);
        EXPECT_EQ(check.state(), State::Posting);
        EXPECT_TRUE(check.busy());
        EXPECT_EQ(check.publishEnded(c.status, 812), c.outcome);
        EXPECT_EQ(check.state(), c.state);
        // busy is true exactly when the state is not Idle.
        EXPECT_EQ(check.busy(), c.state != State::Idle);
        EXPECT_EQ(check.publishedId(), c.status == 0 ? 812 : 0);
        EXPECT_EQ(check.text(), QStringLiteral("上海到宁波"));
        EXPECT_EQ(check.type(), 2);
    }
}

// After an unanswered publish, checkEnded reads the member's newest own messages. A match yields
// its id. Differences in line breaks and in outer or repeated blanks still match. Of two copies,
// the first listed (12) wins. A prefix alone is no match. Any non-zero check status gives
// Unconfirmed, even when a matching row is present.
TEST(PublishCheckTest, TheNewestOwnMessagesDecide) {
    const QString sent = QStringLiteral("上海到宁波 拼箱\n电话 13800001111");
    const struct {
        const char* name;
        qint32 status;
        QList<SelfMsg> newest;
        Outcome outcome;
        qint32 id;
    } cases[] = {
        {"among the newest",
         0,
         {row(9, QStringLiteral("别的")), row(8, sent), row(3, QStringLiteral("旧的"))},
         Outcome::Found,
         8},
        {"stored with other line breaks and blanks",
         0,
         {row(9, QStringLiteral(" 上海到宁波  拼箱\r\n电话 13800001111 "))},
         Outcome::Found,
         9},
        {"the newest copy when there are two",
         0,
         {row(12, sent), row(5, sent)},
         Outcome::Found,
         12},
        {"not there", 0, {row(9, QStringLiteral("上海到宁波 拼箱"))}, Outcome::NotPublished, 0},
        {"no own messages at all", 0, {}, Outcome::NotPublished, 0},
        {"the check got no answer", ERR_NO_REPLY, {row(8, sent)}, Outcome::Unconfirmed, 0},
        {"the check was refused", 203, {}, Outcome::Unconfirmed, 0},
        {"the check's reply did not parse", ERR_PARSE_REPLY, {}, Outcome::Unconfirmed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishCheck check;
        check.sent(sent, 1);
        // checkEnded is only meaningful after publishEnded has left the check Waiting, so a
        // failure here stops the case.
        ASSERT_EQ(check.publishEnded(ERR_NO_REPLY, 0), Outcome::Unanswered);
        EXPECT_EQ(check.checkEnded(c.status, c.newest), c.outcome);
        EXPECT_EQ(check.publishedId(), c.id);
        // With the default constructor one look settles the matter: after Found, NotPublished or
        // Unconfirmed alike, busy is false.
        EXPECT_FALSE(check.busy());
        // The next publication starts afresh.
        check.sent(QStringLiteral("下一条"), 3);
        // sent clears the id found for the previous text.
        EXPECT_EQ(check.publishedId(), 0);
    }
    // A text of blanks only matches nothing, not even a row of blanks, so 0 stays the "not found"
    // value.
    EXPECT_EQ(PublishCheck::findText({row(4, QStringLiteral("  "))}, QStringLiteral(" ")), 0);
}

// A slow service may store the message after the first look: a text not found (or a look that
// failed) before the last look keeps the result unknown; only the last look decides "not
// published". Between the looks no request runs, so "发布" may be pressed (and is asked about).
TEST(PublishCheckTest, OnlyTheLastLookTakesATextAsNotPublished) {
    const QString sent = QStringLiteral("上海到宁波");
    const QList<SelfMsg> without = {row(3, QStringLiteral("旧的"))};
    const QList<SelfMsg> with = {row(7, sent), row(3, QStringLiteral("旧的"))};
    const struct {
        const char* name;
        // statuses, newest and outcomes run in parallel: entry i describes look i.
        QList<qint32> statuses;        // of the looks in turn
        QList<QList<SelfMsg>> newest;  // what each look reads
        QList<Outcome> outcomes;
    } cases[] = {
        {"stored before the second look",
         {0, 0},
         {without, with},
         {Outcome::NotYetFound, Outcome::Found}},
        {"never stored",
         {0, 0, 0},
         {without, without, without},
         {Outcome::NotYetFound, Outcome::NotYetFound, Outcome::NotPublished}},
        {"a failed look in between",
         {ERR_NO_REPLY, 0, 0},
         {{}, without, with},
         {Outcome::NotYetFound, Outcome::NotYetFound, Outcome::Found}},
        {"the last look failed",
         {0, 0, ERR_NO_REPLY},
         {without, without, {}},
         {Outcome::NotYetFound, Outcome::NotYetFound, Outcome::Unconfirmed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PublishCheck(3) allows three looks. Before the last, a miss or a failed look gives
        // NotYetFound. The last gives NotPublished or Unconfirmed. Found ends the looks early, as
        // in the first case after two.
        PublishCheck check(3);
        check.sent(sent, 1);
        ASSERT_EQ(check.publishEnded(ERR_NO_REPLY, 0), Outcome::Unanswered);
        for (int i = 0; i < c.statuses.size(); ++i) {
            SCOPED_TRACE(i);
            // Between looks the state stays Waiting with no look running. checkStarted marks one
            // in flight, and checkEnded clears it and counts it in checksDone.
            EXPECT_EQ(check.state(), State::Waiting);
            EXPECT_FALSE(check.running());
            check.checkStarted();
            EXPECT_TRUE(check.running());
            const Outcome outcome = check.checkEnded(c.statuses[i], c.newest[i]);
            EXPECT_EQ(outcome, c.outcomes[i]);
            EXPECT_EQ(check.checksDone(), i + 1);
            // The check stays busy only while NotYetFound leaves looks to come.
            EXPECT_EQ(check.busy(), outcome == Outcome::NotYetFound);
            EXPECT_FALSE(check.running());
        }
        // 7 is the id of the row in `with` that holds the sent text.
        EXPECT_EQ(check.publishedId(), c.outcomes.last() == Outcome::Found ? 7 : 0);
        // A new text starts its own looks.
        check.sent(QStringLiteral("下一条"), 2);
        // A new text resets the look count and goes back to Posting.
        EXPECT_EQ(check.checksDone(), 0);
        EXPECT_EQ(check.state(), State::Posting);
    }
}

// note gives the dialog's status line for each outcome, empty for Published and Refused. boxText
// is non-empty only for NotPublished and Unconfirmed, and none of the boxes blames the network
// ("网络异常").
TEST(PublishCheckTest, EachOutcomeTellsTheMemberWhereItStands) {
    const struct {
        Outcome outcome;
        const char* note;
        bool box;  // the member is told what to do next before "发布" works again
    } cases[] = {
        {Outcome::Published, "", false},
        {Outcome::Refused, "", false},
        {Outcome::Unanswered, "发布结果未知，正在核对…", false},
        {Outcome::NotYetFound, "发布结果未知，服务器可能仍在处理，稍后再核对…", false},
        {Outcome::Found, "已核对：信息已经发布", false},
        {Outcome::NotPublished, "已核对：信息没有发布", true},
        {Outcome::Unconfirmed, "发布结果未知", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // The expected notes are UTF-8 literals, so they are decoded before the comparison.
        EXPECT_EQ(PublishCheck::note(c.outcome), QString::fromUtf8(c.note));
        EXPECT_EQ(!PublishCheck::boxText(c.outcome).isEmpty(), c.box);
        EXPECT_FALSE(PublishCheck::boxText(c.outcome).contains(QStringLiteral("网络异常")));
    }
    EXPECT_TRUE(
        PublishCheck::boxText(Outcome::Unconfirmed).startsWith(QStringLiteral("发布结果未知")));
    EXPECT_TRUE(PublishCheck::boxText(Outcome::NotPublished).contains(QStringLiteral("再次发布")));
}

}  // namespace
