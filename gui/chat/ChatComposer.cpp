#include "gui/chat/ChatComposer.h"

#include "core/MiscUtil.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MenuAtControl.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString ChatComposer::NoContactNote = QStringLiteral("请先选择联系人，消息未发送");
const QString ChatComposer::NotConnectedNote = QStringLiteral("未连接聊天服务器，消息未发送");
const QString ChatComposer::WaitingNote =
    QStringLiteral("聊天连接中断，消息将在连接恢复后自动发送");

ChatComposer::ChatComposer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlSend"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    edtSend = new QPlainTextEdit(this);
    edtSend->setObjectName(QStringLiteral("edtSend"));
    edtSend->setFixedHeight(92);
    edtSend->setFont(ChineseFonts::tahoma(11));
    edtSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in every other field; Ctrl+Tab types a tab.
    edtSend->setTabChangesFocus(true);
    edtSend->installEventFilter(this);
    connect(edtSend, &QPlainTextEdit::textChanged, this, &ChatComposer::draftsChanged);
    column->addWidget(edtSend);
    column->addWidget(buildBottomTool());
    buildSendStyleMenu();

    // The send key, in the input; the read-only views the window names send with it too, and
    // the lists and buttons do what Enter does there (take a contact's row, press the button).
    act1 = new QAction(this);
    act1->setShortcutContext(Qt::WidgetShortcut);
    connect(act1, &QAction::triggered, this, &ChatComposer::sendRequested);
    edtSend->addAction(act1);
    MiscUtil* util = MiscUtil::instance();
    setSendStyle(util ? util->ChatSendStyleIndex : 0);
}

QWidget* ChatComposer::buildBottomTool() {
    auto* pnlBottomTool = new QWidget(this);
    pnlBottomTool->setObjectName(QStringLiteral("pnlBottomTool"));
    pnlBottomTool->setFixedHeight(41);
    auto* bottomRow = new QHBoxLayout(pnlBottomTool);
    bottomRow->setContentsMargins(6, 6, 6, 6);
    bottomRow->setSpacing(4);
    lblSendNote = new QLabel(pnlBottomTool);
    lblSendNote->setObjectName(QStringLiteral("lblSendNote"));
    lblSendNote->setTextFormat(Qt::PlainText);
    lblSendNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    bottomRow->addWidget(lblSendNote, 1);
    send = new QPushButton(QStringLiteral("发送"), pnlBottomTool);
    send->setObjectName(QStringLiteral("send"));
    // Enter presses it where it has the keyboard, as Space does; it is no default button that
    // Enter would press from elsewhere in the window.
    send->setAutoDefault(true);
    connect(send, &QPushButton::clicked, this, &ChatComposer::sendRequested);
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
    connect(btnClose, &QPushButton::clicked, this, [this] { window()->close(); });
    bottomRow->addWidget(btnClose);
    return pnlBottomTool;
}

void ChatComposer::buildSendStyleMenu() {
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
            [this] { MenuAtControl::open(sendStyleMenu, btnSendStyle); });
    // The member goes on typing: a mode chosen hands the keyboard back to the input (the click
    // on ▼ took it there, where typed characters were lost and Enter opened the menu again).
    connect(sendStyleMenu, &QMenu::triggered, this, [this] { focusInput(); });
}

QString ChatComposer::text() const {
    return edtSend->toPlainText();
}

void ChatComposer::clear() {
    edtSend->clear();
}

void ChatComposer::focusInput() {
    edtSend->setFocus(Qt::OtherFocusReason);
}

void ChatComposer::sendFrom(QWidget* view) {
    view->installEventFilter(this);
    mSendViews.append(view);
}

void ChatComposer::setSendStyle(int index) {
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

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtSend && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            edtSend->insertPlainText(QStringLiteral("\t"));
            return true;
        }
        if (sendKeyPressed(key))
            return true;
    }
    if (event->type() == QEvent::KeyPress && mSendViews.contains(watched) &&
        isSendKey(static_cast<QKeyEvent*>(event))) {
        emit sendRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatComposer::isSendKey(const QKeyEvent* key) const {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    // The send key is Enter alone, or Ctrl+Enter: Enter with another key held never sends.
    return Enter1->isChecked() ? held == Qt::NoModifier : held == Qt::ControlModifier;
}

bool ChatComposer::sendKeyPressed(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (isSendKey(key)) {
        emit sendRequested();
        return true;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Ctrl+Enter or Shift+Enter while Enter alone sends, Shift+Enter while Ctrl+Enter does:
        // a line break, the same as Enter gives where it does not send.
        edtSend->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    return false;
}

QString ChatComposer::note() const {
    return lblSendNote->text();
}

void ChatComposer::showNote(const QString& text) {
    lblSendNote->setText(text);
}

void ChatComposer::clearNote(const QString& text) {
    if (text.isEmpty() || lblSendNote->text() == text)
        lblSendNote->clear();
}

void ChatComposer::showText(const QString& text) {
    edtSend->setPlainText(text);
    edtSend->moveCursor(QTextCursor::End);
}

void ChatComposer::switchPeer(const QString& from, const QString& to) {
    // What was typed stays with the contact it was typed for.
    showText(mDrafts.switchPeer(from, edtSend->toPlainText(), to));
}

ChatDrafts ChatComposer::takeDrafts(const QString& peer) const {
    ChatDrafts drafts = mDrafts;
    drafts.keep(peer, edtSend->toPlainText());
    return drafts;
}

void ChatComposer::adoptDrafts(const ChatDrafts& drafts, const QString& peer) {
    mDrafts = drafts;
    const QString draft = mDrafts.take(peer);
    if (!draft.isEmpty())
        showText(draft);
}
