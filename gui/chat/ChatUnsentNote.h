#pragma once

#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>

// The status bar's word on the member's chat messages that were given up while no chat window
// showed their contact: whom they were for and how many, until the member looks at the
// conversation with that contact (where the lines stand marked as not sent) or logs in as another
// member. A label of its own beside the bar's other notes; nothing while there is nothing to say.
class ChatUnsentNote : public QLabel {
public:
    explicit ChatUnsentNote(QWidget* parent = nullptr);

    // A message to `peer` was given up out of the member's sight.
    void add(const QString& peer);
    // The conversation with `peer` is shown: what the note said of him goes.
    void seen(const QString& peer);
    // Nothing is left to say (another member's session).
    void dismiss();

    static QString textFor(const QList<QPair<QString, int>>& counts);

private:
    void follow();

    QList<QPair<QString, int>> mCounts;  // per contact, in the order they were first told
};
