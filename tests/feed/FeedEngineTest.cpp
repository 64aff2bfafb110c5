/*
 * Runs the whole WebdataAdapter, threads included, against the fake service loaded with 30000
 * messages. It drives the adapter by demands, thread messages and pushes, and checks what reaches
 * the recording window. SetUp rebuilds the fake state, adds a reader member with a fresh token and
 * gives the adapter a 10 ms tick. The helpers work out the expected ids from the board itself and
 * read back which requests and offsets the service received. Several tests hold the service's
 * replies so demands pile up behind one slow request; after release, only the newest demand in
 * each stream should be answered.
 */
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "feed/WebdataAdapter.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "tests/feed/FeedWindowRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The whole feed, with its own threads, against the fake service holding a generated board of
// tens of thousands of messages: the way the main window drives it, by demands, thread messages
// and pushes, and what it tells the main window.
class FeedEngine : public testing::Test {
protected:
    static constexpr int kMessages = 30000;
    static constexpr char kGetSub[] = "/vd/msg/get_sub";
    static constexpr char kNewMsgs[] = "/vd/msg/get_new_msgs";
    static constexpr char kFastSearch[] = "/vd/msg/fast_search";

    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        FeedStoreOptions store;
        store.messages = kMessages;
        loadFeedStore(env->state(), store);
        FakeMember reader;
        reader.userName = QStringLiteral("reader");
        reader.password = QStringLiteral("reader123");
        FakeMember* stored = env->state().addMember(reader);
        readerId = stored->userId;
        // The token is issued straight from the fake state and handed to the adapter, so no login
        // request is made.
        const QByteArray token = env->state().issueToken(stored).toUtf8();
        env->reset();

        globals.mUserInfo.update([this](userinfo_tag& user) { user.userid = readerId; });
        globals.mSearchApi = 2;
        globals.mWay = 1;
        WebdataAdapter::Options options;
        options.globals = &globals;
        options.tickInterval = 10ms;  // new messages every 15 ticks: 150 ms
        adapter = std::make_unique<WebdataAdapter>(options);
        adapter->SetMainWindow(window.handle());
        adapter->mToken = token;
    }

    void TearDown() override {
        adapter.reset();
        env->reset();
    }

    FakeService& service() { return env->service(); }

    // Ids of the board's messages of one kind (0: every kind), newest first.
    QList<qint32> idsOfKind(int kind) const {
        QList<qint32> ids;
        // Prepending turns the stored order around, giving the newest-first order the lists are
        // compared in.
        for (const FakeMessage& m : env->state().messages()) {
            if (kind == 0 || m.type == kind)
                ids.prepend(qint32(m.id));
        }
        return ids;
    }

    QList<qint32> idsContaining(const QString& word) const {
        QList<qint32> ids;
        for (const FakeMessage& m : env->state().messages()) {
            if (m.content.contains(word))
                ids.prepend(qint32(m.id));
        }
        return ids;
    }

    // Reads only the window's valid rows, by list index, through the adapter's static GetRow.
    QList<qint32> viewIds(const BufQueue& view) const {
        QList<qint32> ids;
        const BufQueue::Window w = view.window();
        for (qint32 row = w.topRow; row < w.topRow + w.realCount; ++row)
            ids.append(WebdataAdapter::GetRow(row, view)->id);
        return ids;
    }

    QList<qint64> offsetsSent(const char* path) {
        QList<qint64> offsets;
        for (const FakeRequest& r : service().requestsFor(path))
            offsets.append(r.formValues().value(QStringLiteral("offset")).toLongLong());
        return offsets;
    }

    int sent(const char* path) { return int(service().requestsFor(path).size()); }

    // The main window shows view `code` and asks for its first page.
    void switchView(qint32 code) {
        globals.mCurType = code;
        adapter->RequestUserData(0, code - 1, true, false);
        adapter->mListView.Clear();
    }

    void loadFirstPage() {
        // Waits for one more list-changed message with parameter 0 than were seen before the
        // switch.
        const int before = window.count(MSG_LIST_DATA_CHANGED, 0);
        switchView(globals.mCurType);
        ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, before + 1));
    }

    void startSearch(const QString& keys) {
        ASSERT_TRUE(globals.SetKeys(keys));
        globals.BuildKeysParam();
        globals.mSearchApi = 2;
        // Search user ids are cleared before each search, and the searching flag is set only after
        // the request.
        globals.ClearSearchUserIds();
        adapter->RequestUserData(0, globals.mCurType - 1, true, true);
        globals.mIsSearching = true;
    }

    // A message posted now by one of the board's posters.
    qint32 post(int type, const QString& text) {
        FakeMessage message;
        // The first member of the board posts, and the new message's id is returned.
        message.userId = env->state().members().first().userId;
        message.type = type;
        message.content = text;
        return qint32(env->state().addMessage(message));
    }

    WebapiTestEnvironment* env = nullptr;
    qint32 readerId = 0;
    GlobalValUtil globals;
    FeedWindowRecorder window;
    std::unique_ptr<WebdataAdapter> adapter;
};

TEST_F(FeedEngine, FirstPagesFollowTheBoardInEveryView) {
    struct Case {
        qint32 viewCode;
        int kind;
    };
    // A view code minus one is the kind shown, and code 1 shows every kind. Example: view 3 must
    // show the newest 200 messages of kind 2, the count of all of them and the newest id as
    // maxMsgId.
    for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{11, 10}}) {
        SCOPED_TRACE(c.viewCode);
        window.clear();
        switchView(c.viewCode);
        ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 1));
        const QList<qint32> expected = idsOfKind(c.kind);
        EXPECT_EQ(adapter->mCount.load(), expected.size());
        EXPECT_EQ(viewIds(adapter->mListView), expected.mid(0, 200));
        EXPECT_EQ(adapter->ListCounts().maxMsgId, expected.first());
    }
}

TEST_F(FeedEngine, ViewSwitchDuringARequestShowsOnlyTheNewView) {
    // With replies held, the switch to view 4 happens while view 1's page is still pending. Both
    // get_sub requests reach the service, but only one list change is reported, and it is view 4's
    // (kind 3).
    service().holdReplies();
    switchView(1);
    ASSERT_TRUE(service().waitForRequests(1, 10s));
    switchView(4);  // "铁路", while the page of "全部信息" is under way
    service().releaseReplies();

    ASSERT_TRUE(TestSupport::waitFor([&] { return sent(kGetSub) == 2; }, 10s));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 1));
    const QList<qint32> railway = idsOfKind(3);
    EXPECT_EQ(viewIds(adapter->mListView), railway.mid(0, 200));
    EXPECT_EQ(adapter->mCount.load(), railway.size());
    EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED), 1);
}

// Two searches are sent while replies are held. Only the second one's rows show, with exactly one
// search-changed message for each parameter value.
TEST_F(FeedEngine, NewSearchDuringASearchShowsOnlyTheNewSearch) {
    loadFirstPage();
    service().holdReplies();
    startSearch(QStringLiteral("乌鲁木齐"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return sent(kFastSearch) == 1; }, 10s));
    startSearch(QStringLiteral("青岛"));
    service().releaseReplies();

    ASSERT_TRUE(TestSupport::waitFor([&] { return sent(kFastSearch) == 2; }, 10s));
    ASSERT_TRUE(window.waitForCount(MSG_SEARCH_DATA_CHANGED, 0, 1));
    const QList<qint32> expected = idsContaining(QStringLiteral("青岛"));
    // More than 200 matches, so the compared first page is full.
    ASSERT_GT(expected.size(), 200);
    EXPECT_EQ(adapter->mSearchCount.load(), expected.size());
    EXPECT_EQ(viewIds(adapter->mSearchView), expected.mid(0, 200));
    EXPECT_EQ(window.count(MSG_SEARCH_DATA_CHANGED, 1), 1);
    EXPECT_EQ(window.count(MSG_SEARCH_DATA_CHANGED, 0), 1);
}

// The first demand, top row 1000, is sent as offset 900. Tops 2000, 3000 and 4000 queue behind it,
// and only 4000 is sent, as offset 3900. The three pushes likewise lead to a single get_new_msgs.
TEST_F(FeedEngine, AfterASlowRequestOnlyTheNewestDemandsAreSent) {
    loadFirstPage();
    service().clearRequests();
    service().holdReplies();
    ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, 1000));
    ASSERT_TRUE(service().waitForRequests(1, 10s));

    // While that page hangs, the member scrolls on and new-message pushes come in.
    for (qint32 top : {2000, 3000, 4000})
        ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, top));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Messages::routeTypedPush(globals, 1, R"({"type":1})"));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return adapter->EventCount(false) == 3 && adapter->PendingNewDataCount() == 3; },
        10s));
    service().releaseReplies();

    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            return sent(kNewMsgs) == 1 && adapter->mListView.window().topRow == 3900 &&
                   adapter->PendingNewDataCount() == 0;
        },
        10s));
    EXPECT_EQ(offsetsSent(kGetSub), (QList<qint64>{900, 3900}));
    EXPECT_EQ(adapter->EventCount(false), 0);
    EXPECT_EQ(adapter->PendingNewDataCount(), 0);
    EXPECT_EQ(viewIds(adapter->mListView), idsOfKind(0).mid(3900, 200));
}

TEST_F(FeedEngine, PushedNewMessagesArriveOnTop) {
    loadFirstPage();
    const qint32 before = adapter->mCount.load();
    // Three new messages are posted after the first page, and a single push brings all of them in
    // on top.
    const QList<qint32> added = {
        post(1, QStringLiteral("上海→成都 拼箱 家具 12方 电话13812345678")),
        post(2, QStringLiteral("天津到西安 散货 钢材 30吨")),
        post(4, QStringLiteral("招聘 A2司机 郑州出发"))};
    ASSERT_TRUE(Messages::routeTypedPush(globals, 1, R"({"type":1})"));

    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 2, 1));
    EXPECT_EQ(viewIds(adapter->mListView).mid(0, 4),
              (QList<qint32>{added[2], added[1], added[0], idsOfKind(0).at(3)}));
    EXPECT_EQ(adapter->mCount.load(), before + 3);
    const auto newRequests = service().requestsFor(kNewMsgs);
    ASSERT_EQ(newRequests.size(), 1);
    // The poll starts from the newest id held before the posts, which is now fourth on the board.
    EXPECT_EQ(newRequests.first().formValues().value(QStringLiteral("startid")).toInt(),
              idsOfKind(0).at(3));
}

// Four update pushes arrive in a row. Type 2 must set status 1, type 3 status 2, and type 4 type 3
// with typeIcon 11, each on list rows 10, 11 and 12. The last deletes a row held by both views.
TEST_F(FeedEngine, BurstOfMixedUpdatePushesAppliesEveryOne) {
    loadFirstPage();
    startSearch(QStringLiteral("上海"));
    ASSERT_TRUE(window.waitForCount(MSG_SEARCH_DATA_CHANGED, 0, 1));
    window.clear();
    const QList<qint32> list = viewIds(adapter->mListView);
    // A row held by both views, apart from the three rows the other pushes change.
    const QList<qint32> found = viewIds(adapter->mSearchView);
    // Picks the first search row that is also in the list but not one of list rows 10 to 12, so it
    // is changed by one push only.
    qsizetype searchRow = 0;
    while (searchRow < found.size() &&
           (!list.contains(found[searchRow]) ||
            (list.indexOf(found[searchRow]) >= 10 && list.indexOf(found[searchRow]) <= 12)))
        ++searchRow;
    ASSERT_LT(searchRow, found.size());
    const qint32 inSearch = found[searchRow];

    const auto body = [](const char* type, const QByteArray& ids) {
        return QByteArray(R"({"count":1,"type":)") + type + R"(,"ids":[)" + ids + "]}";
    };
    ASSERT_TRUE(Messages::routeTypedPush(globals, 2, body("2", QByteArray::number(list[10]))));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 3, body("3", QByteArray::number(list[11]))));
    ASSERT_TRUE(Messages::routeTypedPush(
        globals, 4, body("4", R"({"id":")" + QByteArray::number(list[12]) + R"(","type":"3"})")));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 3, body("3", QByteArray::number(inSearch))));

    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 4));
    ASSERT_TRUE(window.waitForCount(MSG_SEARCH_DATA_CHANGED, 0, 1));
    // The list view starts at list index 0, so a row's position in `list` is its list index.
    auto listRow = [&](qint32 id) {
        return *WebdataAdapter::GetRow(qint32(list.indexOf(id)), adapter->mListView);
    };
    EXPECT_EQ(listRow(list[10]).status, 1);
    EXPECT_EQ(listRow(list[11]).status, 2);
    EXPECT_EQ(listRow(list[12]).type, 3);
    EXPECT_EQ(listRow(list[12]).typeIcon, 11);
    EXPECT_EQ(listRow(inSearch).status, 2);
    EXPECT_EQ(WebdataAdapter::GetRow(qint32(searchRow), adapter->mSearchView)->status, 2);
    // Every push has been taken from the push queue.
    EXPECT_EQ(globals.mPushQueue.Count(), 0);
}

TEST_F(FeedEngine, NewMessagesPostedWhileScrolledAwayAppearBackAtTheTop) {
    loadFirstPage();
    const qint32 before = adapter->mCount.load();
    const qint32 newest = idsOfKind(0).first();
    // The member scrolls to row 1000, away from the top, before anything new is posted.
    globals.mListAtTop = false;
    ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, 1000));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 2));

    const qint32 first = post(3, QStringLiteral("青岛—郑州 铁路集装箱 每天发车"));
    const qint32 second = post(1, QStringLiteral("宁波→长沙 拼箱 服装 8方"));
    ASSERT_TRUE(Messages::routeTypedPush(globals, 1, R"({"type":1})"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return sent(kNewMsgs) == 1; }, 10s));
    // The timer thread finishes one demand before the next: once this page is in, the new
    // messages' answer has been handled.
    ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, 2000));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 3));
    // While scrolled away, the new rows are not counted and no list change with parameter 2 is
    // sent.
    EXPECT_EQ(adapter->mCount.load(), before);
    EXPECT_EQ(window.count(MSG_LIST_DATA_CHANGED, 2), 0);

    // Back at the top: the first page as the member left it, then the rows that came meanwhile.
    globals.mListAtTop = true;
    ASSERT_TRUE(Messages::postToMessageThread(globals, MSG_LIST_TOP_ROW_CHANGED, 0, 0));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 0, 4));
    // Back at the top with row 0's page loaded, a second push brings the two new rows in front of
    // the old newest id, and the count grows by 2.
    ASSERT_TRUE(Messages::routeTypedPush(globals, 1, R"({"type":1})"));
    ASSERT_TRUE(window.waitForCount(MSG_LIST_DATA_CHANGED, 2, 1));
    EXPECT_EQ(viewIds(adapter->mListView).mid(0, 3), (QList<qint32>{second, first, newest}));
    EXPECT_EQ(adapter->mCount.load(), before + 2);
}

}  // namespace
