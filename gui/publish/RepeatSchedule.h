#pragma once

#include "platform/MessageRouter.h"

#include <QObject>
#include <QString>

#include <functional>

class MessageEvent;
class MessageReceiver;
class QTimer;
class WebNormalAdapter;

// The repeat schedule ordered with a publish, from its request to its outcome, without a screen.
// A schedule the service refused is not ordered again (the dispatcher has shown the service's
// reason); one whose answer never came may have been stored all the same, so it is looked for
// among the member's repeat posts before it is offered again. Its requests name this object, so
// their answers reach it and nobody else (a repeat manager open meanwhile keeps its own).
class RepeatSchedule : public QObject {
    Q_OBJECT
public:
    // The schedule ordered with a publish, taken when "发布" is pressed.
    struct Order {
        bool wanted = false;
        int interval = 0;
        int times = 0;
        int timeType = 0;
    };

    // Where a schedule stands.
    enum class State {
        None,       // nothing ordered
        Ordering,   // the request runs
        Stored,     // the service took it
        Refused,    // the service said no: not offered again
        Failed,     // no answer: looked for among the repeat posts soon
        Checking,   // being looked for
        Found,      // it was among them after all
        NotStored,  // not among them: offered again
        Unknown,    // the list could not be read
    };

    struct Options {
        // No answer: the pause before the look among the repeat posts.
        int checkDelayMs = 30000;
        // No list of repeat posts within this time: the outcome stays unknown.
        int listTimeoutMs = 60000;
        // Starts one of the pauses above (default: the timer itself).
        std::function<void(QTimer& timer, int ms)> startTimer;
    };

    RepeatSchedule(WebNormalAdapter& adapter, Options options, QObject* parent = nullptr);

    // Orders `order` for the message `parentId` published with `text` and `type`. A schedule
    // the service cannot take is refused before it goes (false; the reason is logged).
    bool order(const Order& order, qint32 parentId, const QString& text, int type);
    // The member said yes to ordering a schedule that was not stored.
    void orderAgain();

    State state() const { return mState; }
    const Order& ordered() const { return mOrdered; }
    qint32 parentId() const { return mParentId; }
    QString text() const { return mText; }

signals:
    void stateChanged(RepeatSchedule::State state);
    // Not among the repeat posts: the windows ask whether to order it again (orderAgain).
    void notStored(const RepeatSchedule::Order& order);
    // The list could not be read: the windows say so.
    void unknown();

private:
    void send();
    void setState(State state);
    void onResult(qint32 status);
    void look();
    void lookEnded(bool answered);
    void startTimer(QTimer* timer, int ms);

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    State mState = State::None;
    Order mOrdered;
    qint32 mParentId = 0;
    QString mText;
    int mType = 0;
    QTimer* mCheckTimer = nullptr;
    QTimer* mListTimer = nullptr;
};
