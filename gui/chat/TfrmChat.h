#pragma once

#include "core/Log.h"
#include "gui/chat/ChatDrafts.h"
#include "gui/chat/ChatLogPages.h"
#include "gui/chat/FreightQuote.h"

#include <QString>
#include <QWidget>

class ChatSession;
class MessageEvent;
class MessageReceiver;
class QAction;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The one-to-one chat window: the member's contacts on the left (recent or all, with their
// status), the conversation with the current peer and the input in the middle, the history
// panel on the right (hidden until "聊天记录" opens it).
//
// At most one exists, a top-level window owned by the main window and found there by its name
// "frmChat" (to the window system a window of its own); the member's chat session opens it and
// hands it the chat thread; closing it deletes it. Mode 1 opens it to
// chat about a freight message with its poster (the message is quoted once before the first text
// to the poster), mode 2 for an incoming message. Everything a peer or the service sends is
// shown as plain text.
//
// Messages go out through the chat session's thread; a text typed while there is no
// usable chat connection stays in the input and the window says it was not sent, until the
// connection is back. Each contact keeps his own unsent text while the member looks at another.
// The window opens where the member last put a chat window in this run (on the screen), and he
// may make it larger: the conversation takes the room.
class TfrmChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageSize = 20;
    // The conversation keeps its newest lines (a message takes one for its sender and time and
    // one per line of text); older ones are in the history panel.
    static constexpr int ConversationBlocks = 1000;

    TfrmChat(QWidget* owner, const QString& peer, int mode, const ChatSession& session);
    ~TfrmChat() override;

    // A chat message arrived (the chat session hands each one over while the window exists).
    void OnRecvMessage(const QString& user, const QString& text);
    // The recent contacts changed: refills the list in recent mode and selects the peer again.
    void updateLastContatctUI();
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
    // The chat connection is up again: a note that a text was not sent for want of it goes.
    void chatConnectionBack();
    // The unsent texts per contact, the one in the input included, for a window that replaces
    // this one; and taking them over in that window (the input shows its peer's).
    ChatDrafts takeDrafts();
    void adoptDrafts(const ChatDrafts& drafts);

    QString currentPeer() const { return mToUser; }

    // Widgets, for the main window and tests.
    QListWidget* lbxContacts = nullptr;
    QPushButton* btnLastContact = nullptr;
    QPushButton* btnAllContact = nullptr;
    QPushButton* btnSystemInfo = nullptr;
    QPushButton* btnBlockContact = nullptr;
    QLabel* lblUploadMessage = nullptr;
    QTextEdit* lstRecv = nullptr;
    QPushButton* btnChatLogs = nullptr;
    QPlainTextEdit* edtSend = nullptr;
    QPushButton* send = nullptr;
    QPushButton* btnSendStyle = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblSendNote = nullptr;
    QWidget* pnlChatLogs = nullptr;
    QTextEdit* edtLogs = nullptr;
    QPushButton* btnMore = nullptr;
    QMenu* contactMenu = nullptr;
    QAction* menuGetUserinfo = nullptr;
    QAction* menuDelele = nullptr;
    QMenu* sendStyleMenu = nullptr;
    QAction* Enter1 = nullptr;
    QAction* CtrlEnter1 = nullptr;

    // Handlers, public so that the main window and tests drive them as the member would.
    void sendClick();
    void btnChatLogsClick();
    void btnMoreClick();
    void lbxContactsClick();
    void menuGetUserinfoClick();
    void menuDeleleClick();
    void setListMode(int mode);
    void setSendStyle(int index);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    QWidget* buildContactPanel();
    QWidget* buildChatPanel();
    // The conversation shows its newest line through a resize while it showed it before.
    void followNewestLine();
    QWidget* buildHeaderTool(QWidget* pnlChat);
    QWidget* buildMidTool(QWidget* pnlChat);
    QWidget* buildBottomTool(QWidget* pnlChat);
    QWidget* buildChatLogsPanel();
    void buildMenus();
    void FormCreate();
    void FillContactList(int mode);
    void SelectCurrentPeer();
    // The freight message shown above the conversation with `name` (empty for most peers).
    static QString quotedTextFor(const QString& name);
    void ClearUnreadMark(const QString& name);
    QString GetSelectedUserName();
    void QuoteOrderMessage(const QString& name);
    bool SendText(const QString& name, const QString& text);
    void AppendMessage(const QString& text, const QString& time, const QString& sender,
                       QTextEdit* view);
    void showSendNote(const QString& text);
    void updateWidth();
    // The history panel's width as it is, and as this screen has room for it.
    int logsWidth() const;
    int logsWidthHere() const;
    void keepOnScreen();
    void placeWindow();
    void rememberPlace();
    void settlePlace();
    bool sendKeyPressed(const QKeyEvent* key);
    void showWithoutActivating();

    void RequestChatLogs(const QString& peer, qint64 cursor, int mode);
    void OnChatLogs(const MessageEvent& message);
    void ShowChatLogs(const QList<ChatLog>& list, QTextEdit* view);
    void RememberLastHistoryContent(const QList<ChatLog>& list);
    bool IsNewMessage(const QString& text);
    void ClearHistoryPanel();
    bool chatUsable() const;
    static QString ownUserName();
    static void WriteLog(LogLevel level, const QByteArray& text);

    // A message shown live (sent or received) since the conversation page was asked for.
    struct LiveLine {
        QString text;
        QString time;
        QString sender;
        // The same text from the same sender as the page's `entry`.
        bool sameAs(const ChatLog& entry) const {
            return sender == entry.sender && text == entry.content;
        }
    };
    void showLive(const QString& text, const QString& sender);

    const ChatSession& mSession;
    QString mToUser;
    QList<LiveLine> mLiveSincePage;
    int openMode = 1;
    int listMode = 0;
    QString lastPeer;
    FreightQuote mQuote;
    ChatDrafts mDrafts;
    // The conversation shows its end (the newest line).
    bool mRecvAtEnd = true;
    // Whether the window's width includes the history panel's.
    bool mPanelInWidth = false;
    // Placed at a remembered place: once framed, the frame is brought inside the screen.
    bool mCheckPlace = false;
    int echoSkipped = 0;
    QString lastHistoryContent;
    ChatLogPages mPages;
    MessageReceiver* mReceiver = nullptr;
    QWidget* pnlList = nullptr;
    QAction* act1 = nullptr;
    QVBoxLayout* mListLayout = nullptr;
};
