#include "gui/chat/ChatContactList.h"

#include "core/Constants.h"
#include "gui/DialogHooks.h"
#include "gui/chat/ChatLink.h"
#include "gui/chat/ContactRowDelegate.h"
#include "gui/widgets/MenuAtControl.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

ChatContactList::ChatContactList(ChatLink& link, QWidget* parent) : QWidget(parent), mLink(link) {
    setObjectName(QStringLiteral("pnlList"));
    setFixedWidth(Width);
    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    btnLastContact = modeButton(QStringLiteral("最近联系人"), "btnLastContact", 0);
    btnAllContact = modeButton(QStringLiteral("所有联系人"), "btnAllContact", 1);
    btnSystemInfo = modeButton(QStringLiteral("系统消息"), "btnSystemInfo", 2);
    btnBlockContact = modeButton(QStringLiteral("黑名单"), "btnBlockContact", 3);
    lbxContacts = new QListWidget(this);
    lbxContacts->setObjectName(QStringLiteral("lbxContacts"));
    lbxContacts->setItemDelegate(new ContactRowDelegate(
        [this](const QString& name) { return mLink.contactState(name); }, lbxContacts));
    lbxContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxContacts->setTextElideMode(Qt::ElideRight);
    lbxContacts->viewport()->installEventFilter(this);
    lbxContacts->installEventFilter(this);
    connect(lbxContacts, &QListWidget::itemClicked, this, &ChatContactList::chosen);
    connect(lbxContacts, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        // A click makes its row current before it selects it: chosen from the first.
        keepChosenShown();
        emit rowSelected();
        // The member chose the row (arrow keys, Home/End, a typed letter, a click): the contact
        // shown, the caption, the conversation and the recipient follow it at once.
        if (!mByProgram)
            emit chosen();
    });
    // The row shown chosen is the contact written to: whatever the member clicks (below the
    // rows, the chosen row with Ctrl held), the current row keeps its highlight, and no row is
    // highlighted but the current one.
    connect(lbxContacts->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ChatContactList::keepChosenShown);
    buildMenu();
    setListMode(Recent);
}

void ChatContactList::keepChosenShown() {
    QItemSelectionModel* selection = lbxContacts->selectionModel();
    const QModelIndex current = lbxContacts->currentIndex();
    if (!current.isValid()) {
        if (selection->hasSelection())
            selection->clearSelection();
        return;
    }
    if (selection->selectedIndexes() != QModelIndexList{current})
        selection->select(current, QItemSelectionModel::ClearAndSelect);
}

QListWidgetItem* ChatContactList::chosenItem() const {
    QListWidgetItem* item = lbxContacts->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void ChatContactList::WriteLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogChatUi, text);
}

QPushButton* ChatContactList::modeButton(const QString& caption, const char* name, int mode) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(25);
    connect(button, &QPushButton::clicked, this, [this, mode] { setListMode(mode); });
    return button;
}

void ChatContactList::buildMenu() {
    contactMenu = new QMenu(this);
    menuGetUserinfo = contactMenu->addAction(QStringLiteral("查看用户资料"));
    menuDelele = contactMenu->addAction(QStringLiteral("删除"));
    connect(menuGetUserinfo, &QAction::triggered, this, &ChatContactList::menuGetUserinfoClick);
    connect(menuDelele, &QAction::triggered, this, &ChatContactList::menuDeleleClick);
}

void ChatContactList::setListMode(int mode) {
    if (mLayout->count() > 0 && mode == mMode)
        return;
    // The buttons up to the chosen one sit above the list, the others below it.
    while (mLayout->count() > 0)
        mLayout->takeAt(0);
    QPushButton* buttons[] = {btnLastContact, btnAllContact, btnSystemInfo, btnBlockContact};
    for (int i = 0; i <= mode; ++i)
        mLayout->addWidget(buttons[i]);
    mLayout->addWidget(lbxContacts, 1);
    for (int i = mode + 1; i < 4; ++i)
        mLayout->addWidget(buttons[i]);
    mMode = mode;
    refill();
}

void ChatContactList::refill() {
    const QScopedValueRollback byProgram(mByProgram, true);
    lbxContacts->clear();
    if (mMode == Recent || mMode == All)
        lbxContacts->addItems(mLink.contactNames(mMode == Recent ? ChatLink::Contacts::Recent
                                                                 : ChatLink::Contacts::All));
}

bool ChatContactList::selectPeer(const QString& name) {
    WriteLog(LogLevel::Debug, "##mToUser=" + name.toUtf8());
    for (int i = 0; i < lbxContacts->count(); ++i) {
        if (lbxContacts->item(i)->text() == name) {
            WriteLog(LogLevel::Debug, "current chat user found, index=" + QByteArray::number(i));
            const QScopedValueRollback byProgram(mByProgram, true);
            lbxContacts->setCurrentRow(i);
            return true;
        }
    }
    WriteLog(LogLevel::Debug, "current chat user not found in the list");
    return false;
}

QString ChatContactList::selectedName() const {
    const QListWidgetItem* item = chosenItem();
    return item ? item->text() : QString();
}

QString ChatContactList::GetSelectedUserName() {
    const QListWidgetItem* item = chosenItem();
    if (!item) {
        WriteLog(LogLevel::Error, "getUsername fail,index = -1");
        return QString();
    }
    return item->text();
}

void ChatContactList::markUnread(const QString& name) {
    mLink.markUnread(name);
    repaintRows();
}

void ChatContactList::clearUnreadMark(const QString& name) {
    if (isUnread(mLink.contactState(name))) {
        mLink.markRead(name);
        repaintRows();
    }
}

void ChatContactList::repaintRows() {
    lbxContacts->viewport()->update();
}

void ChatContactList::menuGetUserinfoClick() {
    const QString name = GetSelectedUserName();
    if (name.isEmpty())
        return;
    if (const auto& hook = DialogHooks::instance().memberProfile)
        hook(window(), name, 0);
}

void ChatContactList::menuDeleleClick() {
    const int index = chosenItem() ? lbxContacts->currentRow() : -1;
    if (index < 0) {
        WriteLog(LogLevel::Error, "delete contact fail,index = -1");
        return;
    }
    const QString name = GetSelectedUserName();
    if (name.isEmpty())
        return;
    mLink.removeContact(name);
    // No other row takes the deleted one's place: a text goes to nobody until the member
    // chooses a contact.
    const QScopedValueRollback byProgram(mByProgram, true);
    delete lbxContacts->takeItem(index);
    lbxContacts->setCurrentRow(-1);
    keepChosenShown();
}

bool ChatContactList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbxContacts && contactMenuKey(event)) {
        openMenuAtRow();
        return true;
    }
    if (watched == lbxContacts && enterKey(event)) {
        // Enter takes the selected row, as a click does, and the member goes on writing to him;
        // it sends nothing.
        if (chosenItem()) {
            emit chosen();
            emit rowTaken();
        }
        return true;
    }
    if (watched == lbxContacts && event->type() == QEvent::FocusIn &&
        lbxContacts->currentRow() < 0) {
        // Coming to a list where nothing is chosen, Qt makes its first row current without
        // showing it chosen; here a row is the member's choice only, so none is current until he
        // makes one (Down then chooses the first row).
        const QScopedValueRollback byProgram(mByProgram, true);
        static_cast<QObject*>(lbxContacts)->event(event);
        lbxContacts->setCurrentRow(-1);
        keepChosenShown();
        return true;
    }
    if (watched == lbxContacts->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            openMenuAtPointer(mouse->position().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatContactList::contactMenuKey(const QEvent* event) {
    // The Menu key and Shift+F10; the window system may also turn the Menu key into a context
    // menu event of its own, which then finds the menu open.
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent*>(event)->reason() ==
               QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
           (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

bool ChatContactList::enterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void ChatContactList::openMenuAtPointer(const QPoint& at) {
    // The menu acts on the row it opens at: a row not yet chosen is chosen first, as a left click
    // chooses it (the window shows that contact). Where there is no row it does not open.
    QListWidgetItem* item = lbxContacts->itemAt(at);
    if (!item)
        return;
    if (item != chosenItem()) {
        lbxContacts->setCurrentItem(item);
        keepChosenShown();
    }
    // The window may have refilled the list while taking the contact: the menu opens only at
    // the row still chosen under the pointer.
    QListWidgetItem* chosen = chosenItem();
    if (!chosen || lbxContacts->itemAt(at) != chosen)
        return;
    // Just below and right of the pointer, inside the screen like every menu.
    MenuAtControl::open(contactMenu, lbxContacts->viewport(),
                        QRect(at + QPoint(15, 14), QSize(1, 1)));
}

void ChatContactList::openMenuAtRow() {
    // From the keyboard the menu opens at the chosen row it acts on; with none, not at all.
    QListWidgetItem* item = chosenItem();
    if (!item || contactMenu->isVisible())
        return;
    lbxContacts->scrollToItem(item);
    MenuAtControl::open(contactMenu, lbxContacts->viewport(),
                        lbxContacts->visualItemRect(item).adjusted(15, 0, 0, 0));
}
