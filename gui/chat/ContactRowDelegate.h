#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Draws one row of the chat window's contact list: the contact's status icon (offline, online,
// unread message) and the user name, on a pale yellow ground when the row is selected. The
// status is read from the contact store at each repaint.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 40;
    static constexpr int IconSize = 32;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // 0 a grey figure (offline), 1 a blue figure (online), 2 a blue figure with a yellow speech
    // bubble (unread message); any other status draws as offline.
    static QPixmap statusIcon(int status);
};
