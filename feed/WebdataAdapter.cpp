/*
 * Drives the message feed: callers queue page, search and new-message demands, and the timer
 * thread's handlers serve them. Each handler takes the newest queued demand, drops the older ones,
 * builds a request body through ParaUtil and runs it through the transport. Results come back
 * through HandleResult, which updates the service and login state, copies the rows into the list
 * or search view and posts a window message. The list and the search each keep a generation
 * counter that an init demand moves on; a request carries the generations current when it was
 * built, and a result from an older generation is dropped or emptied out of the view. The
 * constructor sets every field before it creates the three threads, and Shutdown, which runs once,
 * aborts the transport, stops and joins the threads, then clears the queues.
 */
#include "feed/WebdataAdapter.h"
#include "feed/WebdataAdapterLog.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/JsonText.h"
#include "core/LocalDataStore.h"
#include "core/Log.h"
#include "core/LoginSession.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "core/ParaUtil.h"
#include "feed/DataEventTimerThread.h"
#include "feed/FeedClock.h"
#include "feed/FeedTransport.h"
#include "feed/MessageHandleThread.h"
#include "feed/NewMsgTimerThread.h"
#include "feed/Request.h"
#include "feed/WebFeedTransport.h"
#include "webapi/RequestTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstdlib>

namespace {

using WebdataAdapterLog::boolText;
using WebdataAdapterLog::log;

// Window rules: a window starts 100 rows above the grid's top row, and one within 50 rows of
// the window held is not worth a request.
constexpr qint32 kRowsAboveTop = 100;
constexpr qint32 kNearWindow = 50;

}  // namespace

// Carries the list and search generations and the login session captured when a request was built,
// so HandleResult judges a late result against the state it was asked in, not the state when it
// arrives.
class WebdataAdapter::GenerationCallback : public WebAPI_Callback {
public:
    GenerationCallback(WebdataAdapter& adapter, FeedGeneration generation, quint32 session)
        : mAdapter(adapter), mGeneration(generation), mSession(session) {}

    void OnCallback(TDataCallback_tag data) override {
        mAdapter.HandleResult(data, mGeneration, mSession);
    }

private:
    WebdataAdapter& mAdapter;
    const FeedGeneration mGeneration;
    const quint32 mSession;
};

WebdataAdapter::WebdataAdapter() : WebdataAdapter(Options{}) {}

// A null globals or transport in the options is replaced by the shared GlobalValUtil and by a
// WebFeedTransport bound to those same globals, so the requests and the adapter read one session
// state.
WebdataAdapter::WebdataAdapter(Options options)
    : mGlobals(options.globals ? options.globals : GlobalValUtil::createInstance()),
      mTransport(options.transport ? std::move(options.transport)
                                   : std::make_shared<WebFeedTransport>(mGlobals)),
      mClock(std::move(options.clock)),
      mFirstPageRetry(options.tickInterval) {
    // Every field the threads read is set up above; only now do they come into being.
    mDataEventTimerThread =
        std::make_unique<DataEventTimerThread>(*this, mClock.get(), options.tickInterval);
    mNewMsgTimerThread =
        std::make_unique<NewMsgTimerThread>(*this, mClock.get(), options.pollInterval);
    mMessageHandleThread = std::make_unique<MessageHandleThread>(*this);

    // Only the data timer and the message thread start here; the new-message poller stays idle
    // until ResumeNewMsgTimer, and with startThreads off none of them runs.
    if (options.startThreads) {
        mDataEventTimerThread->start();
        mMessageHandleThread->start();
    }
    // The message thread's queue takes messages from now on, whether or not the thread runs.
    mGlobals->mMsgThreadId = mMessageHandleThread->QueueId();
}

WebdataAdapter::~WebdataAdapter() {
    Shutdown();
}

void WebdataAdapter::Shutdown() {
    // call_once lets the destructor call Shutdown again after an explicit call without a second
    // abort, stop or join. All three stops are requested before the first join, so the threads
    // wind down together rather than one after another.
    std::call_once(mShutdownOnce, [this] {
        // Cut a slow request short, so the timer thread does not wait out its time-outs.
        mTransport->Abort();
        mDataEventTimerThread->requestStop();
        mNewMsgTimerThread->requestStop();
        mMessageHandleThread->requestStop();
        mDataEventTimerThread->join();
        mNewMsgTimerThread->join();
        mMessageHandleThread->join();

        quint32 ownQueue = mMessageHandleThread->QueueId();
        // Clears the process-wide queue id only if it still names this adapter's queue, so a queue
        // registered later by another adapter stays in place.
        mGlobals->mMsgThreadId.compare_exchange_strong(ownQueue, 0);

        // Emptied after the joins, once no handler thread takes from the queues any more.
        mDataEventList.Clear();
        mNewEventList.Clear();
        mSearchEventList.Clear();
    });
}

void WebdataAdapter::SetMainWindow(WindowHandle window) {
    mHwnd = window;
}

void WebdataAdapter::ResumeNewMsgTimer() {
    mNewMsgTimerThread->start();
}

// --- demands ----------------------------------------------------------------------------------

void WebdataAdapter::RequestUserData(qint32 offset, qint32 msgType, bool isInit, bool isSearch) {
    UserDataEvent event;
    event.mOffset = offset;
    event.mLimit = kPageRows;
    event.mMsgType = msgType;
    event.mIsInit = isInit;
    if (isSearch) {
        if (isInit) {
            // The old search's rows must not outlive it: move on first, then empty the view, so a
            // result that slipped in between is caught by its generation check.
            event.mGeneration = ++mSearchGeneration;
            mSearchView.Clear();
        } else {
            event.mGeneration = mSearchGeneration.load();
        }
        mSearchEventList.Push(event);
    } else {
        // An init demand starts a new list generation, so results still in flight for the previous
        // list fail the generation checks; a follow-up page shares the current generation.
        event.mGeneration = isInit ? ++mListGeneration : mListGeneration.load();
        mDataEventList.Push(event);
    }
}

void WebdataAdapter::RequestNewData(qint32 msgType) {
    NewDataEvent event;
    event.mMsgType = msgType;
    mNewEventList.Push(event);
}

void WebdataAdapter::RequestPushedNewData(qint32 msgType) {
    RequestNewData(msgType);
    mNewDataPushed = true;
}

qint32 WebdataAdapter::PendingNewDataCount() {
    return mNewEventList.Count();
}

qint32 WebdataAdapter::EventCount(bool isSearch) const {
    return isSearch ? mSearchEventList.Count() : mDataEventList.Count();
}

// Removes the queued events older than the taken one (by mIndex) whose mIsInit equals the taken
// one's, so a burst of scroll demands is served once, by its latest; each dropped event is logged.
void WebdataAdapter::DropOldEvents(FeedEventQueue<UserDataEvent>& queue, qint32 takenIndex,
                                   bool takenIsInit) {
    const QList<UserDataEvent> dropped = queue.DropOlder(
        takenIndex, [takenIsInit](const UserDataEvent& e) { return e.mIsInit == takenIsInit; });
    for (const UserDataEvent& e : dropped) {
        log(LogLevel::Error, QStringLiteral("UserDataEvent index=%1,maxIndex=%2,isInit=%3")
                                 .arg(e.mIndex)
                                 .arg(takenIndex)
                                 .arg(boolText(e.mIsInit)));
    }
}

void WebdataAdapter::DropOldNewEvents(qint32 takenIndex) {
    const QList<NewDataEvent> dropped = mNewEventList.DropOlder(takenIndex);
    for (const NewDataEvent& e : dropped) {
        log(LogLevel::Debug,
            QStringLiteral("NewDataEvent index=%1,maxIndex=%2").arg(e.mIndex).arg(takenIndex));
    }
}

// --- the timer thread's handlers ----------------------------------------------------------------

void WebdataAdapter::onUserEventTimer() {
    const qint32 queued = mDataEventList.Count();
    if (queued == 0)
        return;
    log(LogLevel::Trace, QStringLiteral("onUserEventTimer, count:%1").arg(queued));
    // The newest demand wins: the grid's latest position is served, and the older demands are
    // dropped at the end whether or not this one is sent.
    const std::optional<UserDataEvent> taken = mDataEventList.TakeLast();
    if (!taken)
        return;
    const UserDataEvent& event = *taken;
    const qint32 currentType = mGlobals->mCurType.load();

    // mMsgType holds the view code minus one, while mCurType holds the view code. A demand with
    // msgType 0 is served only while mCurType is 1, so a demand for a view that has since been
    // left is not sent.
    if (event.mMsgType + 1 != currentType) {
        log(LogLevel::Warn,
            QStringLiteral("onUserEventTimer drop the pre event,preType=%1curType=%2")
                .arg(event.mMsgType)
                .arg(currentType - 1));
    } else if (event.mGeneration != mListGeneration.load()) {
        log(LogLevel::Warn,
            QStringLiteral("drop list event of a list that was started again, generation=%1")
                .arg(event.mGeneration));
    } else {
        // An init demand zeroes the list's counts, so its next answer is taken as the first. It
        // also marks the list unanswered, which holds new-message polling back until that answer
        // arrives.
        if (event.mIsInit) {
            log(LogLevel::Trace, QStringLiteral("init search val"));
            ResetDataCount();
        }
        log(LogLevel::Trace,
            QStringLiteral("userEvepara.type = %1,initTypeDebounce=%2,userOffset=%3")
                .arg(userEvepara.type)
                .arg(initTypeDebounce)
                .arg(mList.heldOffset));
        log(LogLevel::Trace, QStringLiteral("handle event, offset:%1, type: %2,count:%3")
                                 .arg(event.mOffset)
                                 .arg(event.mMsgType)
                                 .arg(mDataEventList.Count()));

        // PageRequest fills userEvepara and returns the list's counts only when CalcRequestOffset
        // accepts the window; otherwise nothing is sent.
        if (const std::optional<Counts> window = PageRequest(mList, event, userEvepara)) {
            const Counts& counts = *window;
            const QString body = ParaUtil::GetDataParaByType(
                userEvepara.token, userEvepara.offset, userEvepara.limit, counts.maxMsgId,
                event.mMsgType, userEvepara.userid, counts.startMaxMsgId, counts.count,
                counts.newTotal);
            log(LogLevel::Debug, QStringLiteral("para=") + body);
            // The request carries the demand's list generation with the search generation current
            // now; HandleResult drops the page if the list has been started again by the time the
            // page is handled.
            RunRequest(REQ_GET_DATA, body, userEvepara.offset, event.mMsgType,
                       FeedGeneration{event.mGeneration, mSearchGeneration.load()},
                       userEvepara.session);
            log(LogLevel::Debug,
                QStringLiteral("process get data event: offset %1 type:%2 maxid: %3")
                    .arg(userEvepara.offset)
                    .arg(userEvepara.type)
                    .arg(userEvepara.maxMsgId));
        }
    }
    DropOldEvents(mDataEventList, event.mIndex, event.mIsInit);
}

void WebdataAdapter::onNewEventTimer() {
    // Pending page and search demands go first: the new-message demand stays queued and is looked
    // at again on a later tick.
    if (mDataEventList.Count() > 0 || mSearchEventList.Count() > 0) {
        log(LogLevel::Warn, QStringLiteral("data or search event not empty!!!"));
        return;
    }

    const qint32 currentType = mGlobals->mCurType.load();
    qint32 takenIndex = 0;
    if (mGlobals->mLoginSession.lapsed()) {
        // The service refuses the token: polling with it asks for nothing until the next login.
        if (const std::optional<NewDataEvent> taken = mNewEventList.TakeLast())
            DropOldNewEvents(taken->mIndex);
        return;
    }
    if (!mGlobals->mAutoScroll.load()) {
        // Live scrolling is off: a demand queued before it went off fetches nothing either.
        if (const std::optional<NewDataEvent> taken = mNewEventList.TakeLast())
            DropOldNewEvents(taken->mIndex);
        return;
    }
    if (const std::optional<NewDataEvent> taken = mNewEventList.TakeLast()) {
        const qint32 maxMsgId = ListCounts().maxMsgId;
        if (!mListAnswered) {
            // Newer than what? Without the list's first page its newest id is unknown, and a
            // request from id 0 would bring the oldest messages in as new ones.
            log(LogLevel::Warn, QStringLiteral("drop new data req before the list's first page"));
            DropOldNewEvents(taken->mIndex);
            return;
        }
        // lastoffset is the start id of the last new-message request not yet answered, and -1 once
        // a request is answered or fails (handleNewResponse, OnRequestError). A demand that would
        // start from an id no newer than lastoffset is not sent.
        if (lastoffset >= maxMsgId) {
            log(LogLevel::Warn, QStringLiteral("drop new data req, MaxID: %1 lastoffset: %2")
                                    .arg(maxMsgId)
                                    .arg(lastoffset));
            return;
        }
        lastoffset = maxMsgId;
        takenIndex = taken->mIndex;
        // A demand for a view that has since been left is dropped, and lastoffset goes back to -1,
        // so this demand's start id does not hold back the next demand for the current view.
        if (taken->mMsgType + 1 == currentType) {
            newEvepara.token = SessionToken(newEvepara.session);
            newEvepara.limit = kPageRows;
            newEvepara.startid = maxMsgId;
            newEvepara.type = taken->mMsgType;
            newEvepara.userid = MemberUserId();
            const QString body = ParaUtil::GetNewDataParaByType(
                newEvepara.token, newEvepara.limit, maxMsgId, taken->mMsgType, newEvepara.userid);
            // New messages always start at list index 0 and carry the generations current now,
            // since their result is checked against both the list and the search.
            RunRequest(REQ_GET_NEW_DATA, body, 0, taken->mMsgType, CurrentGeneration(),
                       newEvepara.session);
            log(LogLevel::Debug,
                QStringLiteral("start new data req lastoffset:%1").arg(lastoffset));
        } else {
            log(LogLevel::Warn,
                QStringLiteral("onNewEventTimer drop the pre event,preType=%1curType=%2")
                    .arg(taken->mMsgType)
                    .arg(currentType - 1));
            lastoffset = -1;
        }
    }
    DropOldNewEvents(takenIndex);
}

void WebdataAdapter::onSearchEventTimer() {
    if (mSearchEventList.Count() == 0)
        return;
    const std::optional<UserDataEvent> taken = mSearchEventList.TakeLast();
    if (!taken)
        return;
    const UserDataEvent& event = *taken;

    // Only the search generation is checked here, not the view type; a restarted search has
    // already moved the generation in RequestUserData.
    if (event.mGeneration != mSearchGeneration.load()) {
        log(LogLevel::Warn,
            QStringLiteral("drop search event of a search that was replaced, generation=%1")
                .arg(event.mGeneration));
    } else {
        if (event.mIsInit) {
            log(LogLevel::Trace, QStringLiteral("init search val"));
            ResetSearchCount();
            log(LogLevel::Trace, QStringLiteral("searchDataOffset=%1").arg(mSearch.heldOffset));
        }
        log(LogLevel::Trace,
            QStringLiteral("handle search event, offset:%1, type: %2,count:%3,searchDataOffset=%4")
                .arg(event.mOffset)
                .arg(event.mMsgType)
                .arg(mSearchEventList.Count())
                .arg(mSearch.heldOffset));

        if (const std::optional<Counts> window = PageRequest(mSearch, event, searchEvepara)) {
            const Counts& counts = *window;
            // The search way is read when the page is sent, so each page follows the way in force
            // at that moment.
            searchEvepara.way = mGlobals->mWay.load();
            const QString body = ParaUtil::getSearchPara(
                searchEvepara.token, searchEvepara.offset, searchEvepara.limit, searchEvepara.way,
                counts.maxMsgId, event.mMsgType, searchEvepara.userid, counts.startMaxMsgId,
                counts.count, counts.newTotal, mGlobals->GetKeysParam());
            RunRequest(REQ_SEARCH_DATA, body, searchEvepara.offset, event.mMsgType,
                       FeedGeneration{mListGeneration.load(), event.mGeneration},
                       searchEvepara.session);
            log(LogLevel::Debug, QStringLiteral("process search data event: offset %1 maxid: %2")
                                     .arg(searchEvepara.offset)
                                     .arg(searchEvepara.maxMsgId));
        }
    }
    DropOldEvents(mSearchEventList, event.mIndex, event.mIsInit);
}

// Turns the demanded grid row into a window start 100 rows above it, clamped at 0 and at the
// list's end. With a total of 1000, a demand at row 30 starts at 0, one at row 500 starts at 400,
// and one at row 950 (950 + 100 > 999) starts at 900. A list of at most kPageRows rows is held
// whole by its first window, so a demand near its end asks for nothing.
bool WebdataAdapter::CalcRequestOffset(const UserDataEvent& event, TDataPara_tag& para,
                                       qint32& heldOffset, qint32& debounce, qint32 total) {
    qint32 offset = 0;
    if (event.mOffset < kRowsAboveTop) {
        offset = 0;
        log(LogLevel::Trace, QStringLiteral("offset less than begin"));
    } else if (qint64(event.mOffset) + kRowsAboveTop > qint64(total) - 1) {
        // The first window already holds the whole of a short list.
        if (total <= kPageRows)
            return false;
        offset = total - kRowsAboveTop;
        log(LogLevel::Trace, QStringLiteral("offset more than end"));
    } else {
        offset = event.mOffset - kRowsAboveTop;
    }
    para.offset = offset;
    log(LogLevel::Trace,
        QStringLiteral("event->mOffset =%1,para.offset =%2,dataOffset=%3,offSetDebounce=%4")
            .arg(event.mOffset)
            .arg(offset)
            .arg(heldOffset)
            .arg(debounce));

    // Computed in 64 bits, so no pair of 32-bit offsets can overflow the subtraction.
    const qint64 distance = qint64(offset) - heldOffset;
    const bool nearHeld = distance >= -kNearWindow && distance <= kNearWindow;
    // aboveHeld compares the demanded row itself, not its window start, with the held start: a
    // demand above the held window always asks again.
    const bool aboveHeld = event.mOffset < heldOffset;
    // debounce keeps the last start computed. With a held start of 400, a demand at row 520 starts
    // at 420, which is 20 rows off and not above, so it is dropped whether or not the start
    // changed. A demand at row 600 starts at 500, which is 100 rows off, so it is sent and 500
    // becomes the held start; the same happens for a demand at row 380, because that row lies
    // above 400.
    if (debounce != offset) {
        debounce = offset;
        if (nearHeld && !aboveHeld) {
            log(LogLevel::Warn, QStringLiteral("drop user quick click offset:%1").arg(offset));
            return false;
        }
        log(LogLevel::Trace, QStringLiteral("it is a must event"));
    }
    if (!nearHeld || aboveHeld) {
        heldOffset = offset;
        // A start below 0 is never sent, though it still becomes the held start.
        return offset >= 0;
    }
    log(LogLevel::Debug,
        QStringLiteral("drop user event: off %1 dataOffset: %2").arg(offset).arg(heldOffset));
    return false;
}

// Takes the token and the session it belongs to first, then the window; the book's counts are read
// only once the window is accepted, and para.maxMsgId mirrors the counts that go into the body.
std::optional<WebdataAdapter::Counts> WebdataAdapter::PageRequest(ViewBook& book,
                                                                  const UserDataEvent& event,
                                                                  TDataPara_tag& para) {
    para.token = SessionToken(para.session);
    if (!CalcRequestOffset(event, para, book.heldOffset, book.debounce, book.total.load()))
        return std::nullopt;
    const Counts counts = book.counts();
    para.limit = event.mLimit;
    para.type = event.mMsgType;
    para.userid = MemberUserId();
    para.maxMsgId = counts.maxMsgId;
    return counts;
}

// Hands out the login session number together with the token, so the result of a request sent with
// this token can be matched to that session in NoteRefusal.
QByteArray WebdataAdapter::SessionToken(quint32& session) const {
    session = mGlobals->mLoginSession.current();
    return mToken.get();
}

void WebdataAdapter::RunRequest(qint32 apiType, const QString& body, qint32 offset, qint32 msgType,
                                FeedGeneration generation, quint32 session) {
    // The callback lives on this frame, so it is only valid until RunRequest returns.
    GenerationCallback callback(*this, generation, session);
    Request request(apiType, body, offset, msgType, &callback, &mBufManager, mTransport.get());
    request.Execute();
}

void WebdataAdapter::ResetDataCount() {
    mList.reset();
    // Cleared together with the counts: new-message polling and the first-page retry both wait on
    // this flag.
    mListAnswered = false;
}

void WebdataAdapter::ResetSearchCount() {
    mSearch.reset();
    mSearchView.Clear();
}

// --- results ------------------------------------------------------------------------------------

ServiceWatch::State WebdataAdapter::ServiceState() const {
    return mGlobals->mServiceWatch.state();
}

FeedGeneration WebdataAdapter::CurrentGeneration() const {
    return FeedGeneration{mListGeneration.load(), mSearchGeneration.load()};
}

void WebdataAdapter::OnCallback(TDataCallback_tag data) {
    // Uses the generations and the session current at delivery, so a result arriving this way
    // always passes the generation checks.
    HandleResult(data, CurrentGeneration(), mGlobals->mLoginSession.current());
}

// Every result first updates the service watch; errors then go to OnRequestError. A success
// updates the search-failure state and the newest id before the per-type generation checks, so
// even a page that is dropped afterwards still counts for those two.
void WebdataAdapter::HandleResult(const TDataCallback_tag& data, FeedGeneration generation,
                                  quint32 session) {
    // Whatever the result is for, it tells whether the service answers at all.
    ServiceWatch& watch = mGlobals->mServiceWatch;
    if (watch.noteResult(data.code, QDateTime::currentDateTime())) {
        if (watch.state().answering)
            log(LogLevel::Info, QStringLiteral("the service answers again"));
        else
            log(LogLevel::Warn, QStringLiteral("the service does not answer"));
        // Posted only when noteResult returns true; the log line above says which way the service
        // went.
        Post(MSG_LIST_DATA_CHANGED, 0, 3);
    }
    if (data.code != 0) {
        log(LogLevel::Error,
            QStringLiteral("webadapter response, code:%1 API: %2").arg(data.code).arg(data.type));
        NoteRefusal(data, session);
        OnRequestError(data, generation);
        return;
    }
    NoteSearchAnswered(data, generation);
    NoteNewestId(data);
    switch (data.type) {
        case REQ_GET_DATA:
            if (generation.list != mListGeneration.load()) {
                log(LogLevel::Warn,
                    QStringLiteral("drop list page of a list that was started again"));
                return;
            }
            log(LogLevel::Debug, QStringLiteral("handleDataResponse start"));
            handleDataResponse(data, generation);
            log(LogLevel::Debug, QStringLiteral("handleDataResponse end"));
            break;
        case REQ_GET_NEW_DATA:
            log(LogLevel::Debug, QStringLiteral("handleNewResponse start"));
            handleNewResponse(data, generation);
            log(LogLevel::Debug, QStringLiteral("handleNewResponse end"));
            break;
        case REQ_SEARCH_DATA:
            if (generation.search != mSearchGeneration.load()) {
                log(LogLevel::Warn,
                    QStringLiteral("drop search page of a search that was replaced"));
                return;
            }
            handleSearchResponse(data, generation);
            break;
        default:
            break;
    }
}

void WebdataAdapter::NoteNewestId(const TDataCallback_tag& data) {
    // Rows of a view left meanwhile, or held back while the grid is scrolled away, were stored
    // before they were read all the same.
    qint32 newest = data.maxId;
    if (data.dataBuf) {
        const BufQueue& rows = *data.dataBuf;
        // realCount is clamped to the rows the buffer has, so an out-of-range count cannot index
        // past plist. With maxId 0 and rows with ids 120 and 118, the newest id noted is 120.
        const qint32 valid = std::clamp(rows.realCount, 0, qint32(rows.plist.size()));
        for (qint32 i = 0; i < valid; ++i)
            newest = std::max(newest, rows.plist[i]->id);
    }
    mGlobals->NoteMessageId(newest);
}

void WebdataAdapter::OnRequestError(const TDataCallback_tag& data, FeedGeneration generation) {
    // The feed's request types are only logged there; no box interrupts the member.
    if (MiscUtil* util = MiscUtil::instance())
        util->ShowApiError(data.code, data.type);
    // The search panel says that its search failed, rather than staying empty.
    if (data.type == REQ_SEARCH_DATA && generation.search == mSearchGeneration.load()) {
        // Remembered so that NoteSearchAnswered posts the message that clears the failure once the
        // search is answered again.
        mSearchFailureShown = true;
        Post(MSG_SEARCH_DATA_CHANGED, quintptr(data.code), 3);
    }
    if (data.type == REQ_GET_NEW_DATA) {
        // Frees the new-message guard so the next poll may ask again from the same id.
        lastoffset = -1;
        log(LogLevel::Warn, QStringLiteral("set lastoffset -1"));
    }
    // A list without its first page has no newest id to ask new messages from: it is asked for
    // again, unless the member's login is what the service refused.
    if (data.type == REQ_GET_DATA && generation.list == mListGeneration.load() && !mListAnswered &&
        !mGlobals->mLoginSession.lapsed()) {
        // failed starts the retry wait for this generation; onFirstPageRetryTimer re-queues the
        // first page when tick reports it due.
        mFirstPageRetry.failed(generation.list);
        log(LogLevel::Warn, QStringLiteral("the list's first page failed, asked again in %1 ticks")
                                .arg(mFirstPageRetry.waitTicks()));
    }
}

void WebdataAdapter::NoteSearchAnswered(const TDataCallback_tag& data, FeedGeneration generation) {
    // A page of the current search, or the new-message request that also asks for its new
    // matches, has been answered: a failure the panel states is over.
    const bool forSearch =
        (data.type == REQ_SEARCH_DATA && generation.search == mSearchGeneration.load()) ||
        (data.type == REQ_GET_NEW_DATA && mGlobals->mIsSearching.load());
    // exchange(false) clears the flag as it reads it, so a shown failure is cleared by exactly one
    // message even if several answers race.
    if (forSearch && mSearchFailureShown.exchange(false))
        Post(MSG_SEARCH_DATA_CHANGED, 0, 4);
}

void WebdataAdapter::NoteRefusal(const TDataCallback_tag& data, quint32 session) {
    // Only a refusal code counts, and only when the login session accepts the refusal for the
    // session the request was sent with; the window hears of each accepted refusal.
    if (!LoginSession::isRefusal(data.code) ||
        !mGlobals->mLoginSession.noteRefusal(session, QDateTime::currentDateTime()))
        return;
    log(LogLevel::Warn, QStringLiteral("the service refuses the login, code:%1 API: %2")
                            .arg(data.code)
                            .arg(data.type));
    Post(MSG_LOGIN_REFUSED, quintptr(data.code), 0);
}

void WebdataAdapter::onFirstPageRetryTimer() {
    const std::optional<quint32> due = mFirstPageRetry.tick();
    if (!due)
        return;
    // Only for the list it was for, while it still has no page and nothing newer waits.
    if (*due != mListGeneration.load() || mListAnswered || mDataEventList.Count() > 0 ||
        mGlobals->mLoginSession.lapsed())
        return;
    log(LogLevel::Info, QStringLiteral("ask again for the list's first page"));
    // Re-queued as an init demand at row 0 for the current view (view code minus one) and with the
    // failed generation, so onUserEventTimer's type and generation checks pass and the counts are
    // reset again.
    UserDataEvent event;
    event.mOffset = 0;
    event.mLimit = kPageRows;
    event.mMsgType = mGlobals->mCurType.load() - 1;
    event.mIsInit = true;
    event.mGeneration = *due;
    mDataEventList.Push(event);
}

// Fills the view only while the generation is still the one the rows were asked for, and checks
// again afterwards: a restart during the fill leaves the view empty and the caller posts nothing.
// Returns whether the rows stand.
bool WebdataAdapter::FillView(BufQueue& view, quint32 generation,
                              const std::atomic<quint32>& current,
                              const std::function<void()>& fill) {
    if (current.load() != generation)
        return false;
    fill();
    if (current.load() != generation) {
        // The member left while the rows went in: whoever moved the generation on empties the
        // view after moving it, but may have done so before these rows arrived.
        view.Clear();
        return false;
    }
    return true;
}

void WebdataAdapter::handleDataResponse(const TDataCallback_tag& data, FeedGeneration generation) {
    log(LogLevel::Debug, QStringLiteral("reponse get data end"));
    // takeFirstAnswer sets the total and the newest id only while the list's total is 0, that is,
    // for the first page after a reset; later pages leave them as they are.
    if (mList.takeFirstAnswer(data.count, data.maxId))
        log(LogLevel::Debug, QStringLiteral("handleDataResponse mCount == 0:"));
    // From here on new-message polling may run, and any pending first-page retry is dropped.
    mListAnswered = true;
    mFirstPageRetry.cancel();
    log(LogLevel::Debug, QStringLiteral("handleDataResponse mCount =%1").arg(mCount.load()));
    if (!data.dataBuf)
        return;
    if (!FillView(mListView, generation.list, mListGeneration,
                  [&] { CopyBuf(*data.dataBuf, mListView); }))
        return;
    Post(MSG_LIST_DATA_CHANGED, 0, 0);
}

void WebdataAdapter::handleNewResponse(const TDataCallback_tag& data, FeedGeneration generation) {
    // Frees the new-message guard before any early return, so every answered request releases it.
    lastoffset = -1;
    if (data.count <= 0)
        return;
    if (!mGlobals->mAutoScroll.load()) {
        // "滚动" went off while the request ran: nothing moves any more, in the list or in the
        // search. The newest ids stay where they are, so these rows come again once it is on.
        log(LogLevel::Debug,
            QStringLiteral("new rows wait until live scrolling is on again: %1").arg(data.count));
        return;
    }

    if (generation.list != mListGeneration.load()) {
        log(LogLevel::Warn, QStringLiteral("drop new rows of a list that was started again"));
    } else if (mGlobals->mListAtTop.load()) {
        AddNewRows(data, generation);
    } else {
        // The grid is scrolled away: its rows must not move under the member, so the new rows
        // are neither put in nor counted. The list's newest id stays where it is: its pages keep
        // their places, and the next new-message request once the grid is back at the top asks
        // for these rows again and puts them in.
        log(LogLevel::Debug,
            QStringLiteral("new rows wait until the list is back at the top: %1").arg(data.count));
    }

    // Matches are handled apart from the list's rows: they go into the search even when the list's
    // rows were dropped or held back above.
    if (data.hasMatch) {
        if (generation.search != mSearchGeneration.load())
            log(LogLevel::Warn, QStringLiteral("drop new matches of a search that was replaced"));
        else
            AddNewSearchRows(data, generation);
    }
}

void WebdataAdapter::AddNewRows(const TDataCallback_tag& data, FeedGeneration generation) {
    if (data.dataBuf)
        PutOnTop(mList, *data.dataBuf, data.count, data.maxId, generation.list, mListGeneration,
                 MSG_LIST_DATA_CHANGED);
}

void WebdataAdapter::PutOnTop(ViewBook& book, const BufQueue& rows, qint32 count, qint32 newestId,
                              quint32 generation, const std::atomic<quint32>& current,
                              uint message) {
    // The book's counts and held start move before the fill, and they stay moved if the fill is
    // then discarded because of a restart.
    book.addOnTop(count, newestId);
    if (!FillView(book.view, generation, current, [&] { PrependBuf(rows, book.view); }))
        return;
    Post(message, 0, 2);
}

void WebdataAdapter::AddNewSearchRows(const TDataCallback_tag& data, FeedGeneration generation) {
    if (!data.matchBuf)
        return;
    BufQueue& matches = *data.matchBuf;

    // A search that started after the list's newest known message holds some of the new rows
    // already (its first answer had them): keep only the matches newer than the search's newest.
    const qint32 searchMaxId = mSearch.counts().maxMsgId;
    const qint32 matched = std::clamp(matches.realCount, 0, qint32(matches.plist.size()));
    // stable_partition moves the matches newer than the search's newest id to the front, keeping
    // their order. With searchMaxId 500 and matches 503, 501 and 499, two are kept: realCount
    // becomes 2 and lastRow becomes TopRow + 1.
    const auto fresh = std::stable_partition(
        matches.plist.begin(), matches.plist.begin() + matched,
        [searchMaxId](const postinfo2_tag* row) { return row->id > searchMaxId; });
    const qint32 freshCount = qint32(fresh - matches.plist.begin());
    if (freshCount < matched) {
        log(LogLevel::Debug,
            QStringLiteral("skip %1 matches the search holds already").arg(matched - freshCount));
        matches.realCount = freshCount;
        matches.lastRow = matches.TopRow + qMax(freshCount - 1, 0);
    }
    if (freshCount == 0)
        return;
    // The first kept match's id becomes the search's newest id.
    PutOnTop(mSearch, matches, freshCount, matches.plist.first()->id, generation.search,
             mSearchGeneration, MSG_SEARCH_DATA_CHANGED);
}

void WebdataAdapter::handleSearchResponse(const TDataCallback_tag& data,
                                          FeedGeneration generation) {
    log(LogLevel::Debug, QStringLiteral("get search data end"));
    // A search replaced since this page was asked for starts from counts of its own.
    const bool firstAnswer = generation.search == mSearchGeneration.load() &&
                             mSearch.takeFirstAnswer(data.count, data.maxId);
    if (firstAnswer)
        log(LogLevel::Debug, QStringLiteral("mSearchCount == 0"));
    if (!data.dataBuf)
        return;
    if (!FillView(mSearchView, generation.search, mSearchGeneration,
                  [&] { CopyBuf(*data.dataBuf, mSearchView); }))
        return;
    // lParam 1 marks the search's first answer and is posted before the usual change message.
    if (firstAnswer)
        Post(MSG_SEARCH_DATA_CHANGED, 0, 1);
    Post(MSG_SEARCH_DATA_CHANGED, 0, 0);
}

void WebdataAdapter::RequestInitData() {
    Post(MSG_PUSH_RETRIEVE_INIT_DATA, 0, 0);
}

// --- helpers
// -----------------------------------------------------------------------------------------

WebdataAdapter::Counts WebdataAdapter::ListCounts() const {
    return mList.counts();
}

WebdataAdapter::Counts WebdataAdapter::SearchCounts() const {
    return mSearch.counts();
}

WebdataAdapter::Counts WebdataAdapter::ViewBook::counts() const {
    std::lock_guard guard(lock);
    // Read under the lock, so the four values come from one update; total is also atomic, so it
    // can be read without the lock, as PageRequest does.
    return Counts{total.load(), maxMsgId, startMaxMsgId, newTotal};
}

void WebdataAdapter::ViewBook::reset() {
    {
        std::lock_guard guard(lock);
        total = 0;
        maxMsgId = 0;
        startMaxMsgId = 0;
        newTotal = 0;
    }
    heldOffset = kNoOffset;
    debounce = 0;
}

// A first answer with count 0 leaves total at 0, so the next answer is taken as the first as well.
bool WebdataAdapter::ViewBook::takeFirstAnswer(qint32 count, qint32 maxId) {
    std::lock_guard guard(lock);
    if (total.load() != 0)
        return false;
    total = count;
    maxMsgId = maxId;
    startMaxMsgId = maxId;
    return true;
}

// newTotal counts the rows put on top since the first answer, and the held start becomes the
// view's top row after the new rows.
void WebdataAdapter::ViewBook::addOnTop(qint32 rows, qint32 newestId) {
    {
        std::lock_guard guard(lock);
        total += rows;
        newTotal += rows;
        maxMsgId = newestId;
    }
    heldOffset = view.window().topRow;
}

qint32 WebdataAdapter::MemberUserId() const {
    return mGlobals->mUserInfo.read([](const userinfo_tag& user) { return user.userid; });
}

void WebdataAdapter::Post(uint message, quintptr wParam, qintptr lParam) {
    // The window handle is read at each post, so SetMainWindow may change it while the threads
    // run.
    Messages::postWindow(mHwnd.load(), message, wParam, lParam);
}
