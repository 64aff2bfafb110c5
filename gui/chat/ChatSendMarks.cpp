/*
 * Tracks each message the member sends, by id, until it is delivered or fails, and keeps a mark
 * after its header line in the view while it waits or has failed. Lines reach it through shown(),
 * state changes through changed(), and a cleared view through viewCleared(). placeInPage() ties
 * known messages to a chat-log page, and unshownFor() lists the ones the page cannot hold.
 * Delivered, bounced and given-up entries sit in capped lists that drop their oldest entry;
 * failedMark() and restore() turn a failed entry into a ChatMarkStore::Mark and back.
 */
#include "gui/chat/ChatSendMarks.h"

#include "gui/chat/ChatLogPages.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

const QString ChatSendMarks::WaitingMark = QStringLiteral(" （未送达，连接恢复后自动重发）");
const QString ChatSendMarks::FailedMark = QStringLiteral(" （未发送）");
const QString ChatSendMarks::UnavailableMark = QStringLiteral(" （未送达：对方不在线）");
const QString ChatSendMarks::BouncedMark = QStringLiteral(" （未送达：服务器退回）");

// Orders grow with every entry, so a larger order is a newer message; mOrder keeps the same
// sequence for unshownFor().
void ChatSendMarks::add(const QString& id, Entry entry) {
    entry.order = ++mNextOrder;
    mEntries.insert(id, entry);
    mOrder.append(id);
}

void ChatSendMarks::sent(const QString& id, const QString& peer, const QString& text,
                         const QString& time, bool waiting) {
    // An id already known is ignored, so a repeated report keeps the first entry and its place in
    // the order.
    if (id.isEmpty() || mEntries.contains(id))
        return;
    Entry entry;
    entry.peer = peer;
    entry.text = text;
    entry.time = time;
    entry.state = waiting ? ChatSendState::Waiting : ChatSendState::Delivered;
    // placeInPage() looks only at entries with left set, so a waiting message is not looked for
    // until it is delivered or fails with the server holding it.
    entry.left = !waiting;
    entry.waited = waiting;
    // An unreadable time leaves sentAt invalid, which removes the lower time bound that
    // placeInPage() puts on the message's line.
    entry.sentAt = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    add(id, entry);
}

void ChatSendMarks::kept(const QString& id, const QString& peer, const QString& text) {
    if (id.isEmpty() || mEntries.contains(id))
        return;
    Entry entry;
    entry.peer = peer;
    entry.text = text;
    // When it was sent is not known; a line shown for it is stamped with the time it came back.
    entry.time = ChatLogPages::timeText(QDateTime::currentDateTime());
    entry.state = ChatSendState::Waiting;
    // With left set but neither sentAt nor failedAt, placeInPage() may give this entry any
    // unclaimed own line with the same text.
    entry.left = true;
    entry.waited = true;
    add(id, entry);
}

void ChatSendMarks::shown(const QString& id, const QTextCursor& headerEnd) {
    const auto it = mEntries.find(id);
    if (it == mEntries.end())
        return;
    // The line is found again later by its block number and header length in this document.
    it->view = headerEnd.document();
    it->block = headerEnd.blockNumber();
    it->headerLength = headerEnd.positionInBlock();
    const QString mark = markOf(*it);
    if (!mark.isEmpty())
        setMark(*it, mark);
}

bool ChatSendMarks::changed(const QString& id, ChatSendState state, ChatSendFailure why) {
    const auto it = mEntries.find(id);
    if (it == mEntries.end())
        return false;
    if (it->state == ChatSendState::Failed)
        return false;  // given up or sent back already: nothing comes of it any more
    it->state = state;
    switch (state) {
        case ChatSendState::Waiting:
            // waited stays set after a later delivery; placeInPage() looks for duplicate copies
            // only of such messages.
            it->waited = true;
            setMark(*it, WaitingMark);
            return true;
        case ChatSendState::Delivered:
            it->left = true;
            setMark(*it, QString());
            // Only the first delivery report enters mDelivered and leaves mOrder, which stops
            // unshownFor() from offering it again.
            if (!it->confirmed) {
                it->confirmed = true;
                mDelivered.append(id);
                mOrder.removeOne(id);
            }
            // Past KeptDelivered confirmed entries, the oldest one is forgotten altogether.
            if (mDelivered.size() > KeptDelivered)
                mEntries.remove(mDelivered.takeFirst());
            return true;
        case ChatSendState::Failed:
            break;
    }
    it->why = why;
    it->failedAt = QDateTime::currentDateTime();
    setMark(*it, markOf(*it));
    mDelivered.removeOne(id);
    // An unreachable peer or a bounce sets left, so the message's line is looked for in the
    // record; a given-up message is not.
    if (!givenUp(*it))
        it->left = true;
    keepFailed(id, *it);
    return true;
}

void ChatSendMarks::keepFailed(const QString& id, const Entry& entry) {
    const bool gone = givenUp(entry);
    // One the server had is in the record, where it is marked (placeInPage()).
    if (!gone)
        mOrder.removeOne(id);
    QStringList& kept = gone ? mGivenUp : mBounced;
    kept.append(id);
    // Each kind of failure has its own cap: past it, the oldest entry of that kind leaves both the
    // marks and mOrder.
    if (kept.size() > (gone ? KeptGivenUp : KeptBounced)) {
        const QString oldest = kept.takeFirst();
        mEntries.remove(oldest);
        mOrder.removeOne(oldest);
    }
}

void ChatSendMarks::restore(const ChatMarkStore::Mark& mark) {
    if (mark.id.isEmpty() || mEntries.contains(mark.id))
        return;
    Entry entry;
    entry.peer = mark.to;
    entry.text = mark.text;
    if (mark.at > 0)
        entry.sentAt = QDateTime::fromMSecsSinceEpoch(mark.at);
    if (mark.failed > 0)
        entry.failedAt = QDateTime::fromMSecsSinceEpoch(mark.failed);
    entry.time = ChatLogPages::timeText(entry.sentAt.isValid() ? entry.sentAt
                                                               : QDateTime::currentDateTime());
    entry.state = ChatSendState::Failed;
    // A stored reason outside the known range falls back to None, which givenUp() counts as given
    // up.
    entry.why = mark.why > int(ChatSendFailure::None) && mark.why <= int(ChatSendFailure::Bounced)
                    ? static_cast<ChatSendFailure>(mark.why)
                    : ChatSendFailure::None;
    entry.waited = mark.waited;
    entry.left = !givenUp(entry);
    add(mark.id, entry);
    // Goes through keepFailed() as a fresh failure would, so a restored entry counts against the
    // same caps.
    keepFailed(mark.id, entry);
}

std::optional<ChatMarkStore::Mark> ChatSendMarks::failedMark(const QString& id) const {
    const auto it = mEntries.constFind(id);
    if (it == mEntries.cend() || it->state != ChatSendState::Failed)
        return std::nullopt;
    // A message of a run before has no time it was sent: the time it came back is before it
    // went out again, which is what matching it in the record needs.
    const QDateTime at =
        it->sentAt.isValid()
            ? it->sentAt
            : QDateTime::fromString(it->time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return ChatMarkStore::Mark{id,
                               it->peer,
                               it->text,
                               at.isValid() ? at.toMSecsSinceEpoch() : 0,
                               int(it->why),
                               it->waited,
                               it->failedAt.isValid() ? it->failedAt.toMSecsSinceEpoch() : 0};
}

QString ChatSendMarks::markOf(const Entry& entry) {
    if (entry.state == ChatSendState::Waiting)
        return WaitingMark;
    if (entry.state != ChatSendState::Failed)
        return QString();
    if (entry.why == ChatSendFailure::Unavailable)
        return UnavailableMark;
    if (entry.why == ChatSendFailure::Bounced)
        return BouncedMark;
    return FailedMark;
}

// Failed for any reason other than Unavailable or Bounced, including None; such a message is
// listed by unshownFor() instead of being matched in the record.
bool ChatSendMarks::givenUp(const Entry& entry) {
    return entry.state == ChatSendState::Failed && entry.why != ChatSendFailure::Unavailable &&
           entry.why != ChatSendFailure::Bounced;
}

ChatSendMarks::PagePlaces ChatSendMarks::placeInPage(const QList<ChatLog>& page,
                                                     const QString& ownName,
                                                     const QString& peer) const {
    PagePlaces places;
    places.idAt.fill(QString(), page.size());
    places.repeats.fill(false, page.size());
    QList<qint64> stamps(page.size(), 0);
    QList<bool> stamped(page.size(), false);
    for (int i = 0; i < page.size(); ++i) {
        bool ok = false;
        // A createDate that is not a number leaves its line unstamped, so the time bounds below
        // never exclude that line and it is never marked as a repeat.
        stamps[i] = page[i].createDate.toLongLong(&ok);
        stamped[i] = ok;
    }
    // The newest known message takes the newest line of its text: a text the member sent more
    // than once is matched in order.
    QList<const Entry*> known;
    QStringList ids;
    for (auto it = mEntries.cbegin(); it != mEntries.cend(); ++it) {
        if (it->peer == peer && it->left && !givenUp(*it)) {
            known.append(&*it);
            ids.append(it.key());
        }
    }
    QList<int> byOrder(known.size());
    for (int k = 0; k < known.size(); ++k)
        byOrder[k] = k;
    std::sort(byOrder.begin(), byOrder.end(),
              [&](int a, int b) { return known[a]->order > known[b]->order; });
    const auto ownLine = [&](int i, const QString& text) {
        return page[i].sender == ownName && page[i].content == text && places.idAt[i].isEmpty();
    };
    QList<int> taken(known.size(), -1);
    for (int k : byOrder) {
        const Entry& entry = *known[k];
        for (int i = int(page.size()) - 1; i >= 0; --i) {
            if (!ownLine(i, entry.text) || places.repeats[i])
                continue;
            // A line stamped after the message came back is a later message of the same text.
            if (entry.failedAt.isValid() && stamped[i] &&
                stamps[i] > entry.failedAt.toMSecsSinceEpoch() + ClockSlackMs)
                continue;
            if (entry.sentAt.isValid() && stamped[i] &&
                stamps[i] < entry.sentAt.toMSecsSinceEpoch() - ClockSlackMs)
                break;  // older than the message: no line of its
            places.idAt[i] = ids[k];
            taken[k] = i;
            break;
        }
    }
    // The other copies of a message that may have gone twice, close to its own line.
    for (int k : byOrder) {
        const int at = taken[k];
        // Only a message that once waited and took a stamped line is searched for copies. An own
        // line of the same text stamped within RepeatSpanMs of that line is hidden; lines claimed
        // by other messages are kept by ownLine().
        if (at < 0 || !known[k]->waited || !stamped[at])
            continue;
        for (int i = 0; i < page.size(); ++i) {
            if (i != at && ownLine(i, known[k]->text) && stamped[i] &&
                std::abs(stamps[i] - stamps[at]) <= RepeatSpanMs)
                places.repeats[i] = true;
        }
    }
    return places;
}

void ChatSendMarks::viewCleared() {
    // With no line, setMark() does nothing until shown() runs again, and unshownFor() offers open
    // entries once more.
    for (Entry& entry : mEntries)
        entry.view = nullptr;
}

QList<ChatSendMarks::Unsent> ChatSendMarks::unshownFor(const QString& peer) const {
    QList<Unsent> unsent;
    for (const QString& id : mOrder) {
        const Entry& entry = mEntries[id];
        // Open means still waiting, or given up; delivered messages and those the server held
        // belong to the record.
        const bool open = entry.state == ChatSendState::Waiting || givenUp(entry);
        if (entry.peer == peer && open && !entry.view)
            unsent.append({id, entry.text, entry.time});
    }
    return unsent;
}

QString ChatSendMarks::peerOf(const QString& id) const {
    const auto it = mEntries.constFind(id);
    return it == mEntries.cend() ? QString() : it->peer;
}

int ChatSendMarks::waitingCount() const {
    int count = 0;
    for (const Entry& entry : mEntries)
        count += entry.state == ChatSendState::Waiting ? 1 : 0;
    return count;
}

void ChatSendMarks::setMark(Entry& entry, const QString& mark) {
    if (!entry.view)
        return;
    const QTextBlock block = entry.view->findBlockByNumber(entry.block);
    // length() counts the block separator, so length() - 1 is the text length; a line shorter than
    // the recorded header is left alone.
    if (!block.isValid() || block.length() - 1 < entry.headerLength)
        return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + entry.headerLength);
    // Selects from the header's end to the line's end, so a new mark replaces an earlier one and
    // an empty mark removes it. With header length 30 and block length 45, positions 30 to 44 are
    // replaced.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    // Waiting is gray; every failure mark is dark red.
    format.setForeground(mark == WaitingMark ? QColor(Qt::gray) : QColor(0xc0, 0, 0));
    cursor.insertText(mark, format);
}
