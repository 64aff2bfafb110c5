/*
 * Works out the widths a QComboBox needs. The closed width comes from the style's edit-field
 * rectangle; the pop-up width comes from the style's menu-item sizes or from the view's column
 * hint. fit applies both and runs on construction, on model changes, and on polish, font and style
 * events through the event filter. attach makes at most one keeper per box, as a child of that
 * box.
 */
#include "gui/widgets/ComboWidthKeeper.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// Wide enough for any box; only the difference to the text field counts.
constexpr int ProbeWidth = 400;

// The option is built the way the box paints itself, so subControlRect measures the same frame,
// arrow and padding.
QStyleOptionComboBox boxOption(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.subControls = QStyle::SC_All;
    option.iconSize = box.iconSize();
    return option;
}

bool hasIcons(const QComboBox& box) {
    for (int i = 0; i < box.count(); ++i) {
        if (!box.itemIcon(i).isNull())
            return true;
    }
    return false;
}

}  // namespace

void ComboWidthKeeper::attach(QComboBox* box, const QStringList& later) {
    // A null box, or one that already has a direct-child keeper, is left alone; the `later` texts
    // of a second call are then ignored.
    if (box && !box->findChild<ComboWidthKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        new ComboWidthKeeper(box, later);
}

ComboWidthKeeper::ComboWidthKeeper(QComboBox* box, const QStringList& later)
    : QObject(box), mBox(box), mLater(later), mDesignedMinimum(box->minimumWidth()) {
    QAbstractItemModel* model = box->model();
    // Any of these model signals reruns fit, including dataChanged for roles that do not affect
    // the text.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ComboWidthKeeper::fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ComboWidthKeeper::fit);
    connect(model, &QAbstractItemModel::modelReset, this, &ComboWidthKeeper::fit);
    connect(model, &QAbstractItemModel::dataChanged, this, &ComboWidthKeeper::fit);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ComboWidthKeeper::fit);
    box->installEventFilter(this);
    fit();
}

bool ComboWidthKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The style sheet reaches the box when it is polished; fonts and styles may change later.
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            fit();
            break;
        default:
            break;
    }
    // The filter only observes and never consumes an event.
    return QObject::eventFilter(watched, event);
}

void ComboWidthKeeper::fit() {
    // mBox is a QPointer, so a box that is gone ends fitting. mFitting keeps a fit started from
    // inside another fit from running.
    if (!mBox || mFitting)
        return;
    mFitting = true;
    // A box that can be typed into shows an edit field that scrolls its text: only its pop-up
    // has to show the items whole.
    if (!mBox->isEditable())
        mBox->setMinimumWidth(std::max(mDesignedMinimum, closedWidth()));
    // The pop-up width is applied for editable boxes too.
    mBox->view()->setMinimumWidth(popupWidth());
    mFitting = false;
}

QStringList ComboWidthKeeper::texts() const {
    QStringList all = mLater;
    for (int i = 0; i < mBox->count(); ++i)
        all.append(mBox->itemText(i));
    return all;
}

int ComboWidthKeeper::closedWidth() const {
    QStyleOptionComboBox option = boxOption(*mBox);
    // A probe 400 px wide with the real height: what the style takes beyond the field is 400 minus
    // the field width. For example, a 360 px field leaves 40, and a widest text of 90 gives 130.
    option.rect = QRect(0, 0, ProbeWidth, std::max(mBox->height(), mBox->sizeHint().height()));
    const QRect field = mBox->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, mBox);
    const QFontMetrics metrics = mBox->fontMetrics();
    int widest = 0;
    for (const QString& text : texts())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    if (hasIcons(*mBox))
        widest += mBox->iconSize().width() + 4;
    return widest + (ProbeWidth - field.width());
}

int ComboWidthKeeper::popupWidth() const {
    QAbstractItemView* view = mBox->view();
    const QStyleOptionComboBox boxOpt = boxOption(*mBox);
    QStyle* style = mBox->style();
    int widest = 0;
    // When this hint is true, the style draws the pop-up rows as menu entries.
    if (style->styleHint(QStyle::SH_ComboBox_Popup, &boxOpt, mBox)) {
        // Rows drawn as menu entries: the style adds the check column and its margins.
        const QFontMetrics metrics = mBox->fontMetrics();
        QStyleOptionMenuItem item;
        item.initFrom(mBox);
        item.menuItemType = QStyleOptionMenuItem::Normal;
        item.checkType = QStyleOptionMenuItem::NonExclusive;
        item.maxIconWidth = mBox->iconSize().width() + 4;
        item.font = mBox->font();
        item.fontMetrics = metrics;
        // The loop takes each text by value, so doubling the ampersand (which makes it measure as
        // a literal character, not a mnemonic marker) leaves mLater unchanged.
        for (QString text : texts()) {
            const QSize size(metrics.horizontalAdvance(text), metrics.height());
            item.text = text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            widest = std::max(
                widest, style->sizeFromContents(QStyle::CT_MenuItem, &item, size, mBox).width());
        }
    } else {
        // Otherwise the width is the view's own hint for the model column.
        widest = view->sizeHintForColumn(mBox->modelColumn());
    }
    int width = widest + 2 * view->frameWidth();
    // The scroll-bar width is added only when there are more items than visible rows and the bar
    // is not switched off; for example, 12 items with maxVisibleItems 10.
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        mBox->count() > mBox->maxVisibleItems())
        width += style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
    return width;
}
