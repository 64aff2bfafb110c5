/*
 * Shows the search history as a frameless, always-on-top popup under the search bar. The
 * constructor fills a list from the history combo box, pins the popup below the bar and wires the
 * list. Mouse moves over the list's viewport, caught by eventFilter, set the hovered row that the
 * delegate reads through a pointer to draw its blue frame. A click closes the popup, sets the
 * keywords and emits searchPicked with the text and the search mode read before closing.
 */
#include "gui/board/TfrmReSearch.h"

#include "core/GlobalValUtil.h"
#include "gui/board/HistoryBox.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ScreenFit.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Frames the entry under the mouse in blue; the others keep a white (invisible) frame. Rows are
// as tall as the font's lines and the frame need, never less than 15 pixels.
class HoverFrameDelegate : public QStyledItemDelegate {
public:
    HoverFrameDelegate(const int* hoverRow, QObject* parent)
        : QStyledItemDelegate(parent), mHoverRow(hoverRow) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The frame alone marks the entry under the mouse.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        // mHoverRow points at the popup's own field; the delegate is a child of the list, itself a
        // child of the popup, so the field outlives the delegate.
        painter->setPen(QPen(index.row() == *mHoverRow ? QColor(Qt::blue) : QColor(Qt::white), 1));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // For example, ascent 12 and descent 3 give a 17-pixel row; a smaller font still gets 15.
        const int lines = option.fontMetrics.ascent() + option.fontMetrics.descent();
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     std::max(kMinRowHeight, lines + 2));
    }

private:
    static constexpr int kMinRowHeight = 15;
    const int* mHoverRow;
};

}  // namespace

TfrmReSearch::TfrmReSearch(QComboBox* history, QWidget* searchBar, GlobalValUtil* globals,
                           QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mGlobals(globals ? globals : GlobalValUtil::instance()) {
    setObjectName(QStringLiteral("frmReSearch"));
    // Closing also deletes the popup, so nothing in it survives a pick.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFont(ChineseFonts::songPixels(15));
    ListBox1->setMouseTracking(true);
    // A click picks an entry at once; the entry under the mouse is framed, never highlighted.
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox1->setItemDelegate(new HoverFrameDelegate(&mHoverRow, ListBox1));
    ListBox1->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);

    if (history)
        ListBox1->addItems(HistoryBox::Entries(*history));
    connect(ListBox1, &QListWidget::itemClicked, this, &TfrmReSearch::ListBox1Click);
    placeUnder(searchBar);
}

TfrmReSearch* TfrmReSearch::find() {
    // Looks through top-level widgets for a popup of this type that is not hidden; a closed one
    // waiting for deletion is hidden and skipped.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* popup = qobject_cast<TfrmReSearch*>(widget);
        if (popup && popup->objectName() == QLatin1String("frmReSearch") &&
            !popup->testAttribute(Qt::WA_WState_Hidden))
            return popup;
    }
    return nullptr;
}

void TfrmReSearch::placeUnder(QWidget* searchBar) {
    if (!searchBar)
        return;
    // Just under the bar, against the screen's right edge.
    const QPoint barTop = searchBar->mapToGlobal(QPoint(0, 0));
    ScreenFit::pin(this, Qt::RightEdge, QPoint(0, barTop.y() + searchBar->height()));
}

bool TfrmReSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QModelIndex index = ListBox1->indexAt(move->position().toPoint());
        // A move over blank space below the entries gives an invalid index and keeps the last
        // frame; the viewport repaints only when the row changes.
        if (index.isValid() && index.row() != mHoverRow) {
            mHoverRow = index.row();
            ListBox1->viewport()->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmReSearch::ListBox1Click(QListWidgetItem* item) {
    if (!item)
        return;
    // Text and mode are read before close(), which with WA_DeleteOnClose schedules the popup's
    // deletion; the signal carries these copies.
    const QString text = item->text();
    const int mode = mGlobals ? mGlobals->mSearchMode.load() : 0;
    close();
    if (mGlobals)
        mGlobals->SetKeys(text);
    emit searchPicked(text, mode);
}
