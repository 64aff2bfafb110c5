#pragma once

#include <QObject>

class PublishSession;

// The windows' side of a publish session: the boxes the member reads or answers after a result
// (the published text with its prompt, the outcome of a check, a late or double copy, a repeat
// schedule not stored). Each is raised once the result has been handled, never inside it, so the
// session's looks go on while a box waits for the member. One per session, its child.
class PublishBoxes : public QObject {
    Q_OBJECT
public:
    // Raises the boxes of `session` from now on.
    static void raiseFor(PublishSession& session);

private:
    explicit PublishBoxes(PublishSession& session);
};
