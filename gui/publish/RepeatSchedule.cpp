/*
 * Carries one repeat schedule from its request to its outcome. `order` checks and sends it; the
 * repeat-post result moves Ordering to Stored, Refused or Failed. A Failed schedule waits
 * checkDelayMs, then reads the member's repeat-post list under a listTimeoutMs guard, and the list
 * or the timeout settles it as Found, NotStored or Unknown. Every handler first checks the state
 * it expects, so an answer or timer meant for an earlier step changes nothing.
 */
#include "gui/publish/RepeatSchedule.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "gui/publish/PublishCheck.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/Webapi_postData.h"

#include <QTimer>

#include <algorithm>

RepeatSchedule::RepeatSchedule(WebNormalAdapter& adapter, Options options, QObject* parent)
    : QObject(parent), mAdapter(adapter), mOptions(std::move(options)) {
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_REPEAT_POST_RESULT,
                  [this](const MessageEvent& m) { onResult(qint32(qintptr(m.wParam))); });
    mReceiver->on(MSG_GET_REPEAT_POST_RESULT, [this](const MessageEvent&) { lookEnded(true); });
    mCheckTimer = new QTimer(this);
    mCheckTimer->setSingleShot(true);
    connect(mCheckTimer, &QTimer::timeout, this, &RepeatSchedule::look);
    mListTimer = new QTimer(this);
    mListTimer->setSingleShot(true);
    // The list's timeout is handled as a look that got no answer.
    connect(mListTimer, &QTimer::timeout, this, [this] { lookEnded(false); });
}

void RepeatSchedule::startTimer(QTimer* timer, int ms) {
    // A negative pause is clamped to zero, so the timer fires at once.
    ms = std::max(0, ms);
    if (mOptions.startTimer)
        mOptions.startTimer(*timer, ms);
    else
        timer->start(ms);
}

bool RepeatSchedule::order(const Order& order, qint32 parentId, const QString& text, int type) {
    // The service takes only positive counts and intervals and a time type from 1 to 99; anything
    // else is logged and never sent, and the earlier order is kept.
    if (order.times <= 0 || order.interval <= 0 || order.timeType <= 0 || order.timeType > 99) {
        writeLog(LogLevel::Error, Const::kLogAccount,
                 QStringLiteral("重复信息参数错误:timeInterval=%1,times=%2,timeType=%3")
                     .arg(order.interval)
                     .arg(order.times)
                     .arg(order.timeType));
        return false;
    }
    // The message as it went out, and its id from the reply or from the check that found it.
    mOrdered = order;
    mParentId = parentId;
    mText = text;
    mType = type;
    send();
    return true;
}

void RepeatSchedule::orderAgain() {
    // Only a schedule found missing is sent again; a Refused, Unknown or running one ignores the
    // call.
    if (mState == State::NotStored)
        send();
}

void RepeatSchedule::send() {
    // Both timers stop, so a look or timeout left from an earlier attempt cannot fire into the new
    // request.
    mCheckTimer->stop();
    mListTimer->stop();
    setState(State::Ordering);
    const GlobalValUtil* global = GlobalValUtil::instance();
    // Without the global state the request goes with user id 0.
    const qint32 userId = global ? global->mUserInfo.get().userid : 0;
    mAdapter.RepeatPost(userId, mParentId, mType, mText, mOrdered.timeType, mOrdered.interval,
                        mOrdered.times, mReceiver->handle());
}

void RepeatSchedule::setState(State state) {
    mState = state;
    emit stateChanged(state);
}

void RepeatSchedule::onResult(qint32 status) {
    // Answers arriving outside Ordering, such as a second one for the same request, are dropped.
    if (mState != State::Ordering)
        return;
    if (status == 0) {
        setState(State::Stored);
        return;
    }
    // The message is published; only its schedule failed. A refusal is the service's last word
    // (its reason has been shown); a schedule without an answer may still have been stored.
    const bool refused = !Webapi_postData::IsUnanswered(status);
    writeLog(LogLevel::Warn, Const::kLogAccount,
             QStringLiteral("repeat schedule for message %1 %2 (status %3)")
                 .arg(mParentId)
                 .arg(refused ? QStringLiteral("refused") : QStringLiteral("unanswered"))
                 .arg(status));
    if (refused) {
        setState(State::Refused);
        return;
    }
    setState(State::Failed);
    startTimer(mCheckTimer, mOptions.checkDelayMs);
}

void RepeatSchedule::look() {
    if (mState != State::Failed)
        return;
    setState(State::Checking);
    // The timeout runs from the moment the list is asked for; lookEnded stops it when the list
    // comes.
    startTimer(mListTimer, mOptions.listTimeoutMs);
    const GlobalValUtil* global = GlobalValUtil::instance();
    mAdapter.GetRepeatPost(global ? global->mUserInfo.get().userid : 0, mReceiver->handle());
}

void RepeatSchedule::lookEnded(bool answered) {
    // A list arriving after the timeout has already set Unknown, or one arriving while no look
    // runs, is ignored.
    if (mState != State::Checking)
        return;
    mListTimer->stop();
    if (!answered) {
        setState(State::Unknown);
        emit unknown();
        return;
    }
    // A post matches on type, count, interval and the text's match key; the time type is not
    // compared, and any matching post in the list counts as this schedule.
    const QString wanted = PublishCheck::matchKey(mText);
    // The list is read from the adapter's repeat-post request, where the answered request left it.
    const QList<repeatpostinfo_tag>& posts = mAdapter.getRepeatPostRequest().mList;
    const bool stored = std::any_of(posts.cbegin(), posts.cend(), [&](const auto& post) {
        return post.type == mType && post.times == mOrdered.times &&
               post.time_interval == mOrdered.interval &&
               PublishCheck::matchKey(post.content) == wanted;
    });
    if (stored) {
        setState(State::Found);
        return;
    }
    setState(State::NotStored);
    // The order travels with the signal, so the windows can name its interval and count in the
    // question.
    emit notStored(mOrdered);
}
