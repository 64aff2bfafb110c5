#include "gui/publish/PublishSession.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/MainWindowLink.h"
#include "gui/publish/PublishDraft.h"
#include "gui/publish/PublishTexts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/Webapi_postData.h"

#include <QTimer>

#include <algorithm>

namespace {

CopyWatch::Options watchOptions(const PublishSession::Options& options) {
    CopyWatch::Options watch;
    watch.delaysMs = options.watchDelaysMs;
    watch.listTimeoutMs = options.repeatListTimeoutMs;
    watch.startTimer = options.startTimer;
    return watch;
}

RepeatSchedule::Options scheduleOptions(const PublishSession::Options& options) {
    RepeatSchedule::Options schedule;
    schedule.checkDelayMs = options.repeatCheckDelayMs;
    schedule.listTimeoutMs = options.repeatListTimeoutMs;
    schedule.startTimer = options.startTimer;
    return schedule;
}

}  // namespace

PublishSession::PublishSession(WebNormalAdapter& adapter, Options options, QObject* parent)
    : QObject(parent),
      mAdapter(adapter),
      mOptions(std::move(options)),
      mCheck(int(mOptions.checkDelaysMs.size())) {
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_POST_DATA_RESULT,
                  [this](const MessageEvent& m) { onPostDataResult(qint32(qintptr(m.wParam))); });
    mReceiver->on(MSG_SELF_MSGS_RESULT,
                  [this](const MessageEvent& m) { onSelfMsgsResult(qint32(qintptr(m.wParam))); });
    mCheckTimer = new QTimer(this);
    mCheckTimer->setSingleShot(true);
    connect(mCheckTimer, &QTimer::timeout, this, &PublishSession::look);
    mWatch = new CopyWatch(adapter, watchOptions(mOptions), this);
    mSchedule = new RepeatSchedule(adapter, scheduleOptions(mOptions), this);
    connect(mSchedule, &RepeatSchedule::stateChanged, this, &PublishSession::repeatChanged);
}

PublishSession::~PublishSession() = default;

qint32 PublishSession::userId() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    return global ? global->mUserInfo.get().userid : 0;
}

qint32 PublishSession::newestKnownId() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    return global ? global->mNewestMessageId.load() : 0;
}

void PublishSession::noteRead(const QList<SelfMsg>& messages) {
    if (GlobalValUtil* global = GlobalValUtil::instance())
        global->NoteMessageId(PublishCheck::newestId(messages));
}

bool PublishSession::publishedBefore(const QString& text) {
    const MiscUtil* util = MiscUtil::instance();
    if (!util)
        return false;
    const QString wanted = PublishCheck::matchKey(text);
    return std::any_of(util->mSelfPosts.cbegin(), util->mSelfPosts.cend(), [&](const auto& post) {
        return PublishCheck::matchKey(post.content) == wanted;
    });
}

void PublishSession::startTimer(QTimer* timer, int ms) {
    ms = std::max(0, ms);
    if (mOptions.startTimer)
        mOptions.startTimer(*timer, ms);
    else
        timer->start(ms);
}

void PublishSession::attach() {
    mAdapter.SetUploadHwnd(mReceiver->handle());
}

QDateTime PublishSession::now() const {
    return mOptions.now ? mOptions.now() : QDateTime::currentDateTime();
}

void PublishSession::successSeen() {
    if (GlobalValUtil* global = GlobalValUtil::instance()) {
        global->mLastPublishTime = now();
        global->mFirstPublish = false;
    }
}

// --- the publish and its checks ----------------------------------------------------------------

void PublishSession::publish(const QString& content, const QString& text, int type,
                             RepeatOrder repeat, const QString& memo) {
    mCheckTimer->stop();
    // Members publish the same text again and again, here and from elsewhere: should the answer
    // not come, a copy stored before this "发布" is not this publication. Every message the
    // client has read by now (the board's newest among them) was stored before it.
    mCheck.sent(text, type, newestKnownId());
    mSentContent = content;
    mSentMemo = memo;
    mRepeat = repeat;
    mFirstUnknown = false;
    mLastOutcome = PublishCheck::Outcome::Published;
    // A text published from here before is looked for among the newest own messages first:
    // a copy stored since the board's last refresh is older as well.
    mReadingBefore = publishedBefore(text);
    if (mReadingBefore) {
        mAdapter.GetSelfMsgs(userId(), type, mReceiver->handle());
        return;
    }
    post();
}

void PublishSession::post() {
    // Publishing the watched text again is wanted: its copy is this publication's, not a double.
    mWatch->laterStarted(mCheck.text(), mCheck.after());
    mAdapter.PostData(userId(), mCheck.type(), mCheck.text(), mReceiver->handle());
}

void PublishSession::onPostDataResult(qint32 status) {
    if (mCheck.state() != PublishCheck::State::Posting || mReadingBefore)
        return;
    const PublishCheck::Outcome outcome =
        mCheck.publishEnded(status, mAdapter.postDataRequest().mNewMsgId);
    if (outcome == PublishCheck::Outcome::Unanswered) {
        // The service may have published it: nothing is offered again before the check.
        writeLog(LogLevel::Warn, Const::kLogAccount,
                 QStringLiteral("publish got no answer (status %1), reading the newest own "
                                "messages")
                     .arg(status));
        mFirstUnknown = true;
        tell(outcome);
        scheduleCheck();
        return;
    }
    // A confirmation without the message's id leaves the watch's copies above it unjudged.
    const bool stored = outcome == PublishCheck::Outcome::Published;
    if (!stored || mCheck.publishedId() != 0)
        mWatch->laterEnded(mCheck.text(), stored ? mCheck.publishedId() : 0);
    if (stored)
        dropPublishedDraft();
    tell(outcome);
    if (stored)
        published();
}

void PublishSession::tell(PublishCheck::Outcome outcome) {
    mLastOutcome = outcome;
    emit outcomeChanged(outcome);
}

void PublishSession::scheduleCheck() {
    const int done = mCheck.checksDone();
    startTimer(mCheckTimer,
               done < mOptions.checkDelaysMs.size() ? mOptions.checkDelaysMs[done] : 0);
}

void PublishSession::look() {
    if (mCheck.state() != PublishCheck::State::Waiting)
        return;
    mCheck.checkStarted();
    emit checking();
    mAdapter.GetSelfMsgs(userId(), mCheck.type(), mReceiver->handle());
}

void PublishSession::onSelfMsgsResult(qint32 status) {
    const QList<SelfMsg>& newest = mAdapter.selfMsgsRequest().mMessages;
    if (status == 0)
        noteRead(newest);
    if (mReadingBefore) {
        mReadingBefore = false;
        if (status != 0)
            writeLog(LogLevel::Warn, Const::kLogAccount,
                     QStringLiteral("the newest own messages unread before a publish (status %1)")
                         .arg(status));
        const qint32 after =
            std::max(mCheck.after(), status == 0 ? PublishCheck::newestId(newest) : 0);
        mCheck.sent(mCheck.text(), mCheck.type(), after);
        post();
        return;
    }
    if (mCheck.state() == PublishCheck::State::Checking)
        checkEnded(status, newest);
}

void PublishSession::checkEnded(qint32 status, const QList<SelfMsg>& newest) {
    const PublishCheck::Outcome outcome = mCheck.checkEnded(status, newest);
    if (outcome == PublishCheck::Outcome::Found)
        dropPublishedDraft();
    writeLog(LogLevel::Info, Const::kLogAccount,
             QStringLiteral("publish without an answer: check %1 status %2, message %3")
                 .arg(mCheck.checksDone())
                 .arg(status)
                 .arg(mCheck.publishedId()));
    tell(outcome);
    if (outcome == PublishCheck::Outcome::NotYetFound) {
        scheduleCheck();
        return;
    }
    // The outcome is told; a service slower still, or one that stores twice, shows later.
    if (mFirstUnknown)
        mWatch->start(mCheck.text(), mCheck.type(), mCheck.publishedId(), mCheck.after());
    if (outcome == PublishCheck::Outcome::Found) {
        published();
        return;
    }
    // The member reads why before "发布" works again; the text is kept for it.
    if (const QString box = PublishCheck::boxText(outcome); !box.isEmpty())
        emit told(box);
}

void PublishSession::dropPublishedDraft() {
    // Also with the dialog closed, where no memo keeps the draft in step: the text that went out
    // goes, a text the member typed on after it or wrote over it stays.
    PublishDraft::published(mCheck.text(), mSentMemo);
}

void PublishSession::published() {
    // From the success on, a publication waits for the pause; once the member has closed the box
    // of the published text, the pause counts from there (successSeen).
    if (GlobalValUtil* global = GlobalValUtil::instance()) {
        global->mLastPublishTime = now();
        global->mFirstPublish = false;
    }
    emit publishedContent(mSentContent);
    if (!mRepeat.wanted)
        return;
    if (!mSchedule->order(mRepeat, mCheck.publishedId(), mCheck.text(), mCheck.type())) {
        emit told(PublishTexts::repeatParametersWrong());
        return;
    }
    if (MainWindowLink* main = MainWindowLink::current())
        main->IncreaseRepeatPostCount();
}
