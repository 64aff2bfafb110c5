#pragma once

#include "gui/publish/PublishCheck.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class MessageEvent;
class MessageReceiver;
class QTimer;
class WebNormalAdapter;

// The member's publications of one run, without a screen. It outlives the publish dialog, which
// attaches to it at each opening: a publish whose result is unknown is still checked after the
// dialog closed, and until the checks end another publish asks first, in whichever dialog.
//
// Three watches beside the publish itself:
// - a publish without an answer is looked for among the member's newest messages (PublishCheck);
// - once that publication has ended, the newest messages are looked at a while longer, for a
//   copy the service stored late or twice; two copies are told and the extra one is removed
//   when the member says so, never unasked;
// - a repeat schedule that failed or got no answer is told as such (the message itself is
//   published) and looked for among the member's repeat posts before it is offered again.
// Owned by the main window through the publish hook (one per dispatcher); a dialog made without
// one makes its own.
class PublishSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The clock of the 10-second rule (default: the current local time).
        std::function<QDateTime()> now;
        // The pauses before each look at the newest own messages after a publish without an
        // answer (the first from the publish's end, each later one from the look before). Only
        // when the last look does not find the text is it taken as not published.
        QList<int> checkDelaysMs = {2000, 10000, 30000, 60000};
        // After such a publication has ended, more looks (each from the one before) for a copy
        // stored later than the last check, or stored twice.
        QList<int> watchDelaysMs = {60000, 120000, 300000};
        // A repeat schedule without an answer: the pause before its look among the repeat posts.
        int repeatCheckDelayMs = 30000;
        // No list of repeat posts within this time: the schedule's outcome stays unknown.
        int repeatListTimeoutMs = 60000;
        // Starts one of the pauses above (default: the timer itself); a test's clock may hold
        // the long ones until it moves on.
        std::function<void(QTimer& timer, int ms)> startTimer;
    };

    // The schedule ordered with a publish, taken when "发布" is pressed.
    struct RepeatOrder {
        bool wanted = false;
        int interval = 0;
        int times = 0;
        int timeType = 0;
    };

    // Where a repeat schedule stands.
    enum class RepeatState {
        None,       // nothing ordered
        Ordering,   // the request runs
        Stored,     // the service took it
        Failed,     // refused or unanswered: looked for among the repeat posts soon
        Checking,   // being looked for
        Found,      // it was among them after all
        NotStored,  // not among them: offered again
        Unknown,    // the list could not be read
    };

    PublishSession(WebNormalAdapter& adapter, Options options, QObject* parent = nullptr);
    ~PublishSession() override;

    WebNormalAdapter& adapter() const { return mAdapter; }
    // Makes this session the receiver of publish results (a dialog opens).
    void attach();
    QDateTime now() const;

    // "发布": `content` as kept (history, prompt), `text` as sent, and the schedule to order.
    void publish(const QString& content, const QString& text, int type, RepeatOrder repeat);

    const PublishCheck& check() const { return mCheck; }
    // The last outcome told for the publication (Published also when nothing was sent yet).
    PublishCheck::Outcome lastOutcome() const { return mLastOutcome; }
    // True while the newest messages are still watched for a copy stored late or twice.
    bool watching() const { return !mWatchText.isEmpty(); }
    RepeatState repeatState() const { return mRepeatState; }

    // The notes a dialog shows for a repeat schedule (empty: none).
    static QString repeatNote(RepeatState state);
    // The question when a text is among the newest messages more than once.
    static QString duplicateQuestion(const QString& text, int copies);
    // What the member is told when a text found "not published" shows up later after all.
    static QString lateCopyText(const QString& text);
    // The question when a schedule is not among the repeat posts.
    static QString repeatAgainQuestion(const RepeatOrder& order);
    // What a reopened dialog says while an earlier publish is still being checked.
    static QString stillCheckingNote();

signals:
    // The publication's outcome changed (also Published and Found after a publish).
    void outcomeChanged(PublishCheck::Outcome outcome);
    // A check of the publication went out ("发布" waits for it).
    void checking();
    // A repeat schedule's state changed.
    void repeatChanged(PublishSession::RepeatState state);

private:
    void onPostDataResult(const MessageEvent& message);
    void onSelfMsgsResult(const MessageEvent& message);
    void onRepeatResult(const MessageEvent& message);
    void onRepeatListResult(const MessageEvent& message);
    void tell(PublishCheck::Outcome outcome);
    void scheduleCheck();
    // One look at the newest own messages at a time: a check first, then a watch.
    void lookNow();
    void checkEnded(qint32 status, const QList<SelfMsg>& newest);
    void watchEnded(qint32 status, const QList<SelfMsg>& newest);
    void startWatch();
    void scheduleWatch();
    void stopWatch();
    void published();
    void startRepeatPost();
    void sendRepeat();
    void setRepeat(RepeatState state);
    void startTimer(QTimer* timer, int ms);
    void lookForRepeat();
    void repeatLookEnded(bool answered);

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    PublishCheck mCheck;
    PublishCheck::Outcome mLastOutcome = PublishCheck::Outcome::Published;
    QString mSentContent;
    RepeatOrder mRepeat;
    // The publication's first result was unknown: watch the newest messages after it ended.
    bool mFirstUnknown = false;
    QTimer* mCheckTimer = nullptr;
    bool mCheckDue = false;
    // The look at the newest messages in flight, and for whom.
    bool mLooking = false;
    bool mLookForCheck = false;
    QString mLookText;
    int mLookType = 0;
    // The text watched for copies after its publication ended, its kind, the message kept.
    QString mWatchText;
    int mWatchType = 0;
    qint32 mWatchKeep = 0;
    int mWatchesDone = 0;
    bool mWatchDue = false;
    QTimer* mWatchTimer = nullptr;
    // The schedule last ordered, with the message it repeats.
    RepeatState mRepeatState = RepeatState::None;
    RepeatOrder mOrdered;
    qint32 mOrderedParent = 0;
    QString mOrderedText;
    int mOrderedType = 0;
    bool mRepeatRefused = false;
    bool mRepeatListAsked = false;
    QTimer* mRepeatTimer = nullptr;
    QTimer* mRepeatListTimer = nullptr;
};
