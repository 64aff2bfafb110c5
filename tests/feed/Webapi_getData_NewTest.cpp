/*
 * Tests how Webapi_getData_New turns one service reply into buffer rows and a TDataCallback_tag.
 * ParseFixture fixes the member id, the search way and the service host. Each run() builds a
 * request over the fixture's two buffers and replaces the network exchange with a lambda that
 * records the URL and body sent and returns the scripted body and HTTP status. It then expects
 * exactly one callback. The buffers are seeded with stale counts, so each test also sees whether a
 * reply resets them. Separate tests cover the display-date routine and the signal hooks.
 */
#include "core/GlobalValUtil.h"
#include "core/ServiceUrlTable.h"
#include "core/TextRoutines.h"
#include "feed/Webapi_getData_New.h"
#include "tests/webapi/RecordingCallback.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A fixed "today" keeps the display dates independent of the clock.
const QString kToday = QStringLiteral("2024-06-01");
constexpr qint32 kSelf = 10023;

// A row with every member the reader needs. Its post_date falls on kToday, so its display date is
// the time alone.
QJsonObject row(qint32 id, const QString& content = QStringLiteral("上海→北京 家具"),
                qint32 userid = 20001) {
    return QJsonObject{{"id", id},
                       {"type", 1},
                       {"status", 0},
                       {"isauth", 1},
                       {"userid", userid},
                       {"content", content},
                       {"post_date", "2024-06-01 08:05:33"},
                       {"appType", 0}};
}

// Wraps the data object in the envelope of status, msg and data.
QByteArray reply(const QJsonObject& data, int status = 0) {
    return QJsonDocument(QJsonObject{{"status", status}, {"msg", "ok"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// count defaults to the number of rows given, while total is set on its own, so the two can differ
// as in a real page.
QByteArray page(const QJsonArray& rows, int total, int count = -1) {
    return reply(QJsonObject{
        {"count", count < 0 ? int(rows.size()) : count}, {"total", total}, {"detail", rows}});
}

// One request run against a scripted reply instead of the service.
class ParseFixture : public testing::Test {
protected:
    void SetUp() override {
        globals.mUserInfo.update([](userinfo_tag& user) { user.userid = kSelf; });
        globals.mWay = 1;
        ClientSettings settings;
        settings.host = QStringLiteral("feed.example");
        table.setClientSettings(settings);
        table.InitServerUrls();
        // Stale contents of an earlier fill, which must never count as this reply's rows.
        data.realCount = 7;
        match.realCount = 3;
    }

    TDataCallback_tag run(qint32 apiType, qint32 msgType, qint32 offset, const QByteArray& body,
                          const QByteArray& statusCode = "200") {
        Webapi_getData_New request(&callback, apiType);
        request.globals = &globals;
        request.urlTable = &table;
        request.today = kToday;
        request.dataBuf = &data;
        // Only new-message requests get the match buffer; other types pass null, and the result is
        // expected to carry the same pointer back.
        request.matchBuf = apiType == REQ_GET_NEW_DATA ? &match : nullptr;
        request.SetPara(QStringLiteral("token=t"), offset, msgType);
        // RunWith stands in for the network exchange; statusCode is the HTTP status as text.
        request.RunWith([&](const CRequestPara& para, const QByteArray& sent) {
            sentUrl = para.url;
            sentBody = sent;
            return Webapi_getData_New::ExchangeResult{body, QString::fromLatin1(statusCode)};
        });
        EXPECT_EQ(callback.count(), 1);
        const TDataCallback_tag result = callback.last();
        // Cleared so that the next run in a loop is again checked for exactly one callback.
        callback.clear();
        return result;
    }

    postinfo2_tag rowOf(const BufQueue& buf, qint32 position) const { return *buf.rowAt(position); }

    GlobalValUtil globals;
    ServiceUrlTable table;
    RecordingCallback callback;
    BufQueue data{200, 1};
    BufQueue match{200, 2};
    QByteArray sentUrl;
    QByteArray sentBody;
};

// List and search results carry the page total, 350. New-message results carry count, which page()
// sets to the two rows, and echo msgType in value. All three take maxId 905 from the first row at
// offset 0.
TEST_F(ParseFixture, ResultRecordPerRequestType) {
    const QJsonArray rows{row(905), row(904)};
    struct Case {
        qint32 apiType;
        qint32 msgType;
        qint32 count;
        qint32 value;
        bool hasMatchBuf;
    };
    const Case cases[] = {
        {REQ_GET_DATA, 1, 350, 0, false},
        {REQ_GET_NEW_DATA, 10, 2, 10, true},
        {REQ_SEARCH_DATA, 0, 350, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apiType);
        const TDataCallback_tag result = run(c.apiType, c.msgType, 0, page(rows, 350));
        EXPECT_EQ(result.type, c.apiType);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(result.maxId, 905);
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.dataBuf, &data);
        EXPECT_EQ(result.matchBuf, c.hasMatchBuf ? &match : nullptr);
        EXPECT_EQ(data.realCount, 2);
        EXPECT_EQ(rowOf(data, 0).id, 905);
        EXPECT_EQ(rowOf(data, 1).id, 904);
    }
}

// The URL is the configured host plus the list path, and the body goes out exactly as passed to
// SetPara.
TEST_F(ParseFixture, SentAsOnePostOfTheWholeBody) {
    run(REQ_GET_DATA, 1, 0, page({}, 0));
    EXPECT_EQ(sentUrl, QByteArray("https://feed.example/vd/msg/get_sub"));
    EXPECT_EQ(sentBody, QByteArray("token=t"));
}

TEST_F(ParseFixture, ListPageWithNoRowsLeavesTheTotalAtZero) {
    // With count 0, a missing detail member is accepted. The total of 50 is not taken over, and
    // the buffer is emptied from its stale 7.
    const TDataCallback_tag result =
        run(REQ_GET_DATA, 1, 0, reply(QJsonObject{{"count", 0}, {"total", 50}}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(data.realCount, 0);
}

// The new-message count comes from count and the newest id from the first row. A second reply with
// count 0 and no detail still succeeds and empties the buffer.
TEST_F(ParseFixture, NewMessagesCountAndNewestId) {
    const TDataCallback_tag result =
        run(REQ_GET_NEW_DATA, 0, 0,
            reply(QJsonObject{{"count", 2}, {"detail", QJsonArray{row(7002), row(7001)}}}));
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(result.maxId, 7002);
    EXPECT_EQ(data.realCount, 2);
    EXPECT_EQ(data.TopRow, 0);

    const TDataCallback_tag none = run(REQ_GET_NEW_DATA, 0, 0, reply(QJsonObject{{"count", 0}}));
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(data.realCount, 0);
}

// Rows 400 to 599 hold the page; the 200th row is 5000 - 199 = 4801. maxId is 0 because the offset
// is not 0.
TEST_F(ParseFixture, LaterPageIsStoredAtItsOffsetWithoutANewestId) {
    QJsonArray rows;
    for (int i = 0; i < 200; ++i)
        rows.append(row(5000 - i));
    const TDataCallback_tag result = run(REQ_GET_DATA, 1, 400, page(rows, 1000));
    EXPECT_EQ(result.maxId, 0);
    EXPECT_EQ(result.count, 1000);
    EXPECT_EQ(data.TopRow, 400);
    EXPECT_EQ(data.lastRow, 599);
    EXPECT_EQ(data.realCount, 200);
    EXPECT_EQ(data.GetRow(599)->id, 4801);
}

// "null" passes through unchanged, and a post on kToday shows only HH:mm. Any other date, earlier
// or even later, is shown as "昨天" with the time.
TEST_F(ParseFixture, DisplayDates) {
    struct Case {
        const char* postDate;
        const char* shown;
    };
    const Case cases[] = {
        {"null", "null"},
        {"2024-06-01 08:05:33", "08:05"},
        {"2024-05-31 08:05:33", "昨天 08:05"},
        {"2023-12-25 17:30:00", "昨天 17:30"},
        {"2024-06-02 08:05:33", "昨天 08:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postDate);
        QJsonObject r = row(1);
        r["post_date"] = QString::fromUtf8(c.postDate);
        run(REQ_GET_DATA, 1, 0, page({r}, 1));
        EXPECT_EQ(rowOf(data, 0).showDate, QString::fromUtf8(c.shown));
    }
}

// ShowDate must agree with Webapi_base_New::FormatPostDate on malformed and partial shapes too,
// not just well-formed dates. The lowercase "null" is checked on its own below.
TEST(FeedShowDate, AgreesWithTheGeneralDateRoutineOnEveryShape) {
    const char* const dates[] = {
        "",
        "2024-06-01",
        "2024-06-01 ",
        "2024-06-01 0",
        "2024-06-01 08:05",
        "2024-06-01 08:05:33",
        "2024-06-01  08:05:33",
        "2024-06-01 08:05:33.123",
        "2024-05-31 23:59:59",
        "2024-06-0108:05:33",
        "2024-6-1 08:05:33",
        " 2024-06-01 08:05",
        "2024 06-01 08:05",
        "昨天 08:05",
        "Null",
    };
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        const QString text = QString::fromUtf8(date);
        EXPECT_EQ(Webapi_getData_New::ShowDate(text, kToday),
                  Webapi_base_New::FormatPostDate(text, kToday));
    }
    EXPECT_EQ(Webapi_getData_New::ShowDate(QStringLiteral("null"), kToday), QStringLiteral("null"));
}

// type sent as the text "3" is stored as 3, with typeIcon 11. sourceIcon is 7 for another poster
// and 10 when that poster's appType is nonzero, even as text. It is 8 for the member's own row in
// a general view and 5 in the own-message views, msgType 20 and 21. authIcon is 4 when certified
// and 3 otherwise, but 6 in own views, where isauth is not read and may be missing.
TEST_F(ParseFixture, RowFieldsAndIcons) {
    struct Case {
        const char* name;
        qint32 msgType;
        qint32 userid;
        QJsonValue appType;
        QJsonValue isauth;  // undefined: left out of the reply
        qint32 isauthStored;
        qint32 sourceIcon;
        qint32 authIcon;
    };
    const Case cases[] = {
        {"other poster", 0, 20001, 0, 1, 1, 7, 4},
        {"not certified", 0, 20001, 0, 0, 0, 7, 3},
        {"phone app", 0, 20001, 1, 0, 0, 10, 3},
        {"phone app as text", 3, 20001, "2", "1", 1, 10, 4},
        {"the member's own", 0, kSelf, 1, 1, 1, 8, 4},
        {"own messages", 20, kSelf, 1, QJsonValue::Undefined, 0, 5, 6},
        {"own 飞箱 messages", 21, kSelf, 0, 1, 0, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw content has blank runs and line breaks, so the test can show that content is
        // stored as sent while only showContent is normalized.
        QJsonObject r = row(123, QStringLiteral("  上海   北京\r\n\n家具 "), c.userid);
        r["type"] = "3";
        r["appType"] = c.appType;
        if (c.isauth.isUndefined())
            r.remove("isauth");
        else
            r["isauth"] = c.isauth;
        r["status"] = 2;
        run(REQ_GET_DATA, c.msgType, 0, page({r}, 1));
        ASSERT_EQ(data.realCount, 1);
        const postinfo2_tag stored = rowOf(data, 0);
        EXPECT_EQ(stored.id, 123);
        EXPECT_EQ(stored.userid, c.userid);
        EXPECT_EQ(stored.status, 2);
        EXPECT_EQ(stored.type, 3);
        EXPECT_EQ(stored.typeIcon, 11);
        EXPECT_EQ(stored.isauth, c.isauthStored);
        EXPECT_EQ(stored.sourceIcon, c.sourceIcon);
        EXPECT_EQ(stored.authIcon, c.authIcon);
        EXPECT_EQ(stored.content, QStringLiteral("  上海   北京\r\n\n家具 "));
        EXPECT_EQ(stored.showContent, TextRoutines::NormalizeText(stored.content));
        EXPECT_EQ(stored.showDate, QStringLiteral("08:05"));
    }
}

TEST_F(ParseFixture, RowsAreReadWhateverTheOrderOfTheirMembersAndTheMembersAround) {
    // Written by hand: members in another order than the reader asks for them, members it does
    // not know before, between and after its own, and a second row without an optional member.
    const QByteArray body = R"({"status":0,"msg":"ok","data":{"count":2,"total":2,"detail":[)"
                            R"({"zz":1,"userid":"20001","type":2,"status":1,"post_date":)"
                            R"("2024-06-01 08:05:33","nick":"x","isauth":1,"id":77,"content":)"
                            R"("上海  北京","appType":1,"AA":null},)"
                            R"({"appType":0,"id":76,"content":"天津","post_date":"null",)"
                            R"("status":0,"type":4,"userid":20002}]}})";
    // The own-message view type is used, so isauth is skipped (stored 0 though sent as 1). userid
    // sent as text is accepted, and the second row may lack isauth.
    run(REQ_GET_DATA, Webapi_getData_New::kOwnViewType, 0, body);
    ASSERT_EQ(data.realCount, 2);
    const postinfo2_tag first = rowOf(data, 0);
    EXPECT_EQ(first.id, 77);
    EXPECT_EQ(first.userid, 20001);
    EXPECT_EQ(first.type, 2);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.isauth, 0);  // not read in the own-message views
    EXPECT_EQ(first.content, QString::fromUtf8("上海  北京"));
    EXPECT_EQ(first.showContent, QString::fromUtf8("上海 北京  "));
    EXPECT_EQ(first.showDate, QStringLiteral("08:05"));
    const postinfo2_tag second = rowOf(data, 1);
    EXPECT_EQ(second.id, 76);
    EXPECT_EQ(second.userid, 20002);
    EXPECT_EQ(second.type, 4);
    EXPECT_EQ(second.content, QString::fromUtf8("天津"));
    EXPECT_EQ(second.showDate, QStringLiteral("null"));
}

TEST_F(ParseFixture, ServiceStatusIsPassedOnAndStoresNothing) {
    // status given as the text "203" is still read as the code. With no data member, count and
    // maxId stay 0 and the stale 7 rows are cleared.
    QJsonObject envelope{{"status", "203"}, {"msg", "token invalid"}};
    const TDataCallback_tag result =
        run(REQ_SEARCH_DATA, 0, 0, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    EXPECT_EQ(result.code, 203);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.maxId, 0);
    EXPECT_EQ(data.realCount, 0);
}

// Every case below must give ERR_PARSE_REPLY and leave both buffers empty. A reply is taken whole
// or not at all: a fault in row five discards the four good rows before it. 201 rows exceeds the
// 200-row buffer.
TEST_F(ParseFixture, UnreadableRepliesStoreNoRowAtAll) {
    QJsonArray tooMany;
    for (int i = 0; i < 201; ++i)
        tooMany.append(row(9000 - i));
    QJsonArray brokenAtRowFive;
    for (int i = 0; i < 10; ++i) {
        QJsonObject r = row(9000 - i);
        if (i == 5)
            r["id"] = 1.5;
        brokenAtRowFive.append(r);
    }
    QJsonObject noIsauth = row(1);
    noIsauth.remove("isauth");
    QJsonObject noContent = row(1);
    noContent.remove("content");
    QJsonObject idNull = row(1);
    idNull["id"] = QJsonValue::Null;
    QJsonObject idWords = row(1);
    idWords["id"] = "12a";
    // An id must be a whole number within 32 bits: 1.5, null, "12a" and 4294967296 are all
    // rejected.
    QJsonObject hugeId = row(1);
    hugeId["id"] = 4294967296.0;

    struct Case {
        const char* name;
        qint32 apiType;
        QByteArray body;
    };
    const Case cases[] = {
        {"not JSON", REQ_GET_DATA, "<html>busy</html>"},
        {"201 rows", REQ_GET_DATA, page(tooMany, 5000)},
        {"201 new rows", REQ_GET_NEW_DATA, page(tooMany, 0)},
        {"fault in row 5", REQ_GET_DATA, page(brokenAtRowFive, 10)},
        {"fault in new row 5", REQ_GET_NEW_DATA, page(brokenAtRowFive, 10)},
        {"no isauth", REQ_GET_DATA, page({noIsauth}, 1)},
        {"no content", REQ_SEARCH_DATA, page({noContent}, 1)},
        {"null id", REQ_GET_DATA, page({idNull}, 1)},
        {"id with letters", REQ_GET_DATA, page({idWords}, 1)},
        {"id out of range", REQ_GET_DATA, page({hugeId}, 1)},
        {"no total", REQ_GET_DATA,
         reply(QJsonObject{{"count", 1}, {"detail", QJsonArray{row(1)}}})},
        {"no count", REQ_GET_DATA,
         reply(QJsonObject{{"total", 1}, {"detail", QJsonArray{row(1)}}})},
        {"no detail", REQ_SEARCH_DATA, reply(QJsonObject{{"count", 1}, {"total", 1}})},
        {"detail not a list", REQ_GET_DATA,
         reply(QJsonObject{{"count", 1}, {"total", 1}, {"detail", row(1)}})},
        {"row not an object", REQ_GET_DATA, page({QJsonValue(5)}, 1)},
        {"no data", REQ_GET_DATA, QByteArray(R"({"status":0,"msg":"ok"})")},
    };
    // An active search with a key makes the new-message cases reach the match step, so the test
    // can show that matchCount and hasMatch stay clear on failure.
    globals.mIsSearching = true;
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("家具")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale counts are reseeded for each case, since the previous case left them at 0.
        data.realCount = 7;
        match.realCount = 3;
        const TDataCallback_tag result = run(c.apiType, 1, 0, c.body);
        EXPECT_EQ(result.code, ERR_PARSE_REPLY);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(result.maxId, 0);
        EXPECT_EQ(result.matchCount, 0);
        EXPECT_FALSE(result.hasMatch);
        EXPECT_EQ(data.realCount, 0);
        if (c.apiType == REQ_GET_NEW_DATA) {
            EXPECT_EQ(match.realCount, 0);
        }
    }
}

TEST_F(ParseFixture, TransportFailuresLeaveTheBuffersEmpty) {
    struct Case {
        QByteArray statusCode;
        QByteArray body;
        qint32 code;
    };
    // An empty 200 reply counts as no reply; 404, 501 and 502 map to the client, server and
    // other-status codes. Each failure still empties both buffers.
    const Case cases[] = {
        {"200", "", ERR_NO_REPLY},
        {"404", "<html>missing</html>", ERR_CLIENT_REQUEST},
        {"501", "x", ERR_SERVER},
        {"502", "x", ERR_OTHER_STATUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        data.realCount = 7;
        match.realCount = 3;
        const TDataCallback_tag result = run(REQ_GET_NEW_DATA, 1, 0, c.body, c.statusCode);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(result.matchCount, 0);
        EXPECT_EQ(data.realCount, 0);
        EXPECT_EQ(match.realCount, 0);
    }
}

// With way 1, the reply's userIds replace the stored ones, and a text entry such as "20002" is
// converted. An empty array clears them, while a missing or null member keeps the old list. With
// way 2 the reply's list is ignored.
TEST_F(ParseFixture, SearchUserIdsFollowTheWayOfTheSearch) {
    struct Case {
        const char* name;
        qint32 way;
        QJsonValue userIds;
        QList<qint32> expected;
    };
    const QList<qint32> before{1, 2, 3};
    const Case cases[] = {
        {"way 1 replaces", 1, QJsonArray{20001, "20002"}, {20001, 20002}},
        {"way 1, empty list", 1, QJsonArray{}, {}},
        {"way 1, none given", 1, QJsonValue::Undefined, before},
        {"way 1, null", 1, QJsonValue::Null, before},
        {"way 2 leaves them", 2, QJsonArray{20001}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.SetSearchUserIds(before);
        globals.mWay = c.way;
        QJsonObject d{{"count", 1}, {"total", 1}, {"detail", QJsonArray{row(1)}}};
        if (!c.userIds.isUndefined())
            d["userIds"] = c.userIds;
        const TDataCallback_tag result = run(REQ_SEARCH_DATA, 0, 0, reply(d));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(globals.SearchUserIds(), c.expected);
    }

    // A reply that fails to parse leaves them as they were.
    globals.SetSearchUserIds(before);
    globals.mWay = 1;
    QJsonObject broken = row(1);
    // Without an id the row is unreadable, so the whole reply fails even though it carries
    // userIds.
    broken.remove("id");
    run(REQ_SEARCH_DATA, 0, 0,
        reply(QJsonObject{{"count", 1},
                          {"total", 1},
                          {"userIds", QJsonArray{5}},
                          {"detail", QJsonArray{broken}}}));
    EXPECT_EQ(globals.SearchUserIds(), before);
}

// The keys are "上海" and "服装", and poster 30003 came from the last search. Way 1 matches a row with
// any keyword or that poster: 8005, 8004 and 8002. Way 2 needs every keyword, which drops 8004,
// since its poster alone is not enough. Without an active search there are no matches, but the
// data buffer is still filled.
TEST_F(ParseFixture, NewRowsMatchingTheActiveSearch) {
    const QJsonArray rows{
        row(8005, QStringLiteral("宁波→上海 服装")),         // keyword
        row(8004, QStringLiteral("苏州→北京 家具"), 30003),  // poster found by the last search
        row(8003, QStringLiteral("杭州→广州 建材")),         // neither
        row(8002, QStringLiteral("SHANGHAI gp 上海 服装")),  // both keywords
    };
    const QByteArray body = reply(QJsonObject{{"count", 4}, {"detail", rows}});
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("上海 服装")));
    globals.SetSearchUserIds({30003});

    struct Case {
        const char* name;
        bool searching;
        qint32 way;
        QList<qint32> matched;
    };
    const Case cases[] = {
        {"any keyword", true, 1, {8005, 8004, 8002}},
        {"every keyword", true, 2, {8005, 8002}},
        {"no search", false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.mIsSearching = c.searching;
        globals.mWay = c.way;
        const TDataCallback_tag result = run(REQ_GET_NEW_DATA, 0, 0, body);
        EXPECT_EQ(result.count, 4);
        EXPECT_EQ(data.realCount, 4);
        EXPECT_EQ(result.hasMatch, !c.matched.isEmpty());
        EXPECT_EQ(result.matchCount, c.matched.size());
        EXPECT_EQ(result.firstMatchId, c.matched.isEmpty() ? 0 : c.matched.first());
        ASSERT_EQ(match.realCount, c.matched.size());
        for (qsizetype i = 0; i < c.matched.size(); ++i) {
            EXPECT_EQ(match.rowAt(i)->id, c.matched[i]);
            // A copy of the whole row as stored in the reply buffer (row 8005 - id there).
            EXPECT_EQ(*match.rowAt(i), *data.rowAt(8005 - c.matched[i]));
        }
    }
}

// SignalSuccess sets signalState to 0 and records a positive thread id. SignalFailure leaves the
// state at -1. Both store the text and set doneEvent, so a waiter wakes either way.
TEST_F(ParseFixture, SignalHooksRecordTheirOutcome) {
    Webapi_getData_New request(nullptr, REQ_GET_DATA);
    EXPECT_EQ(request.signalState, -1);
    EXPECT_EQ(request.signalThreadId, -1);
    request.SignalSuccess(QStringLiteral("done"));
    EXPECT_EQ(request.signalState, 0);
    EXPECT_GT(request.signalThreadId, 0);
    EXPECT_EQ(request.resultText, QStringLiteral("done"));
    EXPECT_TRUE(request.doneEvent.isSet());

    Webapi_getData_New failed(nullptr, REQ_GET_DATA);
    failed.SignalFailure(QStringLiteral("broken"));
    EXPECT_EQ(failed.signalState, -1);
    EXPECT_EQ(failed.resultText, QStringLiteral("broken"));
    EXPECT_TRUE(failed.doneEvent.isSet());
}

}  // namespace
