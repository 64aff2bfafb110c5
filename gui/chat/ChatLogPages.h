#pragma once

#include "webapi/ChatLog.h"

#include <QHash>
#include <QList>
#include <QString>

class QDateTime;

// The chat window's history bookkeeping, without widgets: which chat-log page each view still
// waits for, the entries of the history panel, and how an entry's time is shown.
//
// Every request gets a number; only the page of the newest request of its view, for the peer it
// was made for, is taken. A page that comes back after the member moved to another peer, or
// after a newer request of the same view, is stale and dropped.
class ChatLogPages {
public:
    static constexpr int ConversationView = 1;
    static constexpr int HistoryPanel = 2;

    // Numbers a new request of `view` for `peer`; earlier requests of that view become stale.
    qint64 begin(int view, const QString& peer);
    // Whether the page of request `seq` of `view` for `peer` is the one still wanted.
    bool isWanted(int view, const QString& peer, qint64 seq) const;
    // The view waits for nothing any more (its page, if it comes, is dropped).
    void forget(int view);

    // The history panel's entries, oldest first.
    const QList<ChatLog>& history() const { return mHistory; }
    void clearHistory();
    // Adds a page to the history panel: entries already shown are skipped and the panel stays
    // in message order (older pages go above). Returns how many entries were added.
    int addHistoryPage(const QList<ChatLog>& page);
    // Where the next older page starts: the id of the oldest entry shown (0 when none).
    qint64 historyCursor() const;

    // A createDate (milliseconds since 1970 as decimal text) as local "yyyy-MM-dd hh:mm:ss",
    // whole seconds. False, with `shown` = the text as received, when it is not a decimal
    // integer.
    static bool formatCreateDate(const QString& createDate, QString& shown);
    // A local time as the views show it, "yyyy-MM-dd hh:mm:ss": a page's entries and the lines
    // shown live alike.
    static QString timeText(const QDateTime& local);

private:
    struct Wanted {
        QString peer;
        qint64 seq = 0;
    };
    QHash<int, Wanted> mWanted;
    qint64 mLastSeq = 0;
    QList<ChatLog> mHistory;
};
