// The marks on the lines of sent messages without a screen: waiting while the server has not
// taken a message, none once it has, not sent when given up, and not delivered with the reason
// when the server sends it back, also after it was taken; a message given up before it left shown
// again, marked, once the conversation with its peer is filled anew (another window, another
// contact), and only the latest of those kept.
#include "gui/chat/ChatSendMarks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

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
        EXPECT_EQ(marks.peerOf(QStringLiteral("id-1")),
                  c.shownAgain ? QStringLiteral("bob") : QString());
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

}  // namespace
