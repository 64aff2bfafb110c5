/*
 * Reports combo-box items whose text a member would see cut off. The closed check compares each
 * item's font width with the width of the box's text field. The pop-up check opens the list with a
 * real click on the arrow, then draws each row through the view's own delegate twice: once at the
 * row's visible width and once with extra room. The two drawings must agree. The window overload
 * runs this over every visible combo box and joins the reports line by line.
 */
#include "tests/gui/DropDownCheck.h"

#include "tests/support/TestSupport.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTest>

#include <algorithm>

namespace DropDownCheck {

namespace {

constexpr int AmpleRoom = 400;

// A box without an object name is named after its first item's text.
QString describe(QComboBox* box, int row, const QString& where) {
    const QString name = box->objectName().isEmpty()
                             ? QStringLiteral("the list of \"%1\"").arg(box->itemText(0))
                             : box->objectName();
    return QStringLiteral("%1 %2: \"%3\"").arg(name, where, box->itemText(row));
}

QImage drawRow(QAbstractItemView* view, const QModelIndex& index, QStyleOptionViewItem option,
               int width) {
    // Only the width changes, so both drawings of a row share the same height and options.
    option.rect = QRect(0, 0, width, option.rect.height());
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Both images start from the same white background, so any difference between them comes from
    // what the delegate drew.
    image.fill(Qt::white);
    QPainter painter(&image);
    view->itemDelegateForIndex(index)->paint(&painter, option, index);
    return image;
}

// True when the row drawn in `width` is the row drawn with ample room, cut at `width`, and the
// ample drawing puts nothing beyond `width`.
bool rowFits(QAbstractItemView* view, const QModelIndex& index, int width, int height) {
    // The options the view itself gives its rows (the pop-up's own view adds the box's font).
    struct ViewAccess : QAbstractItemView {
        using QAbstractItemView::initViewItemOption;
    };
    QStyleOptionViewItem option;
    (view->*(&ViewAccess::initViewItemOption))(&option);
    // Hover, focus and selection are cleared so the hovered or current row is drawn plain, like
    // every other row.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.rect = QRect(0, 0, width, height);
    const QImage narrow = drawRow(view, index, option, width);
    const QImage ample = drawRow(view, index, option, width + AmpleRoom);
    // If the delegate shortens text to fit, the narrow drawing differs from the left part of the
    // wide one.
    if (narrow != ample.copy(0, 0, width, height))
        return false;
    for (int y = 0; y < height; ++y) {
        // The wide image's rightmost pixel in each line is taken as background; anything else
        // beyond `width` is content that did not fit.
        const QRgb background = ample.pixel(ample.width() - 1, y);
        for (int x = width; x < ample.width(); ++x) {
            if (ample.pixel(x, y) != background)
                return false;
        }
    }
    return true;
}

}  // namespace

QString clippedItems(QComboBox* box) {
    QStringList clipped;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    option.iconSize = box->iconSize();
    QStyle* style = box->style();
    if (!box->isEditable()) {
        const QRect field =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int row = 0; row < box->count(); ++row) {
            // Only a box that cannot be typed into shows an item in its field.
            if (box->fontMetrics().horizontalAdvance(box->itemText(row)) > field.width())
                clipped.append(describe(box, row, QStringLiteral("closed")));
        }
    }
    // A click on the arrow opens the list, as the member opens it.
    const QRect arrow =
        style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    QAbstractItemView* view = box->view();
    // If the pop-up never opens, one line says so and the rows go unchecked.
    if (!TestSupport::waitFor([view] { return view->isVisible(); })) {
        clipped.append(box->objectName() + QStringLiteral(": the pop-up did not open"));
        return clipped.join(QLatin1Char('\n'));
    }
    const int room = view->viewport()->width();
    for (int row = 0; row < box->count(); ++row) {
        const QModelIndex index =
            box->model()->index(row, box->modelColumn(), box->rootModelIndex());
        const QRect rect = view->visualRect(index);
        // This is the part of the row inside the viewport: for a row from -3 to 199 in a 150-wide
        // viewport, min(200, 150) - 0 = 150.
        const int width = std::min(rect.right() + 1, room) - std::max(rect.left(), 0);
        // The height is kept at least 1 so the drawn images are never empty.
        if (width <= 0 || !rowFits(view, index, width, std::max(rect.height(), 1)))
            clipped.append(describe(box, row, QStringLiteral("pop-up")));
    }
    // The pop-up is closed so the next box can open its own.
    box->hidePopup();
    return clipped.join(QLatin1Char('\n'));
}

QString clippedItems(QWidget* window, int* checked) {
    QStringList clipped;
    int count = 0;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        // Hidden boxes are neither checked nor counted.
        if (!box->isVisibleTo(window))
            continue;
        ++count;
        if (const QString report = clippedItems(box); !report.isEmpty())
            clipped.append(report);
    }
    if (checked)
        *checked = count;
    return clipped.join(QLatin1Char('\n'));
}

}  // namespace DropDownCheck
