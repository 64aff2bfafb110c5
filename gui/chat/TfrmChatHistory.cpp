// The chat window's history (its share of TfrmChat): the conversation's newest page, the history
// panel and its older pages, and the echo check between a page and live messages.
#include "gui/chat/TfrmChat.h"

#include "core/GlobalValUtil.h"
#include "gui/MainWindowLink.h"
#include "gui/widgets/NewestLineFollower.h"
#include "webapi/WebNormalAdapter.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

void TfrmChat::RequestChatLogs(const QString& peer, qint64 cursor, int mode) {
    const qint64 seq = mPages.begin(mode, peer);
    if (mode == ChatLogPages::ConversationView)
        mLiveSincePage.clear();
    if (WebNormalAdapter* web = MainWindowLink::currentAdapter())
        web->GetChatLogs(ownUserName(), peer, cursor, PageSize, mode, seq);
}

void TfrmChat::OnChatLogs(const MessageEvent&) {
    WebNormalAdapter* web = MainWindowLink::currentAdapter();
    if (!web)
        return;
    const Webapi_GetChatLogs& request = web->chatLogsRequest();
    const GetChatLogsPara para = request.mPara;
    if (!mPages.isWanted(para.mode, para.receiver, para.seq) || para.receiver != mToUser) {
        WriteLog(LogLevel::Debug, "chat-log page for " + para.receiver.toUtf8() +
                                      " dropped: no longer wanted (request " +
                                      QByteArray::number(para.seq) + ")");
        return;
    }
    mPages.forget(para.mode);
    const QList<ChatLog> page = request.mChatLogs;
    if (para.mode == ChatLogPages::ConversationView) {
        // Lines sent or received while the page was on its way are history too.
        btnChatLogs->setEnabled(!page.isEmpty() || !lstRecv->document()->isEmpty());
        if (page.isEmpty()) {
            showUnsentLines();
            return;
        }
        mMarks.viewCleared();
        ShowChatLogs(page, lstRecv);
        // What was sent or received while the page was on its way stays in view, unless the
        // page already holds it.
        for (const LiveLine& line : std::as_const(mLiveSincePage)) {
            const bool inPage = std::any_of(
                page.begin(), page.end(), [&](const ChatLog& entry) { return line.sameAs(entry); });
            if (!inPage)
                mMarks.shown(line.id, AppendMessage(line.text, line.time, line.sender, lstRecv));
        }
        // What still waits for the connection is no part of the service's record yet.
        showUnsentLines();
        // Only a message of the peer's that has not yet arrived live can come again as an echo
        // of the page: one already shown, or one the member wrote, would hide the peer's next
        // message with the same text.
        const ChatLog& newest = page.last();
        const bool newestShownLive =
            std::any_of(mLiveSincePage.cbegin(), mLiveSincePage.cend(),
                        [&](const LiveLine& line) { return line.sameAs(newest); });
        mLiveSincePage.clear();
        if (newest.sender == mToUser && !newestShownLive)
            RememberLastHistoryContent(page);
        return;
    }
    const bool firstPage = mPages.history().isEmpty();
    if (page.isEmpty() || mPages.addHistoryPage(page) == 0) {
        btnMore->setEnabled(false);
        if (page.isEmpty())
            return;
    }
    // The history opens at its newest line; an older page asked for with "查看更多" is shown
    // from its top, where the entries it brought are.
    if (firstPage)
        mLogsFollower->toEnd();
    ShowChatLogs(mPages.history(), edtLogs);
    if (!firstPage)
        edtLogs->verticalScrollBar()->setValue(0);
}

void TfrmChat::ShowChatLogs(const QList<ChatLog>& list, QTextEdit* view) {
    view->clear();
    for (const ChatLog& entry : list) {
        QString shown;
        if (!ChatLogPages::formatCreateDate(entry.createDate, shown))
            WriteLog(LogLevel::Warn, "chat-log entry " + QByteArray::number(entry.messageId) +
                                         " has a broken createDate, shown as received: " +
                                         entry.createDate.toUtf8());
        AppendMessage(entry.content, shown, entry.sender, view);
    }
}

void TfrmChat::RememberLastHistoryContent(const QList<ChatLog>& list) {
    if (echoSkipped == 0 && !list.isEmpty())
        lastHistoryContent = list.last().content;
}

bool TfrmChat::IsNewMessage(const QString& text) {
    if (echoSkipped != 0 || text != lastHistoryContent)
        return true;
    echoSkipped = 1;
    return false;
}

void TfrmChat::ClearHistoryPanel() {
    mPages.clearHistory();
    mPages.forget(ChatLogPages::HistoryPanel);
    if (edtLogs)
        edtLogs->clear();
}

void TfrmChat::btnChatLogsClick() {
    if (lstRecv->document()->isEmpty())
        return;
    pnlChatLogs->setVisible(pnlChatLogs->isHidden());
    updateWidth();
    const bool open = !pnlChatLogs->isHidden();
    if (open)
        ClearHistoryPanel();
    else
        mPages.forget(ChatLogPages::HistoryPanel);
    btnMore->setEnabled(true);
    if (open)
        RequestChatLogs(mToUser, 0, ChatLogPages::HistoryPanel);
}

void TfrmChat::btnMoreClick() {
    GlobalValUtil* state = GlobalValUtil::instance();
    qint64 cursor = mPages.historyCursor();
    if (cursor == 0 && state)
        cursor = state->mChatLogCursor.load();
    RequestChatLogs(mToUser, cursor, ChatLogPages::HistoryPanel);
}
