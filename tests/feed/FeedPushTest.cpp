/*
 * Drives the feed adapter fixture with update pushes, routed push bursts, thread messages and
 * new-message polls. Each test checks row states in the list and search views, the window messages
 * posted and the adapter's error log lines. SetUp loads a first page and clears the recorded
 * window messages, so each test sees only what it caused. Update cases rebuild the fixture one by
 * one, so no push can leak into the next case.
 */
#include "tests/feed/FeedAdapterFixture.h"

#include "feed/DataEventTimerThread.h"

#include "core/Messages.h"
#include "feed/MessageHandleThread.h"
#include "feed/NewMsgTimerThread.h"
#include "webapi/RequestTypes.h"

namespace {

using Message = FeedWindowRecorder::Message;

// Holds the four row fields an update push can change; rows are compared by these alone.
struct RowState {
    qint32 id;
    qint32 status;
    qint32 type;
    qint32 typeIcon;
};

// The list view as loaded by the fixture: rows 9000 down to 8801, plain "拼箱" messages.
RowState plain(qint32 id) {
    // A row as first loaded: status 0, type 1, type icon 0.
    return {id, 0, 1, 0};
}

// Searches only the rows inside the view's current window. An id that is not found comes back with
// -100 in every field, so a missing row fails the comparison instead of dereferencing nothing.
RowState rowState(const BufQueue& view, qint32 id) {
    const BufQueue::Window window = view.window();
    for (qint32 row = window.topRow; row < window.topRow + window.realCount; ++row) {
        const auto copy = view.GetRow(row);
        if (copy && copy->id == id)
            return {copy->id, copy->status, copy->type, copy->typeIcon};
    }
    return {id, -100, -100, -100};
}

// Needed by EXPECT_EQ on RowState; PrintTo lets gtest print both sides when a comparison fails.
bool operator==(const RowState& a, const RowState& b) {
    return a.id == b.id && a.status == b.status && a.type == b.type && a.typeIcon == b.typeIcon;
}

void PrintTo(const RowState& r, std::ostream* os) {
    *os << "{id " << r.id << " status " << r.status << " type " << r.type << " icon " << r.typeIcon
        << "}";
}

class FeedPushTest : public FeedAdapterFixture {
protected:
    void SetUp() override {
        FeedAdapterFixture::SetUp();
        // Clearing afterwards drops the messages posted by the load itself.
        loadFirstPage(350, 9000);
        window.clear();
    }
};

TEST_F(FeedPushTest, UpdatePushesChangeTheRowsTheyName) {
    // Each case lists the row states expected after one push text, how many list-changed messages
    // it should post and an error log line it should write.
    struct Case {
        const char* name;
        const char* text;
        QList<RowState> rows;   // rows after the push
        int listMessages;       // 10031 (0, 0) posted
        const char* errorLine;  // an ERROR line expected, or null
    };
    // From these cases: type 3 sets status 2 and type 2 sets status 1. Type 4 sets the row type
    // and derives the icon, so 2 gives icon 1, 3 gives 11 and 10 gives 9. A bad element is logged
    // and skipped while the rest of the ids still apply. Ids that are not held, count 0, an
    // unknown type, no ids or a zero id change nothing and post nothing.
    const QList<Case> cases = {
        {"deleted, one id held",
         R"({"count":2,"type":3,"ids":[8999,123]})",
         {{8999, 2, 1, 0}, plain(9000)},
         1,
         nullptr},
        {"deal done", R"({"count":1,"type":2,"ids":[9000]})", {{9000, 1, 1, 0}}, 1, nullptr},
        {"count as text",
         R"({"count":"1","type":"2","ids":[8950]})",
         {{8950, 1, 1, 0}},
         1,
         nullptr},
        {"type change given as text",
         R"({"count":1,"type":4,"ids":[{"id":"8998","type":"2"}]})",
         {{8998, 0, 2, 1}},
         1,
         nullptr},
        {"type change to 飞箱",
         R"({"count":1,"type":4,"ids":[{"id":8997,"type":10}]})",
         {{8997, 0, 10, 9}},
         1,
         nullptr},
        {"a text id is refused, the rest applies",
         R"({"count":2,"type":2,"ids":["8996",8995]})",
         {plain(8996), {8995, 1, 1, 0}},
         1,
         "!!! handlePostUpdate Exception:"},
        {"an element without type is refused, the rest applies",
         R"({"count":2,"type":4,"ids":[{"id":8994},{"id":8993,"type":3}]})",
         {plain(8994), {8993, 0, 3, 11}},
         1,
         "!!! handlePostUpdate Exception:"},
        {"ids not held", R"({"count":1,"type":3,"ids":[777777]})", {plain(9000)}, 0, nullptr},
        {"count 0", R"({"count":0,"type":3,"ids":[9000]})", {plain(9000)}, 0, nullptr},
        {"unknown type", R"({"count":1,"type":5,"ids":[9000]})", {plain(9000)}, 0, nullptr},
        {"no ids", R"({"count":1,"type":3})", {plain(9000)}, 0, nullptr},
        {"zero id", R"({"count":1,"type":3,"ids":[0]})", {plain(9000)}, 0, nullptr},
        {"empty text", "", {plain(9000)}, 0, "get update msg NULL"},
        {"the text 0", "0", {plain(9000)}, 0, "get update msg NULL"},
        {"not JSON",
         R"({"count":1,"type":3,"ids":[9000)",
         {plain(9000)},
         0,
         "Parse UpdateMsg JSONValue fail"},
        {"JSON but no object", "[9000]", {plain(9000)}, 0, "Parse UpdateMsg JSONValue fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture so the rows changed by earlier cases are fresh again.
        TearDown();
        SetUp();
        // Log lines are counted from this mark, so lines from earlier cases or from setup are not
        // included.
        const qint64 mark = env->logMark();
        adapter->ApplyUpdatePush(QString::fromUtf8(c.text));
        for (const RowState& expected : c.rows)
            EXPECT_EQ(rowState(adapter->mListView, expected.id), expected);
        // One list-changed message per applied push, even when only some of its ids are held, and
        // none when no row changed.
        EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 0), c.listMessages);
        EXPECT_EQ(window.count(MSG_SEARCH_DATA_CHANGED), 0);
        if (c.errorLine)
            EXPECT_GE(env->countLogLines(mark, "ERROR", "LOG_ADAPTER", c.errorLine), 1);
        else
            EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_ADAPTER"), 0);
    }
}

// Once a search is running, a push changes the row in both views and posts one message for each.
// After mIsSearching is cleared, only the list view and its message change.
TEST_F(FeedPushTest, SearchViewChangesOnlyWhileSearching) {
    startSearch(30, 9000);
    window.clear();
    adapter->ApplyUpdatePush(QStringLiteral(R"({"count":1,"type":3,"ids":[8990]})"));
    EXPECT_EQ(rowState(adapter->mListView, 8990).status, 2);
    EXPECT_EQ(rowState(adapter->mSearchView, 8990).status, 2);
    EXPECT_EQ(window.messages(),
              (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 0}, {MSG_SEARCH_DATA_CHANGED, 0, 0}}));

    globals.mIsSearching = false;
    window.clear();
    adapter->ApplyUpdatePush(QStringLiteral(R"({"count":1,"type":2,"ids":[8989]})"));
    EXPECT_EQ(rowState(adapter->mListView, 8989).status, 1);
    EXPECT_EQ(rowState(adapter->mSearchView, 8989).status, 0);
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 0}}));
}

// Four pushes are queued through the chat thread's router before any handling, and all four must
// be applied rather than only the newest.
TEST_F(FeedPushTest, EveryPushOfABurstIsApplied) {
    // The chat thread routes three pushes before the message thread looks at its queue.
    ASSERT_TRUE(Messages::routeTypedPush(globals, 2, R"({"count":1,"type":2,"ids":[9000]})"));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 3, R"({"count":1,"type":3,"ids":[8999]})"));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 4,
                                         R"({"count":1,"type":4,"ids":[{"id":8998,"type":3}]})"));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 2, R"({"count":1,"type":2,"ids":[8997]})"));

    // ProcessPending reports how many queued pushes it handled; the queue must be empty
    // afterwards.
    EXPECT_EQ(adapter->messageHandleThread().ProcessPending(), 4);
    EXPECT_EQ(rowState(adapter->mListView, 9000), (RowState{9000, 1, 1, 0}));
    EXPECT_EQ(rowState(adapter->mListView, 8999), (RowState{8999, 2, 1, 0}));
    EXPECT_EQ(rowState(adapter->mListView, 8998), (RowState{8998, 0, 3, 11}));
    EXPECT_EQ(rowState(adapter->mListView, 8997), (RowState{8997, 1, 1, 0}));
    EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 0), 4);
    EXPECT_EQ(globals.mPushQueue.Count(), 0);
}

// Checks how the message thread turns window messages into demands. A list top-row change queues a
// list event, a search top-row change queues a search event, and a new-message push queues a fetch
// only while auto scroll is on. Init-data requests are passed back to the window, while notify
// messages are not handled by the feed.
TEST_F(FeedPushTest, ThreadMessagesBecomeDemands) {
    loadFirstPage(5000, 90000);
    window.clear();
    MessageHandleThread& thread = adapter->messageHandleThread();

    // With top row 1000 the timer requests offset 900, a window starting 100 rows above the top
    // row.
    thread.HandleMessage({MSG_LIST_TOP_ROW_CHANGED, 0, 1000, {}});
    EXPECT_EQ(adapter->EventCount(false), 1);
    adapter->onUserEventTimer();
    EXPECT_EQ(transport->calls().last().apiType, REQ_GET_DATA);
    EXPECT_EQ(transport->calls().last().offset, 900);

    window.clear();
    thread.HandleMessage({MSG_SEARCH_TOP_ROW_CHANGED, 0, 300, {}});
    EXPECT_EQ(adapter->EventCount(true), 1);

    globals.mAutoScroll = false;
    thread.HandleMessage({MSG_PUSH_NEW_MSG, 0, 0, {}});
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
    globals.mAutoScroll = true;
    thread.HandleMessage({MSG_PUSH_NEW_MSG, 0, 0, {}});
    EXPECT_EQ(adapter->PendingNewDataCount(), 1);

    thread.HandleMessage({MSG_PUSH_RETRIEVE_INIT_DATA, 0, 0, {}});
    thread.HandleMessage({MSG_PUSH_NOTIFY, 0, 0, {}});  // not the feed's
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_PUSH_RETRIEVE_INIT_DATA, 0, 0}}));
    // The list event was consumed by onUserEventTimer above, so none remain.
    EXPECT_EQ(adapter->EventCount(false), 0);
}

// The poll queues a new-data demand only when none is waiting and auto scroll is on. Two runs in a
// row leave one demand, a consumed demand lets the next run queue again, and with auto scroll off
// nothing is queued.
TEST_F(FeedPushTest, PollQueuesOnlyWhenNothingWaitsAndLiveScrollIsOn) {
    NewMsgTimerThread& poll = adapter->newMsgTimerThread();
    globals.mCurType = 5;
    poll.RunOnce();
    poll.RunOnce();
    EXPECT_EQ(adapter->PendingNewDataCount(), 1);

    adapter->onNewEventTimer();
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
    poll.RunOnce();
    EXPECT_EQ(adapter->PendingNewDataCount(), 1);
    adapter->onNewEventTimer();
    globals.mAutoScroll = false;
    poll.RunOnce();
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
}

}  // namespace

// A poll's demand waits for the data timer's round, whereas a push's demand is sent at the very
// next tick and only once. The countdown above 2 keeps the round from arriving during the ticks in
// this test.
TEST_F(FeedPushTest, APushedDemandIsServedAtTheNextTickNotAtTheRound) {
    loadFirstPage(5000, 90000);
    // Start a fresh round so it is far away.
    tickUntilNewRound();
    ASSERT_GT(adapter->dataEventTimerThread().Countdown(), 2);
    const int calls = transport->calls().size();
    // A poll's demand waits for the round.
    adapter->newMsgTimerThread().RunOnce();
    tick();
    EXPECT_EQ(transport->calls().size(), calls);
    EXPECT_EQ(adapter->PendingNewDataCount(), 1);
    // A push's demand goes out at the next tick.
    ScriptedFeedTransport::Reply reply;
    reply.count = 1;
    reply.rows = ScriptedFeedTransport::rows(90001, 1);
    transport->queue(reply);
    adapter->messageHandleThread().HandleMessage({MSG_PUSH_NEW_MSG, 0, 0, {}});
    tick();
    ASSERT_EQ(transport->calls().size(), calls + 1);
    EXPECT_EQ(transport->calls().last().apiType, REQ_GET_NEW_DATA);
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
    // Only once: the next tick is back to the round.
    adapter->newMsgTimerThread().RunOnce();
    tick();
    EXPECT_EQ(transport->calls().size(), calls + 1);
}
