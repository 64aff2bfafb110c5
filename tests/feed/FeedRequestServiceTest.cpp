/*
 * Sends the feed's data requests over HTTPS to the fake service loaded with a generated board of
 * 30000 messages. A reader member is added and given a token. run builds one request on the
 * fixture's buffers and returns the single callback it must produce. The tests check which
 * operation each request type reaches, how pages are cut and converted into rows, how new messages
 * are matched against an active search, how keywords are encoded in the form, searching by phone
 * number, the member's own views and token refusal.
 */
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "core/ParaUtil.h"
#include "core/TextRoutines.h"
#include "feed/Webapi_getData_New.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>

namespace {

// Requests of the feed sent over HTTPS to the fake service holding a generated board.
class FeedRequestService : public testing::Test {
protected:
    static constexpr int kMessages = 30000;

    // The board is loaded first, then the reader is added with a token, and the globals are set to
    // the reader's id, search API 2 and way 1.
    void SetUp() override {
        WebapiTestEnvironment& env = WebapiTestEnvironment::get();
        ASSERT_TRUE(env.ok());
        env.resetState();
        FeedStoreOptions options;
        options.messages = kMessages;
        loadFeedStore(env.state(), options);
        FakeMember reader;
        reader.userName = QStringLiteral("reader");
        reader.password = QStringLiteral("reader123");
        FakeMember* stored = env.state().addMember(reader);
        readerId = stored->userId;
        token = env.state().issueToken(stored).toUtf8();
        globals.mUserInfo.update([this](userinfo_tag& user) { user.userid = readerId; });
        globals.mSearchApi = 2;
        globals.mWay = 1;
        env.reset();
    }

    FakeService& service() { return WebapiTestEnvironment::get().service(); }
    FakeState& state() { return WebapiTestEnvironment::get().state(); }

    // Exactly one callback is expected per request; it is taken and cleared so the next run starts
    // from zero. Only new-data requests get a match buffer.
    TDataCallback_tag run(qint32 apiType, qint32 msgType, qint32 offset, const QString& body) {
        Webapi_getData_New request(&callback, apiType);
        request.globals = &globals;
        request.urlTable = MiscUtil::instance();
        request.dataBuf = &data;
        request.matchBuf = apiType == REQ_GET_NEW_DATA ? &match : nullptr;
        request.SetPara(body, offset, msgType);
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        const TDataCallback_tag result = callback.last();
        callback.clear();
        return result;
    }

    // Asks for one page of 200 rows. maxMsgId is passed in two places of the body; 0 asks against
    // no known newest id.
    TDataCallback_tag page(qint32 msgType, qint32 offset, qint32 maxMsgId) {
        return run(REQ_GET_DATA, msgType, offset,
                   ParaUtil::GetDataParaByType(token, offset, 200, maxMsgId, msgType, readerId,
                                               maxMsgId, 0, 0));
    }

    // Keys must be set and built before the body is made, since the body embeds GetKeysParam.
    TDataCallback_tag search(qint32 msgType, qint32 offset, const QString& keys, qint32 way) {
        EXPECT_TRUE(globals.SetKeys(keys));
        globals.BuildKeysParam();
        globals.mWay = way;
        return run(REQ_SEARCH_DATA, msgType, offset,
                   ParaUtil::getSearchPara(token, offset, 200, way, 0, msgType, readerId, 0, 0, 0,
                                           globals.GetKeysParam()));
    }

    // Ids of the board's messages of one kind (0: every kind), newest first.
    QList<qint64> idsOfKind(int kind) {
        // Sorted in descending order to match the service's newest-first order, so ids[i] is the
        // expected id of row i.
        QList<qint64> ids;
        for (const FakeMessage& message : state().messages()) {
            if (kind == 0 || message.type == kind)
                ids.append(message.id);
        }
        std::sort(ids.begin(), ids.end(), std::greater<>());
        return ids;
    }

    // Copies the realCount rows currently held in the buffer.
    QList<postinfo2_tag> rows(const BufQueue& buf) const {
        QList<postinfo2_tag> list;
        for (qint32 i = 0; i < buf.realCount; ++i)
            list.append(*buf.rowAt(i));
        return list;
    }

    GlobalValUtil globals;
    RecordingCallback callback;
    BufQueue data{200, 1};
    BufQueue match{200, 2};
    qint32 readerId = 0;
    QByteArray token;
};

TEST_F(FeedRequestService, EveryRequestReachesItsOperationWithItsBody) {
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("上海")));
    globals.BuildKeysParam();
    const QString keys = globals.GetKeysParam();
    struct Case {
        qint32 apiType;
        qint32 msgType;
        qint32 searchApi;
        QByteArray path;
    };
    // The operation depends on the request type, the message type and the search API. Message
    // types 20 and 21 go to the member's own operations, and search API 1 selects plain search
    // instead of fast search, except for message type 20.
    const Case cases[] = {
        {REQ_GET_DATA, 0, 2, "/vd/msg/get_sub"},
        {REQ_GET_DATA, 20, 2, "/vd/msg/get_self_msgs"},
        {REQ_GET_DATA, 21, 2, "/vd/msg/get_self_msgs"},
        {REQ_GET_NEW_DATA, 2, 2, "/vd/msg/get_new_msgs"},
        {REQ_GET_NEW_DATA, 21, 2, "/vd/msg/get_self_new_msgs"},
        {REQ_SEARCH_DATA, 10, 2, "/vd/msg/fast_search"},
        {REQ_SEARCH_DATA, 3, 1, "/vd/msg/search"},
        {REQ_SEARCH_DATA, 20, 2, "/vd/msg/search_self"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        globals.mSearchApi = c.searchApi;
        QString body;
        if (c.apiType == REQ_GET_DATA)
            body = ParaUtil::GetDataParaByType(token, 0, 200, 0, c.msgType, readerId, 0, 0, 0);
        else if (c.apiType == REQ_GET_NEW_DATA)
            body = ParaUtil::GetNewDataParaByType(token, 200, kMessages - 5, c.msgType, readerId);
        else
            body = ParaUtil::getSearchPara(token, 0, 200, 1, 0, c.msgType, readerId, 0, 0, 0, keys);
        service().clearRequests();
        const TDataCallback_tag result = run(c.apiType, c.msgType, 0, body);
        EXPECT_EQ(result.code, 0);
        const QList<FakeRequest> sent = service().requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, QByteArray("POST"));
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].body, body.toUtf8());
        // The token must also be readable as a form field, not just present in the raw body.
        EXPECT_EQ(sent[0].formValues().value(QStringLiteral("token")), QString::fromUtf8(token));
    }
}

TEST_F(FeedRequestService, ListPagesFollowOneAnotherAndStayPutWhileMessagesArrive) {
    const QList<qint64> lcl = idsOfKind(1);
    ASSERT_GT(lcl.size(), 600);

    // The first page reports the total count of the kind and the newest id it saw.
    const TDataCallback_tag first = page(1, 0, 0);
    ASSERT_EQ(first.code, 0);
    EXPECT_EQ(first.count, lcl.size());
    EXPECT_EQ(first.maxId, lcl[0]);
    const QList<postinfo2_tag> firstRows = rows(data);
    ASSERT_EQ(firstRows.size(), 200);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Conversion rules checked per row. Source icon is 10 for app posts and 7 otherwise. The date
    // shows hh:mm for today and "昨天 hh:mm" for any other day. showContent is the normalized
    // content.
    for (qsizetype i = 0; i < firstRows.size(); ++i) {
        const postinfo2_tag& row = firstRows[i];
        EXPECT_EQ(row.id, lcl[i]);
        EXPECT_EQ(row.type, 1);
        EXPECT_EQ(row.typeIcon, 0);
        EXPECT_EQ(row.showContent, TextRoutines::NormalizeText(row.content));
        const FakeMessage stored = *state().message(row.id);
        EXPECT_EQ(row.content, stored.content);
        EXPECT_EQ(row.userid, stored.userId);
        EXPECT_EQ(row.sourceIcon, stored.appType ? 10 : 7);
        const QString hhmm = stored.addTime.toString(QStringLiteral("hh:mm"));
        EXPECT_EQ(row.showDate,
                  stored.addTime.date().toString(QStringLiteral("yyyy-MM-dd")) == today
                      ? hhmm
                      : QStringLiteral("昨天 ") + hhmm);
    }

    // New messages of the view do not move the rows of a page asked for against the newest id
    // known so far.
    for (int i = 0; i < 5; ++i) {
        FakeMessage fresh;
        fresh.userId = readerId;
        fresh.type = 1;
        fresh.content = QStringLiteral("上海→成都 拼箱 新到 %1").arg(i);
        state().addMessage(fresh);
    }
    // Five newer messages have been added, but asking against the first page's maxId still yields
    // rows 200 to 399 of the original list. This reply carries maxId 0.
    const TDataCallback_tag second = page(1, 200, first.maxId);
    ASSERT_EQ(second.code, 0);
    EXPECT_EQ(second.maxId, 0);
    EXPECT_EQ(data.TopRow, 200);
    const QList<postinfo2_tag> secondRows = rows(data);
    ASSERT_EQ(secondRows.size(), 200);
    for (qsizetype i = 0; i < secondRows.size(); ++i)
        EXPECT_EQ(secondRows[i].id, lcl[200 + i]);

    // Near the end of the list the page is short.
    const qint32 lastOffset = qint32(lcl.size()) - 50;
    // With 50 rows left the page holds 50, and lastRow is the list's final index.
    const TDataCallback_tag tail = page(1, lastOffset, first.maxId);
    EXPECT_EQ(tail.code, 0);
    EXPECT_EQ(data.realCount, 50);
    EXPECT_EQ(data.lastRow, qint32(lcl.size()) - 1);
}

// Three type 2 messages are added after the newest id, so they get ids newest+1 to newest+3. With
// search key "gp" active, the fetch returns all three newest first. Only the middle message, whose
// text has "GP", lands in the match buffer, so matching ignores case.
TEST_F(FeedRequestService, NewMessagesComeNewestFirstWithTheRowsOfTheActiveSearch) {
    const QList<qint64> all = idsOfKind(0);
    const qint32 newest = qint32(all[0]);
    const QStringList texts{QStringLiteral("宁波→重庆 散货 钢材 30吨"),
                            QStringLiteral("厦门→西安 散货 找车 GP 大件"),
                            QStringLiteral("天津→长沙 散货 钢材 12吨")};
    for (const QString& text : texts) {
        FakeMessage fresh;
        fresh.userId = readerId;
        fresh.type = 2;
        fresh.content = text;
        state().addMessage(fresh);
    }
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("gp")));
    globals.mIsSearching = true;
    globals.mWay = 1;

    const TDataCallback_tag result = run(
        REQ_GET_NEW_DATA, 2, 0, ParaUtil::GetNewDataParaByType(token, 200, newest, 2, readerId));
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.maxId, newest + 3);
    const QList<postinfo2_tag> fresh = rows(data);
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_EQ(fresh[0].content, texts[2]);
    EXPECT_EQ(fresh[2].content, texts[0]);
    // Rows posted by the reading member carry source icon 8.
    EXPECT_EQ(fresh[0].sourceIcon, 8);  // the member's own
    EXPECT_TRUE(result.hasMatch);
    EXPECT_EQ(result.matchCount, 1);
    EXPECT_EQ(result.firstMatchId, newest + 2);
    EXPECT_EQ(match.rowAt(0)->content, texts[1]);
}

// A two-word search is sent as keys[0] and keys[1] in KeyList order. Every returned row contains
// both words.
TEST_F(FeedRequestService, SearchKeywordsArriveIntactAndEveryRowHoldsThem) {
    const TDataCallback_tag result = search(0, 0, QStringLiteral("上海 家具"), 2);
    ASSERT_EQ(result.code, 0);
    EXPECT_GT(result.count, 0);
    const QList<FakeRequest> sent = service().requestsFor("/vd/msg/fast_search");
    ASSERT_EQ(sent.size(), 1);
    QStringList keys;
    for (const auto& [name, value] : sent[0].formPairs()) {
        if (name.startsWith(QStringLiteral("keys[")))
            keys.append(name + u'=' + value);
    }
    const QStringList keywords = globals.KeyList();
    ASSERT_EQ(keywords.size(), 2);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("keys[0]=") + keywords[0],
                                 QStringLiteral("keys[1]=") + keywords[1]}));
    for (const postinfo2_tag& row : rows(data)) {
        EXPECT_TRUE(row.content.contains(QStringLiteral("上海")) &&
                    row.content.contains(QStringLiteral("家具")))
            << row.content.toStdString();
    }

    // A keyword full of form syntax travels as one value and finds nothing.
    const TDataCallback_tag odd = search(0, 0, QStringLiteral("a&b=c+d%"), 1);
    EXPECT_EQ(odd.code, 0);
    EXPECT_EQ(odd.count, 0);
    const QList<FakeRequest> oddSent = service().requestsFor("/vd/msg/fast_search");
    ASSERT_EQ(oddSent.size(), 2);
    EXPECT_EQ(oddSent[1].formValues().value(QStringLiteral("keys[0]")), QStringLiteral("a&b=c+d%"));
}

// Searching by an 11-digit phone number adds the poster's user id to the search user ids, which
// were preset to 1 and 2. Each returned row is then either the poster's or contains the number.
TEST_F(FeedRequestService, NumberKeywordFindsThePostersMessages) {
    const QList<FakeMember> members = state().members();
    const FakeMember& poster = members.front();
    const QString phone = poster.profile.value("cellphone").toString();
    ASSERT_EQ(phone.size(), 11);
    globals.SetSearchUserIds({1, 2});

    const TDataCallback_tag result = search(0, 0, phone, 1);
    ASSERT_EQ(result.code, 0);
    EXPECT_GT(result.count, 0);
    EXPECT_TRUE(globals.SearchUserIds().contains(poster.userId));
    for (const postinfo2_tag& row : rows(data))
        EXPECT_TRUE(row.userid == poster.userId || row.content.contains(phone));
}

TEST_F(FeedRequestService, OwnMessageViews) {
    // The reader had no messages before, so the own views count only these four: type 20 counts
    // all four, while type 21 counts the two of kind 10.
    for (int kind : {1, 10, 10, 4}) {
        FakeMessage own;
        own.userId = readerId;
        own.type = kind;
        own.content = QStringLiteral("自己的信息 %1").arg(kind);
        state().addMessage(own);
    }
    struct Case {
        qint32 msgType;
        qint32 expected;
    };
    for (const Case& c : {Case{20, 4}, Case{21, 2}}) {
        SCOPED_TRACE(c.msgType);
        const TDataCallback_tag result = page(c.msgType, 0, 0);
        ASSERT_EQ(result.code, 0);
        EXPECT_EQ(result.count, c.expected);
        for (const postinfo2_tag& row : rows(data)) {
            EXPECT_EQ(row.userid, readerId);
            // Own rows carry source icon 5, auth icon 6 and isauth 0 regardless of kind.
            EXPECT_EQ(row.sourceIcon, 5);
            EXPECT_EQ(row.authIcon, 6);
            EXPECT_EQ(row.isauth, 0);
            if (c.msgType == 21) {
                EXPECT_EQ(row.type, 10);
            }
        }
    }
}

TEST_F(FeedRequestService, RequestsWithoutAValidTokenAreRefused) {
    struct Case {
        QByteArray token;
        qint32 code;
    };
    // An empty token is refused with 201 and an unknown one with 203.
    for (const Case& c : {Case{"", 201}, Case{"not-a-token", 203}}) {
        SCOPED_TRACE(c.code);
        // The buffer is preset to 5 rows to show that a refused request empties it.
        data.realCount = 5;
        const TDataCallback_tag result =
            run(REQ_GET_DATA, 0, 0,
                ParaUtil::GetDataParaByType(c.token, 0, 200, 0, 0, readerId, 0, 0, 0));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(data.realCount, 0);
    }
}

}  // namespace
