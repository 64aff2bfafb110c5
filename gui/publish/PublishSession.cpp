#include "gui/publish/PublishSession.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/TextRoutines.h"
#include "gui/InfoBox.h"
#include "gui/MainWindowLink.h"
#include "gui/publish/TfrmUploadPrompt.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/Webapi_postData.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int DeleteAction = 2;  // "msg/update": delete the message
constexpr int BlankBoxType = 10;

qint32 ownUserId() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    return state ? state->mUserInfo.get().userid : 0;
}

QTimer* singleShotTimer(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    return timer;
}

void logPublish(LogLevel level, const QString& text) {
    writeLog(level, Const::kLogAccount, text);
}

}  // namespace

PublishSession::PublishSession(WebNormalAdapter& adapter, Options options, QObject* parent)
    : QObject(parent),
      mAdapter(adapter),
      mOptions(std::move(options)),
      mCheck(int(mOptions.checkDelaysMs.size())) {
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_POST_DATA_RESULT, [this](const MessageEvent& m) { onPostDataResult(m); });
    mReceiver->on(MSG_SELF_MSGS_RESULT, [this](const MessageEvent& m) { onSelfMsgsResult(m); });
    mReceiver->on(MSG_REPEAT_POST_RESULT, [this](const MessageEvent& m) { onRepeatResult(m); });
    mReceiver->on(MSG_GET_REPEAT_POST_RESULT,
                  [this](const MessageEvent& m) { onRepeatListResult(m); });
    mCheckTimer = singleShotTimer(this);
    connect(mCheckTimer, &QTimer::timeout, this, [this] {
        mCheckDue = true;
        lookNow();
    });
    mWatchTimer = singleShotTimer(this);
    connect(mWatchTimer, &QTimer::timeout, this, [this] {
        mWatchDue = true;
        lookNow();
    });
    mRepeatTimer = singleShotTimer(this);
    connect(mRepeatTimer, &QTimer::timeout, this, &PublishSession::lookForRepeat);
    mRepeatListTimer = singleShotTimer(this);
    connect(mRepeatListTimer, &QTimer::timeout, this, [this] { repeatLookEnded(false); });
}

PublishSession::~PublishSession() = default;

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

// --- the publish and its checks ----------------------------------------------------------------

void PublishSession::publish(const QString& content, const QString& text, int type,
                             RepeatOrder repeat) {
    mCheckTimer->stop();
    mCheckDue = false;
    mCheck.sent(text, type);
    mSentContent = content;
    mRepeat = repeat;
    mFirstUnknown = false;
    mLastOutcome = PublishCheck::Outcome::Published;
    mAdapter.PostData(ownUserId(), type, text);
}

void PublishSession::onPostDataResult(const MessageEvent& message) {
    // Only the end of this session's own publish counts.
    const Webapi_postData& request = mAdapter.postDataRequest();
    if (mCheck.state() != PublishCheck::State::Posting || request.mContent != mCheck.text() ||
        request.mType != mCheck.type())
        return;
    const qint32 status = qint32(qintptr(message.wParam));
    const PublishCheck::Outcome outcome = mCheck.publishEnded(status, request.mNewMsgId);
    if (outcome == PublishCheck::Outcome::Unanswered) {
        // The service may have published it: nothing is offered again before the check.
        logPublish(LogLevel::Warn,
                   QStringLiteral("publish got no answer (status %1), reading the newest own "
                                  "messages")
                       .arg(status));
        mFirstUnknown = true;
        tell(outcome);
        scheduleCheck();
        return;
    }
    tell(outcome);
    if (outcome == PublishCheck::Outcome::Published)
        published();
}

void PublishSession::tell(PublishCheck::Outcome outcome) {
    mLastOutcome = outcome;
    emit outcomeChanged(outcome);
}

void PublishSession::scheduleCheck() {
    const int done = mCheck.checksDone();
    const int delay = done < mOptions.checkDelaysMs.size() ? mOptions.checkDelaysMs[done] : 0;
    startTimer(mCheckTimer, std::max(0, delay));
}

void PublishSession::lookNow() {
    if (mLooking)
        return;
    if (mCheckDue && mCheck.state() == PublishCheck::State::Waiting) {
        mCheckDue = false;
        mCheck.checkStarted();
        emit checking();
        mLookForCheck = true;
        mLookText = mCheck.text();
        mLookType = mCheck.type();
    } else if (mWatchDue && watching()) {
        mWatchDue = false;
        mLookForCheck = false;
        mLookText = mWatchText;
        mLookType = mWatchType;
    } else {
        mCheckDue = false;
        mWatchDue = false;
        return;
    }
    mLooking = true;
    mAdapter.GetSelfMsgs(ownUserId(), mLookType, mLookText);
}

void PublishSession::onSelfMsgsResult(const MessageEvent& message) {
    const Webapi_getSelfMsgs& request = mAdapter.selfMsgsRequest();
    if (!mLooking || request.mPara.lookedFor != mLookText || request.mPara.type != mLookType)
        return;
    mLooking = false;
    const qint32 status = qint32(qintptr(message.wParam));
    if (mLookForCheck)
        checkEnded(status, request.mMessages);
    else
        watchEnded(status, request.mMessages);
    lookNow();
}

void PublishSession::checkEnded(qint32 status, const QList<SelfMsg>& newest) {
    const PublishCheck::Outcome outcome = mCheck.checkEnded(status, newest);
    logPublish(LogLevel::Info,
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
    startWatch();
    if (outcome == PublishCheck::Outcome::Found) {
        published();
        return;
    }
    // The member reads why before "发布" works again; the memo keeps the text.
    if (const QString box = PublishCheck::boxText(outcome); !box.isEmpty())
        InfoBox::infoUnasked(box);
}

void PublishSession::published() {
    // The pause before the next publication counts from the success, not from the moment the
    // member closes its box.
    if (GlobalValUtil* state = GlobalValUtil::instance()) {
        state->mLastPublishTime = now();
        state->mFirstPublish = false;
    }
    if (mFirstUnknown && !watching())
        startWatch();
    if (watching() && mWatchText == mCheck.text() && mWatchType == mCheck.type() && mWatchKeep == 0)
        mWatchKeep = mCheck.publishedId();
    TfrmUploadPrompt::announce(mSentContent);
    if (mRepeat.wanted)
        startRepeatPost();
}

// --- copies stored late or twice ---------------------------------------------------------------

void PublishSession::startWatch() {
    if (!mFirstUnknown || mOptions.watchDelaysMs.isEmpty())
        return;
    mWatchText = mCheck.text();
    mWatchType = mCheck.type();
    mWatchKeep = mCheck.publishedId();
    mWatchesDone = 0;
    mWatchDue = false;
    scheduleWatch();
}

void PublishSession::scheduleWatch() {
    if (mWatchesDone >= mOptions.watchDelaysMs.size()) {
        stopWatch();
        return;
    }
    startTimer(mWatchTimer, std::max(0, mOptions.watchDelaysMs[mWatchesDone]));
}

void PublishSession::stopWatch() {
    mWatchTimer->stop();
    mWatchDue = false;
    mWatchText.clear();
    mWatchType = 0;
    mWatchKeep = 0;
}

void PublishSession::watchEnded(qint32 status, const QList<SelfMsg>& newest) {
    ++mWatchesDone;
    const QList<qint32> copies =
        status == 0 ? PublishCheck::copiesOf(newest, mWatchText) : QList<qint32>{};
    logPublish(LogLevel::Info, QStringLiteral("after a publish without an answer: look %1 status "
                                              "%2, %3 copies")
                                   .arg(mWatchesDone)
                                   .arg(status)
                                   .arg(copies.size()));
    if (copies.size() == 1 && mWatchKeep == 0) {
        // Told "not published", yet the service stored it after all: the member hears so before
        // publishing it a second time, and this copy is the one kept.
        mWatchKeep = copies.first();
        InfoBox::infoUnasked(lateCopyText(TextRoutines::NormalizeText(mWatchText)));
    }
    if (copies.size() < 2) {
        scheduleWatch();
        return;
    }
    // The message kept is the one the client knows (its repeat schedule names it), else the
    // oldest; the others are the extra copies.
    const qint32 keep =
        copies.contains(mWatchKeep) ? mWatchKeep : *std::min_element(copies.begin(), copies.end());
    const QString text = mWatchText;
    const int type = mWatchType;
    stopWatch();
    if (!InfoBox::confirmUnasked(
            duplicateQuestion(TextRoutines::NormalizeText(text), int(copies.size()))))
        return;
    for (const qint32 id : copies) {
        if (id == keep)
            continue;
        logPublish(LogLevel::Info,
                   QStringLiteral("removing the extra copy %1 of a publish").arg(id));
        const int view = type == BlankBoxType ? BlankBoxType : 0;
        mAdapter.UpdateData(id, DeleteAction, view, view);
    }
}

// --- the repeat schedule -----------------------------------------------------------------------

void PublishSession::startRepeatPost() {
    const RepeatOrder& order = mRepeat;
    if (order.times <= 0 || order.interval <= 0 || order.timeType <= 0 || order.timeType > 99) {
        InfoBox::infoUnasked(QStringLiteral("重发信息参数错误"));
        logPublish(LogLevel::Error,
                   QStringLiteral("重复信息参数错误:timeInterval=%1,times=%2,timeType=%3")
                       .arg(order.interval)
                       .arg(order.times)
                       .arg(order.timeType));
        return;
    }
    // The message as it went out, and its id from the reply or from the check that found it.
    mOrdered = order;
    mOrderedParent = mCheck.publishedId();
    mOrderedText = mCheck.text();
    mOrderedType = mCheck.type();
    sendRepeat();
    if (MainWindowLink* main = MainWindowLink::current())
        main->IncreaseRepeatPostCount();
}

void PublishSession::sendRepeat() {
    mRepeatTimer->stop();
    mRepeatListTimer->stop();
    mRepeatListAsked = false;
    setRepeat(RepeatState::Ordering);
    mAdapter.RepeatPost(ownUserId(), mOrderedParent, mOrderedType, mOrderedText, mOrdered.timeType,
                        mOrdered.interval, mOrdered.times);
}

void PublishSession::setRepeat(RepeatState state) {
    mRepeatState = state;
    emit repeatChanged(state);
}

void PublishSession::onRepeatResult(const MessageEvent& message) {
    if (mRepeatState != RepeatState::Ordering)
        return;
    const qint32 status = qint32(qintptr(message.wParam));
    if (status == 0) {
        setRepeat(RepeatState::Stored);
        return;
    }
    // The message is published; only its schedule failed, or its answer never came (the service
    // may store it later). Either way it is looked for before it is offered again.
    mRepeatRefused = !Webapi_postData::IsUnanswered(status);
    logPublish(LogLevel::Warn,
               QStringLiteral("repeat schedule for message %1 %2 (status %3)")
                   .arg(mOrderedParent)
                   .arg(mRepeatRefused ? QStringLiteral("refused") : QStringLiteral("unanswered"))
                   .arg(status));
    setRepeat(RepeatState::Failed);
    startTimer(mRepeatTimer, mRepeatRefused ? 0 : std::max(0, mOptions.repeatCheckDelayMs));
}

void PublishSession::lookForRepeat() {
    if (mRepeatState != RepeatState::Failed)
        return;
    setRepeat(RepeatState::Checking);
    // The list answer goes to the repeat manager's slot: this session takes it for its look.
    mAdapter.SetUploadRepeatManagerHwnd(mReceiver->handle());
    mRepeatListAsked = true;
    startTimer(mRepeatListTimer, std::max(0, mOptions.repeatListTimeoutMs));
    mAdapter.GetRepeatPost(ownUserId());
}

void PublishSession::onRepeatListResult(const MessageEvent&) {
    if (mRepeatState != RepeatState::Checking || !mRepeatListAsked ||
        mAdapter.getRepeatPostRequest().mPara.userid != ownUserId())
        return;
    repeatLookEnded(true);
}

void PublishSession::repeatLookEnded(bool answered) {
    if (mRepeatState != RepeatState::Checking)
        return;
    mRepeatListTimer->stop();
    mRepeatListAsked = false;
    if (!answered) {
        setRepeat(RepeatState::Unknown);
        InfoBox::infoUnasked(repeatNote(RepeatState::Unknown));
        return;
    }
    const QString wanted = TextRoutines::NormalizeText(mOrderedText);
    bool stored = false;
    for (const repeatpostinfo_tag& post : mAdapter.getRepeatPostRequest().mList) {
        if (post.type == mOrderedType && post.times == mOrdered.times &&
            post.time_interval == mOrdered.interval &&
            TextRoutines::NormalizeText(post.content) == wanted)
            stored = true;
    }
    if (stored) {
        setRepeat(RepeatState::Found);
        return;
    }
    setRepeat(RepeatState::NotStored);
    if (InfoBox::confirmUnasked(repeatAgainQuestion(mOrdered)))
        sendRepeat();
}

// --- texts -------------------------------------------------------------------------------------

QString PublishSession::repeatNote(RepeatState state) {
    switch (state) {
        case RepeatState::Failed:
        case RepeatState::Checking:
            return QStringLiteral("信息已发布，自动重发设置没有成功或结果未知，正在核对…");
        case RepeatState::Found:
            return QStringLiteral("已核对：自动重发已经设置");
        case RepeatState::NotStored:
            return QStringLiteral("已核对：信息已发布，但自动重发没有设置");
        case RepeatState::Unknown:
            return QStringLiteral(
                "信息已发布，但自动重发是否设置成功暂时无法核对。\n"
                "请稍后在“重发管理”中查看，没有时请重新设置");
        case RepeatState::Stored:
        case RepeatState::None:
        case RepeatState::Ordering:
            break;
    }
    return {};
}

QString PublishSession::duplicateQuestion(const QString& text, int copies) {
    return QStringLiteral("服务器处理较慢，同一条信息发布了%1次：\n%2\n要删除多出的%3条吗？")
        .arg(copies)
        .arg(text)
        .arg(copies - 1);
}

QString PublishSession::lateCopyText(const QString& text) {
    return QStringLiteral("刚才核对时没有找到的信息，服务器稍后已经发布：\n%1\n不需要再次发布")
        .arg(text);
}

QString PublishSession::repeatAgainQuestion(const RepeatOrder& order) {
    const QString interval = order.timeType == 99
                                 ? QStringLiteral("%1秒").arg(order.interval)
                                 : QStringLiteral("%1分钟").arg(order.interval / 60);
    return QStringLiteral(
               "信息已经发布，但自动重发（每%1，共%2次）没有设置成功。\n现在重新设置自动重发吗？")
        .arg(interval)
        .arg(order.times);
}

QString PublishSession::stillCheckingNote() {
    return QStringLiteral("上一条信息的发布结果仍在核对…");
}
