/*
 * Paints contact rows from a state callback: paint asks mStateOf for the row's name, takes the
 * matching icon from statusIcon, and draws it and the elided name on the selection colour or the
 * base ground. sizeHint fixes every row at RowHeight, keeping the style's width. Icons are drawn
 * once into cached pixmaps.
 */
#include "gui/chat/ContactRowDelegate.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws on a transparent IconSize square with coordinates laid out for 32 pixels; both offline
// states take the grey body, the other two the blue.
QPixmap drawIcon(ContactState state) {
    QPixmap pixmap(ContactRowDelegate::IconSize, ContactRowDelegate::IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool offline = state == ContactState::Offline || state == ContactState::OfflineUnread;
    const QColor body = offline ? QColor(0x9a, 0x9a, 0x9a) : QColor(0x2f, 0x6f, 0xd8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(QRectF(10, 3, 12, 12));  // head
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(5, 16, 22, 14), 7, 7);
    painter.drawPath(shoulders);
    // Drawn after the figure, the bubble overlaps the head's upper right.
    if (isUnread(state)) {
        painter.setBrush(QColor(0xff, 0xcc, 0x00));
        painter.setPen(QPen(QColor(0xb0, 0x80, 0x00), 1));
        painter.drawRoundedRect(QRectF(17, 1, 14, 10), 3, 3);
        QPolygonF tail;
        tail << QPointF(20, 10.5) << QPointF(19, 15) << QPointF(24, 10.5);
        painter.drawPolygon(tail);
    }
    return pixmap;
}

}  // namespace

ContactRowDelegate::ContactRowDelegate(StateOf stateOf, QObject* parent)
    : QStyledItemDelegate(parent), mStateOf(std::move(stateOf)) {}

QPixmap ContactRowDelegate::statusIcon(ContactState state) {
    // Function-local statics: each of the four pixmaps is drawn on the first call and reused by
    // every later repaint.
    static const QPixmap offline = drawIcon(ContactState::Offline);
    static const QPixmap online = drawIcon(ContactState::Online);
    static const QPixmap unread = drawIcon(ContactState::Unread);
    static const QPixmap offlineUnread = drawIcon(ContactState::OfflineUnread);
    switch (state) {
        case ContactState::Online:
            return online;
        case ContactState::Unread:
            return unread;
        case ContactState::OfflineUnread:
            return offlineUnread;
        case ContactState::Offline:
            break;
    }
    // Offline, and any value outside the enum, fall through to the grey icon.
    return offline;
}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QString name = index.data(Qt::DisplayRole).toString();
    // Without a state callback every row shows as offline.
    const QPixmap icon = statusIcon(mStateOf ? mStateOf(name) : ContactState::Offline);
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(0xF0, 0xE6, 0x8C));
    else
        painter->fillRect(option.rect, option.palette.base());
    const QRect rect = option.rect;
    // With IconSize 32 in a RowHeight of 40, the icon 2 pixels down leaves 6 below it.
    painter->drawPixmap(rect.left() + 20, rect.top() + 2, icon);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // Plain text: a user name is never markup.
    const QRect textRect(rect.left() + icon.width() + 30, rect.top(),
                         rect.width() - icon.width() - 30, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
}
