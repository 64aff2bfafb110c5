#include "gui/chat/TfrmChat.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/GuardedCall.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/MainWindowLink.h"
#include "gui/chat/ChatColumns.h"
#include "gui/chat/ChatComposer.h"
#include "gui/chat/ChatContactList.h"
#include "gui/chat/ChatHistoryPanel.h"
#include "gui/chat/ChatLineWriter.h"
#include "gui/chat/ChatLink.h"
#include "gui/chat/ChatWindowPlace.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ElidingLabel.h"
#include "gui/widgets/KeysToInput.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/NewestLineFollower.h"
#include "gui/widgets/ScreenFit.h"
#include "gui/widgets/WindowForward.h"
#include "platform/MessageBoxService.h"
#include "webapi/WebNormalAdapter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kHeight = 560;
// The least height that leaves the conversation a few lines beside the contacts' four buttons.
constexpr int kMinHeight = 400;

// Cleared at the first change of peer in the run; the list is then repainted once.
bool gFirstSwitch = true;

// A strip of the chat column and the row its widgets stand in, 6 pixels in from either side and
// `margin` from the top and the bottom.
struct ToolStrip {
    QWidget* panel;
    QHBoxLayout* row;
};

ToolStrip toolStrip(QWidget* parent, int height, const char* name, int margin) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedHeight(height);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, margin, 6, margin);
    return {panel, row};
}

WebNormalAdapter* adapter() {
    return MainWindowLink::currentAdapter();
}

}  // namespace

TfrmChat::TfrmChat(QWidget* owner, const QString& peer, int mode, ChatLink& link)
    : QWidget(owner, Qt::Window), mLink(link), mToUser(peer), openMode(mode) {
    setObjectName(QStringLiteral("frmChat"));
    setAttribute(Qt::WA_DeleteOnClose);
    WriteLog(LogLevel::Debug, "TfrmChat::TfrmChat()");
    buildForm();
    FormCreate();
    focusInput();
}

TfrmChat::~TfrmChat() {
    WriteLog(LogLevel::Debug, "FormDestroy");
    pnlChatLogs->clear();
}

void TfrmChat::WriteLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogChatUi, text);
}

void TfrmChat::buildForm() {
    setWindowTitle(QStringLiteral("聊天"));
    setFont(ChineseFonts::tahoma(11));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    pnlList = new ChatContactList(mLink, this);
    connect(pnlList, &ChatContactList::chosen, this, &TfrmChat::lbxContactsClick);
    connect(pnlList, &ChatContactList::rowTaken, this, &TfrmChat::focusInput);
    // A contact is chosen: the note asking for one no longer applies.
    connect(pnlList, &ChatContactList::rowSelected, this,
            [this] { composer->clearNote(ChatComposer::NoContactNote); });
    row->addWidget(pnlList);
    row->addWidget(buildChatPanel(), 1);  // a larger window widens the conversation
    pnlChatLogs = new ChatHistoryPanel(mPages, this);
    connect(pnlChatLogs, &ChatHistoryPanel::moreWanted, this, &TfrmChat::btnMoreClick);
    // Typing in the history goes on in the input.
    KeysToInput::attach(pnlChatLogs->edtLogs, composer->edtSend);
    row->addWidget(pnlChatLogs);
    // The send key sends from the conversation and the history too, to the contact shown.
    composer->sendFrom(lstRecv);
    composer->sendFrom(pnlChatLogs->edtLogs);
    // Enter presses the button that has the keyboard, as Space does; none is a default button
    // that Enter would press from elsewhere in the window.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    resize(ChatColumns::withoutHistory().total(), kHeight);
    updateWidth();
}

// Middle: the conversation, and below it the input.
QWidget* TfrmChat::buildChatPanel() {
    auto* pnlChat = new QWidget(this);
    pnlChat->setObjectName(QStringLiteral("pnlChat"));
    pnlChat->setMinimumWidth(ChatColumns::Conversation);
    mChatColumn = pnlChat;
    auto* chatColumn = new QVBoxLayout(pnlChat);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);

    chatColumn->addWidget(buildHeaderTool(pnlChat));
    lstRecv = ChatLineWriter::newView(pnlChat, "lstRecv");
    mConversation = std::make_unique<ChatConversation>(lstRecv);
    chatColumn->addWidget(lstRecv, 1);
    // A resize lays the conversation out anew but keeps its scroll position in pixels: while
    // the view shows its newest line, it keeps showing it.
    NewestLineFollower::attach(lstRecv);

    chatColumn->addWidget(buildMidTool(pnlChat));
    composer = new ChatComposer(pnlChat);
    connect(composer, &ChatComposer::sendRequested, this, &TfrmChat::sendClick);
    connect(composer, &ChatComposer::draftsChanged, this, &TfrmChat::draftsChanged);
    chatColumn->addWidget(composer);
    KeysToInput::attach(lstRecv, composer->edtSend);
    return pnlChat;
}

QWidget* TfrmChat::buildHeaderTool(QWidget* pnlChat) {
    const auto [pnlHeaderTool, headerRow] = toolStrip(pnlChat, 25, "pnlHeaderTool", 0);
    // The quoted message ends in "…" where the strip is too narrow for it (its tooltip whole).
    lblUploadMessage = new ElidingLabel(pnlHeaderTool);
    lblUploadMessage->setObjectName(QStringLiteral("lblUploadMessage"));
    lblUploadMessage->setTextFormat(Qt::PlainText);
    lblUploadMessage->setFont(ChineseFonts::tahoma(12));
    lblUploadMessage->setMinimumWidth(1);
    headerRow->addWidget(lblUploadMessage);
    return pnlHeaderTool;
}

QWidget* TfrmChat::buildMidTool(QWidget* pnlChat) {
    const auto [pnlMidTool, midRow] = toolStrip(pnlChat, 35, "pnlMidTool", 4);
    btnChatLogs = new QPushButton(QStringLiteral("聊天记录"), pnlMidTool);
    btnChatLogs->setObjectName(QStringLiteral("btnChatLogs"));
    connect(btnChatLogs, &QPushButton::clicked, this, &TfrmChat::btnChatLogsClick);
    midRow->addStretch(1);
    midRow->addWidget(btnChatLogs);
    return pnlMidTool;
}

void TfrmChat::FormCreate() {
    WriteLog(LogLevel::Debug, "FormCreate");
    placeWindow();
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_GET_CHAT_LOGS_RESULT, [this](const MessageEvent& m) { OnChatLogs(m); });
    mReceiver->on(MSG_CHAT_LOGS_NEXT_PAGE, [this](const MessageEvent&) {
        if (!pnlChatLogs->isHidden())
            btnMoreClick();
    });
    if (WebNormalAdapter* web = adapter())
        web->setReceiver(WebNormalAdapter::Receiver::Chat, mReceiver->handle());

    lblUploadMessage->setText(quotedTextFor(mToUser));
    lastPeer.clear();
    pnlList->refill();
    SelectCurrentPeer();
    RequestChatLogs(mToUser, 0, ChatLogPages::ConversationView);
    if (openMode == ForPoster)
        mQuote.arm(mToUser);
}

void TfrmChat::updateWidth() {
    // The history panel adds its width to whatever width the member gave the window, as far as
    // the screen has room for it; on a screen too narrow for it beside the conversation, the
    // conversation gives way to it.
    const bool panel = !pnlChatLogs->isHidden();
    int wanted = width();
    const int most = ScreenFit::room(this).width();
    if (panel && !mPanelInWidth) {
        const ChatColumns columns =
            ChatColumns::withHistory(most, mChatColumn->minimumSizeHint().width());
        pnlChatLogs->setFixedWidth(columns.history);
        mChatColumn->setMinimumWidth(columns.conversation);
    } else if (!panel) {
        mChatColumn->setMinimumWidth(ChatColumns::withoutHistory().conversation);
    }
    if (panel != mPanelInWidth)
        wanted += panel ? logsWidth() : -logsWidth();
    mPanelInWidth = panel;
    setMinimumSize(ChatColumns::Contacts + mChatColumn->minimumWidth() + (panel ? logsWidth() : 0),
                   kMinHeight);
    resize(std::max(std::min(wanted, most), minimumWidth()), height());
    keepOnScreen();
}

int TfrmChat::logsWidth() const {
    return pnlChatLogs->maximumWidth();
}

void TfrmChat::placeWindow() {
    if (const std::optional<QRect> last = ChatWindowPlace::remembered()) {
        // Where the member put the last chat window, the size he gave it; a place no longer on
        // the screen is brought inside it as the window shows.
        resize(last->size().expandedTo(minimumSize()));
        move(last->topLeft());
    } else {
        // Centred where windows may go: the screen less the desktop's panels.
        ScreenFit::centre(this);
    }
}

void TfrmChat::rememberPlace() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen())
        return;
    const int ownWidth = width() - (mPanelInWidth ? logsWidth() : 0);
    // The frame's corner: pos() gives the inside's until the window system has told the frame.
    ChatWindowPlace::remember(QRect(ScreenFit::corner(this), QSize(ownWidth, height())));
}

void TfrmChat::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    rememberPlace();
}

void TfrmChat::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rememberPlace();
}

void TfrmChat::keepOnScreen() {
    // The window widens to the right; rather than past the screen's right edge it moves left.
    ScreenFit::keepOnScreen(this);
}

// --- the peer -----------------------------------------------------------------------------

void TfrmChat::SelectCurrentPeer() {
    if (pnlList->selectPeer(mToUser))
        setWindowTitle(QStringLiteral("与") + mToUser + QStringLiteral(" 聊天中"));
}

void TfrmChat::updateLastContatctUI() {
    if (pnlList->mode() != ChatContactList::Recent)
        return;
    pnlList->refill();
    SelectCurrentPeer();
}

void TfrmChat::repaintContacts() {
    pnlList->repaintRows();
}

QString TfrmChat::quotedTextFor(const QString& name) {
    // Only the conversation with the member the last chat was asked for is about that message;
    // a window opened by anybody else's message shows none.
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || name.isEmpty() || name != state->mChatPostPeer)
        return QString();
    return state->mChatPostPeerText;
}

void TfrmChat::lbxContactsClick() {
    guardedCall(
        [this] {
            const QString name = pnlList->selectedName();
            if (name.isEmpty())
                return;
            pnlList->clearUnreadMark(name);
            lblUploadMessage->setText(quotedTextFor(name));
            pnlChatLogs->hide();
            pnlChatLogs->clear();
            updateWidth();
            if (name != mToUser) {
                composer->switchPeer(mToUser, name);
                composer->clearNote(ChatComposer::NotConnectedNote);
                // Why a message was not sent belongs to the conversation it was sent in.
                if (mFailureNotes.contains(mToUser))
                    composer->clearNote(mFailureNotes.value(mToUser));
            }
            mToUser = name;
            showFailureNote();
            if (mToUser != lastPeer) {
                mConversation->clear();
                setWindowTitle(QStringLiteral("与") + name + QStringLiteral(" 聊天中"));
                if (gFirstSwitch) {
                    gFirstSwitch = false;
                    pnlList->repaintRows();
                }
                RequestChatLogs(name, 0, ChatLogPages::ConversationView);
            }
            lastPeer = mToUser;
            emit peerShown();
        },
        [this](const QString& error) {
            WriteLog(LogLevel::Error, "contact click failed: " + error.toUtf8());
            MessageBoxService::show(error, QStringLiteral("错误"),
                                    MessageBoxService::Ok | MessageBoxService::Error);
        });
}

// --- the window ---------------------------------------------------------------------------

void TfrmChat::focusInput() {
    composer->focusInput();
}

void TfrmChat::askForAttention() {
    if (isActiveWindow())
        return;  // the member is here
    if (isMinimized() || !isVisible())
        showWithoutActivating();
    WindowForward::askForAttention(this);
}

void TfrmChat::openForMessage() {
    if (QApplication::activeWindow())
        showWithoutActivating();
    else
        show();  // the window manager decides whether it takes the keyboard
    WindowForward::askForAttention(this);
}

void TfrmChat::showWithoutActivating() {
    // The window system learns that a window is not to be activated when its native window is
    // made; mapping a minimised one again hands it the keyboard, so that one is made anew.
    if (testAttribute(Qt::WA_WState_Created)) {
        hide();
        destroy();
    }
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

bool TfrmChat::event(QEvent* event) {
    // A window of its own, though the main window owns it: were the main window its transient
    // parent, Qt would count it active with the main window and ask for no attention.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        windowHandle()->setTransientParent(nullptr);
    return QWidget::event(event);
}

void TfrmChat::rearmQuote() {
    lblUploadMessage->setText(quotedTextFor(mToUser));
    mQuote.arm(mToUser);
}

void TfrmChat::closeEvent(QCloseEvent* event) {
    emit closing();
    pnlChatLogs->clear();
    // Deleted later: from now on the main window no longer finds it, so the next chat or
    // incoming message gets a fresh window.
    setObjectName(QString());
    event->accept();
}
