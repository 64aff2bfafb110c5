/*
 * Drives WebdataAdapter through FeedAdapterFixture. Demands are queued with RequestUserData or
 * RequestNewData and served by calling a timer slot (user, new or search) or tick(). The scripted
 * transport answers and records each form body, and the window recorder collects every message
 * posted. Tests then compare view ids, counts, bodies, messages and log lines. The groups cover
 * the service's answering state, the merging of queued demands, body contents, how results change
 * the list and search views, the dropping of answers made stale by a view switch or a new search,
 * and the tick timing.
 */
#include "tests/feed/FeedAdapterFixture.h"

#include "core/Messages.h"
#include "feed/DataEventTimerThread.h"
#include "webapi/RequestTypes.h"

#include <QStringList>

#include <functional>

namespace {

using Reply = ScriptedFeedTransport::Reply;
using Message = FeedWindowRecorder::Message;

// reply.count is the page total, and the rows run newest first from firstId.
Reply page(qint32 total, qint32 firstId, qint32 rows) {
    Reply reply;
    reply.count = total;
    reply.rows = ScriptedFeedTransport::rows(firstId, rows);
    return reply;
}

// For new messages the count equals the number of rows; each match id becomes a full row.
Reply newRows(qint32 firstId, qint32 count, QList<qint32> matchIds = {}) {
    Reply reply;
    reply.count = count;
    reply.rows = ScriptedFeedTransport::rows(firstId, count);
    for (qint32 id : matchIds)
        reply.matches.append(ScriptedFeedTransport::row(id));
    return reply;
}

// A reply with only a code and no rows.
Reply failed(qint32 code) {
    Reply reply;
    reply.code = code;
    return reply;
}

// Reads the ids of the rows in the view's current window, topRow onward for realCount rows. It
// puts -1 where GetRow gives nothing, so a gap shows in the comparison.
QList<qint32> viewIds(const BufQueue& view) {
    QList<qint32> ids;
    const BufQueue::Window window = view.window();
    for (qint32 row = window.topRow; row < window.topRow + window.realCount; ++row) {
        const auto copy = view.GetRow(row);
        ids.append(copy ? copy->id : -1);
    }
    return ids;
}

// The same newest-first order as ScriptedFeedTransport::rows, so range(9000, 3) is 9000, 8999,
// 8998.
QList<qint32> range(qint32 first, qint32 count) {
    QList<qint32> ids;
    for (qint32 i = 0; i < count; ++i)
        ids.append(first - i);
    return ids;
}

using WebdataAdapterTest = FeedAdapterFixture;

// --- whether the service answers --------------------------------------------------------------

TEST_F(WebdataAdapterTest, UnansweredRequestsMakeTheServiceSilentUntilItAnswersAgain) {
    // The list message with lParam 3 is posted only when the answering state changes. Going silent
    // on 8001 posts it, a further silent 8004 does not, and answering again on 203 does. An
    // already answering 8005 does not post it.
    loadFirstPage(350, 9000);
    window.clear();
    const QDateTime start = QDateTime::currentDateTime();
    const struct {
        qint32 code;     // the request's result
        bool answering;  // the state after it
        bool posted;     // whether the window was told
    } steps[] = {
        {0, true, false},      // answered
        {8001, false, true},   // no reply: a dropped connection or a time-out
        {8004, false, false},  // the exchange failed: still silent, since the first
        {203, true, true},     // the service refused: it answers
        {8005, true, false},   // an odd HTTP status is an answer too
        {8004, false, true},   // silent again, from now
        {0, true, true},       // answered
    };
    QDateTime silentSince;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        window.clear();
        // Code 0 is scripted as an answer with no new rows.
        transport->queue(step.code == 0 ? newRows(9001, 0) : failed(step.code));
        adapter->RequestNewData(0);
        adapter->onNewEventTimer();
        const ServiceWatch::State state = adapter->ServiceState();
        EXPECT_EQ(state.answering, step.answering);
        EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 3), step.posted ? 1 : 0);
        // silentSince is null while answering. It is set once, between the test's start and now,
        // on the first silent step and kept through later silent steps.
        if (state.answering) {
            EXPECT_TRUE(state.silentSince.isNull());
            silentSince = QDateTime();
        } else if (silentSince.isNull()) {
            EXPECT_GE(state.silentSince, start);
            EXPECT_LE(state.silentSince, QDateTime::currentDateTime());
            silentSince = state.silentSince;
        } else {
            EXPECT_EQ(state.silentSince, silentSince);
        }
    }
}

// --- queues ----------------------------------------------------------------------------------

TEST_F(WebdataAdapterTest, BurstOfScrollDemandsSendsOnlyTheNewest) {
    // Only the last of five scroll demands goes out. Its top row of 3000 is sent as offset 2900, a
    // hundred rows above. The four it replaced are each logged as an error and nothing stays
    // queued.
    loadFirstPage(5000, 90000);
    transport->clearCalls();
    const qint64 mark = env->logMark();
    for (qint32 top : {1000, 1500, 2000, 2500, 3000})
        adapter->RequestUserData(top, 0, false, false);

    adapter->onUserEventTimer();

    const auto calls = transport->calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().offset, 2900);
    EXPECT_EQ(formValue(calls.first().body, "offset"), "2900");
    EXPECT_EQ(adapter->EventCount(false), 0);
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_ADAPTER", "UserDataEvent index="), 4);
}

TEST_F(WebdataAdapterTest, ScrollQueuedAfterAStartIsServedFirstAndTheStartNext) {
    loadFirstPage(5000, 90000);
    transport->clearCalls();
    adapter->RequestUserData(0, 0, true, false);
    adapter->RequestUserData(1000, 0, false, false);

    // The scroll goes first, at 900 with the known maxMsgId 9000. The first-page demand follows
    // with maxMsgId and total at 0, so it starts the counts afresh.
    adapter->onUserEventTimer();
    ASSERT_EQ(transport->calls().size(), 1);
    EXPECT_EQ(transport->calls().at(0).offset, 900);
    EXPECT_EQ(formValue(transport->calls().at(0).body, "maxMsgId"), "90000");
    EXPECT_EQ(adapter->EventCount(false), 1);

    adapter->onUserEventTimer();
    ASSERT_EQ(transport->calls().size(), 2);
    const QString body = transport->calls().at(1).body;
    EXPECT_EQ(transport->calls().at(1).offset, 0);
    EXPECT_EQ(formValue(body, "maxMsgId"), "0");
    EXPECT_EQ(formValue(body, "total"), "0");
    EXPECT_EQ(adapter->EventCount(false), 0);
}

TEST_F(WebdataAdapterTest, ListDemandOfAnotherViewIsDroppedButSearchesRunInAnyView) {
    // The log shows curType 0 for mCurType 1: a demand carries the view's type less one, so a
    // demand of type 1 belongs to another view and is dropped. Search demands are not checked
    // against the view.
    globals.mCurType = 1;
    const qint64 mark = env->logMark();
    adapter->RequestUserData(0, 1, true, false);  // "拼箱" while "全部信息" is shown
    adapter->onUserEventTimer();
    EXPECT_TRUE(transport->calls().isEmpty());
    EXPECT_EQ(env->countLogLines(mark, "WARN", "LOG_ADAPTER",
                                 "onUserEventTimer drop the pre event,preType=1curType=0"),
              1);

    ASSERT_TRUE(globals.SetKeys(QStringLiteral("冷链")));
    globals.BuildKeysParam();
    adapter->RequestUserData(0, 2, true, true);
    adapter->onSearchEventTimer();
    ASSERT_EQ(transport->calls().size(), 1);
    EXPECT_EQ(transport->calls().at(0).apiType, REQ_SEARCH_DATA);
    EXPECT_EQ(transport->calls().at(0).msgType, 2);
}

// --- bodies ----------------------------------------------------------------------------------

TEST_F(WebdataAdapterTest, BodiesCarryTheFeedsCounts) {
    // Counts built up: the first page gives 350 rows up to 9000. Three new rows make 353 up to
    // 9003, then two more make 355 up to 9005 with newTotal 5. The search starts at 400 from 8990
    // and gains one match, 9005.
    globals.mCurType = 2;  // "拼箱"
    loadFirstPage(350, 9000);
    transport->queue(newRows(9003, 3));
    adapter->RequestNewData(1);
    adapter->onNewEventTimer();
    startSearch(400, 8990, QStringLiteral("天津 冷链"));
    transport->queue(newRows(9005, 2, {9005}));
    adapter->RequestNewData(1);
    adapter->onNewEventTimer();
    adapter->RequestUserData(300, 1, false, false);
    adapter->onUserEventTimer();
    transport->clearCalls();

    // Each kind of request once more, with what the feed now knows.
    adapter->RequestUserData(300, 1, false, false);
    // Only the later scroll, top 160, is sent, as offset 60.
    adapter->RequestUserData(160, 1, false, false);
    adapter->onUserEventTimer();
    adapter->RequestNewData(1);
    adapter->onNewEventTimer();
    adapter->RequestUserData(200, 1, false, true);
    adapter->onSearchEventTimer();

    struct Expected {
        qint32 apiType;
        QStringList keys;
        QList<std::pair<QString, QString>> values;
    };
    // formKeys checks the order of the members as well. The two search keys go out as keys[0] and
    // keys[1], percent-encoded. The search body carries its own total, 401, newTotal 1 and
    // startMaxMsgId 8990.
    const QList<Expected> expected = {
        {REQ_GET_DATA,
         {"token", "offset", "limit", "maxMsgId", "startMaxMsgId", "type", "total", "newTotal"},
         {{"token", "tok-777"},
          {"offset", "60"},
          {"limit", "200"},
          {"maxMsgId", "9005"},
          {"startMaxMsgId", "9000"},
          {"type", "1"},
          {"total", "355"},
          {"newTotal", "5"}}},
        {REQ_GET_NEW_DATA,
         {"token", "limit", "startid", "type"},
         {{"token", "tok-777"}, {"limit", "200"}, {"startid", "9005"}, {"type", "1"}}},
        {REQ_SEARCH_DATA,
         {"token", "offset", "limit", "way", "maxMsgId", "startMaxMsgId", "keys%5B0%5D",
          "keys%5B1%5D", "type", "total", "newTotal"},
         {{"offset", "100"},
          {"way", "1"},
          {"maxMsgId", "9005"},
          {"startMaxMsgId", "8990"},
          {"type", "1"},
          {"total", "401"},
          {"newTotal", "1"}}},
    };
    const auto calls = transport->calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls.at(i).body.toStdString());
        EXPECT_EQ(calls.at(i).apiType, expected.at(i).apiType);
        EXPECT_EQ(formKeys(calls.at(i).body), expected.at(i).keys);
        for (const auto& [key, value] : expected.at(i).values)
            EXPECT_EQ(formValue(calls.at(i).body, key), value) << key.toStdString();
    }
}

TEST_F(WebdataAdapterTest, OwnMessageViewsSendTheMember) {
    // View type 21 is sent as type 4 together with the member's userid.
    globals.mCurType = 22;  // own "飞箱" messages
    adapter->RequestUserData(0, 21, true, false);
    adapter->onUserEventTimer();
    ASSERT_EQ(transport->calls().size(), 1);
    const QString body = transport->calls().at(0).body;
    EXPECT_EQ(formValue(body, "userid"), "777");
    EXPECT_EQ(formValue(body, "type"), "4");
}

// --- results ---------------------------------------------------------------------------------

TEST_F(WebdataAdapterTest, FirstPageSetsTheCountsAndLaterPagesKeepThem) {
    // The first page sets the count and both newest ids, fills the 200-row view and posts the list
    // message with lParam 0.
    loadFirstPage(350, 9000);
    EXPECT_EQ(adapter->mCount.load(), 350);
    const WebdataAdapter::Counts counts = adapter->ListCounts();
    EXPECT_EQ(counts.maxMsgId, 9000);
    EXPECT_EQ(counts.startMaxMsgId, 9000);
    EXPECT_EQ(viewIds(adapter->mListView), range(9000, 200));
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 0}}));

    // Top row 300 of 350: the last window, rows 250 onward; the reply claims another total.
    transport->queue(page(400, 8750, 100));
    adapter->RequestUserData(300, 0, false, false);
    adapter->onUserEventTimer();
    ASSERT_EQ(transport->calls().last().offset, 250);
    EXPECT_EQ(adapter->mCount.load(), 350);
    EXPECT_EQ(adapter->ListCounts().maxMsgId, 9000);
    EXPECT_EQ(adapter->mListView.window().topRow, 250);
    EXPECT_EQ(viewIds(adapter->mListView), range(8750, 100));
    EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 0), 2);
}

TEST_F(WebdataAdapterTest, NewRowsGoOnTopOfTheListAtTheTop) {
    loadFirstPage(350, 9000);
    window.clear();
    // Three new rows shift the view down, while realCount stays at 200. The count rises to 353,
    // newTotal to 3 and maxMsgId to 9003. The list message is posted with lParam 2.
    transport->queue(newRows(9003, 3));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    ASSERT_EQ(transport->calls().last().apiType, REQ_GET_NEW_DATA);
    EXPECT_EQ(formValue(transport->calls().last().body, "startid"), "9000");
    EXPECT_EQ(viewIds(adapter->mListView).mid(0, 5), (QList<qint32>{9003, 9002, 9001, 9000, 8999}));
    EXPECT_EQ(adapter->mListView.window().realCount, 200);
    const WebdataAdapter::Counts counts = adapter->ListCounts();
    EXPECT_EQ(counts.count, 353);
    EXPECT_EQ(counts.newTotal, 3);
    EXPECT_EQ(counts.maxMsgId, 9003);
    EXPECT_EQ(counts.startMaxMsgId, 9000);
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}}));

    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    // The next request starts from the newest id just taken in.
    EXPECT_EQ(formValue(transport->calls().last().body, "startid"), "9003");
}

TEST_F(WebdataAdapterTest, NewRowsMissedWhileScrolledAwayAppearBackAtTheTop) {
    loadFirstPage(350, 9000);
    window.clear();
    globals.mListAtTop = false;
    // A responder rather than a queued reply, so both requests get the same three rows.
    transport->setResponder([](const FeedRequestPara&) { return newRows(9003, 3); });
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    // Nothing moves under the member while the grid is scrolled away.
    EXPECT_EQ(adapter->mCount.load(), 350);
    EXPECT_EQ(viewIds(adapter->mListView).first(), 9000);
    EXPECT_TRUE(window.messages().isEmpty());

    globals.mListAtTop = true;
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    // The held-back rows were never taken in, so startid is still 9000 and they are fetched again.
    EXPECT_EQ(formValue(transport->calls().last().body, "startid"), "9000");
    EXPECT_EQ(viewIds(adapter->mListView).mid(0, 4), (QList<qint32>{9003, 9002, 9001, 9000}));
    EXPECT_EQ(adapter->mCount.load(), 353);
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}}));
}

TEST_F(WebdataAdapterTest, NewRowsAnsweredAfterLiveScrollingWentOffWaitUntilItIsOnAgain) {
    loadFirstPage(350, 9000);
    startSearch(20, 8990);
    window.clear();
    // "滚动" goes off while the request is under way.
    transport->setResponder([this](const FeedRequestPara&) {
        globals.mAutoScroll = false;
        return newRows(9002, 2, {9001});
    });
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_EQ(adapter->mCount.load(), 350);
    EXPECT_EQ(viewIds(adapter->mListView).first(), 9000);
    EXPECT_EQ(adapter->mSearchCount.load(), 20);
    EXPECT_EQ(viewIds(adapter->mSearchView).first(), 8990);
    EXPECT_TRUE(window.messages().isEmpty());

    // While it is off, a demand queued before sends nothing.
    const qsizetype calls = transport->calls().size();
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_EQ(transport->calls().size(), calls);
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);

    // On again: the same rows are asked for and go in.
    globals.mAutoScroll = true;
    transport->setResponder([](const FeedRequestPara&) { return newRows(9002, 2, {9001}); });
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    // startid is 9000 again: the withheld rows and match are fetched anew, and the list message is
    // posted before the search message.
    EXPECT_EQ(formValue(transport->calls().last().body, "startid"), "9000");
    EXPECT_EQ(viewIds(adapter->mListView).mid(0, 3), (QList<qint32>{9002, 9001, 9000}));
    EXPECT_EQ(adapter->mSearchCount.load(), 21);
    EXPECT_EQ(window.messages(),
              (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}, {MSG_SEARCH_DATA_CHANGED, 0, 2}}));
}

TEST_F(WebdataAdapterTest, NewMatchesGoOnTopOfTheSearchAfterTheList) {
    // Match 9001 goes on top of the search view. Its count rises from 20 to 21, with newTotal 1
    // and maxMsgId 9001.
    loadFirstPage(350, 9000);
    startSearch(20, 8990);
    window.clear();
    transport->queue(newRows(9002, 2, {9001}));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    EXPECT_EQ(viewIds(adapter->mSearchView).mid(0, 2), (QList<qint32>{9001, 8990}));
    const WebdataAdapter::Counts search = adapter->SearchCounts();
    EXPECT_EQ(search.count, 21);
    EXPECT_EQ(search.newTotal, 1);
    EXPECT_EQ(search.maxMsgId, 9001);
    EXPECT_EQ(window.messages(),
              (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}, {MSG_SEARCH_DATA_CHANGED, 0, 2}}));
}

TEST_F(WebdataAdapterTest, MatchesTheSearchHoldsAlreadyAreNotAddedTwice) {
    loadFirstPage(350, 9000);
    // The search started after 9001 to 9005 were posted: its first answer has them.
    startSearch(20, 9005);
    window.clear();
    // Of the matches 9006, 9004 and 9002, only 9006 is newer than the search's start of 9005. The
    // count becomes 21 and the older matches are not inserted again.
    transport->queue(newRows(9006, 6, {9006, 9004, 9002}));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    EXPECT_EQ(viewIds(adapter->mSearchView).mid(0, 4), (QList<qint32>{9006, 9005, 9004, 9003}));
    EXPECT_EQ(adapter->mSearchCount.load(), 21);
    EXPECT_EQ(window.count(MSG_SEARCH_DATA_CHANGED, 2), 1);

    // Asked again with nothing newer for the search: no message, no change.
    window.clear();
    transport->queue(newRows(9007, 1, {9006}));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_EQ(adapter->mSearchCount.load(), 21);
    EXPECT_EQ(window.count(MSG_SEARCH_DATA_CHANGED), 0);
}

TEST_F(WebdataAdapterTest, FirstSearchAnswerIsAnnouncedBeforeTheReload) {
    // The first search answer posts lParam 1, then lParam 0. The view holds all 57 rows, and
    // startMaxMsgId is the first row's id.
    startSearch(57, 4000);
    EXPECT_EQ(window.messages(),
              (QList<Message>{{MSG_SEARCH_DATA_CHANGED, 0, 1}, {MSG_SEARCH_DATA_CHANGED, 0, 0}}));
    EXPECT_EQ(viewIds(adapter->mSearchView), range(4000, 57));
    EXPECT_EQ(adapter->SearchCounts().startMaxMsgId, 4000);

    window.clear();
    transport->queue(page(57, 3960, 17));
    adapter->RequestUserData(140, 0, false, true);
    // 140 + 100 runs past 57 rows, which the first window holds whole: nothing to ask.
    adapter->onSearchEventTimer();
    EXPECT_EQ(transport->callsOf(REQ_SEARCH_DATA).size(), 1);
    EXPECT_TRUE(window.messages().isEmpty());
}

// A failure changes no count, view or newest id. Only a missing reply posts the silence message,
// lParam 3, because the state goes from answering to silent. A failed search also posts its code
// with lParam 3. Each failure logs one error line and shows no message box.
TEST_F(WebdataAdapterTest, FailedRequestsChangeNothingAndReportOnlyTheSearchAndTheSilence) {
    struct Case {
        const char* name;
        qint32 apiType;
        qint32 code;
        QList<Message> posted;
    };
    const QList<Case> cases = {
        // A request with no reply at all also tells that the service does not answer.
        {"list page, no reply", REQ_GET_DATA, ERR_NO_REPLY, {{MSG_LIST_DATA_CHANGED, 0, 3}}},
        {"list page, service error", REQ_GET_DATA, 203, {}},
        {"new messages, broken reply", REQ_GET_NEW_DATA, ERR_PARSE_REPLY, {}},
        // The search panel learns that its search failed, with the status.
        {"search page, other status",
         REQ_SEARCH_DATA,
         ERR_OTHER_STATUS,
         {{MSG_SEARCH_DATA_CHANGED, ERR_OTHER_STATUS, 3}}},
        {"search page, no reply",
         REQ_SEARCH_DATA,
         ERR_NO_REPLY,
         {{MSG_LIST_DATA_CHANGED, 0, 3}, {MSG_SEARCH_DATA_CHANGED, ERR_NO_REPLY, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so each case starts with the service answering and no earlier
        // silence.
        TearDown();
        SetUp();
        loadFirstPage(5000, 90000);
        startSearch(600, 89000);
        window.clear();
        const QList<qint32> listBefore = viewIds(adapter->mListView);
        const QList<qint32> searchBefore = viewIds(adapter->mSearchView);
        const qint64 mark = env->logMark();

        transport->queue(failed(c.code));
        if (c.apiType == REQ_GET_DATA) {
            adapter->RequestUserData(1000, 0, false, false);
            adapter->onUserEventTimer();
        } else if (c.apiType == REQ_GET_NEW_DATA) {
            adapter->RequestNewData(0);
            adapter->onNewEventTimer();
        } else {
            adapter->RequestUserData(400, 0, false, true);
            adapter->onSearchEventTimer();
        }
        ASSERT_EQ(transport->calls().last().apiType, c.apiType);
        EXPECT_EQ(adapter->mCount.load(), 5000);
        EXPECT_EQ(adapter->mSearchCount.load(), 600);
        EXPECT_EQ(adapter->ListCounts().maxMsgId, 90000);
        EXPECT_EQ(viewIds(adapter->mListView), listBefore);
        EXPECT_EQ(viewIds(adapter->mSearchView), searchBefore);
        EXPECT_EQ(window.messages(), c.posted);
        EXPECT_EQ(env->countLogLines(
                      mark, "ERROR", "LOG_ADAPTER",
                      QByteArray("webadapter response, code:") + QByteArray::number(c.code)),
                  1);
        // Only logged: a failed feed request never interrupts the member with a box.
        EXPECT_EQ(env->boxCount(), 0);
    }
}

// The newest message id the client has read stays known to the session whatever became of its
// rows: held back while the grid is scrolled away, dropped with a view the member left, a view or
// a search of older rows, a page further down, a failure. Only a newer row raises it.
TEST_F(WebdataAdapterTest, TheNewestIdReadStaysKnownWhereverItsRowsWent) {
    // Serves one new-message demand for the current view. leaveFor switches the view during that
    // request. The hook and the at-top flag are reset afterwards so later steps start clean.
    const auto newMessages = [this](Reply reply, bool atTop, qint32 leaveFor = 0) {
        globals.mListAtTop = atTop;
        transport->setDuringRequest([this, leaveFor](const FeedRequestPara& para) {
            if (leaveFor != 0 && para.apiType == REQ_GET_NEW_DATA)
                switchView(leaveFor);
        });
        transport->queue(reply);
        adapter->RequestNewData(globals.mCurType - 1);
        adapter->onNewEventTimer();
        transport->setDuringRequest({});
        globals.mListAtTop = true;
    };
    // The list's newest id follows the rows in the current view, while the session's id only
    // rises. It goes from 9000 to 9003 to 9005 and stays at 9005 through an older view, an older
    // search, a deeper page and a failure. Newer rows then take both ids to 9010.
    const struct {
        const char* name;
        std::function<void()> step;
        qint32 listNewest;  // the list's own newest id
        qint32 known;       // the session's newest id known
    } steps[] = {
        {"first page", [&] { loadFirstPage(350, 9000); }, 9000, 9000},
        {"new rows while scrolled away", [&] { newMessages(newRows(9003, 3), false); }, 9000, 9003},
        {"new rows of a view left meanwhile", [&] { newMessages(newRows(9005, 2), true, 3); }, 9000,
         9005},
        {"the new view's older first page", [&] { loadFirstPage(800, 7000); }, 7000, 9005},
        {"a search of older rows", [&] { startSearch(20, 6990); }, 7000, 9005},
        {"a page further down",
         [&] {
             transport->queue(page(800, 6500, 200));
             adapter->RequestUserData(500, 2, false, false);
             adapter->onUserEventTimer();
             // Top row 500 is sent as offset 400.
             ASSERT_EQ(transport->calls().last().offset, 400);
         },
         7000, 9005},
        {"a failed new-message request", [&] { newMessages(failed(ERR_NO_REPLY), true); }, 7000,
         9005},
        {"newer rows", [&] { newMessages(newRows(9010, 1), true); }, 9010, 9010},
    };
    EXPECT_EQ(globals.mNewestMessageId.load(), 0);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        EXPECT_EQ(adapter->ListCounts().maxMsgId, s.listNewest);
        EXPECT_EQ(globals.mNewestMessageId.load(), s.known);
    }
}

TEST_F(WebdataAdapterTest, FailedNewMessageRequestDoesNotBlockTheNextOne) {
    // One reply reports no answer and one makes the transport throw; neither stops the third
    // request from being sent and applied.
    loadFirstPage(350, 9000);
    Reply raising;
    raising.raise = true;
    for (const Reply& reply : {failed(ERR_NO_REPLY), raising}) {
        transport->queue(reply);
        adapter->RequestNewData(0);
        adapter->onNewEventTimer();
    }
    transport->queue(newRows(9001, 1));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_EQ(transport->callsOf(REQ_GET_NEW_DATA).size(), 3);
    EXPECT_EQ(adapter->ListCounts().maxMsgId, 9001);
}

TEST_F(WebdataAdapterTest, NoNewMessageRequestBeforeTheListsFirstPage) {
    // Newer than an unknown newest id would be every message: nothing is asked.
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_TRUE(transport->calls().isEmpty());
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);

    // After an empty first page the newest id is 0, and the request goes out with startid 0.
    loadFirstPage(0, 0);  // an empty view: from then on every message is new
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    ASSERT_EQ(transport->callsOf(REQ_GET_NEW_DATA).size(), 1);
    EXPECT_EQ(formValue(transport->callsOf(REQ_GET_NEW_DATA).first().body, "startid"), "0");
}

TEST_F(WebdataAdapterTest, NewMessageDemandOfALeftViewIsDropped) {
    // The demand of type 1 was made in view 2. Once the view is 3 it is dropped and logged, while
    // a demand for the new view goes out.
    globals.mCurType = 2;
    loadFirstPage(350, 9000);
    adapter->RequestNewData(1);
    globals.mCurType = 3;
    const qint64 mark = env->logMark();
    adapter->onNewEventTimer();
    EXPECT_TRUE(transport->callsOf(REQ_GET_NEW_DATA).isEmpty());
    EXPECT_EQ(env->countLogLines(mark, "WARN", "LOG_ADAPTER",
                                 "onNewEventTimer drop the pre event,preType=1curType=2"),
              1);

    adapter->RequestNewData(2);
    adapter->onNewEventTimer();
    EXPECT_EQ(transport->callsOf(REQ_GET_NEW_DATA).size(), 1);
}

TEST_F(WebdataAdapterTest, NewMessagesWaitWhilePagesAreQueued) {
    // A new-message demand stays pending while a page demand is queued. After the page is served,
    // one request goes out and nothing stays pending.
    loadFirstPage(5000, 90000);
    adapter->RequestNewData(0);
    adapter->RequestUserData(1000, 0, false, false);
    adapter->onNewEventTimer();
    EXPECT_TRUE(transport->callsOf(REQ_GET_NEW_DATA).isEmpty());
    EXPECT_EQ(adapter->PendingNewDataCount(), 1);

    adapter->onUserEventTimer();
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();
    EXPECT_EQ(transport->callsOf(REQ_GET_NEW_DATA).size(), 1);
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
}

// --- views -------------------------------------------------------------------------------------

TEST_F(WebdataAdapterTest, RowsPastTheValidOnesAreNeverHandedOut) {
    // With three rows only positions 0 to 2 are handed out; 3, 199 and -1 give nothing.
    loadFirstPage(3, 70);
    EXPECT_TRUE(WebdataAdapter::GetRow(2, adapter->mListView).has_value());
    EXPECT_FALSE(WebdataAdapter::GetRow(3, adapter->mListView).has_value());
    EXPECT_FALSE(WebdataAdapter::GetRow(199, adapter->mListView).has_value());
    EXPECT_FALSE(WebdataAdapter::GetRow(-1, adapter->mListView).has_value());
}

TEST_F(WebdataAdapterTest, NewRowsAboveAScrolledWindowMoveItWithoutClaimingRows) {
    // The window was scrolled to rows 400 to 599. Three new rows move it to 403 to 602 with the
    // same ids, and the count rises to 5003. Row 603 is still not handed out.
    loadFirstPage(5000, 90000);
    transport->queue(page(5000, 89600, 200));
    adapter->RequestUserData(500, 0, false, false);
    adapter->onUserEventTimer();
    ASSERT_EQ(adapter->mListView.window().topRow, 400);
    window.clear();

    // The grid is back at the top, but its first page has not come yet.
    transport->queue(newRows(90003, 3));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    const BufQueue::Window moved = adapter->mListView.window();
    EXPECT_EQ(moved.topRow, 403);
    EXPECT_EQ(moved.realCount, 200);
    EXPECT_EQ(WebdataAdapter::GetRow(403, adapter->mListView)->id, 89600);
    EXPECT_EQ(WebdataAdapter::GetRow(602, adapter->mListView)->id, 89401);
    EXPECT_FALSE(WebdataAdapter::GetRow(603, adapter->mListView).has_value());
    EXPECT_EQ(adapter->mCount.load(), 5003);
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}}));
}

// --- leaving a view or a search --------------------------------------------------------------

TEST_F(WebdataAdapterTest, ViewSwitchDuringAPageRequestDropsItsRows) {
    loadFirstPage(5000, 90000);
    window.clear();
    bool switched = false;
    // The hook fires only once, so only the page request sees the switch.
    transport->setDuringRequest([&](const FeedRequestPara&) {
        if (!switched) {
            switched = true;
            switchView(3);
        }
    });
    transport->queue(page(5000, 89100, 200));
    const qint64 mark = env->logMark();
    adapter->RequestUserData(1000, 0, false, false);
    adapter->onUserEventTimer();

    // The old view's rows are dropped, nothing is posted, and the drop is logged. The queued first
    // page of view 3 (type 2) then fills the view and posts lParam 0.
    ASSERT_TRUE(switched);
    EXPECT_EQ(adapter->mListView.window().realCount, 0);
    EXPECT_TRUE(window.messages().isEmpty());
    EXPECT_GE(env->countLogLines(mark, "WARN", "LOG_ADAPTER", "drop list page"), 1);

    // The new view's first page comes next and is the only one shown.
    transport->queue(page(800, 70000, 200));
    adapter->onUserEventTimer();
    EXPECT_EQ(transport->calls().last().msgType, 2);
    EXPECT_EQ(adapter->mCount.load(), 800);
    EXPECT_EQ(viewIds(adapter->mListView), range(70000, 200));
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 0}}));
}

TEST_F(WebdataAdapterTest, ViewSwitchDuringANewMessageRequestDropsItsRows) {
    loadFirstPage(350, 9000);
    window.clear();
    // The view switches while new messages are in flight; the rows are dropped and the newest id
    // stays 9000.
    transport->setDuringRequest([&](const FeedRequestPara& para) {
        if (para.apiType == REQ_GET_NEW_DATA)
            switchView(4);
    });
    transport->queue(newRows(9002, 2));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    EXPECT_EQ(adapter->mListView.window().realCount, 0);
    EXPECT_EQ(adapter->ListCounts().maxMsgId, 9000);
    EXPECT_TRUE(window.messages().isEmpty());
}

TEST_F(WebdataAdapterTest, NewSearchDuringASearchRequestDropsTheOldAnswer) {
    globals.mIsSearching = true;
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("大连")));
    globals.BuildKeysParam();
    bool restarted = false;
    // A second search, with new keys, is demanded while the first search's request is in flight.
    transport->setDuringRequest([&](const FeedRequestPara&) {
        if (!restarted) {
            restarted = true;
            ASSERT_TRUE(globals.SetKeys(QStringLiteral("青岛")));
            globals.BuildKeysParam();
            adapter->RequestUserData(0, 0, true, true);
        }
    });
    transport->queue(page(300, 5000, 200));
    adapter->RequestUserData(0, 0, true, true);
    adapter->onSearchEventTimer();

    // The old answer neither fills the view nor sets the counts. The next request carries the
    // percent-encoded new key, and its answer posts lParam 1, then lParam 0.
    ASSERT_TRUE(restarted);
    EXPECT_EQ(adapter->mSearchView.window().realCount, 0);
    EXPECT_TRUE(window.messages().isEmpty());
    // Nor does the old answer take over the counts the new search starts from.
    const WebdataAdapter::Counts counts = adapter->SearchCounts();
    EXPECT_EQ(counts.count, 0);
    EXPECT_EQ(counts.maxMsgId, 0);
    EXPECT_EQ(counts.startMaxMsgId, 0);

    transport->queue(page(12, 4200, 12));
    adapter->onSearchEventTimer();
    EXPECT_TRUE(transport->calls().last().body.contains(QStringLiteral("%E9%9D%92%E5%B2%9B")));
    EXPECT_EQ(adapter->mSearchCount.load(), 12);
    EXPECT_EQ(viewIds(adapter->mSearchView), range(4200, 12));
    EXPECT_EQ(window.messages(),
              (QList<Message>{{MSG_SEARCH_DATA_CHANGED, 0, 1}, {MSG_SEARCH_DATA_CHANGED, 0, 0}}));
}

TEST_F(WebdataAdapterTest, ScrollOfAReplacedSearchIsNotSent) {
    startSearch(900, 5000);
    transport->clearCalls();
    // A new search empties the view at once and replaces the old search's queued scroll. Only the
    // offset 0 request goes out, and the second timer call sends nothing.
    adapter->RequestUserData(500, 0, false, true);  // the old search's grid scrolled
    adapter->RequestUserData(0, 0, true, true);     // a new search
    EXPECT_EQ(adapter->mSearchView.window().realCount, 0);

    adapter->onSearchEventTimer();
    adapter->onSearchEventTimer();
    ASSERT_EQ(transport->calls().size(), 1);
    EXPECT_EQ(transport->calls().first().offset, 0);
    EXPECT_EQ(adapter->EventCount(true), 0);
}

TEST_F(WebdataAdapterTest, NewSearchDuringANewMessageRequestKeepsOldMatchesOut) {
    loadFirstPage(350, 9000);
    startSearch(20, 8990);
    window.clear();
    // A new search is demanded inside the new-message request, so match 9002 belongs to the old
    // search.
    transport->setDuringRequest([&](const FeedRequestPara& para) {
        if (para.apiType == REQ_GET_NEW_DATA)
            adapter->RequestUserData(0, 0, true, true);
    });
    transport->queue(newRows(9002, 2, {9002}));
    adapter->RequestNewData(0);
    adapter->onNewEventTimer();

    // The old match is kept out and the view is emptied. The count stays 20 until the new search
    // is served, and only the list message is posted.
    EXPECT_EQ(adapter->mSearchView.window().realCount, 0);
    EXPECT_EQ(adapter->mSearchCount.load(), 20);  // reset when the new search is served
    EXPECT_EQ(window.messages(), (QList<Message>{{MSG_LIST_DATA_CHANGED, 0, 2}}));
}

// --- the tick ----------------------------------------------------------------------------------

TEST_F(WebdataAdapterTest, NewMessagesAreAskedForEveryRefreshInterval) {
    // With no refresh time set, the request goes out every 15 ticks. Five seconds gives every 25
    // ticks and one second every 5. The first tick always sends.
    struct Case {
        qint32 refreshSeconds;
        QList<int> roundTicks;  // 1-based ticks that send a new-message request
    };
    const QList<Case> cases = {
        {0, {1, 16, 31, 46}},
        {5, {1, 26, 51}},
        {1, {1, 6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refreshSeconds);
        TearDown();
        SetUp();
        globals.mUserInfo.update([&](userinfo_tag& user) { user.refreshTime = c.refreshSeconds; });
        loadFirstPage(350, 9000);
        QList<int> rounds;
        for (int t = 1; t <= 60; ++t) {
            // A demand is added only when none is pending, as a timer would.
            if (adapter->PendingNewDataCount() == 0)
                adapter->RequestNewData(0);
            const auto before = transport->callsOf(REQ_GET_NEW_DATA).size();
            tick();
            if (transport->callsOf(REQ_GET_NEW_DATA).size() > before)
                rounds.append(t);
        }
        EXPECT_EQ(rounds, c.roundTicks);
    }
}

TEST_F(WebdataAdapterTest, RefreshIntervalIsKeptOnceKnown) {
    DataEventTimerThread& timer = adapter->dataEventTimerThread();
    // 15 ticks while no refresh time is known and 25 for five seconds. A later change to 9 is
    // ignored.
    EXPECT_EQ(timer.NewEventTicks(), 15);
    globals.mUserInfo.update([](userinfo_tag& user) { user.refreshTime = 5; });
    EXPECT_EQ(timer.NewEventTicks(), 25);
    globals.mUserInfo.update([](userinfo_tag& user) { user.refreshTime = 9; });
    EXPECT_EQ(timer.NewEventTicks(), 25);
}

// With a scroll and a search both queued, a single tick sends the search first and then the list
// page.
TEST_F(WebdataAdapterTest, OneTickServesTheSearchThenTheList) {
    loadFirstPage(5000, 90000);
    transport->clearCalls();
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("郑州")));
    globals.BuildKeysParam();
    adapter->RequestUserData(1000, 0, false, false);
    adapter->RequestUserData(0, 0, true, true);
    tick();
    const auto calls = transport->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).apiType, REQ_SEARCH_DATA);
    EXPECT_EQ(calls.at(1).apiType, REQ_GET_DATA);
}

}  // namespace
