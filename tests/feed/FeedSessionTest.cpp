// The feed when a request goes wrong in a way that would stop the board for good: a list's first
// page that fails, and a login the service no longer accepts.
#include "tests/feed/FeedAdapterFixture.h"

#include "core/Messages.h"
#include "feed/DataEventTimerThread.h"
#include "feed/NewMsgTimerThread.h"
#include "webapi/RequestTypes.h"

#include <functional>

namespace {

using Reply = ScriptedFeedTransport::Reply;
using Message = FeedWindowRecorder::Message;

Reply failed(qint32 code) {
    Reply reply;
    reply.code = code;
    return reply;
}

Reply page(qint32 total, qint32 firstId) {
    Reply reply;
    reply.count = total;
    reply.rows = ScriptedFeedTransport::rows(firstId, qMin(total, 200));
    return reply;
}

class FeedSessionTest : public FeedAdapterFixture {
protected:
    // Ticks until the timer thread has sent one more request of `apiType`; the ticks it took, or
    // -1 when none went within `limit` ticks.
    int ticksUntilCall(qint32 apiType, int limit = 1000) {
        const qsizetype before = transport->callsOf(apiType).size();
        for (int n = 1; n <= limit; ++n) {
            tick();
            if (transport->callsOf(apiType).size() > before)
                return n;
        }
        return -1;
    }
    // The member asks for the first page of the current view, as the main window does after a
    // login, and the timer thread sends it.
    void askFirstPage() {
        adapter->RequestUserData(0, globals.mCurType - 1, true, false);
        tick();
    }
};

// --- a first page that fails
// ----------------------------------------------------------------------

// A truncated, unreadable or unanswered first page is asked for again by itself, a second later,
// then after twice the wait each time up to a minute, until it arrives; the board then fills and
// polls, and the note that the service does not answer goes with the first answer.
TEST_F(FeedSessionTest, AFailedFirstPageIsAskedAgainWithGrowingWaitsUntilItArrives) {
    const struct {
        qint32 code;
        int ticksBefore;  // ticks of 200 ms before this try went
    } tries[] = {
        {ERR_PARSE_REPLY, 0},       // the first page after the login: an unreadable reply
        {ERR_NO_REPLY, 5},          // 1 s later: no reply at all
        {ERR_NO_REPLY, 10},         // 2 s
        {ERR_OTHER_STATUS, 20},     // 4 s
        {ERR_NO_REPLY, 40},         // 8 s
        {ERR_PARSE_REPLY, 80},      // 16 s
        {ERR_NO_REPLY, 160},        // 32 s
        {ERR_REQUEST_FAILED, 300},  // a minute, the longest wait
        {0, 300},                   // and again a minute: answered
    };
    for (const auto& t : tries)
        transport->queue(t.code == 0 ? page(350, 9000) : failed(t.code));

    adapter->RequestUserData(0, 0, true, false);
    for (const auto& t : tries) {
        SCOPED_TRACE(t.code);
        const int took = t.ticksBefore == 0 ? (tick(), 0) : ticksUntilCall(REQ_GET_DATA);
        EXPECT_EQ(took, t.ticksBefore);
        const bool silent = t.code == ERR_NO_REPLY || t.code == ERR_REQUEST_FAILED;
        EXPECT_EQ(adapter->ServiceState().answering, !silent);
    }
    EXPECT_EQ(transport->callsOf(REQ_GET_DATA).size(), qsizetype(std::size(tries)));
    EXPECT_EQ(adapter->mCount.load(), 350);
    EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 0), 1);
    EXPECT_FALSE(adapter->firstPageRetry().waiting());
    // Each try is a first page, with the counts of a list not yet answered.
    for (const auto& call : transport->callsOf(REQ_GET_DATA)) {
        EXPECT_EQ(formValue(call.body, "offset"), "0");
        EXPECT_EQ(formValue(call.body, "maxMsgId"), "0");
    }

    // From now on the list polls for new messages and asks for no first page of its own.
    adapter->newMsgTimerThread().RunOnce();
    EXPECT_GT(ticksUntilCall(REQ_GET_NEW_DATA), 0);
    EXPECT_EQ(ticksUntilCall(REQ_GET_DATA, 400), -1);
}

TEST_F(FeedSessionTest, OnlyTheListWithoutAFirstPageIsAskedAgain) {
    struct Case {
        const char* name;
        std::function<void()> run;
        int listCalls;  // list requests sent in all, the tries again included
    };
    const QList<Case> cases = {
        // A later page of a list that has its first page fails: the member's scroll asks again.
        {"a later page",
         [this] {
             loadFirstPage(5000, 90000);
             transport->queue(failed(ERR_NO_REPLY));
             adapter->RequestUserData(1000, 0, false, false);
             tick();
         },
         2},
        // The member went to another view meanwhile: that view's first page goes, the failed
        // one of the view he left is not asked again.
        {"a view left",
         [this] {
             transport->queue(failed(ERR_PARSE_REPLY));
             askFirstPage();
             tick();
             switchView(2);
             transport->queue(page(80, 700));
             tick();
         },
         2},
        // Another view's failure starts from the shortest wait again.
        {"another view failing too",
         [this] {
             transport->queue(failed(ERR_NO_REPLY));
             transport->queue(failed(ERR_NO_REPLY));
             askFirstPage();
             EXPECT_EQ(ticksUntilCall(REQ_GET_DATA), 5);
             EXPECT_EQ(adapter->firstPageRetry().waitTicks(), 10);
             switchView(3);
             transport->queue(failed(ERR_NO_REPLY));
             tick();
             EXPECT_EQ(adapter->firstPageRetry().waitTicks(), 5);
             transport->queue(page(10, 50));
             EXPECT_EQ(ticksUntilCall(REQ_GET_DATA), 5);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.run();
        EXPECT_EQ(ticksUntilCall(REQ_GET_DATA, 400), -1);
        EXPECT_EQ(transport->callsOf(REQ_GET_DATA).size(), c.listCalls);
    }
}

// --- a login the service no longer accepts -------------------------------------------------------

// The service refuses the token (the member logged in elsewhere, the token expired, the service
// forgot its sessions): the main window is told once, with the status, and the feed stops asking
// by itself with the dead token. The next login starts it again.
TEST_F(FeedSessionTest, ARefusedLoginIsToldOnceAndStopsThePollingUntilTheNextLogin) {
    struct Case {
        const char* name;
        qint32 code;
        qint32 apiType;
        bool firstPageFailed;  // the refused request was the list's first page
    };
    const Case cases[] = {
        {"first page, token is null", 201, REQ_GET_DATA, true},
        {"new messages, token expired", 202, REQ_GET_NEW_DATA, false},
        {"search, token invalid", 203, REQ_SEARCH_DATA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        globals.mLoginSession.begin();
        if (!c.firstPageFailed)
            loadFirstPage(350, 9000);
        window.clear();

        transport->queue(failed(c.code));
        if (c.apiType == REQ_GET_DATA) {
            askFirstPage();
        } else if (c.apiType == REQ_GET_NEW_DATA) {
            adapter->RequestNewData(0);
            adapter->onNewEventTimer();
        } else {
            ASSERT_TRUE(globals.SetKeys(QStringLiteral("天津")));
            globals.BuildKeysParam();
            adapter->RequestUserData(0, 0, true, true);
            globals.mIsSearching = true;
            adapter->onSearchEventTimer();
        }
        ASSERT_EQ(transport->calls().last().apiType, c.apiType);
        EXPECT_TRUE(globals.mLoginSession.lapsed());
        EXPECT_EQ(window.count(MSG_LOGIN_REFUSED), 1);
        EXPECT_EQ(window.messages().value(0), (Message{MSG_LOGIN_REFUSED, quintptr(c.code), 0}));
        // A refusal is an answer: the service is not silent.
        EXPECT_TRUE(adapter->ServiceState().answering);

        // Neither the poll nor a first page goes out with the dead token.
        transport->clearCalls();
        for (int round = 0; round < 3; ++round) {
            adapter->newMsgTimerThread().RunOnce();
            tickUntilNewRound();
        }
        for (int i = 0; i < 400; ++i)
            tick();
        EXPECT_TRUE(transport->calls().isEmpty());

        // A request the member makes meanwhile is refused again: nothing more to tell.
        transport->queue(failed(203));
        adapter->RequestUserData(0, 0, true, true);
        tick();
        ASSERT_EQ(transport->calls().size(), 1);
        EXPECT_EQ(window.count(MSG_LOGIN_REFUSED), 1);

        // The member logs in again: a new token, the board's first page, and polling with it.
        adapter->mToken = QByteArrayLiteral("tok-new");
        globals.mLoginSession.begin();
        transport->queue(page(351, 9001));
        askFirstPage();
        ASSERT_EQ(adapter->mCount.load(), 351);
        adapter->newMsgTimerThread().RunOnce();
        tickUntilNewRound();
        const auto polls = transport->callsOf(REQ_GET_NEW_DATA);
        ASSERT_EQ(polls.size(), 1);
        EXPECT_EQ(formValue(polls.first().body, "token"), "tok-new");
        EXPECT_EQ(window.count(MSG_LOGIN_REFUSED), 1);
    }
}

// A refusal that does not concern the member's current login is no news: before any login, or
// of a request made with the token of the login before the member logged in again.
TEST_F(FeedSessionTest, ARefusalOfNoOrAnEarlierLoginIsNotTold) {
    for (const bool loggedInMeanwhile : {false, true}) {
        SCOPED_TRACE(loggedInMeanwhile ? "a new login during the request" : "before any login");
        TearDown();
        SetUp();
        if (loggedInMeanwhile)
            globals.mLoginSession.begin();
        loadFirstPage(350, 9000);
        window.clear();
        if (loggedInMeanwhile)
            transport->setDuringRequest([this](const FeedRequestPara&) {
                adapter->mToken = QByteArrayLiteral("tok-new");
                globals.mLoginSession.begin();
            });
        transport->queue(failed(203));
        adapter->RequestNewData(0);
        adapter->onNewEventTimer();
        transport->setDuringRequest({});
        EXPECT_EQ(window.count(MSG_LOGIN_REFUSED), 0);
        EXPECT_FALSE(globals.mLoginSession.lapsed());

        // The poll goes on.
        transport->clearCalls();
        adapter->RequestNewData(0);
        adapter->onNewEventTimer();
        EXPECT_EQ(transport->callsOf(REQ_GET_NEW_DATA).size(), 1);
    }
}

}  // namespace
