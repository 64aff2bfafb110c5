// The main window's share of chat: the chat thread, the chat window and the chat thread's events.
#include "gui/InfoBox.h"
#include "gui/main/TfrmClientMain.h"

#include "chat/ContactManager.h"
#include "chat/XChatRecvThread.h"
#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/board/BoardPage.h"
#include "gui/chat/TfrmChat.h"
#include "gui/main/ChatStatusNote.h"
#include "gui/main/MainAdverts.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/WindowForward.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/postinfo2_tag.h"

#include <QBoxLayout>
#include <QListWidget>

namespace {

void chatLog(const QByteArray& text) {
    writeLog(LogLevel::Debug, Const::kLogUi, text);
}

}  // namespace

void TfrmClientMain::installChatReceivers() {
    for (uint message : {MSG_XCHAT_CONNECTED, MSG_XCHAT_DISCONNECTED, MSG_XCHAT_BUDDY_ADDED,
                         MSG_XCHAT_CHAT_MESSAGE, MSG_XCHAT_ROSTER, MSG_XCHAT_PRESENCE_CHANGED,
                         MSG_GET_LAST_CONTACT_RESULT, MSG_GET_USER_NAME_RESULT})
        mReceiver->on(message, [this](const MessageEvent& m) { OnChatEvent(m); });
    connect(this, &TfrmClientMain::memberLoggedIn, this, &TfrmClientMain::followChatMember);
    connect(this, &TfrmClientMain::memberLoggedOut, this, &TfrmClientMain::endChatForLogout);

    // The note sits right of the advert text, a widget of its own beside the bar's other notes.
    lblChatStatus = new ChatStatusNote(pnlStatusBar);
    if (auto* row = qobject_cast<QBoxLayout*>(pnlStatusBar->layout()))
        row->insertWidget(row->indexOf(mAdverts->pnlButtomAdvContent) + 1, lblChatStatus);
}

void TfrmClientMain::followChatMember() {
    MiscUtil* util = MiscUtil::instance();
    if (!mChatThread || !util)
        return;
    if (util->localUserInfo.username == mChatMember) {
        // The same member keeps his session; after his log-out it connects again.
        mChatThread->login(util->localUserInfo.username, util->localUserInfo.password);
        return;
    }
    // The thread is made once per run; a different member logs in to it afresh, and nothing of
    // the member before (his chat window, his contacts) stays on screen.
    mChatMember = util->localUserInfo.username;
    writeLog(LogLevel::Info, "ClientMain", "chat session for another member");
    if (TfrmChat* chat = chatWindow())
        delete chat;
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mChatPostPeer.clear();
    mChatConnected = false;
    mChatThread->login(util->localUserInfo.username, util->localUserInfo.password);
}

void TfrmClientMain::StartChatThread() {
    GlobalValUtil* state = GlobalValUtil::instance();
    MiscUtil* util = MiscUtil::instance();
    if (mChatThread || !state || !util || state->mChatThread)
        return;
    auto* thread =
        new XChatRecvThread(XChatRecvThread::Options::fromSettings(util->clientSettings()));
    // Whoever ends the thread also takes it out of the shared state.
    mChatThread.reset(thread, [](XChatRecvThread* ending) {
        if (GlobalValUtil* shared = GlobalValUtil::instance();
            shared && shared->mChatThread == ending)
            shared->mChatThread = nullptr;
        delete ending;
    });
    state->mChatThread = thread;
    thread->SetHwnd(mReceiver->handle());
    mChatMember = util->localUserInfo.username;
    thread->setAccount(util->localUserInfo.username, util->localUserInfo.password);
    thread->resume();
}

void TfrmClientMain::endChatForLogout() {
    mChatConnected = false;
    lblChatStatus->dismiss();
    if (mChatThread)
        mChatThread->logout();
}

void TfrmClientMain::readBoardAfterChatGap() {
    writeLog(LogLevel::Info, "ClientMain",
             "xchat back after a gap: the board reads its view again");
    mBoard->onRetrieveInitData();
}

void TfrmClientMain::StopChatThread() {
    // The connection ends, the thread returns, then the client goes (the thread's destructor).
    mChatThread.reset();
    mChatConnected = false;
}

TfrmChat* TfrmClientMain::chatWindow() const {
    return findChild<TfrmChat*>(QStringLiteral("frmChat"), Qt::FindDirectChildrenOnly);
}

void TfrmClientMain::OnChatEvent(const MessageEvent& message) {
    switch (message.message) {
        case MSG_XCHAT_CONNECTED:
            mChatConnected = true;
            lblChatStatus->dismiss();
            if (TfrmChat* chat = chatWindow())
                chat->chatConnectionBack();
            writeLog(LogLevel::Info, "ClientMain", "xchat connected");
            if (message.wParam == 1 && mLoggedIn)
                readBoardAfterChatGap();
            break;
        case MSG_XCHAT_DISCONNECTED: {
            // The chat thread connects again by itself; until then sends are refused and every
            // contact shows offline (the thread has marked them so).
            mChatConnected = false;
            const ChatEnd how = message.wParam <= quintptr(ChatEnd::Replaced)
                                    ? static_cast<ChatEnd>(message.wParam)
                                    : ChatEnd::Lost;
            writeLog(LogLevel::Info, "ClientMain",
                     "xchat disconnected, end=" + QByteArray::number(int(how)));
            // After a log-out the session ended on purpose: nothing to say.
            if (mLoggedIn && !mShutDown)
                lblChatStatus->showEnd(how);
            RepaintChatContacts();
            break;
        }
        case MSG_XCHAT_ROSTER:
            mChatReady = true;
            if (MiscUtil* util = MiscUtil::instance())
                mNormalAdapter->GetLastContact(util->localUserInfo.username);
            break;
        case MSG_GET_LAST_CONTACT_RESULT:
            for (const QString& name : mNormalAdapter->lastContactRequest().mContacts)
                ContactManager::instance().AddLastContact(name);
            RefreshChatRecentList();
            break;
        case MSG_XCHAT_BUDDY_ADDED:
            ContactManager::instance().AddLastContactUtf8(message.payload.toString().toStdString());
            RefreshChatRecentList();
            break;
        case MSG_XCHAT_PRESENCE_CHANGED:
            RepaintChatContacts();
            break;
        case MSG_XCHAT_CHAT_MESSAGE: {
            const TransMsg chat = message.payload.value<TransMsg>();
            OnChatMessage(chat.user, chat.body);
            break;
        }
        case MSG_GET_USER_NAME_RESULT:
            StartChatWithUser(mNormalAdapter->userNameRequest().mUserName);
            break;
        default:
            break;
    }
}

void TfrmClientMain::ChatWithPoster() {
    if (!mBoard->selectedPost) {
        chatLog("ChatWithPoster: no selected message");
        return;
    }
    ChatWithPoster(*mBoard->selectedPost);
}

void TfrmClientMain::ChatWithPoster(const postinfo2_tag& post) {
    if (post.sourceIcon == 8) {
        InfoBox::info(QStringLiteral("不能和自己聊天"));
        return;
    }
    if (post.sourceIcon == 10) {
        InfoBox::info(QStringLiteral("暂不支持和手机用户聊天"));
        return;
    }
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || post.userid == state->mUserInfo.get().userid)
        return;
    state->mChatPostText = post.showContent;
    mNormalAdapter->GetUserName(post.userid);
}

void TfrmClientMain::StartChatWithUser(const QString& userName) {
    if (!mChatThread)
        return;
    if (!mChatConnected || !mChatReady) {
        chatLog("xchat not ready");
        return;
    }
    const QString name = userName.toLower();
    chatLog("xchat connected");
    if (ContactManager::instance().HasContact(name)) {
        ContactManager::instance().AddLastContact(name);
        chatLog("userid exist not need add");
    } else {
        chatLog("add user to contactlist");
        mChatThread->addFriends(name);
    }
    OpenChatWindow(name);
}

void TfrmClientMain::OpenChatWindow(const QString& userName) {
    chatLog("StartToChat");
    if (GlobalValUtil* state = GlobalValUtil::instance()) {
        state->mChatPostPeer = userName;
        state->mChatPostPeerText = state->mChatPostText;
    }
    TfrmChat* chat = chatWindow();
    if (chat && chat->currentPeer() == userName) {
        // Already talking with this member: that window comes forward, about the new message.
        chatLog("TfrmChat exist, same peer");
        chat->rearmQuote();
    } else {
        // What the member typed for his contacts goes over to the new window.
        ChatDrafts drafts;
        if (chat) {
            chatLog("TfrmChat exist");
            drafts = chat->takeDrafts();
            delete chat;
        } else {
            chatLog("new TfrmChat");
        }
        chat = new TfrmChat(this, userName, 1);
        chat->adoptDrafts(drafts);
    }
    chat->focusInput();
    chatLog("call cfrm->Show");
    chat->show();
    chat->setWindowState(chat->windowState() & ~Qt::WindowMinimized);
    // Asked for from the detail dialog, the window comes forward once that dialog has closed.
    WindowForward::bringForward(chat);
}

void TfrmClientMain::OnChatMessage(const QString& user, const QString& body) {
    TfrmChat* chat = chatWindow();
    bool added = false;
    if (!ContactManager::instance().IsLastContact(user)) {
        chatLog("can not findLastContact");
        ContactManager::instance().AddLastContact(user);
        added = true;
    }
    if (chat) {
        chatLog("com != NULL");
        chat->askForAttention();
        chat->OnRecvMessage(user, body);
        if (added) {
            chatLog("call updateLastContatctUI");
            chat->updateLastContatctUI();
        }
        return;
    }
    chatLog("com == NULL");
    chat = new TfrmChat(this, user, 2);
    chat->openForMessage();
    // Shown at once: the service's history may not hold it yet when the first page comes.
    chat->OnRecvMessage(user, body);
}

void TfrmClientMain::RefreshChatRecentList() {
    if (TfrmChat* chat = chatWindow())
        chat->updateLastContatctUI();
}

void TfrmClientMain::RepaintChatContacts() {
    if (TfrmChat* chat = chatWindow())
        chat->lbxContacts->viewport()->update();
}
