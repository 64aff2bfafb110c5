#include "gui/chat/TfrmChat.h"

#include "chat/ContactManager.h"
#include "core/ChatThreadLink.h"
#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/GuardedCall.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/MainWindowLink.h"
#include "gui/chat/ChatSession.h"
#include "gui/chat/ChatWindowPlace.h"
#include "gui/chat/ContactRowDelegate.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/KeysToInput.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/NewestLineFollower.h"
#include "gui/widgets/ScreenFit.h"
#include "gui/widgets/WindowForward.h"
#include "platform/MessageBoxService.h"
#include "webapi/WebNormalAdapter.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kListWidth = 129;
constexpr int kChatWidth = 448;
constexpr int kLogsWidth = 414;
// The history panel's narrowest width, on a screen without room for the designed one.
constexpr int kMinLogsWidth = 240;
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

QTextEdit* plainView(QWidget* parent, const char* name) {
    auto* view = new QTextEdit(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setUndoRedoEnabled(false);  // filled by the program: undo steps would only grow
    view->setFont(ChineseFonts::tahoma(11));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return view;
}

WebNormalAdapter* adapter() {
    return MainWindowLink::currentAdapter();
}

}  // namespace

TfrmChat::TfrmChat(QWidget* owner, const QString& peer, int mode, const ChatSession& session)
    : QWidget(owner, Qt::Window), mSession(session), mToUser(peer), openMode(mode) {
    setObjectName(QStringLiteral("frmChat"));
    setAttribute(Qt::WA_DeleteOnClose);
    WriteLog(LogLevel::Debug, "TfrmChat::TfrmChat()");
    buildForm();
    FormCreate();
    focusInput();
}

TfrmChat::~TfrmChat() {
    WriteLog(LogLevel::Debug, "FormDestroy");
    ClearHistoryPanel();
}

void TfrmChat::WriteLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogChatUi, text);
}

QString TfrmChat::ownUserName() {
    MiscUtil* util = MiscUtil::instance();
    return util ? util->localUserInfo.username : QString();
}

void TfrmChat::buildForm() {
    setWindowTitle(QStringLiteral("聊天"));
    setFont(ChineseFonts::tahoma(11));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildContactPanel());
    row->addWidget(buildChatPanel(), 1);  // a larger window widens the conversation
    row->addWidget(buildChatLogsPanel());
    buildMenus();
    setListMode(0);
    resize(kListWidth + kChatWidth, kHeight);
    updateWidth();
}

// Left: the contact list between its four mode buttons.
QWidget* TfrmChat::buildContactPanel() {
    pnlList = new QWidget(this);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    pnlList->setFixedWidth(kListWidth);
    mListLayout = new QVBoxLayout(pnlList);
    mListLayout->setContentsMargins(0, 0, 0, 0);
    mListLayout->setSpacing(0);
    auto modeButton = [this](const QString& caption, const char* name, int mode) {
        auto* button = new QPushButton(caption, pnlList);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedHeight(25);
        connect(button, &QPushButton::clicked, this, [this, mode] { setListMode(mode); });
        return button;
    };
    btnLastContact = modeButton(QStringLiteral("最近联系人"), "btnLastContact", 0);
    btnAllContact = modeButton(QStringLiteral("所有联系人"), "btnAllContact", 1);
    btnSystemInfo = modeButton(QStringLiteral("系统消息"), "btnSystemInfo", 2);
    btnBlockContact = modeButton(QStringLiteral("黑名单"), "btnBlockContact", 3);
    lbxContacts = new QListWidget(pnlList);
    lbxContacts->setObjectName(QStringLiteral("lbxContacts"));
    lbxContacts->setItemDelegate(new ContactRowDelegate(lbxContacts));
    lbxContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxContacts->setTextElideMode(Qt::ElideRight);
    lbxContacts->viewport()->installEventFilter(this);
    connect(lbxContacts, &QListWidget::itemClicked, this, [this] { lbxContactsClick(); });
    connect(lbxContacts, &QListWidget::currentRowChanged, this, [this](int row) {
        // A contact is chosen: the note asking for one no longer applies.
        if (row >= 0 && lblSendNote && lblSendNote->text() == NoContactNote)
            lblSendNote->clear();
    });
    return pnlList;
}

// Middle: the conversation.
QWidget* TfrmChat::buildChatPanel() {
    auto* pnlChat = new QWidget(this);
    pnlChat->setObjectName(QStringLiteral("pnlChat"));
    pnlChat->setMinimumWidth(kChatWidth);
    auto* chatColumn = new QVBoxLayout(pnlChat);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);

    chatColumn->addWidget(buildHeaderTool(pnlChat));
    lstRecv = plainView(pnlChat, "lstRecv");
    lstRecv->document()->setMaximumBlockCount(ConversationBlocks);
    chatColumn->addWidget(lstRecv, 1);
    // A resize lays the conversation out anew but keeps its scroll position in pixels: while
    // the view shows its newest line, it keeps showing it.
    NewestLineFollower::attach(lstRecv);

    chatColumn->addWidget(buildMidTool(pnlChat));
    edtSend = new QPlainTextEdit(pnlChat);
    edtSend->setObjectName(QStringLiteral("edtSend"));
    edtSend->setFixedHeight(92);
    edtSend->setFont(ChineseFonts::tahoma(11));
    edtSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtSend->installEventFilter(this);
    connect(edtSend, &QPlainTextEdit::textChanged, this, &TfrmChat::draftsChanged);
    chatColumn->addWidget(edtSend);
    KeysToInput::attach(lstRecv, edtSend);

    chatColumn->addWidget(buildBottomTool(pnlChat));
    return pnlChat;
}

QWidget* TfrmChat::buildHeaderTool(QWidget* pnlChat) {
    const auto [pnlHeaderTool, headerRow] = toolStrip(pnlChat, 25, "pnlHeaderTool", 0);
    lblUploadMessage = new QLabel(pnlHeaderTool);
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

QWidget* TfrmChat::buildBottomTool(QWidget* pnlChat) {
    const auto [pnlBottomTool, bottomRow] = toolStrip(pnlChat, 41, "pnlBottomTool", 6);
    bottomRow->setSpacing(4);
    lblSendNote = new QLabel(pnlBottomTool);
    lblSendNote->setObjectName(QStringLiteral("lblSendNote"));
    lblSendNote->setTextFormat(Qt::PlainText);
    lblSendNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    bottomRow->addWidget(lblSendNote, 1);
    send = new QPushButton(QStringLiteral("发送"), pnlBottomTool);
    send->setObjectName(QStringLiteral("send"));
    connect(send, &QPushButton::clicked, this, &TfrmChat::sendClick);
    bottomRow->addWidget(send);
    btnSendStyle = new QPushButton(pnlBottomTool);
    btnSendStyle->setObjectName(QStringLiteral("btnSendStyle"));
    btnSendStyle->setText(QStringLiteral("▼"));
    btnSendStyle->setFixedWidth(22);
    // A click on ▼ leaves the keyboard in the input, so a menu folded with Escape hands it back
    // there; the Tab key still reaches the button.
    btnSendStyle->setFocusPolicy(Qt::TabFocus);
    bottomRow->addWidget(btnSendStyle);
    btnClose = new QPushButton(QStringLiteral("关闭"), pnlBottomTool);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    bottomRow->addWidget(btnClose);
    return pnlBottomTool;
}

// Right: the history panel, hidden until "聊天记录" opens it.
QWidget* TfrmChat::buildChatLogsPanel() {
    pnlChatLogs = new QWidget(this);
    pnlChatLogs->setObjectName(QStringLiteral("pnlChatLogs"));
    pnlChatLogs->setFixedWidth(kLogsWidth);
    auto* logsColumn = new QVBoxLayout(pnlChatLogs);
    logsColumn->setContentsMargins(0, 0, 0, 0);
    logsColumn->setSpacing(0);
    edtLogs = plainView(pnlChatLogs, "edtLogs");
    mLogsFollower = NewestLineFollower::attach(edtLogs);
    KeysToInput::attach(edtLogs, edtSend);
    logsColumn->addWidget(edtLogs, 1);
    btnMore = new QPushButton(QStringLiteral("查看更多"), pnlChatLogs);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnMore->setFixedHeight(28);
    connect(btnMore, &QPushButton::clicked, this, &TfrmChat::btnMoreClick);
    logsColumn->addWidget(btnMore);
    pnlChatLogs->hide();
    return pnlChatLogs;
}

// Menus and the send key.
void TfrmChat::buildMenus() {
    contactMenu = new QMenu(this);
    menuGetUserinfo = contactMenu->addAction(QStringLiteral("查看用户资料"));
    menuDelele = contactMenu->addAction(QStringLiteral("删除"));
    connect(menuGetUserinfo, &QAction::triggered, this, &TfrmChat::menuGetUserinfoClick);
    connect(menuDelele, &QAction::triggered, this, &TfrmChat::menuDeleleClick);

    sendStyleMenu = new QMenu(this);
    auto* styles = new QActionGroup(sendStyleMenu);
    Enter1 = sendStyleMenu->addAction(QStringLiteral("按Enter发送"));
    CtrlEnter1 = sendStyleMenu->addAction(QStringLiteral("按Ctrl+Enter发送"));
    for (QAction* action : {Enter1, CtrlEnter1}) {
        action->setCheckable(true);
        styles->addAction(action);
    }
    connect(Enter1, &QAction::triggered, this, [this] { setSendStyle(0); });
    connect(CtrlEnter1, &QAction::triggered, this, [this] { setSendStyle(1); });
    connect(btnSendStyle, &QPushButton::clicked, this,
            [this] { sendStyleMenu->popup(QCursor::pos()); });
    // The member goes on typing: a mode chosen hands the keyboard back to the input (the click
    // on ▼ took it there, where typed characters were lost and Enter opened the menu again).
    connect(sendStyleMenu, &QMenu::triggered, this, [this] { focusInput(); });

    act1 = new QAction(this);
    act1->setShortcutContext(Qt::WindowShortcut);
    connect(act1, &QAction::triggered, this, &TfrmChat::sendClick);
    addAction(act1);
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

    MiscUtil* util = MiscUtil::instance();
    setSendStyle(util ? util->ChatSendStyleIndex : 0);
    lblUploadMessage->setText(quotedTextFor(mToUser));
    lastPeer.clear();
    FillContactList(listMode);
    SelectCurrentPeer();
    RequestChatLogs(mToUser, 0, ChatLogPages::ConversationView);
    if (openMode == ForPoster)
        mQuote.arm(mToUser);
    echoSkipped = 0;
    lastHistoryContent.clear();
}

void TfrmChat::updateWidth() {
    // The history panel adds its width to whatever width the member gave the window, as far as
    // the screen has room for it.
    const bool panel = !pnlChatLogs->isHidden();
    int wanted = width();
    if (panel && !mPanelInWidth)
        pnlChatLogs->setFixedWidth(logsWidthHere());
    if (panel != mPanelInWidth)
        wanted += panel ? logsWidth() : -logsWidth();
    mPanelInWidth = panel;
    setMinimumSize(kListWidth + kChatWidth + (panel ? logsWidth() : 0), kMinHeight);
    const int most = ScreenFit::room(this).width();
    resize(std::max(std::min(wanted, most), minimumWidth()), height());
    keepOnScreen();
}

int TfrmChat::logsWidth() const {
    return pnlChatLogs->maximumWidth();
}

int TfrmChat::logsWidthHere() const {
    // Its designed width where the screen has room for it beside the contacts and the
    // conversation; narrower, down to a readable width, where it has not (a laptop at 150 %).
    const int room = ScreenFit::room(this).width() - kListWidth - kChatWidth;
    return std::clamp(room, kMinLogsWidth, kLogsWidth);
}

void TfrmChat::placeWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (const std::optional<QRect> last = ChatWindowPlace::remembered()) {
        // Where the member put the last chat window, the size he gave it; a place no longer on
        // the screen is brought inside it as the window shows.
        resize(last->size().expandedTo(minimumSize()));
        move(last->topLeft());
    } else if (screen) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
}

void TfrmChat::rememberPlace() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen())
        return;
    const int ownWidth = width() - (mPanelInWidth ? logsWidth() : 0);
    ChatWindowPlace::remember(QRect(pos(), QSize(ownWidth, height())));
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

// --- contact list -------------------------------------------------------------------------

void TfrmChat::setListMode(int mode) {
    if (mListLayout->count() > 0 && mode == listMode)
        return;
    // The buttons up to the chosen one sit above the list, the others below it.
    while (mListLayout->count() > 0)
        mListLayout->takeAt(0);
    QPushButton* buttons[] = {btnLastContact, btnAllContact, btnSystemInfo, btnBlockContact};
    for (int i = 0; i <= mode; ++i)
        mListLayout->addWidget(buttons[i]);
    mListLayout->addWidget(lbxContacts, 1);
    for (int i = mode + 1; i < 4; ++i)
        mListLayout->addWidget(buttons[i]);
    listMode = mode;
    FillContactList(mode);
}

void TfrmChat::FillContactList(int mode) {
    lbxContacts->clear();
    if (mode == 0 || mode == 1)
        lbxContacts->addItems(ContactManager::instance().GetUserNames(mode));
}

void TfrmChat::SelectCurrentPeer() {
    WriteLog(LogLevel::Debug, "##mToUser=" + mToUser.toUtf8());
    for (int i = 0; i < lbxContacts->count(); ++i) {
        if (lbxContacts->item(i)->text() == mToUser) {
            WriteLog(LogLevel::Debug, "current chat user found, index=" + QByteArray::number(i));
            lbxContacts->setCurrentRow(i);
            setWindowTitle(QStringLiteral("与") + mToUser + QStringLiteral(" 聊天中"));
            return;
        }
    }
    WriteLog(LogLevel::Debug, "current chat user not found in the list");
}

void TfrmChat::updateLastContatctUI() {
    if (listMode != 0)
        return;
    FillContactList(0);
    SelectCurrentPeer();
}

QString TfrmChat::quotedTextFor(const QString& name) {
    // Only the conversation with the member the last chat was asked for is about that message;
    // a window opened by anybody else's message shows none.
    GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || name.isEmpty() || name != state->mChatPostPeer)
        return QString();
    return state->mChatPostPeerText;
}

void TfrmChat::ClearUnreadMark(const QString& name) {
    if (ContactManager::instance().GetStatus(name) == 2) {
        ContactManager::instance().ClearUnread(name);
        lbxContacts->viewport()->update();
    }
}

QString TfrmChat::GetSelectedUserName() {
    const int index = lbxContacts->currentRow();
    if (index < 0) {
        WriteLog(LogLevel::Error, "getUsername fail,index = -1");
        return QString();
    }
    return lbxContacts->item(index)->text();
}

void TfrmChat::lbxContactsClick() {
    guardedCall(
        [this] {
            QListWidgetItem* item = lbxContacts->currentItem();
            if (!item || item->text().isEmpty())
                return;
            const QString name = item->text();
            ClearUnreadMark(name);
            lblUploadMessage->setText(quotedTextFor(name));
            pnlChatLogs->hide();
            ClearHistoryPanel();
            updateWidth();
            if (name != mToUser) {
                // What was typed stays with the contact it was typed for.
                const QString draft = mDrafts.switchPeer(mToUser, edtSend->toPlainText(), name);
                edtSend->setPlainText(draft);
                edtSend->moveCursor(QTextCursor::End);
                if (lblSendNote->text() == NotConnectedNote)
                    lblSendNote->clear();
            }
            mToUser = name;
            if (mToUser != lastPeer) {
                lstRecv->clear();
                mMarks.viewCleared();
                setWindowTitle(QStringLiteral("与") + name + QStringLiteral(" 聊天中"));
                if (gFirstSwitch) {
                    gFirstSwitch = false;
                    lbxContacts->viewport()->update();
                }
                RequestChatLogs(name, 0, ChatLogPages::ConversationView);
            }
            lastPeer = mToUser;
        },
        [this](const QString& error) {
            WriteLog(LogLevel::Error, "contact click failed: " + error.toUtf8());
            MessageBoxService::show(error, QStringLiteral("错误"),
                                    MessageBoxService::Ok | MessageBoxService::Error);
        });
}

void TfrmChat::menuGetUserinfoClick() {
    const QString name = GetSelectedUserName();
    if (name.isEmpty())
        return;
    if (const auto& hook = DialogHooks::instance().memberProfile)
        hook(this, name, 0);
}

void TfrmChat::menuDeleleClick() {
    const int index = lbxContacts->currentRow();
    if (index < 0) {
        WriteLog(LogLevel::Error, "delete contact fail,index = -1");
        return;
    }
    const QString name = GetSelectedUserName();
    if (name.isEmpty())
        return;
    if (ChatThreadLink* link = mSession.thread())
        link->deleteFriends(name);
    delete lbxContacts->takeItem(index);
}

bool TfrmChat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtSend && event->type() == QEvent::KeyPress &&
        sendKeyPressed(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == lbxContacts->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The menu acts on the selected row; a click right of or below it opens nothing.
            QListWidgetItem* item = lbxContacts->currentItem();
            if (item) {
                const QRect rect = lbxContacts->visualItemRect(item);
                const QPoint at = mouse->position().toPoint();
                if (at.x() <= rect.right() && at.y() <= rect.bottom())
                    contactMenu->popup(lbxContacts->viewport()->mapToGlobal(at + QPoint(15, 15)));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmChat::focusInput() {
    edtSend->setFocus(Qt::OtherFocusReason);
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
    ClearHistoryPanel();
    // Deleted later: from now on the main window no longer finds it, so the next chat or
    // incoming message gets a fresh window.
    setObjectName(QString());
    event->accept();
}
