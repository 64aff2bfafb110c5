#pragma once

#include "core/Messages.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCursor>

class QTextDocument;

// The chat window's sent messages whose fate is still open, and the marks on their lines in the
// conversation: a message the chat server has not yet taken is marked as waiting (it goes out
// again once the connection is back), one that was given up as not sent, one the server sent back
// as not delivered, with the reason. A message the server took loses its mark and is kept a while
// (at most KeptDelivered of them), so that a late answer sending it back still marks it; one the
// server sent back is forgotten once marked. One given up never left: the service's record lacks
// it, so it is kept (at most KeptGivenUp of them) and shown again, marked, wherever the
// conversation with its peer is shown. The chat thread keeps at most a bounded number waiting, so
// this stays bounded too.
//
// A line is found by its header's block and length: the view only grows at its end until it is
// filled anew (another contact, a history page), which forgets the lines; messages still waiting
// are then shown again by the window, and marked again.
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

    struct Unsent {
        QString id;
        QString text;
        QString time;
    };

    // A message went to `peer` with this id at `time` (as its line shows it); `waiting`: there is
    // no connection, it waits for one from the start.
    void sent(const QString& id, const QString& peer, const QString& text, const QString& time,
              bool waiting);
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
        bool confirmed = false;                          // the server took it
        QTextDocument* view = nullptr;                   // null while the line is not in view
        int block = -1;                                  // the header line's block
        int headerLength = 0;                            // the header's length before any mark
    };
    static void setMark(Entry& entry, const QString& mark);

    QHash<QString, Entry> mEntries;
    QStringList mOrder;
    QStringList mDelivered;  // the ids kept after delivery, oldest first
    QStringList mGivenUp;    // the ids kept after they were given up, oldest first
};
