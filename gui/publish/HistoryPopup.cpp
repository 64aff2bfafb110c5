/*
 * A panel, hidden at first, with a title above a fixed-height list of the member's published texts
 * taken from MiscUtil::mSelfPosts. Each item shows the normalized text, keeps the raw history
 * entry under UserRole and the content as its tooltip. An event filter on the list chooses the
 * focused entry when the list gains focus, and turns Enter into taken, as a double click does.
 */
#include "gui/publish/HistoryPopup.h"

#include "core/MiscUtil.h"
#include "core/TextRoutines.h"
#include "gui/publish/PublishRules.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

bool isEnter(const QKeyEvent& key) {
    // The keypad flag is masked out so that the keypad's Enter counts too; any other held modifier
    // means the key is not taken as Enter.
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    return held == Qt::NoModifier && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

}  // namespace

HistoryPopup::HistoryPopup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlPopup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral(" 历史记录选择"), this);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background: #BFCDDB; font-weight: bold;"));
    column->addWidget(title);
    mList = new QListWidget(this);
    mList->setObjectName(QStringLiteral("lstMessage"));
    mList->setUniformItemSizes(true);
    mList->setFixedHeight(kListHeight);
    mList->installEventFilter(this);
    connect(mList, &QListWidget::itemDoubleClicked, this, &HistoryPopup::take);
    column->addWidget(mList);
    hide();
}

void HistoryPopup::fill() {
    const QListWidgetItem* shown = mList->currentItem();
    // The raw entry of the current item is read before clear(), so that the same text can be made
    // current again.
    const QString before = shown ? shown->data(Qt::UserRole).toString() : QString();
    mList->clear();
    const MiscUtil* util = MiscUtil::instance();
    // Without MiscUtil the list stays empty.
    if (!util)
        return;
    int current = 0;
    for (const LocalPost& post : util->mSelfPosts) {
        const QString entry = PublishRules::historyEntry(post.type, post.content);
        // When the same entry appears more than once, the last match becomes current.
        if (entry == before)
            current = mList->count();
        auto* item = new QListWidgetItem(TextRoutines::NormalizeText(entry), mList);
        item->setData(Qt::UserRole, entry);
        item->setToolTip(post.content);
    }
    // current stays 0 when the earlier entry is gone, so the first row is then made current.
    if (mList->count() > 0)
        mList->setCurrentRow(current);
}

void HistoryPopup::openWithKeyboard() {
    show();
    if (mList->count() > 0)
        mList->setFocus(Qt::PopupFocusReason);
}

void HistoryPopup::chooseShownEntry() {
    if (mList->count() == 0)
        return;
    QListWidgetItem* shown = mList->currentItem();
    // With no current item, row 0 is made current.
    if (!shown)
        mList->setCurrentRow(0);
    else if (!shown->isSelected())
        mList->setCurrentItem(shown, QItemSelectionModel::ClearAndSelect);
}

void HistoryPopup::take(QListWidgetItem* item) {
    if (item)
        emit taken(item->data(Qt::UserRole).toString());
}

bool HistoryPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != mList)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Before the list's own handling, which would put its focus band on the first entry
        // without choosing it.
        chooseShownEntry();
    } else if (event->type() == QEvent::KeyPress && isEnter(*static_cast<QKeyEvent*>(event))) {
        // The entry the focus band shows, chosen or not (Ctrl+arrows move the band alone).
        take(mList->currentItem());
        // Returning true consumes Enter, so the list does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
