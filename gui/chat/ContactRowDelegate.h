#pragma once

#include "gui/chat/ChatLink.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

// Draws one row of the chat window's contact list: the contact's status icon (offline or online,
// and whether a message from him waits unread) and the user name, on a pale yellow ground when the
// row is selected. The state is asked for (`stateOf`) at each repaint.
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

    // A grey figure (offline) or a blue one (online); with a yellow speech bubble while a
    // message from the contact waits unread.
    static QPixmap statusIcon(ContactState state);

private:
    StateOf mStateOf;
};
