#pragma once

#include "gui/chat/ChatSendMarks.h"
#include "webapi/ChatLog.h"

#include <QList>
#include <QString>

class QTextEdit;

// What the chat window's conversation view shows with the peer in view: the newest page of the
// chat log, the messages sent and received live since that page was asked for (kept in view when
// the page comes, unless it holds them), the messages that still wait for the chat server with
// their marks (on the page's own line where the record holds the message already; a message the
// server took twice stands once), and the echo check (the first live message that only repeats the
// page's newest entry from the peer is not shown twice). It keeps its newest lines only.
//
// Owned by the chat window; UI thread only.
class ChatConversation {
public:
    // Lines kept (a message takes one for its sender and time and one per line of text).
    static constexpr int Blocks = 1000;

    explicit ChatConversation(QTextEdit* view);

    // The member's own user name, whose lines are blue.
    static QString ownName();

    bool isEmpty() const;
    // Another peer: the view is emptied, and no line of it is known any more.
    void clear();
    // A page was asked for: what is shown live from now on is kept in view when it comes.
    void pageAsked();
    // The next page asked for also keeps what was shown live before it (after a gap in the
    // connection: the service may not hold the member's own lines yet).
    void keepLiveLines() { mKeepLive = true; }
    // A message shown as it is sent (`id`, at `time`) or received (no id; now).
    void showLive(const QString& text, const QString& sender, const QString& id = QString(),
                  QString time = QString());
    // The newest page of the conversation with `peer` arrived: it replaces what the view
    // showed, live lines and waiting messages kept. Returns whether the view has lines.
    bool showPage(const QList<ChatLog>& page, const QString& peer);
    // Lines for the messages to `peer` that wait and are not in view.
    void showUnsent(const QString& peer);
    // Whether a live message from the peer in view is to be shown (false for the one echo).
    bool IsNewMessage(const QString& text);

    // The sent messages whose fate is open, and their marks.
    ChatSendMarks& marks() { return mMarks; }

private:
    // A message shown live (sent or received) since the conversation page was asked for.
    struct LiveLine {
        QString text;
        QString time;
        QString sender;
        QString id;  // a sent message's id, empty for a received one
        // The same text from the same sender as the page's `entry`.
        bool sameAs(const ChatLog& entry) const {
            return sender == entry.sender && text == entry.content;
        }
    };
    QTextCursor append(const QString& text, const QString& time, const QString& sender);
    void RememberLastHistoryContent(const QList<ChatLog>& list);

    QTextEdit* mView;
    QList<LiveLine> mLiveSincePage;
    bool mKeepLive = false;
    ChatSendMarks mMarks;
    int echoSkipped = 0;
    QString lastHistoryContent;
};
