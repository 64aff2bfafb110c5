#pragma once

#include "core/ChatMarkStore.h"
#include "core/Messages.h"
#include "webapi/ChatLog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <optional>

class QTextDocument;

// The chat window's sent messages whose fate is still open, and the marks on their lines in the
// conversation: a message the chat server has not yet taken is marked as waiting (it goes out
// again once the connection is back), one that was given up as not sent, one the server sent back
// as not delivered, with the reason. A message the server took loses its mark and is kept a while
// (at most KeptDelivered of them), so that a late answer sending it back still marks it. One the
// server sent back is kept (at most KeptBounced of them), so that its line is marked wherever the
// conversation with its peer is shown. One given up never left: the service's record lacks it, so
// it is kept (at most KeptGivenUp of them) and shown again, marked, wherever the conversation with
// its peer is shown. A message a run before left waiting is known here too, from the chat
// thread's word (kept()). The chat thread keeps at most a bounded number waiting, so this stays
// bounded too.
//
// A line is found by its header's block and length: the view only grows at its end until it is
// filled anew (another contact, a history page), which forgets the lines; messages still waiting
// are then shown again by the window, and marked again. In a page of the service's record a
// message that may have reached the server is found by its text among the member's lines
// (placeInPage()).
//
// UI thread only.
class ChatSendMarks {
public:
    static const QString WaitingMark;
    static const QString FailedMark;
    static const QString UnavailableMark;
    static const QString BouncedMark;
    static constexpr int KeptDelivered = 100;
    static constexpr int KeptGivenUp = 100;
    static constexpr int KeptBounced = 100;
    // How far the service's clock may be ahead of ours: a line of the record stamped earlier than
    // this before a message was sent is not that message.
    static constexpr qint64 ClockSlackMs = 2 * 60 * 1000;
    // Copies of one message the server took twice (once from a link that died, again after the
    // message went out once more) are stamped at most this far apart.
    static constexpr qint64 RepeatSpanMs = 10 * 60 * 1000;

    struct Unsent {
        QString id;
        QString text;
        QString time;
    };

    // Where the messages known here stand in a page of the conversation's record.
    struct PagePlaces {
        QStringList idAt;     // per entry of the page: the message it is, empty: none known
        QList<bool> repeats;  // per entry: another copy of a message shown at its own entry
    };

    // A message went to `peer` with this id at `time` (as its line shows it); `waiting`: there is
    // no connection, it waits for one from the start.
    void sent(const QString& id, const QString& peer, const QString& text, const QString& time,
              bool waiting);
    // A message a run before left waiting goes to `peer` with this id: it may have reached the
    // server before that run ended.
    void kept(const QString& id, const QString& peer, const QString& text);
    // A message of a run before that was sent back or given up (as failedMark() gave it): its
    // line is marked as it was in that run, wherever the conversation with its peer is shown.
    void restore(const ChatMarkStore::Mark& mark);
    // What is kept on disk of a message sent back or given up; none while the id is not known
    // here or its message has not failed.
    std::optional<ChatMarkStore::Mark> failedMark(const QString& id) const;
    // The message's line was shown: `headerEnd` stands at the end of its header line. A message
    // that waits gets its mark there.
    void shown(const QString& id, const QTextCursor& headerEnd);
    // What became of it (and why it failed); returns whether the id was known here and still
    // open (one given up stays as it is).
    bool changed(const QString& id, ChatSendState state,
                 ChatSendFailure why = ChatSendFailure::None);
    // The view was emptied: no line is known any more.
    void viewCleared();
    // The messages to `peer` that wait, or were given up, and have no line in view, in the order
    // they were sent.
    QList<Unsent> unshownFor(const QString& peer) const;
    // Which entries of `page` (the conversation with `peer`; the member is `ownName`) are the
    // member's messages known here that may have reached the server: each is the newest line of
    // his with its text not earlier than it was sent nor later than it came back (and not taken
    // by a newer one). A message
    // that may have gone twice (it waited after it was sent) has the other copies of its text
    // stamped close to its line as repeats: they are one message.
    PagePlaces placeInPage(const QList<ChatLog>& page, const QString& ownName,
                           const QString& peer) const;
    // Whom the message with this id went to; empty when it is not known here.
    QString peerOf(const QString& id) const;
    // How many sent messages wait for the server.
    int waitingCount() const;

private:
    struct Entry {
        QString peer;
        QString text;
        QString time;
        ChatSendState state = ChatSendState::Delivered;  // Delivered: sent, nothing heard yet
        ChatSendFailure why = ChatSendFailure::None;     // why it failed
        bool confirmed = false;                          // the server took it
        bool left = false;              // it went out on a connection (it may be in the record)
        bool waited = false;            // it waited after it was sent, or since a run before
        QDateTime sentAt;               // when it was sent; invalid: not known (a run before)
        QDateTime failedAt;             // when it was sent back or given up; invalid: not known
        qint64 order = 0;               // the order in which messages became known here
        QTextDocument* view = nullptr;  // null while the line is not in view
        int block = -1;                 // the header line's block
        int headerLength = 0;           // the header's length before any mark
    };
    static void setMark(Entry& entry, const QString& mark);
    static QString markOf(const Entry& entry);
    // Given up before it left (not sent back by the server).
    static bool givenUp(const Entry& entry);
    void add(const QString& id, Entry entry);
    // Keeps the failed message `id` among those sent back or given up, within their bound.
    void keepFailed(const QString& id, const Entry& entry);

    QHash<QString, Entry> mEntries;
    QStringList mOrder;
    QStringList mDelivered;  // the ids kept after delivery, oldest first
    QStringList mGivenUp;    // the ids kept after they were given up, oldest first
    QStringList mBounced;    // the ids kept after the server sent them back, oldest first
    qint64 mNextOrder = 0;
};
