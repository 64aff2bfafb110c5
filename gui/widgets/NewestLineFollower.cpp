/*
 * Tracks whether the vertical scroll bar sits at its maximum and, while it does, moves the bar to
 * each new maximum its range takes.
 */
#include "gui/widgets/NewestLineFollower.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

NewestLineFollower* NewestLineFollower::attach(QAbstractScrollArea* view) {
    return new NewestLineFollower(view);
}

NewestLineFollower::NewestLineFollower(QAbstractScrollArea* view) : QObject(view), mView(view) {
    QScrollBar* bar = view->verticalScrollBar();
    // Recomputed on every value change: scrolling up clears it, and reaching the bottom again sets
    // it.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { mAtEnd = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (mAtEnd)
            bar->setValue(maximum);
    });
}

void NewestLineFollower::toEnd() {
    mAtEnd = true;
    mView->verticalScrollBar()->setValue(mView->verticalScrollBar()->maximum());
}
