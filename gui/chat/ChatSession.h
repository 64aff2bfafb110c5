#pragma once

#include "core/Messages.h"
#include "gui/chat/ChatDrafts.h"
#include "gui/chat/ChatLink.h"
#include "gui/chat/ChatSendMarks.h"
#include "webapi/postinfo2_tag.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ChatMarkStore;
class ChatStatusNote;
class ChatUnsentNote;
class ChatThreadLink;
class MessageEvent;
class MessageReceiver;
class QWidget;
class TfrmChat;
class WebNormalAdapter;
class XChatRecvThread;

// The member's chat session: the chat thread (started after the first login, following the
// member through later logins and log-outs, stopped at exit), what each of the chat thread's
// messages does, the status bar's note on the chat connection, and the chat window, which it
// opens and hands the chat thread. The window that holds it receives the messages of kMessages and
// hands each over (OnChatEvent); what else it needs of that window it gets as Links.
//
// The one door of the chat window and the main window to the contact store on the UI thread. Who
// is a contact, and his presence, only the chat thread writes (a removal the member makes goes to
// it as a queued command, and the session no longer lists him meanwhile); on this thread only the
// session writes, the recent contacts and the day's quotes; the unread marks are the session's own
// (a presence the chat thread writes never takes one).
//
// UI thread only.
class ChatSession : public QObject, public ChatLink {
    Q_OBJECT
public:
    // What the session reaches of its window.
    struct Links {
        QWidget* owner = nullptr;  // the main window: owns the chat window
        WebNormalAdapter* normalAdapter = nullptr;
        MessageReceiver* receiver = nullptr;  // the chat thread's messages go to its handle
        QWidget* statusBar = nullptr;         // gets the note on the chat connection,
        QWidget* noteAfter = nullptr;         // right of this widget of the bar
        std::function<bool()> loggedIn;       // a member is logged in
        std::function<bool()> closing;        // the session has ended: nothing more is told
        // A copy of the message under the board's selection, none when nothing is selected.
        std::function<std::optional<postinfo2_tag>()> selectedPost;
        // The chat is back after a gap: the board reads its view again.
        std::function<void()> readBoardAgain;
        // Starts the chat thread after the first login (empty: StartChatThread).
        std::function<void()> startThread;
    };

    // The chat thread's messages and the results of the requests the session makes.
    static constexpr std::array<uint, 10> kMessages{
        MSG_XCHAT_CONNECTED,         MSG_XCHAT_DISCONNECTED,   MSG_XCHAT_BUDDY_ADDED,
        MSG_XCHAT_CHAT_MESSAGE,      MSG_XCHAT_ROSTER,         MSG_XCHAT_PRESENCE_CHANGED,
        MSG_GET_LAST_CONTACT_RESULT, MSG_GET_USER_NAME_RESULT, MSG_XCHAT_SEND_STATE,
        MSG_XCHAT_SEND_KEPT};

    explicit ChatSession(Links links, QObject* parent = nullptr);
    // Stops the chat thread; the chat window goes with the session.
    ~ChatSession() override;

    // One of kMessages, handed over by the window that received it.
    void OnChatEvent(const MessageEvent& message);
    // After a login: the first of the run starts the chat thread (Links::startThread).
    void startAfterLogin();
    // After every login: another member than the chat's gets a chat session of his own; the same
    // member takes up a session that his log-out ended.
    void followChatMember();
    // The deliberate log-out: the chat session ends and does not come back by itself.
    void endChatForLogout();

    // Creates and starts the chat thread for the saved account once per run.
    void StartChatThread();
    // Ends the chat thread (connection, thread, client), as closing does.
    void StopChatThread();
    // A chat with the poster of the board's selected message, or of `post`.
    void ChatWithPoster();
    void ChatWithPoster(const postinfo2_tag& post);
    void StartChatWithUser(const QString& userName);
    void OpenChatWindow(const QString& userName);
    void OnChatMessage(const QString& user, const QString& body);
    void RefreshChatRecentList();
    void RepaintChatContacts();

    // The open chat window, null when none.
    TfrmChat* chatWindow() const;
    // The chat thread while the session has one (the chat window sends through it).
    ChatThreadLink* thread() const override;
    bool connected() const override { return mChatConnected; }
    QStringList contactNames(Contacts which) const override;
    ContactState contactState(const QString& name) const override;
    void markUnread(const QString& name) override;
    void markRead(const QString& name) override;
    void removeContact(const QString& name) override;
    void wroteTo(const QString& name) override;
    bool takeQuote(const QString& name, const QString& quote) override;

    bool mChatConnected = false;  // the XMPP connection is up
    bool mChatReady = false;      // the roster has arrived (never cleared)
    // In the status bar: shown while the member's chat connection is down.
    ChatStatusNote* lblChatStatus = nullptr;
    // In the status bar: the member's messages given up out of his sight, per contact.
    ChatUnsentNote* lblChatUnsent = nullptr;

private:
    // `chat` shows the drafts carried over from the window it replaces, else those kept on disk,
    // and keeps them on disk as they change.
    void keepDrafts(TfrmChat* chat, ChatDrafts carried);

    void addStatusNote();
    // A new chat window, showing `peer`: it takes over what the session kept of the member's
    // sent messages (`carried` from the window it replaces, else what the last window left), and
    // hands it back when it closes.
    TfrmChat* newWindow(const QString& peer, int mode, ChatDrafts drafts, ChatSendMarks carried);
    // What became of a chat message the member sent: the chat window marks its line; one given
    // up out of the member's sight is told in the status bar.
    void OnSendState(const MessageEvent& message);
    // A message a run before left waiting goes out again: it is known as one sent in this run,
    // so that what becomes of it is told the same way.
    void OnSendKept(const MessageEvent& message);
    // The chat is back after a gap: what changed meanwhile was not pushed, so the board reads
    // its view again (as on the service's "initdata").
    void readBoardAfterChatGap();
    // The kept marks take those of the chat member's messages sent back or given up in runs
    // before (read from disk once per run).
    void restoreMarks();

    Links mLinks;
    bool mChatStarted = false;
    QString mChatMember;  // whose chat session the thread holds
    // The member's sent messages whose fate is open (those a run before left waiting too), while
    // no chat window holds them.
    ChatSendMarks mKeptMarks;
    // The messages of the member the chat thread held before this one, whose fate was open when
    // the next member logged in.
    QString mMemberBefore;
    ChatSendMarks mMarksBefore;
    // The marks of the member's messages sent back or given up, kept on disk for later runs.
    std::unique_ptr<ChatMarkStore> mMarkStore;
    // The contacts whose message waits unread (store keys).
    QSet<QString> mUnread;
    // The contacts the member removed (store keys): not listed, whether or not the chat thread has
    // taken them out of the store yet, until they are added again.
    QSet<QString> mRemoved;
    // Its deleter is bound where the thread is made: the type stays incomplete here.
    std::shared_ptr<XChatRecvThread> mChatThread;
};
