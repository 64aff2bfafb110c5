// The marks on the lines of sent messages without a screen: waiting while the server has not
// taken a message, none once it has, not sent when given up, and not delivered with the reason
// when the server sends it back, also after it was taken; a message given up before it left shown
// again, marked, once the conversation with its peer is filled anew (another window, another
// contact), and only the latest of those kept; the member's messages found on their lines of a
// page of the service's record, marked there, and a message the server took twice standing once;
// what became of a message in one run marked the same way in the next.
#include "gui/chat/ChatSendMarks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

namespace {

struct Step {
    ChatSendState state;
    ChatSendFailure why;
};

TEST(ChatSendMarksTest, EachLineEndsWithTheMarkOfWhatBecameOfItsMessage) {
    const struct {
        const char* what;
        bool waitingAtFirst;
        std::vector<Step> steps;
        QString mark;  // at the end of the line's header
    } cases[] = {
        {"taken at once", false, {{ChatSendState::Delivered, ChatSendFailure::None}}, QString()},
        {"waiting", true, {}, ChatSendMarks::WaitingMark},
        {"waiting, then taken",
         true,
         {{ChatSendState::Delivered, ChatSendFailure::None}},
         QString()},
        {"given up",
         true,
         {{ChatSendState::Failed, ChatSendFailure::TooOld}},
         ChatSendMarks::FailedMark},
        {"sent back: the receiver is away",
         false,
         {{ChatSendState::Failed, ChatSendFailure::Unavailable}},
         ChatSendMarks::UnavailableMark},
        {"sent back after it was taken",
         false,
         {{ChatSendState::Delivered, ChatSendFailure::None},
          {ChatSendState::Failed, ChatSendFailure::Unavailable}},
         ChatSendMarks::UnavailableMark},
        {"sent back for another reason after a wait",
         true,
         {{ChatSendState::Delivered, ChatSendFailure::None},
          {ChatSendState::Failed, ChatSendFailure::Bounced}},
         ChatSendMarks::BouncedMark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument view;
        QTextCursor cursor(&view);
        const QString header = QStringLiteral("(10:00:00) me:");
        cursor.insertText(header);
        QTextCursor headerEnd = cursor;
        headerEnd.setKeepPositionOnInsert(true);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("  你好"));

        ChatSendMarks marks;
        marks.sent(QStringLiteral("id-1"), QStringLiteral("bob"), QStringLiteral("你好"),
                   QStringLiteral("10:00:00"), c.waitingAtFirst);
        marks.shown(QStringLiteral("id-1"), headerEnd);
        for (const Step& step : c.steps)
            EXPECT_TRUE(marks.changed(QStringLiteral("id-1"), step.state, step.why));
        EXPECT_EQ(view.firstBlock().text(), header + c.mark);
        EXPECT_EQ(view.lastBlock().text(), QStringLiteral("  你好"));
        EXPECT_EQ(marks.waitingCount(), c.mark == ChatSendMarks::WaitingMark ? 1 : 0);
    }
}

TEST(ChatSendMarksTest, OnlyTheLatestTakenMessagesAreKeptForALateAnswer) {
    ChatSendMarks marks;
    const int sent = ChatSendMarks::KeptDelivered + 10;
    for (int i = 0; i < sent; ++i) {
        const QString id = QStringLiteral("id-%1").arg(i);
        marks.sent(id, QStringLiteral("bob"), QStringLiteral("t"), QStringLiteral("10:00"), false);
        EXPECT_TRUE(marks.changed(id, ChatSendState::Delivered));
    }
    // The oldest are forgotten; the latest can still be marked.
    EXPECT_FALSE(
        marks.changed(QStringLiteral("id-0"), ChatSendState::Failed, ChatSendFailure::Unavailable));
    EXPECT_TRUE(marks.changed(QStringLiteral("id-%1").arg(sent - 1), ChatSendState::Failed,
                              ChatSendFailure::Unavailable));
    // Marked once: then forgotten.
    EXPECT_FALSE(marks.changed(QStringLiteral("id-%1").arg(sent - 1), ChatSendState::Failed,
                               ChatSendFailure::Unavailable));
}

// A line as the conversation writes it: its header, and a cursor at the header's end.
QTextCursor writeLine(QTextDocument& view, const QString& text) {
    QTextCursor cursor(&view);
    cursor.movePosition(QTextCursor::End);
    if (!view.isEmpty())
        cursor.insertBlock();
    cursor.insertText(QStringLiteral("(10:00:00) me:"));
    QTextCursor headerEnd = cursor;
    headerEnd.setKeepPositionOnInsert(true);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("  ") + text);
    return headerEnd;
}

TEST(ChatSendMarksTest, AMessageGivenUpBeforeItLeftIsShownAgainMarkedWithItsPeer) {
    const struct {
        const char* what;
        ChatSendFailure why;
        bool shownAgain;  // the service's record lacks it: the view shows it again, marked
    } cases[] = {
        {"too many waiting", ChatSendFailure::TooMany, true},
        {"waiting too long", ChatSendFailure::TooOld, true},
        {"the chat session ended", ChatSendFailure::SessionEnded, true},
        {"a bad address", ChatSendFailure::BadAddress, true},
        {"the receiver is away: the server had it", ChatSendFailure::Unavailable, false},
        {"sent back by the server", ChatSendFailure::Bounced, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument first;
        ChatSendMarks marks;
        marks.sent(QStringLiteral("id-1"), QStringLiteral("bob"), QStringLiteral("明天装车"),
                   QStringLiteral("10:00:00"), true);
        marks.sent(QStringLiteral("id-2"), QStringLiteral("ann"), QStringLiteral("到了吗"),
                   QStringLiteral("10:00:01"), true);
        marks.shown(QStringLiteral("id-1"), writeLine(first, QStringLiteral("明天装车")));
        EXPECT_EQ(marks.peerOf(QStringLiteral("id-1")), QStringLiteral("bob"));
        EXPECT_TRUE(marks.changed(QStringLiteral("id-1"), ChatSendState::Failed, c.why));
        // Told once: a second word on it changes nothing.
        EXPECT_FALSE(marks.changed(QStringLiteral("id-1"), ChatSendState::Failed, c.why));
        EXPECT_FALSE(marks.changed(QStringLiteral("id-1"), ChatSendState::Delivered));

        // Another window or another contact: the view is filled anew.
        marks.viewCleared();
        const QList<ChatSendMarks::Unsent> bob = marks.unshownFor(QStringLiteral("bob"));
        ASSERT_EQ(bob.size(), c.shownAgain ? 1 : 0);
        // Known still: one sent back is marked on its line of the record.
        EXPECT_EQ(marks.peerOf(QStringLiteral("id-1")), QStringLiteral("bob"));
        EXPECT_EQ(marks.waitingCount(), 1);  // ann's still waits
        if (!c.shownAgain)
            continue;
        EXPECT_EQ(bob.front().text, QStringLiteral("明天装车"));
        EXPECT_EQ(bob.front().time, QStringLiteral("10:00:00"));
        QTextDocument second;
        marks.shown(bob.front().id, writeLine(second, bob.front().text));
        EXPECT_EQ(second.firstBlock().text(),
                  QStringLiteral("(10:00:00) me:") + ChatSendMarks::FailedMark);
        EXPECT_TRUE(marks.unshownFor(QStringLiteral("bob")).isEmpty());  // in view now
        ASSERT_EQ(marks.unshownFor(QStringLiteral("ann")).size(), 1);
    }
}

TEST(ChatSendMarksTest, OnlyTheLatestGivenUpMessagesAreKept) {
    ChatSendMarks marks;
    const int sent = ChatSendMarks::KeptGivenUp + 10;
    for (int i = 0; i < sent; ++i) {
        const QString id = QStringLiteral("id-%1").arg(i);
        marks.sent(id, QStringLiteral("bob"), QString::number(i), QStringLiteral("10:00"), true);
        EXPECT_TRUE(marks.changed(id, ChatSendState::Failed, ChatSendFailure::TooMany));
    }
    const QList<ChatSendMarks::Unsent> kept = marks.unshownFor(QStringLiteral("bob"));
    ASSERT_EQ(kept.size(), ChatSendMarks::KeptGivenUp);
    EXPECT_EQ(kept.front().text, QString::number(sent - ChatSendMarks::KeptGivenUp));
    EXPECT_EQ(kept.back().text, QString::number(sent - 1));
    EXPECT_TRUE(marks.peerOf(QStringLiteral("id-0")).isEmpty());
}

// A page entry of the record: the member's ("me") or the peer's ("bob"), stamped `at` ms.
ChatLog logLine(const QString& sender, const QString& text, qint64 at) {
    ChatLog entry;
    entry.sender = sender;
    entry.receiver = sender == QStringLiteral("me") ? QStringLiteral("bob") : QStringLiteral("me");
    entry.createDate = QString::number(at);
    entry.content = text;
    return entry;
}

TEST(ChatSendMarksTest, TheMembersMessagesAreFoundOnTheirLinesOfTheRecordAndStandOnce) {
    const QDateTime sentAt = QDateTime::currentDateTime().addSecs(-60);
    const QString time = sentAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const qint64 t =
        QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    struct Sent {
        const char* id;
        const char* text;
        bool waitingAtFirst;
        std::vector<Step> steps;
    };
    const struct {
        const char* what;
        std::vector<Sent> sent;
        // What became of "k", from a run before, for bob: "明天装车" (None: there is no "k").
        ChatSendFailure kept;
        QList<ChatLog> page;
        QStringList idAt;  // per entry
        QList<bool> repeats;
        QString unshown;  // bob's message shown again after the page, if any
        int marked;       // lines of the page marked waiting or sent back
    } cases[] = {
        {"waiting after it left, the record has its copy from the dead link",
         {{"a", "明天装车", false, {{ChatSendState::Waiting, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("bob", "几点？", t - hour), logLine("me", "明天装车", t + 5000)},
         {"", "a"},
         {false, false},
         {},
         1},
        {"delivered after a wait, the server took it twice",
         {{"a",
           "明天装车",
           false,
           {{ChatSendState::Waiting, ChatSendFailure::None},
            {ChatSendState::Delivered, ChatSendFailure::None}}},
          {"b", "好", false, {{ChatSendState::Waiting, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("me", "明天装车", t + 5000), logLine("me", "好", t + 6000),
          logLine("me", "明天装车", t + 40000), logLine("bob", "收到", t + 50000),
          logLine("me", "好", t + 41000)},
         {"", "", "a", "", "b"},
         {true, true, false, false, false},
         {},
         1},
        {"two messages with one text, each taken once: both stand",
         {{"a", "好", false, {{ChatSendState::Waiting, ChatSendFailure::None}}},
          {"b", "好", false, {{ChatSendState::Waiting, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t + 1000), logLine("me", "好", t + 2000)},
         {"a", "b"},
         {false, false},
         {},
         2},
        {"taken at once: the same text sent long before is another message",
         {{"a", "好", false, {{ChatSendState::Delivered, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t - hour), logLine("me", "好", t + 1000)},
         {"", "a"},
         {false, false},
         {},
         0},
        {"never went twice: a copy close by is the member's from elsewhere",
         {{"a", "好", false, {{ChatSendState::Delivered, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t + 1000), logLine("me", "好", t + 2000)},
         {"", "a"},
         {false, false},
         {},
         0},
        {"waiting since before the link: the old line of its text is not it",
         {{"a", "好", true, {}}},
         ChatSendFailure::None,
         {logLine("me", "好", t - hour)},
         {""},
         {false},
         "a",
         0},
        {"waiting after it left, not yet in the record: shown again",
         {{"a", "好", false, {{ChatSendState::Waiting, ChatSendFailure::None}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t - hour)},
         {""},
         {false},
         "a",
         0},
        {"given up before it left: never a line of the record",
         {{"a",
           "好",
           false,
           {{ChatSendState::Waiting, ChatSendFailure::None},
            {ChatSendState::Failed, ChatSendFailure::TooOld}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t + 1000)},
         {""},
         {false},
         "a",
         0},
        {"sent back: marked on its line",
         {{"a", "好", false, {{ChatSendState::Failed, ChatSendFailure::Unavailable}}}},
         ChatSendFailure::None,
         {logLine("me", "好", t + 1000)},
         {"a"},
         {false},
         {},
         1},
        {"from a run before, sent back, stored twice",
         {},
         ChatSendFailure::Unavailable,
         {logLine("me", "明天装车", t - 2 * hour), logLine("bob", "在吗", t - hour),
          logLine("me", "明天装车", t + 1000), logLine("me", "明天装车", t + 3000)},
         {"", "", "", "k"},
         {false, false, true, false},
         {},
         1},
        {"from a run before, given up as too old: shown again, the record's line is another",
         {},
         ChatSendFailure::TooOld,
         {logLine("me", "明天装车", t + 1000)},
         {""},
         {false},
         "k",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatSendMarks marks;
        if (c.kept != ChatSendFailure::None) {
            marks.kept(QStringLiteral("k"), QStringLiteral("bob"), QStringLiteral("明天装车"));
            EXPECT_EQ(marks.peerOf(QStringLiteral("k")), QStringLiteral("bob"));
            EXPECT_TRUE(marks.changed(QStringLiteral("k"), ChatSendState::Failed, c.kept));
        }
        // Another contact's message with the same text takes nothing of bob's.
        marks.sent(QStringLiteral("ann-1"), QStringLiteral("ann"), QStringLiteral("好"), time,
                   false);
        for (const Sent& sent : c.sent) {
            const QString id = QString::fromLatin1(sent.id);
            marks.sent(id, QStringLiteral("bob"), QString::fromUtf8(sent.text), time,
                       sent.waitingAtFirst);
            for (const Step& step : sent.steps)
                marks.changed(id, step.state, step.why);
        }
        marks.viewCleared();
        const ChatSendMarks::PagePlaces places =
            marks.placeInPage(c.page, QStringLiteral("me"), QStringLiteral("bob"));
        EXPECT_EQ(places.idAt, c.idAt);
        EXPECT_EQ(places.repeats, c.repeats);

        // The lines as the conversation writes them: each known message marked on its own.
        QTextDocument view;
        for (int i = 0; i < c.page.size(); ++i) {
            if (places.repeats[i])
                continue;
            const QTextCursor header = writeLine(view, c.page[i].content);
            marks.shown(places.idAt[i], header);
        }
        const QList<ChatSendMarks::Unsent> unshown = marks.unshownFor(QStringLiteral("bob"));
        ASSERT_EQ(unshown.size(), c.unshown.isEmpty() ? 0 : 1);
        if (!c.unshown.isEmpty()) {
            EXPECT_EQ(unshown.front().id, c.unshown);
        }
        const QString text = view.toPlainText();
        EXPECT_EQ(
            text.count(ChatSendMarks::WaitingMark) + text.count(ChatSendMarks::UnavailableMark),
            c.marked)
            << text.toStdString();
    }
}

}  // namespace

// What became of a message in one run is read back in the next (through what the member's files
// keep of it): one the server sent back is marked on its line of the record, not on an older
// line of the same text nor on a later one; one given up is shown again, marked. A message of a run
// before (kept()) is matched the same way.
TEST(ChatSendMarksTest, AMessageThatFailedInARunBeforeIsMarkedInTheNext) {
    const QDateTime sentAt = QDateTime::currentDateTime().addSecs(-60);
    const QString time = sentAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const qint64 t =
        QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    const struct {
        const char* what;
        bool ofARunBefore;  // kept(), not sent() in the run it failed in
        ChatSendFailure why;
        QString mark;
        bool shownAgain;
    } cases[] = {
        {"the receiver is away", false, ChatSendFailure::Unavailable,
         ChatSendMarks::UnavailableMark, false},
        {"sent back", false, ChatSendFailure::Bounced, ChatSendMarks::BouncedMark, false},
        {"kept from a run before, then the receiver is away", true, ChatSendFailure::Unavailable,
         ChatSendMarks::UnavailableMark, false},
        {"given up, waiting too long", false, ChatSendFailure::TooOld, ChatSendMarks::FailedMark,
         true},
        {"kept from a run before, given up", true, ChatSendFailure::TooOld,
         ChatSendMarks::FailedMark, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatSendMarks before;
        const QString id = QStringLiteral("tv-1");
        if (c.ofARunBefore)
            before.kept(id, QStringLiteral("bob"), QStringLiteral("明天装车"));
        else
            before.sent(id, QStringLiteral("bob"), QStringLiteral("明天装车"), time, true);
        EXPECT_FALSE(before.failedMark(id)) << "not failed yet";
        ASSERT_TRUE(before.changed(id, ChatSendState::Failed, c.why));
        const std::optional<ChatMarkStore::Mark> mark = before.failedMark(id);
        ASSERT_TRUE(mark);
        EXPECT_FALSE(before.failedMark(QStringLiteral("unknown")));

        ChatSendMarks next;
        next.restore(*mark);
        EXPECT_EQ(next.peerOf(id), QStringLiteral("bob"));
        EXPECT_EQ(next.waitingCount(), 0);
        EXPECT_FALSE(next.changed(id, ChatSendState::Delivered)) << "its outcome stays";
        QTextDocument view;
        if (c.shownAgain) {
            const QList<ChatSendMarks::Unsent> bob = next.unshownFor(QStringLiteral("bob"));
            ASSERT_EQ(bob.size(), 1);
            EXPECT_EQ(bob.front().text, QStringLiteral("明天装车"));
            next.shown(bob.front().id, writeLine(view, bob.front().text));
        } else {
            EXPECT_TRUE(next.unshownFor(QStringLiteral("bob")).isEmpty());
            const qint64 stamp = c.ofARunBefore ? QDateTime::currentMSecsSinceEpoch() : t + 1000;
            // The same text again an hour after it came back is another message, delivered.
            const QList<ChatLog> page{
                logLine("me", "明天装车", t - hour), logLine("me", "明天装车", stamp),
                logLine("me", "明天装车", QDateTime::currentMSecsSinceEpoch() + hour)};
            const ChatSendMarks::PagePlaces places =
                next.placeInPage(page, QStringLiteral("me"), QStringLiteral("bob"));
            EXPECT_EQ(places.idAt, (QStringList{QString(), id, QString()}));
            EXPECT_EQ(places.repeats, (QList<bool>{false, false, false}));
            next.shown(id, writeLine(view, page[1].content));
        }
        EXPECT_EQ(view.firstBlock().text(), QStringLiteral("(10:00:00) me:") + c.mark);
    }
}
