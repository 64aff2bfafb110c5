#pragma once

#include "core/Log.h"
#include "gui/chat/ChatConversation.h"
#include "gui/chat/ChatDrafts.h"
#include "gui/chat/ChatLogPages.h"
#include "gui/chat/ChatSendMarks.h"
#include "gui/chat/FreightQuote.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>

class ChatComposer;
class ChatContactList;
class ChatHistoryPanel;
class ChatLink;
class MessageEvent;
class MessageReceiver;
class QLabel;
class QPushButton;
class QTextEdit;

// The one-to-one chat window: the member's contacts on the left (recent or all, with their
// status: ChatContactList), the conversation with the current peer (ChatConversation) and the
// input (ChatComposer) in the middle, the history panel on the right (ChatHistoryPanel, hidden
// until "聊天记录" opens it). The window holds who the peer is and keeps the parts on him: the
// contact the list shows chosen, the caption, the conversation and the recipient are the same.
//
// At most one exists, a top-level window owned by the main window and found there by its name
// "frmChat" (to the window system a window of its own); the member's chat session opens it and
// hands it the chat thread through a ChatLink; closing it deletes it. ForPoster opens it to chat
// about a freight message with its poster (the message is quoted once before the first text to
// the poster), ForIncoming for an incoming message. Everything a peer or the service sends is
// shown as plain text.
//
// Messages go out through the chat session's thread, which keeps each until the chat server has
// taken it: one sent while the connection is down, or that the server did not take before the
// link died, is marked as not yet delivered and goes out once the connection is back; one given
// up is marked as not sent, and the window says why. Each contact keeps his own unsent text while
// the member looks at another. The window opens where the member last put a chat window in this run
// (on the screen), and he may make it larger: the conversation takes the room.
class TfrmChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageSize = 20;
    // Why the window opens (the constructor's mode).
    static constexpr int ForPoster = 1;    // to chat about a freight message with its poster
    static constexpr int ForIncoming = 2;  // for a message that arrived
    // The conversation keeps its newest lines (a message takes one for its sender and time and
    // one per line of text); older ones are in the history panel.
    static constexpr int ConversationBlocks = ChatConversation::Blocks;

    TfrmChat(QWidget* owner, const QString& peer, int mode, ChatLink& link);
    ~TfrmChat() override;

    // A chat message arrived (the chat session hands each one over while the window exists).
    void OnRecvMessage(const QString& user, const QString& text);
    // The recent contacts changed: refills the list in recent mode and selects the peer again.
    void updateLastContatctUI();
    // Draws the contact list again (a contact's status changed).
    void repaintContacts();
    // A chat about a freight message was asked for the peer shown: the message (the shared
    // post text) is shown and quoted again before the next text to the peer.
    void rearmQuote();
    // The keyboard goes to the input once the window is active (at once when it is).
    void focusInput();
    // A message arrived for the open window: out of sight (minimised or behind another window)
    // it comes back and asks for the member's attention, leaving the keyboard where it is.
    void askForAttention();
    // Shows a window opened by a message and asks for the member's attention. While a window of
    // the program is active he may be typing there: it then opens without the activation.
    void openForMessage();
    // The chat connection is up again: a note that a text was not sent for want of it goes;
    // after a gap (`afterGap`) the conversation is read again from the service's history.
    void chatConnectionBack(bool afterGap = false);
    // The unsent texts per contact, the one in the input included, for a window that replaces
    // this one; and taking them over in that window (the input shows its peer's).
    ChatDrafts takeDrafts();
    void adoptDrafts(const ChatDrafts& drafts);
    // What became of a message the window sent (MSG_XCHAT_SEND_STATE): its line's mark and the
    // note below the input follow. Returns whom it went to (empty: not a message of the window's).
    QString sendStateChanged(const QString& id, ChatSendState state, ChatSendFailure why);
    // The sent messages whose fate is open, for a window that replaces this one; and taking them
    // over there (those still waiting for the peer shown get their lines again).
    // A message a run before left waiting goes to `peer` again (MSG_XCHAT_SEND_KEPT): its
    // outcome is told as of a message sent here; shown, marked, when `peer` is shown.
    void sendKept(const QString& id, const QString& peer, const QString& text);
    ChatSendMarks takeSendMarks();
    // The marks the window holds, left where they are.
    const ChatSendMarks& sendMarks() const;
    void adoptSendMarks(const ChatSendMarks& marks);

    QString currentPeer() const { return mToUser; }

    // The window's parts and the conversation's widgets, for the main window and tests.
    ChatContactList* pnlList = nullptr;
    QLabel* lblUploadMessage = nullptr;
    QTextEdit* lstRecv = nullptr;
    QPushButton* btnChatLogs = nullptr;
    ChatComposer* composer = nullptr;
    ChatHistoryPanel* pnlChatLogs = nullptr;

    // Handlers, public so that the main window and tests drive them as the member would.
    void sendClick();
    void btnChatLogsClick();
    void btnMoreClick();
    void lbxContactsClick();

signals:
    // The input's text changed (typed, sent, or another contact's shown).
    void draftsChanged();
    // The member chose another contact: the conversation shows him now (currentPeer()).
    void peerShown();
    // The window closes: what it knows of sent messages goes with it unless taken now.
    void closing();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    QWidget* buildChatPanel();
    QWidget* buildHeaderTool(QWidget* pnlChat);
    QWidget* buildMidTool(QWidget* pnlChat);
    void FormCreate();
    // Selects the peer's row again after a refill, and names him in the caption.
    void SelectCurrentPeer();
    // The freight message shown above the conversation with `name` (empty for most peers).
    static QString quotedTextFor(const QString& name);
    void QuoteOrderMessage(const QString& name);
    bool SendText(const QString& name, const QString& text);
    // Below the input, why the last message to the contact shown was not sent, unless another
    // note stands there.
    void showFailureNote();
    void showLive(const QString& text, const QString& sender, const QString& id = QString(),
                  const QString& time = QString());
    void updateWidth();
    // The history panel's width as it is.
    int logsWidth() const;
    void keepOnScreen();
    void placeWindow();
    void rememberPlace();
    void showWithoutActivating();

    void RequestChatLogs(const QString& peer, qint64 cursor, int mode);
    void OnChatLogs(const MessageEvent& message);
    static void WriteLog(LogLevel level, const QByteArray& text);

    ChatLink& mLink;
    QString mToUser;
    int openMode = 1;
    QString lastPeer;
    FreightQuote mQuote;
    // Why the last message to each contact was not sent: told below the input while his
    // conversation is shown, until the member writes to him again.
    QHash<QString, QString> mFailureNotes;
    ChatLogPages mPages;
    std::unique_ptr<ChatConversation> mConversation;
    // The conversation and the input, between the contacts and the history.
    QWidget* mChatColumn = nullptr;
    // Whether the window's width includes the history panel's.
    bool mPanelInWidth = false;
    MessageReceiver* mReceiver = nullptr;
};
