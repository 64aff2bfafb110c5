/*
 * Watches for late or doubled copies of one published text. start records the text and its
 * baselines and arms a single-shot timer from the delay list, and each timeout asks for the
 * member's newest messages. onNewest counts the copies above the baseline: one copy with no known
 * publication is adopted and announced through lateCopy. Two or more copies start a read of the
 * repeat-post list, guarded by a second timer, after which extraCopies decides what doubles
 * reports. laterStarted and laterEnded track a later publication of the same text so that its copy
 * is not taken for a double.
 */
#include "gui/publish/CopyWatch.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "gui/publish/PublishCheck.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QTimer>

#include <algorithm>

CopyWatch::CopyWatch(WebNormalAdapter& adapter, Options options, QObject* parent)
    : QObject(parent), mAdapter(adapter), mOptions(std::move(options)) {
    mReceiver = new MessageReceiver(this);
    // wParam carries the request status; 0 means the newest messages can be read from the adapter.
    mReceiver->on(MSG_SELF_MSGS_RESULT,
                  [this](const MessageEvent& m) { onNewest(qint32(qintptr(m.wParam))); });
    mReceiver->on(MSG_GET_REPEAT_POST_RESULT, [this](const MessageEvent&) { onRepeatList(true); });
    // The removals' answers come here too; the board shows their outcome.
    mReceiver->on(MSG_UPDATE_DATA_RESULT, [](const MessageEvent&) {});
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &CopyWatch::look);
    mListTimer = new QTimer(this);
    mListTimer->setSingleShot(true);
    // The list timer firing means no list arrived in time; onRepeatList(false) then leaves the
    // judgement to the next look.
    connect(mListTimer, &QTimer::timeout, this, [this] { onRepeatList(false); });
}

qint32 CopyWatch::userId() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    return global ? global->mUserInfo.get().userid : 0;
}

void CopyWatch::startTimer(QTimer* timer, int ms) {
    // Negative pauses are clamped to 0.
    ms = std::max(0, ms);
    // When Options supplies startTimer, it runs the pause; otherwise the timer starts directly.
    if (mOptions.startTimer)
        mOptions.startTimer(*timer, ms);
    else
        timer->start(ms);
}

void CopyWatch::start(const QString& text, int type, qint32 keep, qint32 after) {
    // Any earlier watch is cleared first, so start always restarts the looks at the first delay.
    stop();
    // With no delays or an empty text nothing is watched, and watching() stays false.
    if (mOptions.delaysMs.isEmpty() || text.isEmpty())
        return;
    mText = text;
    mType = type;
    mKeep = keep;
    mAfter = after;
    mDone = 0;
    schedule();
}

bool CopyWatch::sameText(const QString& text) const {
    // Texts are compared by PublishCheck::matchKey, not character by character.
    return watching() && PublishCheck::matchKey(text) == PublishCheck::matchKey(mText);
}

void CopyWatch::laterStarted(const QString& text, qint32 after) {
    if (!sameText(text))
        return;
    // Overlapping later publications keep the highest baseline: 100 and then 120 while one is open
    // gives 120.
    mLaterAfter = mLaterOpen ? std::max(mLaterAfter, after) : after;
    mLaterOpen = true;
}

void CopyWatch::laterEnded(const QString& text, qint32 id) {
    if (!sameText(text))
        return;
    mLaterOpen = false;
    // A later publication without an id only closes the window.
    if (id <= 0)
        return;
    // With no known publication the later one becomes the kept copy; otherwise its id joins mLater
    // once, and extraCopies counts it as explained.
    if (mKeep == 0)
        mKeep = id;
    else if (id != mKeep && !mLater.contains(id))
        mLater.append(id);
}

void CopyWatch::stop() {
    mTimer->stop();
    mListTimer->stop();
    // After stop, pending answers are ignored: look and onNewest check watching(), and
    // onRepeatList checks mReadingList.
    mReadingList = false;
    mLaterOpen = false;
    mLaterAfter = 0;
    mLater.clear();
    mCopies.clear();
    mText.clear();
    mType = 0;
    mKeep = 0;
}

void CopyWatch::schedule() {
    // mDone counts finished looks; once it reaches the number of delays (3 with the defaults) the
    // watch ends.
    if (mDone >= mOptions.delaysMs.size()) {
        stop();
        return;
    }
    startTimer(mTimer, mOptions.delaysMs[mDone]);
}

void CopyWatch::look() {
    if (!watching())
        return;
    mAdapter.GetSelfMsgs(userId(), mType, mReceiver->handle());
}

void CopyWatch::onNewest(qint32 status) {
    if (!watching())
        return;
    // A look counts as done even when its status is an error, so failed looks also use up the
    // schedule.
    ++mDone;
    const QList<SelfMsg>& newest = mAdapter.selfMsgsRequest().mMessages;
    GlobalValUtil* global = GlobalValUtil::instance();
    if (status == 0 && global)
        global->NoteMessageId(PublishCheck::newestId(newest));
    // A non-zero status gives no copies, which leads straight back to schedule.
    QList<qint32> copies = status == 0 ? copiesAfter(newest, mText, mAfter) : QList<qint32>{};
    // A later publication of the text still under way: a copy above its baseline may be its own.
    if (mLaterOpen)
        copies.removeIf([this](qint32 id) { return id > mLaterAfter; });
    writeLog(LogLevel::Info, Const::kLogAccount,
             QStringLiteral("after a publish without an answer: look %1 status %2, %3 copies")
                 .arg(mDone)
                 .arg(status)
                 .arg(copies.size()));
    if (copies.size() == 1 && mKeep == 0) {
        // Told "not published", yet the service stored it after all: the member hears so before
        // publishing it a second time, and this copy is the one kept.
        mKeep = copies.first();
        emit lateCopy(mText);
    }
    if (copies.size() < 2) {
        schedule();
        return;
    }
    // More than one: the repeat schedules of the text may have made them.
    mCopies = copies;
    mReadingList = true;
    startTimer(mListTimer, mOptions.listTimeoutMs);
    mAdapter.GetRepeatPost(userId(), mReceiver->handle());
}

void CopyWatch::onRepeatList(bool answered) {
    if (!mReadingList)
        return;
    mReadingList = false;
    mListTimer->stop();
    if (!answered) {
        // Not judged without the schedules; the next look tries again.
        writeLog(LogLevel::Warn, Const::kLogAccount,
                 QStringLiteral("copies of a publish not judged: no list of repeat posts"));
        schedule();
        return;
    }
    const int scheduled = scheduledCopies(mAdapter.getRepeatPostRequest().mList, mText);
    const QList<qint32> extra = extraCopies(mCopies, mKeep, scheduled, mLater);
    if (extra.isEmpty()) {
        schedule();
        return;
    }
    // Copied before stop clears mText and mType.
    const QString text = mText;
    const int type = mType;
    stop();
    emit doubles(text, extra, type);
}

void CopyWatch::removeCopies(const QList<qint32>& ids, int type) {
    constexpr int DeleteAction = 2;  // "msg/update": delete the message
    constexpr int FlyBoxKind = 10;
    // Kind 10 sends 10 for both view values; any other kind sends 0.
    const int view = type == FlyBoxKind ? FlyBoxKind : 0;
    for (const qint32 id : ids) {
        writeLog(LogLevel::Info, Const::kLogAccount,
                 QStringLiteral("removing the extra copy %1 of a publish").arg(id));
        mAdapter.UpdateData(id, DeleteAction, view, view, mReceiver->handle());
    }
}

QList<qint32> CopyWatch::copiesAfter(const QList<SelfMsg>& newest, const QString& text,
                                     qint32 after) {
    QList<qint32> ids = PublishCheck::copiesOf(newest, text, after);
    // Sorted ascending, so first() is the lowest id, and extraCopies keeps that one when no known
    // copy is among them.
    std::sort(ids.begin(), ids.end());
    return ids;
}

int CopyWatch::scheduledCopies(const QList<repeatpostinfo_tag>& posts, const QString& text) {
    const QString wanted = PublishCheck::matchKey(text);
    int copies = 0;
    for (const repeatpostinfo_tag& post : posts) {
        if (PublishCheck::matchKey(post.content) == wanted)
            copies += std::max(0, post.times - post.remain_times);
    }
    return copies;
}

QList<qint32> CopyWatch::extraCopies(const QList<qint32>& copies, qint32 keep, int scheduled,
                                     const QList<qint32>& later) {
    if (copies.isEmpty())
        return {};
    // The copy kept is the one the client knows (its repeat schedule names it), else the oldest.
    const qint32 kept = copies.contains(keep) ? keep : copies.first();
    QList<qint32> others;
    // The kept copy and each scheduled copy count as explained.
    qsizetype explained = 1 + std::max(0, scheduled);
    for (const qint32 id : copies) {
        if (id == kept)
            continue;
        if (later.contains(id))
            ++explained;
        else
            others.append(id);
    }
    if (copies.size() <= explained)
        return {};
    // Copies {10,11,12,13}, keep 0, scheduled 1, no later ids: kept 10, explained 2, others
    // {11,12,13}, and the result is {11,12}. With later {13}, explained is 3 and the result is
    // {11}.
    return others.first(copies.size() - explained);
}
