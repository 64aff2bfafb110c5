#include "gui/chat/ChatSendMarks.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

const QString ChatSendMarks::WaitingMark = QStringLiteral(" （未送达，连接恢复后自动重发）");
const QString ChatSendMarks::FailedMark = QStringLiteral(" （未发送）");
const QString ChatSendMarks::UnavailableMark = QStringLiteral(" （未送达：对方不在线）");
const QString ChatSendMarks::BouncedMark = QStringLiteral(" （未送达：服务器退回）");

void ChatSendMarks::sent(const QString& id, const QString& peer, const QString& text,
                         const QString& time, bool waiting) {
    if (id.isEmpty() || mEntries.contains(id))
        return;
    Entry entry;
    entry.peer = peer;
    entry.text = text;
    entry.time = time;
    entry.state = waiting ? ChatSendState::Waiting : ChatSendState::Delivered;
    mEntries.insert(id, entry);
    mOrder.append(id);
}

void ChatSendMarks::shown(const QString& id, const QTextCursor& headerEnd) {
    const auto it = mEntries.find(id);
    if (it == mEntries.end())
        return;
    it->view = headerEnd.document();
    it->block = headerEnd.blockNumber();
    it->headerLength = headerEnd.positionInBlock();
    if (it->state == ChatSendState::Waiting)
        setMark(*it, WaitingMark);
    else if (it->state == ChatSendState::Failed)
        setMark(*it, FailedMark);
}

bool ChatSendMarks::changed(const QString& id, ChatSendState state, ChatSendFailure why) {
    const auto it = mEntries.find(id);
    if (it == mEntries.end())
        return false;
    if (it->state == ChatSendState::Failed)
        return false;  // given up already: nothing comes of it any more
    it->state = state;
    switch (state) {
        case ChatSendState::Waiting:
            setMark(*it, WaitingMark);
            return true;
        case ChatSendState::Delivered:
            setMark(*it, QString());
            if (!it->confirmed) {
                it->confirmed = true;
                mDelivered.append(id);
                mOrder.removeOne(id);
            }
            if (mDelivered.size() > KeptDelivered)
                mEntries.remove(mDelivered.takeFirst());
            return true;
        case ChatSendState::Failed:
            if (why != ChatSendFailure::Unavailable && why != ChatSendFailure::Bounced) {
                // Given up before it left: kept, to be shown again with its peer.
                setMark(*it, FailedMark);
                mDelivered.removeOne(id);
                mGivenUp.append(id);
                if (mGivenUp.size() > KeptGivenUp) {
                    const QString oldest = mGivenUp.takeFirst();
                    mEntries.remove(oldest);
                    mOrder.removeOne(oldest);
                }
                return true;
            }
            setMark(*it, why == ChatSendFailure::Unavailable ? UnavailableMark : BouncedMark);
            break;
    }
    mEntries.erase(it);
    mOrder.removeOne(id);
    mDelivered.removeOne(id);
    return true;
}

void ChatSendMarks::viewCleared() {
    for (Entry& entry : mEntries)
        entry.view = nullptr;
}

QList<ChatSendMarks::Unsent> ChatSendMarks::unshownFor(const QString& peer) const {
    QList<Unsent> unsent;
    for (const QString& id : mOrder) {
        const Entry& entry = mEntries[id];
        const bool open =
            entry.state == ChatSendState::Waiting || entry.state == ChatSendState::Failed;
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
    if (!block.isValid() || block.length() - 1 < entry.headerLength)
        return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + entry.headerLength);
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(mark == WaitingMark ? QColor(Qt::gray) : QColor(0xc0, 0, 0));
    cursor.insertText(mark, format);
}
