#include "gui/chat/ChatSession.h"

#include "chat/ContactManager.h"
#include "chat/XChatRecvThread.h"
#include "core/ChatMarkStore.h"
#include "core/Constants.h"
#include "core/DraftStore.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "gui/InfoBox.h"
#include "gui/chat/ChatStatusNote.h"
#include "gui/chat/ChatUnsentNote.h"
#include "gui/chat/TfrmChat.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/WindowForward.h"
#include "platform/UserFolders.h"
#include "webapi/WebNormalAdapter.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

namespace {

void chatLog(const QByteArray& text) {
    writeLog(LogLevel::Debug, Const::kLogUi, text);
}

}  // namespace

ChatSession::ChatSession(Links links, QObject* parent) : QObject(parent), mLinks(std::move(links)) {
    if (!mLinks.startThread)
        mLinks.startThread = [this] { StartChatThread(); };
    addStatusNote();
}

ChatSession::~ChatSession() {
    StopChatThread();
    delete chatWindow();
}

void ChatSession::addStatusNote() {
    // The note sits right of the advert text, a widget of its own beside the bar's other notes.
    lblChatStatus = new ChatStatusNote(mLinks.statusBar);
    lblChatUnsent = new ChatUnsentNote(mLinks.statusBar);
    if (auto* row = qobject_cast<QBoxLayout*>(mLinks.statusBar->layout())) {
        row->insertWidget(row->indexOf(mLinks.noteAfter) + 1, lblChatStatus);
        row->insertWidget(row->indexOf(lblChatStatus) + 1, lblChatUnsent);
    }
}

void ChatSession::startAfterLogin() {
    if (mChatStarted)
        return;
    mChatStarted = true;
    mLinks.startThread();
}

void ChatSession::followChatMember() {
    MiscUtil* util = MiscUtil::instance();
    if (!mChatThread || !util)
        return;
    if (util->localUserInfo.username == mChatMember) {
        // The same member keeps his session; after his log-out it connects again.
        mChatThread->login(util->localUserInfo.username, util->localUserInfo.password);
        return;
    }
    // The thread is made once per run; a different member logs in to it afresh, and nothing of
    // the member before (his chat window, his contacts) stays on screen. The thread gives up his
    // messages still open as the next member logs in: their marks are kept for him.
    mMemberBefore = mChatMember;
    if (TfrmChat* chat = chatWindow()) {
        mMarksBefore = chat->takeSendMarks();
        delete chat;
    } else {
        mMarksBefore = std::exchange(mKeptMarks, ChatSendMarks());
    }
    mChatMember = util->localUserInfo.username;
    writeLog(LogLevel::Info, "ClientMain", "chat session for another member");
    mKeptMarks = ChatSendMarks();
    restoreMarks();
    mUnread.clear();
    mRemoved.clear();
    lblChatUnsent->dismiss();
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mChatPostPeer.clear();
    mChatConnected = false;
    mChatThread->login(util->localUserInfo.username, util->localUserInfo.password);
}

void ChatSession::StartChatThread() {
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
    thread->SetHwnd(mLinks.receiver->handle());
    mChatMember = util->localUserInfo.username;
    restoreMarks();
    thread->setAccount(util->localUserInfo.username, util->localUserInfo.password);
    thread->resume();
}

void ChatSession::restoreMarks() {
    if (!mMarkStore) {
        const QString folder = UserFolders::dataDir();
        mMarkStore = std::make_unique<ChatMarkStore>(
            folder.isEmpty() ? QString() : folder + QStringLiteral("/ChatMarks"));
    }
    for (const ChatMarkStore::Mark& mark : mMarkStore->marks(mChatMember))
        mKeptMarks.restore(mark);
}

void ChatSession::endChatForLogout() {
    mChatConnected = false;
    lblChatStatus->dismiss();
    if (mChatThread)
        mChatThread->logout();
}

void ChatSession::readBoardAfterChatGap() {
    writeLog(LogLevel::Info, "ClientMain",
             "xchat back after a gap: the board reads its view again");
    mLinks.readBoardAgain();
}

void ChatSession::StopChatThread() {
    // The connection ends, the thread returns, then the client goes (the thread's destructor).
    mChatThread.reset();
    mChatConnected = false;
}

TfrmChat* ChatSession::chatWindow() const {
    if (!mLinks.owner)
        return nullptr;
    return mLinks.owner->findChild<TfrmChat*>(QStringLiteral("frmChat"),
                                              Qt::FindDirectChildrenOnly);
}

ChatThreadLink* ChatSession::thread() const {
    return mChatThread.get();
}

void ChatSession::OnChatEvent(const MessageEvent& message) {
    switch (message.message) {
        case MSG_XCHAT_CONNECTED:
            mChatConnected = true;
            lblChatStatus->dismiss();
            if (TfrmChat* chat = chatWindow())
                chat->chatConnectionBack(message.wParam == 1);
            writeLog(LogLevel::Info, "ClientMain", "xchat connected");
            if (message.wParam == 1 && mLinks.loggedIn())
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
            if (mLinks.loggedIn() && !mLinks.closing())
                lblChatStatus->showEnd(how);
            RepaintChatContacts();
            break;
        }
        case MSG_XCHAT_ROSTER:
            mChatReady = true;
            if (MiscUtil* util = MiscUtil::instance())
                mLinks.normalAdapter->GetLastContact(util->localUserInfo.username);
            break;
        case MSG_GET_LAST_CONTACT_RESULT:
            for (const QString& name : mLinks.normalAdapter->lastContactRequest().mContacts)
                wroteTo(name);
            RefreshChatRecentList();
            break;
        case MSG_XCHAT_BUDDY_ADDED: {
            // A contact once more (he asked, or the member added him again): listed again.
            const std::string key = message.payload.toString().toStdString();
            mRemoved.remove(QString::fromStdString(key));
            ContactManager::instance().AddLastContactUtf8(key);
            RefreshChatRecentList();
            break;
        }
        case MSG_XCHAT_PRESENCE_CHANGED:
            RepaintChatContacts();
            break;
        case MSG_XCHAT_CHAT_MESSAGE: {
            const TransMsg chat = message.payload.value<TransMsg>();
            OnChatMessage(chat.user, chat.body);
            break;
        }
        case MSG_XCHAT_SEND_STATE:
            OnSendState(message);
            break;
        case MSG_XCHAT_SEND_KEPT:
            OnSendKept(message);
            break;
        case MSG_GET_USER_NAME_RESULT:
            StartChatWithUser(mLinks.normalAdapter->userNameRequest().mUserName);
            break;
        default:
            break;
    }
}

void ChatSession::OnSendState(const MessageEvent& message) {
    const QString id = message.payload.toString();
    const auto state = static_cast<ChatSendState>(message.wParam);
    const auto why = static_cast<ChatSendFailure>(message.lParam);
    chatLog("chat message " + id.toUtf8() + ": state " + QByteArray::number(int(state)) +
            ", reason " + QByteArray::number(int(why)));
    TfrmChat* chat = chatWindow();
    QString peer;
    if (chat) {
        peer = chat->sendStateChanged(id, state, why);
    } else {
        peer = mKeptMarks.peerOf(id);
        if (!mKeptMarks.changed(id, state, why))
            peer.clear();
    }
    if (peer.isEmpty()) {
        // One of the member before's, given up as the next member logged in: marked for him.
        if (state == ChatSendState::Failed && mMarkStore && mMarksBefore.changed(id, state, why)) {
            if (const std::optional<ChatMarkStore::Mark> mark = mMarksBefore.failedMark(id))
                mMarkStore->add(mMemberBefore, *mark);
        }
        return;
    }
    if (state != ChatSendState::Failed)
        return;
    // Its mark outlives the run: the service's record will show its line as any other.
    if (mMarkStore) {
        const ChatSendMarks& marks = chat ? chat->sendMarks() : mKeptMarks;
        if (const std::optional<ChatMarkStore::Mark> mark = marks.failedMark(id))
            mMarkStore->add(mChatMember, *mark);
    }
    // The window tells what became of a message to the contact it shows; of any other, the
    // member learns here.
    if (!mLinks.closing() && (!chat || chat->currentPeer() != peer))
        lblChatUnsent->add(peer);
}

void ChatSession::OnSendKept(const MessageEvent& message) {
    const QStringList kept = message.payload.toStringList();
    if (kept.size() != 3)
        return;
    chatLog("chat message " + kept[0].toUtf8() + " of a run before waits for " + kept[1].toUtf8());
    if (TfrmChat* chat = chatWindow())
        chat->sendKept(kept[0], kept[1], kept[2]);
    else
        mKeptMarks.kept(kept[0], kept[1], kept[2]);
}

TfrmChat* ChatSession::newWindow(const QString& peer, int mode, ChatDrafts drafts,
                                 ChatSendMarks carried) {
    auto* chat = new TfrmChat(mLinks.owner, peer, mode, *this);
    keepDrafts(chat, std::move(drafts));
    chat->adoptSendMarks(carried);
    lblChatUnsent->seen(peer);
    const QPointer<TfrmChat> window(chat);
    connect(chat, &TfrmChat::peerShown, this, [this, window] {
        if (window)
            lblChatUnsent->seen(window->currentPeer());
    });
    connect(chat, &TfrmChat::closing, this, [this, window] {
        if (window)
            mKeptMarks = window->takeSendMarks();
    });
    return chat;
}

void ChatSession::ChatWithPoster() {
    const std::optional<postinfo2_tag> post = mLinks.selectedPost();
    if (!post) {
        chatLog("ChatWithPoster: no selected message");
        return;
    }
    ChatWithPoster(*post);
}

void ChatSession::ChatWithPoster(const postinfo2_tag& post) {
    if (post.sourceIcon == postinfo2_tag::kIconOwnMessage) {
        InfoBox::info(QStringLiteral("不能和自己聊天"));
        return;
    }
    if (post.sourceIcon == postinfo2_tag::kIconPhoneApp) {
        InfoBox::info(QStringLiteral("暂不支持和手机用户聊天"));
        return;
    }
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || post.userid == state->mUserInfo.get().userid)
        return;
    state->mChatPostText = post.showContent;
    mLinks.normalAdapter->GetUserName(post.userid);
}

void ChatSession::StartChatWithUser(const QString& userName) {
    if (!mChatThread)
        return;
    if (!mChatConnected || !mChatReady) {
        chatLog("xchat not ready");
        return;
    }
    const QString name = userName.toLower();
    // One the member removed is added again: the chat thread takes the addition after the
    // removal, in the order he made them.
    const bool removed = mRemoved.remove(QString::fromStdString(ContactManager::toKey(name)));
    if (!removed && ContactManager::instance().HasContact(name)) {
        wroteTo(name);
        chatLog("chat with a contact");
    } else {
        chatLog("chat with a new contact: added to the contact list");
        mChatThread->addFriends(name);
    }
    OpenChatWindow(name);
}

void ChatSession::OpenChatWindow(const QString& userName) {
    if (GlobalValUtil* state = GlobalValUtil::instance()) {
        state->mChatPostPeer = userName;
        state->mChatPostPeerText = state->mChatPostText;
    }
    TfrmChat* chat = chatWindow();
    if (chat && chat->currentPeer() == userName) {
        // Already talking with this member: that window comes forward, about the new message.
        chatLog("chat window for this peer comes forward");
        chat->rearmQuote();
    } else {
        // What the member typed for his contacts goes over to the new window.
        ChatDrafts drafts;
        ChatSendMarks marks;
        if (chat) {
            chatLog("chat window replaced: another peer");
            drafts = chat->takeDrafts();
            marks = chat->takeSendMarks();
            delete chat;
        } else {
            chatLog("chat window opens");
            marks = std::exchange(mKeptMarks, ChatSendMarks());
        }
        chat = newWindow(userName, TfrmChat::ForPoster, drafts, marks);
    }
    chat->focusInput();
    chatLog("chat window shown");
    chat->show();
    chat->setWindowState(chat->windowState() & ~Qt::WindowMinimized);
    // Asked for from the detail dialog, the window comes forward once that dialog has closed.
    WindowForward::bringForward(chat);
}

void ChatSession::OnChatMessage(const QString& user, const QString& body) {
    TfrmChat* chat = chatWindow();
    bool added = false;
    if (!ContactManager::instance().IsLastContact(user)) {
        chatLog("sender added to the recent contacts");
        wroteTo(user);
        added = true;
    }
    if (chat) {
        chatLog("message handed to the open chat window");
        chat->askForAttention();
        chat->OnRecvMessage(user, body);
        if (added)
            chat->updateLastContatctUI();
        return;
    }
    chatLog("no chat window: one opens for the message");
    chat = newWindow(user, TfrmChat::ForIncoming, {}, std::exchange(mKeptMarks, ChatSendMarks()));
    chat->openForMessage();
    // Shown at once: the service's history may not hold it yet when the first page comes.
    chat->OnRecvMessage(user, body);
}

void ChatSession::keepDrafts(TfrmChat* chat, ChatDrafts carried) {
    // A window that replaces none takes the texts kept on disk: what the member typed and did not
    // send outlives the window and the program.
    const QString member = mChatMember;
    if (carried.size() == 0) {
        const QHash<QString, QString> kept = DraftStore::shared().chatDrafts(member);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            carried.keep(it.key(), it.value());
    }
    chat->adoptDrafts(carried);
    const QPointer<TfrmChat> window(chat);
    connect(chat, &TfrmChat::draftsChanged, this, [this, window, member] {
        // Read once the change is complete: a change of contact puts the new contact's text in
        // the input before the window names that contact.
        QTimer::singleShot(0, this, [window, member] {
            if (window)
                DraftStore::shared().setChatDrafts(member, window->takeDrafts().all());
        });
    });
}

QStringList ChatSession::contactNames(Contacts which) const {
    QStringList names = ContactManager::instance().GetUserNames(which == Contacts::Recent ? 0 : 1);
    if (!mRemoved.isEmpty())
        names.removeIf([this](const QString& name) { return mRemoved.contains(name); });
    return names;
}

ContactState ChatSession::contactState(const QString& name) const {
    // The unread mark outlasts presence changes; the row shows both.
    const bool offline = ContactManager::instance().GetStatus(name) == MxUserData::Offline;
    if (mUnread.contains(QString::fromStdString(ContactManager::toKey(name))))
        return offline ? ContactState::OfflineUnread : ContactState::Unread;
    return offline ? ContactState::Offline : ContactState::Online;
}

void ChatSession::markUnread(const QString& name) {
    if (ContactManager::instance().HasContact(name))
        mUnread.insert(QString::fromStdString(ContactManager::toKey(name)));
}

void ChatSession::markRead(const QString& name) {
    mUnread.remove(QString::fromStdString(ContactManager::toKey(name)));
}

void ChatSession::removeContact(const QString& name) {
    const QString key = QString::fromStdString(ContactManager::toKey(name));
    mRemoved.insert(key);
    mUnread.remove(key);
    if (mChatThread)
        mChatThread->deleteFriends(name);
}

void ChatSession::wroteTo(const QString& name) {
    ContactManager::instance().AddLastContact(name);
}

bool ChatSession::takeQuote(const QString& name, const QString& quote) {
    ContactManager& store = ContactManager::instance();
    // The check and the entry hold together: the list belongs to a record a roster load may drop.
    AutoLock lock(store.GetLock());
    std::vector<std::unique_ptr<OrderMsg>>* list = nullptr;
    if (store.FindOrderMsg(name, quote, list) || !list)
        return false;
    store.AddOrderMsg(quote, list);
    return true;
}

void ChatSession::RefreshChatRecentList() {
    if (TfrmChat* chat = chatWindow())
        chat->updateLastContatctUI();
}

void ChatSession::RepaintChatContacts() {
    if (TfrmChat* chat = chatWindow())
        chat->repaintContacts();
}
