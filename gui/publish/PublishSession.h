#pragma once

#include "gui/publish/CopyWatch.h"
#include "gui/publish/PublishCheck.h"
#include "gui/publish/RepeatSchedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class MessageReceiver;
class QTimer;
class WebNormalAdapter;

// The member's publications of one run, without a screen. It outlives the publish dialog, which
// attaches to it at each opening: a publish whose result is unknown is still checked after the
// dialog closed, and until the checks end another publish asks first, in whichever dialog.
//
// This object publishes and checks a publish without an answer among the member's newest
// messages (PublishCheck). Only a copy stored after this "发布" counts: the service numbers
// messages in the order it stores them, so a copy with an id no higher than the highest the
// client has read before the "发布" (the board's newest, GlobalValUtil::mNewestMessageId) is
// older; when the member has published the text from here before, the newest messages are read
// first as well and the copies there then are not this publication either. Beside it, each job an
// object of its own: the watch for a copy stored late or twice (CopyWatch) and the repeat schedule
// (RepeatSchedule). None of them shows a box: what the member must read or answer is a signal, and
// the windows' side (PublishBoxes) raises the box after the result has been handled, so no look
// waits for the member.
//
// Every request names the object that asked, so its answer reaches that object only: a window
// asking the same kind meanwhile keeps its own answers.
//
// Owned by the main window through the publish hook (one per dispatcher); a dialog made without
// one makes its own.
class PublishSession : public QObject {
    Q_OBJECT
public:
    using RepeatOrder = RepeatSchedule::Order;
    using RepeatState = RepeatSchedule::State;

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

    PublishSession(WebNormalAdapter& adapter, Options options, QObject* parent = nullptr);
    ~PublishSession() override;

    WebNormalAdapter& adapter() const { return mAdapter; }
    // A dialog opens: it registers as the publish results' window (SetUploadHwnd).
    void attach();
    QDateTime now() const;

    // "发布": `content` as kept (history, prompt), `text` as sent, the schedule to order, and the
    // memo as it stood (the front of the draft the published text leaves).
    void publish(const QString& content, const QString& text, int type, RepeatOrder repeat,
                 const QString& memo);
    // The member closed the box of a published text: the pause before the next publication
    // counts from now.
    void successSeen();

    const PublishCheck& check() const { return mCheck; }
    // The content of the publication under way or last ended.
    QString content() const { return mSentContent; }
    // The last outcome told for the publication (Published also when nothing was sent yet).
    PublishCheck::Outcome lastOutcome() const { return mLastOutcome; }
    // True while the newest messages are still watched for a copy stored late or twice.
    bool watching() const { return mWatch->watching(); }
    RepeatState repeatState() const { return mSchedule->state(); }
    CopyWatch& watch() const { return *mWatch; }
    RepeatSchedule& schedule() const { return *mSchedule; }

signals:
    // The publication's outcome changed (also Published and Found after a publish).
    void outcomeChanged(PublishCheck::Outcome outcome);
    // A check of the publication went out ("发布" waits for it).
    void checking();
    // A repeat schedule's state changed.
    void repeatChanged(PublishSession::RepeatState state);
    // Published (confirmed or found): the windows show the text and the prompt.
    void publishedContent(const QString& content);
    // Something the member must read: the windows show it in a box.
    void told(const QString& text);

private:
    void onPostDataResult(qint32 status);
    void onSelfMsgsResult(qint32 status);
    void post();
    void tell(PublishCheck::Outcome outcome);
    void scheduleCheck();
    void look();
    void checkEnded(qint32 status, const QList<SelfMsg>& newest);
    void published();
    // Published: the text leaves the draft before the windows hear of it.
    void dropPublishedDraft();
    void startTimer(QTimer* timer, int ms);
    static qint32 userId();
    // The highest message id the client has read (GlobalValUtil::mNewestMessageId), and raising
    // it by the member's newest messages read.
    static qint32 newestKnownId();
    static void noteRead(const QList<SelfMsg>& messages);
    // Whether the member has published the text before (its history holds it).
    static bool publishedBefore(const QString& text);

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    PublishCheck mCheck;
    PublishCheck::Outcome mLastOutcome = PublishCheck::Outcome::Published;
    QString mSentContent;
    QString mSentMemo;
    RepeatOrder mRepeat;
    // The newest messages are read before the upload, for the copies already there.
    bool mReadingBefore = false;
    // The publication's first result was unknown: watch the newest messages after it ended.
    bool mFirstUnknown = false;
    QTimer* mCheckTimer = nullptr;
    CopyWatch* mWatch = nullptr;
    RepeatSchedule* mSchedule = nullptr;
};
