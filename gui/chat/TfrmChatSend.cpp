// The chat window's sending (its share of TfrmChat): the send key, the input's text and the
// drafts per contact, the freight quote, the lines of sent messages and their marks until the
// chat server has taken them.
#include "gui/chat/TfrmChat.h"

#include "chat/ContactManager.h"
#include "core/ChatThreadLink.h"
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "gui/chat/ChatSession.h"

#include <QAction>
#include <QColor>
#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Two blanks before every line of a message's text.
const QString kIndent = QStringLiteral("  ");

const QString kWaitingNote = QStringLiteral("聊天连接中断，消息将在连接恢复后自动发送");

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

const QString TfrmChat::NoContactNote = QStringLiteral("请先选择联系人，消息未发送");
const QString TfrmChat::NotConnectedNote = QStringLiteral("未连接聊天服务器，消息未发送");

void TfrmChat::setSendStyle(int index) {
    index = index != 0 ? 1 : 0;
    if (MiscUtil* util = MiscUtil::instance())
        util->ChatSendStyleIndex = index;
    Enter1->setChecked(index == 0);
    CtrlEnter1->setChecked(index == 1);
    if (index == 0)
        act1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    else
        act1->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

bool TfrmChat::sendKeyPressed(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    // The send key is Enter alone, or Ctrl+Enter: Enter with another key held never sends.
    const bool sends = Enter1->isChecked() ? held == Qt::NoModifier : held == Qt::ControlModifier;
    if (sends) {
        sendClick();
        return true;
    }
    if (held & (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Ctrl+Enter or Shift+Enter while Enter alone sends, Shift+Enter while Ctrl+Enter does:
        // a line break, the same as Enter gives where it does not send.
        edtSend->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    return false;
}

void TfrmChat::showSendNote(const QString& text) {
    lblSendNote->setText(text);
}

void TfrmChat::sendClick() {
    const QString text = edtSend->toPlainText();
    if (text.trimmed().isEmpty())
        return;  // nothing worth sending
    const int index = lbxContacts->currentRow();
    if (index < 0) {
        // A refill of the list (a change of list) loses the selection: the text stays, and the
        // member learns why nothing went out.
        WriteLog(LogLevel::Error, "index == -1");
        showSendNote(NoContactNote);
        return;
    }
    const QString name = lbxContacts->item(index)->text();
    if (!mSession.thread()) {
        // No chat at all: the text stays in the input for a later try.
        WriteLog(LogLevel::Info, "no chat thread, message kept: not sent");
        showSendNote(NotConnectedNote);
        return;
    }
    QuoteOrderMessage(name);
    SendText(name, text);
    // The chat thread keeps what it cannot send now and sends it once the connection is back.
    if (!mSession.mChatConnected)
        showSendNote(kWaitingNote);
}

void TfrmChat::QuoteOrderMessage(const QString& name) {
    if (!mQuote.sendingTo(name))
        return;
    GlobalValUtil* state = GlobalValUtil::instance();
    const QString quote = state ? state->mChatPostText : QString();
    if (quote.isEmpty())
        return;
    bool due = false;
    {
        ContactManager& store = ContactManager::instance();
        AutoLock lock(store.GetLock());
        std::vector<std::unique_ptr<OrderMsg>>* list = nullptr;
        if (!store.FindOrderMsg(name, quote, list) && list) {
            store.AddOrderMsg(quote, list);
            due = true;
        }
    }
    if (due)
        SendText(name, QStringLiteral("【 ") + quote + QStringLiteral(" 】 "));
}

bool TfrmChat::SendText(const QString& name, const QString& text) {
    ChatThreadLink* link = mSession.thread();
    if (!link)
        return false;
    ContactManager& store = ContactManager::instance();
    if (!store.IsLastContact(name))
        store.AddLastContact(name);
    edtSend->clear();
    lblSendNote->clear();
    const QString id = link->sendmsg(name, text);
    const QString time = ChatLogPages::timeText(QDateTime::currentDateTime());
    mMarks.sent(id, name, text, time, !mSession.mChatConnected);
    showLive(text, ownUserName(), id, time);
    return true;
}

void TfrmChat::sendStateChanged(const QString& id, ChatSendState state, ChatSendFailure why) {
    if (!mMarks.changed(id, state, why))
        return;
    WriteLog(LogLevel::Info, "chat message " + id.toUtf8() + " state " +
                                 QByteArray::number(int(state)) + ", reason " +
                                 QByteArray::number(int(why)));
    if (state == ChatSendState::Failed)
        showSendNote(failureNote(why));
    else if (state == ChatSendState::Waiting)
        showSendNote(kWaitingNote);
    else if (mMarks.waitingCount() == 0 && lblSendNote->text() == kWaitingNote)
        lblSendNote->clear();
}

void TfrmChat::showUnsentLines() {
    for (const ChatSendMarks::Unsent& line : mMarks.unshownFor(mToUser))
        mMarks.shown(line.id, AppendMessage(line.text, line.time, ownUserName(), lstRecv));
}

ChatSendMarks TfrmChat::takeSendMarks() {
    ChatSendMarks marks = mMarks;
    marks.viewCleared();
    return marks;
}

void TfrmChat::adoptSendMarks(const ChatSendMarks& marks) {
    mMarks = marks;
    showUnsentLines();
}

QTextCursor TfrmChat::AppendMessage(const QString& text, const QString& time, const QString& sender,
                                    QTextEdit* view) {
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(sender == ownUserName() ? QColor(Qt::blue) : QColor(Qt::black));
    if (!view->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    // insertText never reads markup: what a peer typed is shown as typed.
    cursor.insertText(
        QStringLiteral("(") + time + QStringLiteral(") ") + sender + QStringLiteral(":"), format);
    // Stays at the header's end while the text goes in after it.
    QTextCursor headerEnd = cursor;
    headerEnd.setKeepPositionOnInsert(true);
    // Every line of the text starts after the two blanks: a line of its own, and one that the
    // view's width wraps (the blanks hang in front of the first line of each).
    const qreal indent = QFontMetricsF(view->document()->defaultFont()).horizontalAdvance(kIndent);
    QTextBlockFormat body;
    body.setLeftMargin(indent);
    body.setTextIndent(-indent);
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreak)) {
        cursor.insertBlock(body);
        cursor.insertText(kIndent + line, format);
    }
    if (view == lstRecv)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    return headerEnd;
}

void TfrmChat::OnRecvMessage(const QString& user, const QString& text) {
    mQuote.messageFrom(user);
    if (!mToUser.isEmpty() && user != mToUser) {
        WriteLog(LogLevel::Debug, "update chat status = 2");
        ContactManager::instance().SetStatus(user, 2);
        lbxContacts->viewport()->update();
        return;
    }
    WriteLog(LogLevel::Debug, "current chat");
    if (IsNewMessage(text))
        showLive(text, user);
}

void TfrmChat::showLive(const QString& text, const QString& sender, const QString& id,
                        QString time) {
    // In the form the history shows the same line in, so a line reads the same when the
    // conversation is loaded again.
    if (time.isEmpty())
        time = ChatLogPages::timeText(QDateTime::currentDateTime());
    const QTextCursor headerEnd = AppendMessage(text, time, sender, lstRecv);
    mMarks.shown(id, headerEnd);
    mLiveSincePage.append({text, time, sender, id});
    if (mLiveSincePage.size() > ConversationBlocks / 2)  // no more than the view could show
        mLiveSincePage.removeFirst();
    // There is a conversation now, whatever the first page said.
    btnChatLogs->setEnabled(true);
}

void TfrmChat::chatConnectionBack(bool afterGap) {
    if (lblSendNote->text() == NotConnectedNote)
        lblSendNote->clear();
    // What the peer wrote while the link was dead may never have arrived live (a server that
    // cannot resume a stream wrote it into the dead connection); the service's history has it.
    // The lines shown live stay in view where the page lacks them (the service may not have
    // stored the member's own yet).
    if (afterGap && !mToUser.isEmpty()) {
        const QList<LiveLine> live = mLiveSincePage;
        RequestChatLogs(mToUser, 0, ChatLogPages::ConversationView);
        mLiveSincePage = live;
    }
}

ChatDrafts TfrmChat::takeDrafts() {
    ChatDrafts drafts = mDrafts;
    drafts.keep(mToUser, edtSend->toPlainText());
    return drafts;
}

void TfrmChat::adoptDrafts(const ChatDrafts& drafts) {
    mDrafts = drafts;
    const QString draft = mDrafts.take(mToUser);
    if (!draft.isEmpty()) {
        edtSend->setPlainText(draft);
        edtSend->moveCursor(QTextCursor::End);
    }
}
