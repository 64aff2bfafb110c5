/*
 * Tests Webapi_getADV, which posts a limit and type to kPath, appends each reply's text adverts to
 * mAdverts, and may replace the global top advert link. SetUp gives GlobalValUtil's mTopAdvUrl a
 * known value, so every test can see whether a run wrote it. lines() renders the accumulated
 * adverts as "id:short_msg" for compact comparisons. Replies that fail, or that report a count of
 * 0, leave both the list and the link as they were.
 */
#include "core/GlobalValUtil.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_getADV.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray kPath = "/vd/other/get_text_advert";

class GetAdvTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        // GlobalValUtil is a single instance shared by all tests, so its link is set here rather
        // than relying on an earlier test's value.
        GlobalValUtil::instance()->mTopAdvUrl.set(QStringLiteral("https://example.com/before"));
    }

    static QStringList lines(const Webapi_getADV& request) {
        QStringList shown;
        for (const TAdver_Tag2& advert : request.mAdverts.get())
            shown.append(QString::number(advert.id) + QLatin1Char(':') + advert.short_msg);
        return shown;
    }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
};

TEST_F(GetAdvTest, EveryRunAppendsItsAdvertsAndMayReplaceTheTopLink) {
    // The texts mix non-ASCII characters with '&', and the URL holds a query string, to show that
    // fields arrive unchanged through form encoding and JSON.
    env->state().setTextAdverts(
        {{7, QStringLiteral(u"上海—北京 专线"), QStringLiteral(u"每日发车 & 全程跟踪"),
          QStringLiteral("https://example.com/a?x=1&y=2")},
         {8, QStringLiteral("second"), QStringLiteral("hint"), QStringLiteral("https://b")}},
        QStringLiteral("https://example.com/top"));
    Webapi_getADV request(&callback);

    request.Run();

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // 1000 and 0 are the limit and type a fresh request sends.
    EXPECT_EQ(sent[0].body, "limit=1000&type=0");
    ASSERT_EQ(callback.count(), 1);
    EXPECT_EQ(callback.last().type, REQ_GET_TEXT_ADVERT);
    EXPECT_EQ(callback.last().code, 0);
    const QList<TAdver_Tag2> adverts = request.mAdverts.get();
    ASSERT_EQ(adverts.size(), 2);
    EXPECT_EQ(adverts[0].id, 7);
    EXPECT_EQ(adverts[0].short_msg, QStringLiteral(u"上海—北京 专线"));
    EXPECT_EQ(adverts[0].full_msg, QStringLiteral(u"每日发车 & 全程跟踪"));
    EXPECT_EQ(adverts[0].url, QStringLiteral("https://example.com/a?x=1&y=2"));
    EXPECT_EQ(GlobalValUtil::instance()->mTopAdvUrl.get(),
              QStringLiteral("https://example.com/top"));

    // A second run with no top link appends and keeps the link.
    env->state().setTextAdverts({{9, QStringLiteral("third"), {}, {}}}, QString());
    // The same request object runs again, so the third advert joins the first two instead of
    // replacing them.
    request.Run();

    EXPECT_EQ(lines(request), (QStringList{QStringLiteral(u"7:上海—北京 专线"),
                                           QStringLiteral("8:second"), QStringLiteral("9:third")}));
    EXPECT_EQ(GlobalValUtil::instance()->mTopAdvUrl.get(),
              QStringLiteral("https://example.com/top"));
}

TEST_F(GetAdvTest, RepliesThatBringNoAdvertsChangeNothing) {
    Webapi_getADV request(&callback);
    // The baseline run has no top link, so mTopAdvUrl keeps SetUp's value, and every case below
    // checks that value too.
    env->state().setTextAdverts({{1, QStringLiteral("kept"), {}, {}}}, QString());
    request.Run();
    ASSERT_EQ(lines(request), QStringList{QStringLiteral("1:kept")});

    const QJsonObject entry{{"id", 5}, {"short_msg", "new"}, {"full_msg", ""}, {"url", ""}};
    QJsonObject noUrl = entry;
    // One element lacking "url" rejects the whole reply, the well-formed element included.
    noUrl.remove("url");
    struct Case {
        const char* name;
        FakeReply reply;
        qint32 status;
    };
    const Case cases[] = {
        {"count 0 with adverts",
         FakeReply::service(
             0,
             QJsonObject{{"count", 0}, {"topAdvUrl", "https://x"}, {"detail", QJsonArray{entry}}}),
         0},
        {"an advert without url",
         FakeReply::service(0, QJsonObject{{"count", 2},
                                           {"topAdvUrl", "https://x"},
                                           {"detail", QJsonArray{entry, noUrl}}}),
         ERR_PARSE_REPLY},
        {"an id that is no number",
         FakeReply::service(0, QJsonObject{{"count", 1},
                                           {"topAdvUrl", "https://x"},
                                           {"detail", QJsonArray{QJsonObject{{"id", "five"},
                                                                             {"short_msg", "a"},
                                                                             {"full_msg", "b"},
                                                                             {"url", "c"}}}}}),
         ERR_PARSE_REPLY},
        {"no detail", FakeReply::service(0, QJsonObject{{"count", 1}, {"topAdvUrl", "https://x"}}),
         ERR_PARSE_REPLY},
        {"a service error", FakeReply::service(999, {}, "unknow error"), 999},
        {"a server error", FakeReply::page(501), ERR_SERVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kPath, c.reply);
        request.Run();

        // A service status such as 999 is passed on as it is, while an HTTP 501 page maps to
        // ERR_SERVER.
        EXPECT_EQ(callback.last().code, c.status);
        EXPECT_EQ(lines(request), QStringList{QStringLiteral("1:kept")});
        EXPECT_EQ(GlobalValUtil::instance()->mTopAdvUrl.get(),
                  QStringLiteral("https://example.com/before"));
    }
}

TEST_F(GetAdvTest, TheLimitIsSent) {
    env->state().setTextAdverts(
        {{1, QStringLiteral("a"), {}, {}}, {2, QStringLiteral("b"), {}, {}}}, QString());
    Webapi_getADV request(&callback);
    // mLimit is read when Run builds the body, so setting it beforehand changes what is sent.
    request.mLimit = 1;

    request.Run();

    EXPECT_EQ(env->service().requestsFor(kPath).value(0).body, "limit=1&type=0");
    // The fake service honours the limit, so only the first of the two adverts comes back.
    EXPECT_EQ(lines(request), QStringList{QStringLiteral("1:a")});
}

}  // namespace
