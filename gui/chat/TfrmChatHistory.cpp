// The chat window's chat-log pages (its share of TfrmChat): each page asked for, and each page
// that came, to the conversation or to the history panel it was asked for.
#include "gui/chat/TfrmChat.h"

#include "core/GlobalValUtil.h"
#include "gui/MainWindowLink.h"
#include "gui/chat/ChatHistoryPanel.h"
#include "webapi/WebNormalAdapter.h"

#include <QPushButton>

void TfrmChat::RequestChatLogs(const QString& peer, qint64 cursor, int mode) {
    // begin records the page asked for in this mode and returns its sequence number; the number
    // travels with the request, and OnChatLogs uses it to tell the awaited answer from a late one.
    const qint64 seq = mPages.begin(mode, peer);
    if (mode == ChatLogPages::ConversationView)
        mConversation->pageAsked();
    // With no current adapter nothing goes out, but mPages still counts the page as asked for.
    if (WebNormalAdapter* web = MainWindowLink::currentAdapter())
        web->GetChatLogs(ChatConversation::ownName(), peer, cursor, PageSize, mode, seq);
}

void TfrmChat::OnChatLogs(const MessageEvent&) {
    WebNormalAdapter* web = MainWindowLink::currentAdapter();
    if (!web)
        return;
    const Webapi_GetChatLogs& request = web->chatLogsRequest();
    const GetChatLogsPara para = request.mPara;
    // A page is dropped when mPages no longer awaits that mode, peer and sequence, or when the
    // member has since moved to another peer.
    if (!mPages.isWanted(para.mode, para.receiver, para.seq) || para.receiver != mToUser) {
        WriteLog(LogLevel::Debug, "chat-log page for " + para.receiver.toUtf8() +
                                      " dropped: no longer wanted (request " +
                                      QByteArray::number(para.seq) + ")");
        return;
    }
    // Once its page has come, the mode is no longer awaited.
    mPages.forget(para.mode);
    const QList<ChatLog> page = request.mChatLogs;
    if (para.mode == ChatLogPages::ConversationView)
        btnChatLogs->setEnabled(mConversation->showPage(page, mToUser));
    else
        pnlChatLogs->addPage(page, ChatConversation::ownName());
}

void TfrmChat::btnChatLogsClick() {
    // With an empty conversation the button does nothing.
    if (mConversation->isEmpty())
        return;
    pnlChatLogs->setVisible(pnlChatLogs->isHidden());
    updateWidth();
    const bool open = !pnlChatLogs->isHidden();
    // Opening the panel clears it for a fresh first page; closing it drops any page still awaited,
    // so a late answer is not added to a hidden panel.
    if (open)
        pnlChatLogs->clear();
    else
        mPages.forget(ChatLogPages::HistoryPanel);
    pnlChatLogs->btnMore->setEnabled(true);
    if (open)
        RequestChatLogs(mToUser, 0, ChatLogPages::HistoryPanel);
}

void TfrmChat::btnMoreClick() {
    GlobalValUtil* state = GlobalValUtil::instance();
    qint64 cursor = mPages.historyCursor();
    // Before the panel has a cursor of its own (0), the shared mChatLogCursor is used.
    if (cursor == 0 && state)
        cursor = state->mChatLogCursor.load();
    RequestChatLogs(mToUser, cursor, ChatLogPages::HistoryPanel);
}
