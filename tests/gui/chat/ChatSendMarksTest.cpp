// The marks on the lines of sent messages without a screen: waiting while the server has not
// taken a message, none once it has, not sent when given up, and not delivered with the reason
// when the server sends it back, also after it was taken.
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

}  // namespace
