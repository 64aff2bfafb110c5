/*
 * Shrinks a window to fit the room it is given, down to the least size its layout or its
 * hand-placed children allow. When even that least size is too large, giveWay calls wrap, which
 * moves the contents into a scroll area that is found again by its object name through of. For a
 * main window the central widget moves into that area. For any other window its layout and its
 * direct non-window children move onto a new body widget, which is held at the designed size. A
 * fixed-size window stays fixed, at the new size.
 */
#include "gui/widgets/ScrollingContents.h"

#include <QLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// The name by which of finds the area again; wrap returns early when one exists, so repeated calls
// reuse one area.
const QString kScrollName = QStringLiteral("screenFitScroll");

}  // namespace

QScrollArea* ScrollingContents::of(const QWidget* window) {
    return window->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
}

QSize ScrollingContents::leastSize(const QWidget* window) {
    if (const QLayout* layout = window->layout())
        return layout->totalMinimumSize();
    const QRect children = window->childrenRect();
    // With no children the null rect's right and bottom are -1, giving 0 by 0; children reaching
    // x=299 give width 300.
    return QSize(std::max(0, children.right() + 1), std::max(0, children.bottom() + 1));
}

QScrollArea* ScrollingContents::wrap(QWidget* w, const QSize& designed) {
    if (QScrollArea* done = of(w))
        return done;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body grows with the viewport but never below its minimum, so scroll bars appear instead
    // of squeezed contents.
    scroll->setWidgetResizable(true);
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
        QWidget* central = main->takeCentralWidget();
        main->setCentralWidget(scroll);
        if (central)
            scroll->setWidget(central);
    } else {
        // Read before the children move and given back at the end, so the control that had the
        // keyboard keeps it.
        QWidget* focus = w->focusWidget();
        QList<QWidget*> children;
        // Child windows such as dialogs stay parented to w rather than moving into the body.
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow())
                children.append(child);
        }
        QLayout* layout = w->layout();
        scroll->setParent(w);
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("screenFitBody"));
        scroll->setWidget(body);
        // Inside the same window, so the keyboard's order through the controls stays as it was.
        if (layout)
            body->setLayout(layout);
        for (QWidget* child : children)
            child->setParent(body);
        body->setMinimumSize(designed);
        // This only works because the old layout has moved to the body, leaving w without a
        // layout.
        auto* fill = new QVBoxLayout(w);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(scroll);
        if (focus)
            focus->setFocus();
    }
    // The window's own ground shows through.
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* body = scroll->widget())
        body->setAutoFillBackground(false);
    // A widget added to an already visible window stays hidden until it is shown.
    scroll->show();
    return scroll;
}

void ScrollingContents::giveWay(QWidget* w, const QSize& room) {
    // Read before any change, because setFixedSize below keeps the window fixed at its new size.
    const bool fixed = w->minimumSize() == w->maximumSize();
    QSize wanted = w->size().boundedTo(room);
    const QSize least = leastSize(w);
    if (least.width() > room.width() || least.height() > room.height()) {
        const QSize designed = w->size();
        QScrollArea* scroll = wrap(w, designed);
        // Room for the scroll bar that shows beside the contents.
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        // With a design of 800x600, room of 1000x500 and a 16-pixel bar, the height overflows, so
        // outer is 816x600 and wanted is 816x500.
        QSize outer = designed;
        if (designed.height() > room.height())
            outer.rwidth() += bar;
        if (designed.width() > room.width())
            outer.rheight() += bar;
        wanted = outer.boundedTo(room);
    }
    if (fixed) {
        w->setFixedSize(wanted);
    } else {
        // The minimum is lowered first; otherwise resize could not go below it.
        w->setMinimumSize(w->minimumSize().boundedTo(wanted));
        w->resize(wanted);
    }
}
