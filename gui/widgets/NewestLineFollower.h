#pragma once

#include <QObject>

class QAbstractScrollArea;

// Keeps a scrolling view at its end (its newest line) while it shows its end: lines added, a
// new width or height that lays the text out anew. Once the member scrolls up to read, the view
// stays where he put it until he scrolls back down. UI thread only.
class NewestLineFollower : public QObject {
    Q_OBJECT
public:
    // Owned by the view.
    static NewestLineFollower* attach(QAbstractScrollArea* view);

    // Shows the end now and follows it again.
    void toEnd();

private:
    explicit NewestLineFollower(QAbstractScrollArea* view);

    QAbstractScrollArea* mView;
    bool mAtEnd = true;
};
