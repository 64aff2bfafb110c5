/*
 * Keeps one wanted request per view, numbered from a single counter shared by all views. It merges
 * history pages by message id and turns createDate text into the time shown.
 */
#include "gui/chat/ChatLogPages.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

qint64 ChatLogPages::begin(int view, const QString& peer) {
    // A new request replaces the view's earlier one: seq 3 for the panel makes a late answer to
    // seq 2 fail isWanted().
    mWanted[view] = Wanted{peer, ++mLastSeq};
    return mLastSeq;
}

bool ChatLogPages::isWanted(int view, const QString& peer, qint64 seq) const {
    const auto it = mWanted.constFind(view);
    return it != mWanted.constEnd() && it->seq == seq && it->peer == peer;
}

void ChatLogPages::forget(int view) {
    mWanted.remove(view);
}

void ChatLogPages::clearHistory() {
    mHistory.clear();
}

int ChatLogPages::addHistoryPage(const QList<ChatLog>& page) {
    // Ids already in the history, and ids met earlier in this same page, are skipped.
    QSet<qint64> shown;
    for (const ChatLog& entry : std::as_const(mHistory))
        shown.insert(entry.messageId);
    int added = 0;
    for (const ChatLog& entry : page) {
        if (shown.contains(entry.messageId))
            continue;
        shown.insert(entry.messageId);
        mHistory.append(entry);
        ++added;
    }
    // The service numbers messages in the order they were sent.
    std::stable_sort(mHistory.begin(), mHistory.end(),
                     [](const ChatLog& a, const ChatLog& b) { return a.messageId < b.messageId; });
    return added;
}

qint64 ChatLogPages::historyCursor() const {
    return mHistory.isEmpty() ? 0 : mHistory.front().messageId;
}

bool ChatLogPages::formatCreateDate(const QString& createDate, QString& shown) {
    bool ok = false;
    // A time with blanks at either end is not read as a number and is shown as received.
    const bool plainDigits =
        !createDate.isEmpty() && !createDate.front().isSpace() && !createDate.back().isSpace();
    const qint64 milliseconds = plainDigits ? createDate.toLongLong(&ok, 10) : 0;
    if (!ok) {
        shown = createDate;
        return false;
    }
    // Integer division drops the milliseconds: 1700000000999 gives second 1700000000.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(milliseconds / 1000).toLocalTime();
    shown = timeText(local);
    return true;
}

QString ChatLogPages::timeText(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
