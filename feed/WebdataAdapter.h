#pragma once

#include "core/LockedValue.h"
#include "core/ServiceWatch.h"
#include "feed/AbstractAdapter.h"
#include "feed/FeedEventQueue.h"
#include "feed/FeedGeneration.h"
#include "feed/FirstPageRetry.h"
#include "feed/NewDataEvent.h"
#include "feed/TDataPara_tag.h"
#include "feed/UserDataEvent.h"
#include "platform/MessageRouter.h"
#include "webapi/BufQueue.h"
#include "webapi/BufQueueManager.h"
#include "webapi/WebAPI_Callback.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DataEventTimerThread;
class FeedClock;
class FeedTransport;
class GlobalValUtil;
class MessageHandleThread;
class NewMsgTimerThread;

// The live message feed behind the main window's two grids: the list view (the current
// category) and the search view, 200 rows each, kept filled from the service.
//
// Demands from any thread become events in three queues (list pages, searches, new messages).
// The timer thread serves the newest of each kind, one request at a time, and the results fill
// the views on that thread, which then tells the main window by posting 10031
// (MSG_LIST_DATA_CHANGED) or 10032 (MSG_SEARCH_DATA_CHANGED). The message thread turns grid
// scrolls and pushes into demands, and applies pushed status and type changes to the views.
//
// Each list and each search has a generation: starting a list or a search afresh moves it on,
// and a result made for an older one is dropped, so the rows of a view or search the member has
// left never reach the views.
//
// A list whose first page failed is asked for again by itself (FirstPageRetry). Once the service
// refuses the member's token (LoginSession), the main window is told (10007, MSG_LOGIN_REFUSED,
// once per login) and the feed asks for nothing by itself (new messages, first pages) until the
// next login begins a new session.
//
// Threads: mCount and mSearchCount may be read anywhere (atomics, changed under their view's
// lock); the views only under their own locks (BufQueue's operations, GetRow). The rest of the
// counts are behind their view's lock (ViewBook); the window bookkeeping belongs to the timer
// thread. No lock is held across a request or while a message is posted.
class WebdataAdapter : public AbstractAdapter, public WebAPI_Callback {
public:
    static constexpr qint32 kPageRows = 200;     // rows of a view and of a request
    static constexpr qint32 kNoOffset = -10000;  // held window offset of a view just reset
    static constexpr qint32 kReplyBuffers = 2;   // the pool of reply buffers

    struct Options {
        // Session state (current view, member, search flags, push holder); null: the
        // process-wide GlobalValUtil.
        GlobalValUtil* globals = nullptr;
        // How requests are carried out; null: to the service (WebFeedTransport).
        std::shared_ptr<FeedTransport> transport;
        // How the threads wait between rounds; null: real time.
        std::shared_ptr<FeedClock> clock;
        std::chrono::milliseconds tickInterval{200};   // the timer thread's tick
        std::chrono::milliseconds pollInterval{3000};  // the new-message poll
        // Start the timer thread and the message thread at construction. Without them nothing
        // runs by itself: a test calls the tick and the message handling as plain calls.
        bool startThreads = true;
    };

    // The counts of the list or of the search, read together.
    struct Counts {
        qint32 count = 0;          // rows of the whole list or search
        qint32 maxMsgId = 0;       // newest message id known
        qint32 startMaxMsgId = 0;  // newest message id at the first answer
        qint32 newTotal = 0;       // rows added by new messages since the first answer
    };

    // Which views a pushed update changed.
    struct UpdateOutcome {
        bool listChanged = false;
        bool searchChanged = false;
    };

    WebdataAdapter();
    explicit WebdataAdapter(Options options);
    ~WebdataAdapter() override;
    WebdataAdapter(const WebdataAdapter&) = delete;
    WebdataAdapter& operator=(const WebdataAdapter&) = delete;

    // --- demands (any thread) ------------------------------------------------------------------
    // isInit starts the list (view switch, login, reload) or the search (a new search) afresh:
    // its generation moves on at once, so results still under way for the old one are dropped;
    // a new search also empties the search view here. A caller that empties the list view
    // itself does so after this call.
    void RequestUserData(qint32 offset, qint32 msgType, bool isInit, bool isSearch) override;
    void RequestNewData(qint32 msgType) override;
    // A push said there are new messages: the demand is served at the next tick, not at the
    // next new-message round.
    void RequestPushedNewData(qint32 msgType);
    // Whether a pushed demand waits (and forgets it): the timer thread asks on each tick.
    bool TakePushedNewData() { return mNewDataPushed.exchange(false); }
    qint32 PendingNewDataCount() override;
    // Queued list-page (isSearch false) or search (true) demands.
    qint32 EventCount(bool isSearch) const;

    // --- the timer thread's handlers -------------------------------------------------------------
    void onUserEventTimer() override;
    void onNewEventTimer() override;
    void onSearchEventTimer() override;
    // Queues the list's first page again when its wait after a failure has run out (every tick).
    void onFirstPageRetryTimer();
    // The wait for the list's first page after a failure (timer thread).
    const FirstPageRetry& firstPageRetry() const { return mFirstPageRetry; }

    // Posts 10026 to the main window: the service asked for a reload.
    void RequestInitData() override;

    // --- results
    // ----------------------------------------------------------------------------------- A result
    // handed in without a generation counts as one for the current list and search.
    void OnCallback(TDataCallback_tag data) override;
    // Handles the result of a request made for `generation` with the token of login `session`
    // (timer thread).
    void HandleResult(const TDataCallback_tag& data, FeedGeneration generation, quint32 session);
    FeedGeneration CurrentGeneration() const;
    // Whether the service answers (GlobalValUtil's ServiceWatch, which the dispatcher's results
    // feed too); each change the feed notes is posted as 10031 with lParam 3.
    ServiceWatch::State ServiceState() const;

    // --- pushed updates (message thread)
    // ------------------------------------------------------------- Applies one pushed text
    // {"count", "type": 2|3|4, "ids": [...]} to the list view and, while a search is active, to the
    // search view, then tells the main window what changed. A bad element is logged and skipped;
    // the others still apply.
    UpdateOutcome ApplyUpdatePush(const QString& text);
    // Posts 10031 (0, 0) when the list changed and 10032 (0, 0) when the search changed.
    void NotifyUpdate(bool isFind, bool isSearchFind);

    // --- the views
    // --------------------------------------------------------------------------------- Replaces
    // the view's rows by the source's (a lent buffer).
    static void CopyBuf(const BufQueue& source, BufQueue& view) { view.CopyFrom(source); }
    // Puts the source's rows (newer than the view's, newest first) in front of the view.
    static void PrependBuf(const BufQueue& source, BufQueue& view) { view.PrependFrom(source); }
    // A copy of row `row` of the whole list, when the view holds it as a valid row.
    static std::optional<postinfo2_tag> GetRow(qint32 row, const BufQueue& view) {
        return view.GetRow(row);
    }
    // Changes the first valid row with that id (kind 2 deal done, 3 deleted, 4 new type).
    static bool UpdateRowById(qint32 kind, qint32 id, BufQueue& view, qint32 newType) {
        return view.UpdateRowById(kind, id, newType);
    }

    // --- the paging window
    // --------------------------------------------------------------------------- Works out the
    // window of up to 200 rows around the event's top row into `para.offset`, and refuses (false)
    // when the view already holds a window close enough. `heldOffset` is the window last requested
    // (kNoOffset after a reset), `debounce` the last window worked out, `total` the rows of the
    // whole list or search; both are updated as the window rules say.
    static bool CalcRequestOffset(const UserDataEvent& event, TDataPara_tag& para,
                                  qint32& heldOffset, qint32& debounce, qint32 total);

    // --- wiring
    // ----------------------------------------------------------------------------------------
    void SetMainWindow(WindowHandle window);
    WindowHandle MainWindow() const { return mHwnd.load(); }
    // Starts the new-message poll (after the member's first successful login); later calls do
    // nothing.
    void ResumeNewMsgTimer();
    // Stops the three threads (a request under way is aborted) and drops the queued demands.
    // The destructor does it; later calls do nothing.
    void Shutdown();

    GlobalValUtil& Globals() const { return *mGlobals; }
    DataEventTimerThread& dataEventTimerThread() { return *mDataEventTimerThread; }
    NewMsgTimerThread& newMsgTimerThread() { return *mNewMsgTimerThread; }
    MessageHandleThread& messageHandleThread() { return *mMessageHandleThread; }

    Counts ListCounts() const;
    Counts SearchCounts() const;

    // The member's login token, set by the main window after each login.
    LockedValue<QByteArray> mToken;
    // Rows of the whole list of the current view and of the whole search; 0 until the first
    // answer after a reset.
    std::atomic<qint32> mCount{0};
    std::atomic<qint32> mSearchCount{0};
    BufQueue mListView{kPageRows};
    BufQueue mSearchView{kPageRows};

private:
    std::atomic<bool> mNewDataPushed{false};  // a pushed new-message demand waits
    // Runs the result of one request through HandleResult with the generation it was made for.
    class GenerationCallback;

    void DropOldEvents(FeedEventQueue<UserDataEvent>& queue, qint32 takenIndex, bool takenIsInit);
    void DropOldNewEvents(qint32 takenIndex);
    void RunRequest(qint32 apiType, const QString& body, qint32 offset, qint32 msgType,
                    FeedGeneration generation, quint32 session);
    // The member's token with the number of the login it belongs to, read in that order: a
    // number read before a new login's token was handed in cannot be paired with that token.
    QByteArray SessionToken(quint32& session) const;
    // Tells the main window, once per login, that the service refuses the token of `session`.
    void NoteRefusal(const TDataCallback_tag& data, quint32 session);
    // Tells the search panel (10032, lParam 4) that its search is answered again after a failure
    // it states.
    void NoteSearchAnswered(const TDataCallback_tag& data, FeedGeneration generation);
    // Raises the session's newest message id known (GlobalValUtil) to the answer's newest row.
    void NoteNewestId(const TDataCallback_tag& data);
    // The bookkeeping of one view, the list's or the search's: its counts behind one lock (the
    // view's total, mCount or mSearchCount, changes only under it) and its paging window (timer
    // thread only).
    struct ViewBook {
        ViewBook(std::atomic<qint32>& total, BufQueue& view) : total(total), view(view) {}
        std::atomic<qint32>& total;
        BufQueue& view;
        mutable std::mutex lock;
        qint32 maxMsgId = 0;
        qint32 startMaxMsgId = 0;
        qint32 newTotal = 0;
        qint32 heldOffset = kNoOffset;  // the window last requested
        qint32 debounce = 0;            // the window last worked out

        Counts counts() const;
        // Back to "no answer yet": counts 0, no window held.
        void reset();
        // The first answer since the reset sets the total and both newest ids; later answers
        // leave them. True when this was the first.
        bool takeFirstAnswer(qint32 count, qint32 maxId);
        // `rows` new rows, the newest `newestId`, went on top; the window held is the view's.
        void addOnTop(qint32 rows, qint32 newestId);
    };

    // Works out the window of a page event of `book`'s view into `para` with the member's token,
    // id and the view's newest id; the view's counts when a request is to go, else nothing.
    std::optional<Counts> PageRequest(ViewBook& book, const UserDataEvent& event,
                                      TDataPara_tag& para);
    void ResetDataCount();
    void ResetSearchCount();
    void OnRequestError(const TDataCallback_tag& data, FeedGeneration generation);
    void handleDataResponse(const TDataCallback_tag& data, FeedGeneration generation);
    void handleNewResponse(const TDataCallback_tag& data, FeedGeneration generation);
    void handleSearchResponse(const TDataCallback_tag& data, FeedGeneration generation);
    void AddNewRows(const TDataCallback_tag& data, FeedGeneration generation);
    void AddNewSearchRows(const TDataCallback_tag& data, FeedGeneration generation);
    // Counts `rows` new rows (the newest `newestId`) into `book` and puts them on top of its
    // view while `generation` is still current, then posts `message` with lParam 2.
    void PutOnTop(ViewBook& book, const BufQueue& rows, qint32 count, qint32 newestId,
                  quint32 generation, const std::atomic<quint32>& current, uint message);
    // Fills `view` by `fill` when `generation` is still current, and empties it again when the
    // generation moved on meanwhile; true when the rows stand.
    bool FillView(BufQueue& view, quint32 generation, const std::atomic<quint32>& current,
                  const std::function<void()>& fill);
    qint32 MemberUserId() const;
    void Post(uint message, quintptr wParam, qintptr lParam);

    GlobalValUtil* mGlobals;
    std::shared_ptr<FeedTransport> mTransport;
    std::shared_ptr<FeedClock> mClock;

    FeedEventQueue<UserDataEvent> mDataEventList;
    FeedEventQueue<NewDataEvent> mNewEventList;
    FeedEventQueue<UserDataEvent> mSearchEventList;

    std::atomic<WindowHandle> mHwnd{0};
    std::atomic<quint32> mListGeneration{0};
    std::atomic<quint32> mSearchGeneration{0};

    // Parameters of the last request of each kind; timer thread only.
    TDataPara_tag userEvepara;
    TDataPara_tag newEvepara;
    TDataPara_tag searchEvepara;

    ViewBook mList{mCount, mListView};
    ViewBook mSearch{mSearchCount, mSearchView};

    // Window bookkeeping; timer thread only.
    qint32 initTypeDebounce = 0;
    qint32 lastoffset = -1;
    // A page of the list has been answered since it was last reset, so its newest id is known.
    bool mListAnswered = false;
    // The search panel states a failure of the current search (timer thread).
    std::atomic<bool> mSearchFailureShown{false};

    BufQueueManager mBufManager{kReplyBuffers, kPageRows};
    FirstPageRetry mFirstPageRetry;  // timer thread only

    std::unique_ptr<DataEventTimerThread> mDataEventTimerThread;
    std::unique_ptr<NewMsgTimerThread> mNewMsgTimerThread;
    std::unique_ptr<MessageHandleThread> mMessageHandleThread;
    std::once_flag mShutdownOnce;
};
