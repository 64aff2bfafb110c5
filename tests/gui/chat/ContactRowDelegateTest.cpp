// The contact rows of the chat window as they are drawn: the figure tells the contact's presence
// and the speech bubble a message from him unread, each whatever the other is.
#include "gui/chat/ContactRowDelegate.h"
#include "tests/gui/chat/ContactRowLook.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

TEST(ContactRowDelegateTest, TheRowShowsPresenceAndAnUnreadMessageBoth) {
    const struct {
        const char* what;
        ContactState state;
        bool online;
        bool bubble;
    } cases[] = {
        {"offline", ContactState::Offline, false, false},
        {"online", ContactState::Online, true, false},
        {"online with a message unread", ContactState::Unread, true, true},
        {"offline with a message unread", ContactState::OfflineUnread, false, true},
    };
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("wang")));
    for (const auto& c : cases) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (selected ? ", chosen" : ""));
            ContactRowDelegate delegate([&](const QString&) { return c.state; }, nullptr);
            QImage image(200, 60, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 10, 200, ContactRowDelegate::RowHeight);
            option.palette.setColor(QPalette::Base, Qt::white);
            if (selected)
                option.state |= QStyle::State_Selected;
            {
                QPainter painter(&image);
                delegate.paint(&painter, option, model.index(0, 0));
            }
            const ContactRowLook look = contactRowLook(image, option.rect.topLeft());
            EXPECT_EQ(look.blueFigure, c.online) << look.text();
            EXPECT_EQ(look.greyFigure, !c.online) << look.text();
            EXPECT_EQ(look.bubble, c.bubble) << look.text();
        }
    }
}
