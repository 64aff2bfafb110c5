#include "gui/chat/ChatConversation.h"

#include "core/MiscUtil.h"
#include "gui/chat/ChatLineWriter.h"
#include "gui/chat/ChatLogPages.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <utility>

ChatConversation::ChatConversation(QTextEdit* view) : mView(view) {
    mView->document()->setMaximumBlockCount(Blocks);
}

QString ChatConversation::ownName() {
    MiscUtil* util = MiscUtil::instance();
    return util ? util->localUserInfo.username : QString();
}

bool ChatConversation::isEmpty() const {
    return mView->document()->isEmpty();
}

void ChatConversation::clear() {
    mView->clear();
    mMarks.viewCleared();
}

void ChatConversation::pageAsked() {
    if (!std::exchange(mKeepLive, false))
        mLiveSincePage.clear();
}

QTextCursor ChatConversation::append(const QString& text, const QString& time,
                                     const QString& sender) {
    const QTextCursor headerEnd =
        ChatLineWriter::append(mView, text, time, sender, sender == ownName());
    mView->verticalScrollBar()->setValue(mView->verticalScrollBar()->maximum());
    return headerEnd;
}

void ChatConversation::showLive(const QString& text, const QString& sender, const QString& id,
                                QString time) {
    // In the form the history shows the same line in, so a line reads the same when the
    // conversation is loaded again.
    if (time.isEmpty())
        time = ChatLogPages::timeText(QDateTime::currentDateTime());
    mMarks.shown(id, append(text, time, sender));
    mLiveSincePage.append({text, time, sender, id});
    if (mLiveSincePage.size() > Blocks / 2)  // no more than the view could show
        mLiveSincePage.removeFirst();
}

bool ChatConversation::showPage(const QList<ChatLog>& page, const QString& peer) {
    if (page.isEmpty()) {
        // Lines sent or received while the page was on its way are history too.
        const bool lines = !isEmpty();
        showUnsent(peer);
        return lines;
    }
    mMarks.viewCleared();
    // The member's messages known here take their lines of the record (marked there), and a
    // message the server took twice stands once.
    const ChatSendMarks::PagePlaces places = mMarks.placeInPage(page, ownName(), peer);
    QList<ChatLog> entries;
    QStringList ids;
    for (int i = 0; i < page.size(); ++i) {
        if (!places.repeats[i]) {
            entries.append(page[i]);
            ids.append(places.idAt[i]);
        }
    }
    const QList<QTextCursor> headers = ChatLineWriter::showPage(mView, entries, ownName());
    for (int i = 0; i < ids.size(); ++i)
        mMarks.shown(ids[i], headers[i]);
    mView->verticalScrollBar()->setValue(mView->verticalScrollBar()->maximum());
    // What was sent or received while the page was on its way stays in view, unless the page
    // already holds it.
    for (const LiveLine& line : std::as_const(mLiveSincePage)) {
        const bool inPage = std::any_of(page.begin(), page.end(),
                                        [&](const ChatLog& entry) { return line.sameAs(entry); });
        if (!inPage)
            mMarks.shown(line.id, append(line.text, line.time, line.sender));
    }
    // What still waits for the connection is no part of the service's record yet.
    showUnsent(peer);
    // Only a message of the peer's that has not yet arrived live can come again as an echo of
    // the page: one already shown, or one the member wrote, would hide the peer's next message
    // with the same text.
    const ChatLog& newest = page.last();
    const bool newestShownLive =
        std::any_of(mLiveSincePage.cbegin(), mLiveSincePage.cend(),
                    [&](const LiveLine& line) { return line.sameAs(newest); });
    mLiveSincePage.clear();
    if (newest.sender == peer && !newestShownLive)
        RememberLastHistoryContent(page);
    return true;
}

void ChatConversation::showUnsent(const QString& peer) {
    for (const ChatSendMarks::Unsent& line : mMarks.unshownFor(peer))
        mMarks.shown(line.id, append(line.text, line.time, ownName()));
}

void ChatConversation::RememberLastHistoryContent(const QList<ChatLog>& list) {
    if (echoSkipped == 0 && !list.isEmpty())
        lastHistoryContent = list.last().content;
}

bool ChatConversation::IsNewMessage(const QString& text) {
    if (echoSkipped != 0 || text != lastHistoryContent)
        return true;
    echoSkipped = 1;
    return false;
}
