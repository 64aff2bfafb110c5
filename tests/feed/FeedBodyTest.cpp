/*
 * Pins the exact form bodies ParaUtil builds for list pages, new-message polls and searches in
 * every view, and the address Webapi_getData_New picks per request type, view and search api. It
 * also checks the descriptor that request hands over. Bodies are compared as whole strings, so
 * pair order matters.
 */
#include "core/GlobalValUtil.h"
#include "core/ParaUtil.h"
#include "core/ServiceUrlTable.h"
#include "feed/Webapi_getData_New.h"
#include "webapi/RequestTypes.h"

#include <gtest/gtest.h>

namespace {

// The views as the feed sends them (view code - 1) and the part of the body that names them.
struct View {
    // Codes 0 to 10 are sent as "type". Codes 20 and 21 send the member's userid, and 21 also
    // sends type 4.
    qint32 msgType;
    const char* part;
};
const View kViews[] = {
    {0, "&type=0"},
    {1, "&type=1"},
    {2, "&type=2"},
    {3, "&type=3"},
    {4, "&type=4"},
    {10, "&type=10"},
    {20, "&userid=10023"},         // own messages
    {21, "&userid=10023&type=4"},  // own "飞箱" messages
};

const QByteArray kToken = "tok123";
// An already encoded keys part; getSearchPara puts it into the body as given.
const QString kKeys = QStringLiteral("&keys%5B0%5D=%E4%B8%8A%E6%B5%B7&keys%5B1%5D=GP");

TEST(FeedBodies, ListPageForEveryView) {
    for (const View& view : kViews) {
        SCOPED_TRACE(view.msgType);
        // Arguments run token, offset, limit, maxMsgId, msgType, userid, startMaxMsgId, total,
        // newTotal. In the body, startMaxMsgId follows maxMsgId and the view part comes before the
        // totals.
        EXPECT_EQ(
            ParaUtil::GetDataParaByType(kToken, 400, 200, 5001, view.msgType, 10023, 4990, 350, 7),
            QStringLiteral("token=tok123&offset=400&limit=200&maxMsgId=5001&"
                           "startMaxMsgId=4990") +
                QString::fromLatin1(view.part) + QStringLiteral("&total=350&newTotal=7"));
    }
}

TEST(FeedBodies, NewMessagesForEveryView) {
    for (const View& view : kViews) {
        SCOPED_TRACE(view.msgType);
        // Arguments run token, limit, startid, msgType, userid, and the view part closes the body.
        EXPECT_EQ(
            ParaUtil::GetNewDataParaByType(kToken, 200, 5001, view.msgType, 10023),
            QStringLiteral("token=tok123&limit=200&startid=5001") + QString::fromLatin1(view.part));
    }
}

TEST(FeedBodies, SearchPageForEveryView) {
    for (const View& view : kViews) {
        SCOPED_TRACE(view.msgType);
        // The search body adds "way" after "limit" and puts the keys before the view part.
        EXPECT_EQ(ParaUtil::getSearchPara(kToken, 400, 200, 2, 5001, view.msgType, 10023, 4990, 350,
                                          7, kKeys),
                  QStringLiteral("token=tok123&offset=400&limit=200&way=2&maxMsgId=5001&"
                                 "startMaxMsgId=4990") +
                      kKeys + QString::fromLatin1(view.part) +
                      QStringLiteral("&total=350&newTotal=7"));
    }
}

TEST(FeedBodies, FirstPagesAsTheServiceExpectsThem) {
    EXPECT_EQ(ParaUtil::GetDataParaByType(kToken, 0, 200, 0, 1, 10023, 0, 0, 0),
              QStringLiteral("token=tok123&offset=0&limit=200&maxMsgId=0&startMaxMsgId=0&type=1&"
                             "total=0&newTotal=0"));

    GlobalValUtil globals;
    // A keyword with a space, "&" and "=" goes through BuildKeysParam; its "&" and "=" must come
    // out percent-encoded.
    ASSERT_TRUE(globals.SetKeys(QStringLiteral("上海 a&b=c")));
    globals.BuildKeysParam();
    const QString keys = globals.GetKeysParam();
    ASSERT_FALSE(keys.isEmpty());
    const QString body = ParaUtil::getSearchPara(kToken, 0, 200, 1, 0, 21, 10023, 0, 0, 0, keys);
    EXPECT_TRUE(body.endsWith(keys + QStringLiteral("&userid=10023&type=4&total=0&newTotal=0")))
        << body.toStdString();
    // A keyword's "&" and "=" never start another pair.
    EXPECT_FALSE(body.contains(QStringLiteral("a&b")));
    EXPECT_TRUE(body.contains(QStringLiteral("a%26b%3Dc")));
}

TEST(FeedBodies, TokenIsEncodedAndNegativeNumbersKeepTheirSign) {
    // The token is percent-encoded, "+" and "%" included, and negative numbers keep their minus
    // sign. An empty token gives "token=".
    EXPECT_EQ(ParaUtil::GetNewDataParaByType("a&b=c+d%", -1, -200, 3, 0),
              QStringLiteral("token=a%26b%3Dc%2Bd%25&limit=-1&startid=-200&type=3"));
    EXPECT_EQ(ParaUtil::GetDataPara(QByteArray(), -5, 200, 0, 0),
              QStringLiteral("token=&offset=-5&limit=200&maxMsgId=0&startMaxMsgId=0"));
}

TEST(FeedPaths, EveryRequestTypeAndView) {
    struct Case {
        qint32 apiType;
        qint32 msgType;
        qint32 searchApi;
        const char* url;
    };
    // Views 20 and 21 take the self paths whatever the search api is. Other searches take "search"
    // for api 1 and "fast_search" for 0 or 2. Type 99 has no address.
    const Case cases[] = {
        {REQ_GET_DATA, 0, 2, "/vd/msg/get_sub"},
        {REQ_GET_DATA, 10, 2, "/vd/msg/get_sub"},
        {REQ_GET_DATA, 20, 2, "/vd/msg/get_self_msgs"},
        {REQ_GET_DATA, 21, 2, "/vd/msg/get_self_msgs"},
        {REQ_GET_NEW_DATA, 1, 2, "/vd/msg/get_new_msgs"},
        {REQ_GET_NEW_DATA, 20, 2, "/vd/msg/get_self_new_msgs"},
        {REQ_GET_NEW_DATA, 21, 2, "/vd/msg/get_self_new_msgs"},
        {REQ_SEARCH_DATA, 0, 2, "/vd/msg/fast_search"},
        {REQ_SEARCH_DATA, 4, 1, "/vd/msg/search"},
        {REQ_SEARCH_DATA, 4, 0, "/vd/msg/fast_search"},
        {REQ_SEARCH_DATA, 20, 1, "/vd/msg/search_self"},
        {REQ_SEARCH_DATA, 21, 2, "/vd/msg/search_self"},
        {99, 0, 2, ""},
    };
    ServiceUrlTable table;
    ClientSettings settings;
    settings.host = QStringLiteral("feed.example");
    settings.httpsPort = 8443;
    table.setClientSettings(settings);
    table.InitServerUrls();
    GlobalValUtil globals;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apiType << "/" << c.msgType << "/" << c.searchApi);
        globals.mSearchApi = c.searchApi;
        Webapi_getData_New request(nullptr, c.apiType);
        request.globals = &globals;
        request.urlTable = &table;
        request.SetPara(QStringLiteral("token=x"), 0, c.msgType);
        // The address is the host and port from the settings plus the path.
        const QByteArray expected =
            *c.url ? QByteArray("https://feed.example:8443") + c.url : QByteArray();
        EXPECT_EQ(request.BuildUrl(), expected);
    }
}

TEST(FeedPaths, NoAddressWithoutAUrlTable) {
    Webapi_getData_New request(nullptr, REQ_GET_DATA);
    request.urlTable = nullptr;
    EXPECT_TRUE(request.BuildUrl().isEmpty());
    // A table whose server urls were never initialised gives no address either.
    ServiceUrlTable unset;
    request.urlTable = &unset;
    EXPECT_TRUE(request.BuildUrl().isEmpty());
}

TEST(FeedRequestDescriptor, PostWithFifteenSecondTimeouts) {
    ServiceUrlTable table;
    // No https port is set, so the expected url below has no port.
    ClientSettings settings;
    settings.host = QStringLiteral("feed.example");
    table.setClientSettings(settings);
    table.InitServerUrls();
    Webapi_getData_New request(nullptr, REQ_GET_DATA);
    request.urlTable = &table;
    request.total = 9;
    request.maxId = 9;
    request.SetPara(QStringLiteral("token=a&offset=0"), 0, 1);
    const CRequestPara* para = request.GetRequestPara();
    EXPECT_EQ(para->resolveTimeout, 0);
    EXPECT_EQ(para->connectTimeout, 15000);
    EXPECT_EQ(para->sendTimeout, 15000);
    EXPECT_EQ(para->receiveTimeout, 15000);
    EXPECT_EQ(para->method, CRequestPara::PostMethod);
    EXPECT_TRUE(para->contentType.isEmpty());
    EXPECT_EQ(para->postData, QStringLiteral("token=a&offset=0"));
    EXPECT_EQ(para->url, QByteArray("https://feed.example/vd/msg/get_sub"));
    EXPECT_EQ(request.url, para->url);
    // After SetPara and GetRequestPara, total and maxId read 0 although they were set to 9 before.
    EXPECT_EQ(request.total, 0);
    EXPECT_EQ(request.maxId, 0);
}

}  // namespace
