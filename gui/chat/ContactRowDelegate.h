#pragma once

#include "gui/chat/ChatLink.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

// Draws one row of the chat window's contact list: the contact's status icon (offline, online,
// unread message) and the user name, on a pale yellow ground when the row is selected. The
// state is asked for (`stateOf`) at each repaint.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 40;
    static constexpr int IconSize = 32;

    using StateOf = std::function<ContactState(const QString& name)>;
    ContactRowDelegate(StateOf stateOf, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A grey figure (offline), a blue figure (online), a blue figure with a yellow speech bubble
    // (unread message).
    static QPixmap statusIcon(ContactState state);

private:
    StateOf mStateOf;
};
