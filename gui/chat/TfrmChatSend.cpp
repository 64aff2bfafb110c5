// The chat window's sending and receiving (its share of TfrmChat): a text to the peer shown, the
// freight quote before it, a message that arrived, and what became of a sent message.
#include "gui/chat/TfrmChat.h"

#include "core/ChatThreadLink.h"
#include "core/GlobalValUtil.h"
#include "gui/chat/ChatComposer.h"
#include "gui/chat/ChatContactList.h"
#include "gui/chat/ChatLink.h"

#include <QDateTime>
#include <QPushButton>

namespace {

QString failureNote(ChatSendFailure why) {
    switch (why) {
        case ChatSendFailure::TooMany:
            return QStringLiteral("等待发送的消息过多，消息未发送");
        case ChatSendFailure::TooOld:
            return QStringLiteral("聊天连接长时间未恢复，消息未发送");
        case ChatSendFailure::SessionEnded:
            return QStringLiteral("聊天已退出或在别处登录，消息未发送");
        case ChatSendFailure::BadAddress:
            return QStringLiteral("联系人名称无效，消息未发送");
        case ChatSendFailure::Unavailable:
            return QStringLiteral("对方不在线，服务器退回了消息，消息未送达");
        case ChatSendFailure::Bounced:
            return QStringLiteral("服务器退回了消息，消息未送达");
        case ChatSendFailure::None:
            break;
    }
    return QStringLiteral("消息未发送");
}

}  // namespace

void TfrmChat::sendClick() {
    const QString text = composer->text();
    if (text.trimmed().isEmpty())
        return;  // nothing worth sending
    const QString name = pnlList->selectedName();
    if (name.isEmpty()) {
        // A refill of the list (a change of list) loses the selection: the text stays, and the
        // member learns why nothing went out.
        WriteLog(LogLevel::Error, "index == -1");
        composer->showNote(ChatComposer::NoContactNote);
        return;
    }
    if (!mLink.thread()) {
        // No chat at all: the text stays in the input for a later try.
        WriteLog(LogLevel::Info, "no chat thread, message kept: not sent");
        composer->showNote(ChatComposer::NotConnectedNote);
        return;
    }
    QuoteOrderMessage(name);
    SendText(name, text);
    // The chat thread keeps what it cannot send now and sends it once the connection is back.
    if (!mLink.connected())
        composer->showNote(ChatComposer::WaitingNote);
}

void TfrmChat::QuoteOrderMessage(const QString& name) {
    if (!mQuote.sendingTo(name))
        return;
    GlobalValUtil* state = GlobalValUtil::instance();
    const QString quote = state ? state->mChatPostText : QString();
    if (quote.isEmpty())
        return;
    if (mLink.takeQuote(name, quote))
        SendText(name, QStringLiteral("【 ") + quote + QStringLiteral(" 】 "));
}

bool TfrmChat::SendText(const QString& name, const QString& text) {
    ChatThreadLink* link = mLink.thread();
    if (!link)
        return false;
    mLink.wroteTo(name);
    composer->clear();
    composer->clearNote();
    mFailureNotes.remove(name);
    const QString id = link->sendmsg(name, text);
    const QString time = ChatLogPages::timeText(QDateTime::currentDateTime());
    mConversation->marks().sent(id, name, text, time, !mLink.connected());
    showLive(text, ChatConversation::ownName(), id, time);
    return true;
}

QString TfrmChat::sendStateChanged(const QString& id, ChatSendState state, ChatSendFailure why) {
    ChatSendMarks& marks = mConversation->marks();
    const QString peer = marks.peerOf(id);
    if (!marks.changed(id, state, why))
        return QString();
    WriteLog(LogLevel::Info, "chat message " + id.toUtf8() + " state " +
                                 QByteArray::number(int(state)) + ", reason " +
                                 QByteArray::number(int(why)));
    if (state == ChatSendState::Failed) {
        // A message to another contact than the one shown is told in the main window; the
        // reason shows below the input once his conversation does.
        mFailureNotes.insert(peer, failureNote(why));
        if (peer == mToUser)
            composer->showNote(failureNote(why));
    } else if (state == ChatSendState::Waiting)
        composer->showNote(ChatComposer::WaitingNote);
    else if (marks.waitingCount() == 0) {
        composer->clearNote(ChatComposer::WaitingNote);
        showFailureNote();
    }
    return peer;
}

void TfrmChat::showFailureNote() {
    if (composer->note().isEmpty() && mFailureNotes.contains(mToUser))
        composer->showNote(mFailureNotes.value(mToUser));
}

void TfrmChat::sendKept(const QString& id, const QString& peer, const QString& text) {
    mConversation->marks().kept(id, peer, text);
    if (peer == mToUser)
        mConversation->showUnsent(mToUser);
}

ChatSendMarks TfrmChat::takeSendMarks() {
    ChatSendMarks marks = mConversation->marks();
    marks.viewCleared();
    return marks;
}

const ChatSendMarks& TfrmChat::sendMarks() const {
    return mConversation->marks();
}

void TfrmChat::adoptSendMarks(const ChatSendMarks& marks) {
    mConversation->marks() = marks;
    mConversation->showUnsent(mToUser);
}

void TfrmChat::OnRecvMessage(const QString& user, const QString& text) {
    mQuote.messageFrom(user);
    if (!mToUser.isEmpty() && user != mToUser) {
        WriteLog(LogLevel::Debug, "update chat status = 2");
        pnlList->markUnread(user);
        return;
    }
    WriteLog(LogLevel::Debug, "current chat");
    if (mConversation->IsNewMessage(text))
        showLive(text, user);
}

void TfrmChat::showLive(const QString& text, const QString& sender, const QString& id,
                        const QString& time) {
    mConversation->showLive(text, sender, id, time);
    // There is a conversation now, whatever the first page said.
    btnChatLogs->setEnabled(true);
}

void TfrmChat::chatConnectionBack(bool afterGap) {
    composer->clearNote(ChatComposer::NotConnectedNote);
    // What the peer wrote while the link was dead may never have arrived live (a server that
    // cannot resume a stream wrote it into the dead connection); the service's history has it.
    if (afterGap && !mToUser.isEmpty()) {
        mConversation->keepLiveLines();
        RequestChatLogs(mToUser, 0, ChatLogPages::ConversationView);
    }
}

ChatDrafts TfrmChat::takeDrafts() {
    return composer->takeDrafts(mToUser);
}

void TfrmChat::adoptDrafts(const ChatDrafts& drafts) {
    composer->adoptDrafts(drafts, mToUser);
}
