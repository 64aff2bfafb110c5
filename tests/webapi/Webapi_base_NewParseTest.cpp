/*
 * Unit tests for the static reading helpers of Webapi_base_New and the pieces around it, run
 * without any service. Most tests are tables of inputs, each paired with its output or with the
 * ParseError it must throw. HelperRequest uses using declarations to make the protected POST and
 * delivery helpers callable. It also points GetRequestPara at the base's own requestPara, so the
 * helpers' effects can be read there.
 */
#include "webapi/Webapi_base_New.h"

#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/ScriptedRequest.h"
#include "webapi/ManualResetEvent.h"
#include "webapi/RequestTypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The envelope needs both status and msg; msg may be null or empty but not absent. Status may be a
// JSON number or a string of digits ("217" reads as 217). An empty string, a leading space, a
// boolean, a number beyond qint32 range, a missing key, a non-object, truncated JSON and an empty
// reply all throw.
TEST(WebapiBaseParseTest, TheEnvelopeIsReadOrRefused) {
    struct Case {
        const char* reply;
        bool parses;
        qint32 status;
    };
    const Case cases[] = {
        {R"({"status":0,"msg":"ok"})", true, 0},
        {R"({"status":"217","msg":"x","data":{}})", true, 217},
        {R"({"status":-3,"msg":null})", true, -3},
        {R"({ "status" : 5 , "msg" : "" })", true, 5},
        {R"({"status":"","msg":"x"})", false, 0},
        {R"({"status":" 5","msg":"x"})", false, 0},
        {R"({"status":true,"msg":"x"})", false, 0},
        {R"({"status":99999999999,"msg":"x"})", false, 0},
        {R"({"status":0})", false, 0},
        {R"({"msg":"x"})", false, 0},
        {R"("status")", false, 0},
        {R"({"status":0,"msg":"x")", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        if (c.parses) {
            EXPECT_EQ(Webapi_base_New::ParseEnvelope(QString::fromUtf8(c.reply)).status, c.status);
        } else {
            EXPECT_THROW(Webapi_base_New::ParseEnvelope(QString::fromUtf8(c.reply)),
                         Webapi_base_New::ParseError);
        }
    }
}

// ReadInt accepts a JSON number or its digit text, and ReadText gives a number's text form. A
// fraction such as 1.5, an object or a missing key throws instead of being coerced.
TEST(WebapiBaseParseTest, MembersAreReadThroughTheirTextForm) {
    const QJsonObject object{{"n", 12},
                             {"s", "12"},
                             {"t", QStringLiteral(u"\u676D\u5DDE")},
                             {"f", 1.5},
                             {"o", QJsonObject{{"a", 1}}}};
    EXPECT_EQ(Webapi_base_New::ReadInt(object, "n"), 12);
    EXPECT_EQ(Webapi_base_New::ReadInt(object, "s"), 12);
    EXPECT_EQ(Webapi_base_New::ReadText(object, "n"), QStringLiteral("12"));
    EXPECT_EQ(Webapi_base_New::ReadText(object, "t"), QStringLiteral(u"\u676D\u5DDE"));
    EXPECT_THROW(Webapi_base_New::ReadInt(object, "f"), Webapi_base_New::ParseError);
    EXPECT_THROW(Webapi_base_New::ReadInt(object, "o"), Webapi_base_New::ParseError);
    EXPECT_THROW(Webapi_base_New::ReadInt(object, "missing"), Webapi_base_New::ParseError);
    EXPECT_THROW(Webapi_base_New::ReadText(object, "missing"), Webapi_base_New::ParseError);
}

// With an explicit today, a timestamp on that date shows only its time. Any other date gets the
// prefix, including a later one. Traced: "... 08:05:33" on today gives "08:05", while "8:5" comes
// back as "8:5", taken as written. A time with no date, and even an empty input, also get the
// prefix.
TEST(WebapiBaseDateTest, DatesOtherThanTodayGetTheYesterdayPrefix) {
    const QString today = QStringLiteral("2024-03-09");
    const QString yesterday = QStringLiteral(u"\u6628\u5929 ");
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"2024-03-09 08:05:33", "08:05"},
        {"2024-03-08 17:30:00", yesterday + "17:30"},
        {"2023-03-09 17:30:00", yesterday + "17:30"},
        {"2024-03-10 00:00:01", yesterday + "00:00"},
        {"17:30:00", yesterday + "17:30"},
        {"2024-03-09 8:5", "8:5"},
        {"", yesterday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(Webapi_base_New::FormatPostDate(c.input, today), c.expected);
    }
    // Without a today argument the current date is used. Either result is accepted because the
    // clock may pass midnight between the two calls. mid(11, 5) takes hh:mm out of "yyyy-MM-dd
    // hh:mm:ss".
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    const QString shown = Webapi_base_New::FormatPostDate(now);
    EXPECT_TRUE(shown == now.mid(11, 5) || shown.startsWith(yesterday)) << shown.toStdString();
}

// An unset event times out and returns false. One set() releases both waiting threads (woken
// reaches 2), and the event stays set for a later wait(0) until reset() clears it.
TEST(ManualResetEventTest, StaysSetForEveryWaiterUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(std::chrono::milliseconds(1)));

    std::atomic<int> woken{0};
    // Wait's result is added as 0 or 1, so woken counts the threads that saw the event.
    std::thread a([&] { woken += event.wait(std::chrono::seconds(10)); });
    std::thread b([&] { woken += event.wait(std::chrono::seconds(10)); });
    event.set();
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
    EXPECT_TRUE(event.wait(std::chrono::milliseconds(0)));

    event.reset();
    EXPECT_FALSE(event.isSet());
}

// A fresh request keeps the callback it was given, has its done event unset, its result text empty
// and is not aborted.
TEST(WebapiBaseConstructionTest, StartsWithNothingDoneAndAnEmptyResult) {
    RecordingCallback callback;
    ScriptedRequest request(&callback, "https://localhost/");
    EXPECT_EQ(request.callback, &callback);
    EXPECT_FALSE(request.doneEvent.isSet());
    EXPECT_TRUE(request.resultText.isEmpty());
    EXPECT_FALSE(request.IsAborted());
}

// The return value is the reply's status, and out is written only for status 0 with readable data.
// 301 leaves 42 in place. A missing or non-numeric data member throws, and out still holds 42.
TEST(WebapiBaseParseTest, NumberRepliesCommitTheirDataOnlyForStatusZero) {
    qint32 out = 7;
    EXPECT_EQ(Webapi_base_New::ParseIntData(R"({"status":0,"msg":"","data":"42"})", out), 0);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(Webapi_base_New::ParseIntData(R"({"status":301,"msg":"no","data":5})", out), 301);
    EXPECT_EQ(out, 42) << "a refusal keeps the last answer";
    EXPECT_THROW(Webapi_base_New::ParseIntData(R"({"status":0,"msg":""})", out),
                 Webapi_base_New::ParseError);
    EXPECT_THROW(Webapi_base_New::ParseIntData(R"({"status":0,"msg":"","data":"x"})", out),
                 Webapi_base_New::ParseError);
    EXPECT_EQ(out, 42);
}

// DataObject demands an object in data; a missing member, an array or a string throws. ObjectsOf
// returns every element of an array of objects, an empty list for an empty array, and throws if
// any single element is not an object.
TEST(WebapiBaseParseTest, DataObjectsAndListsOfObjectsAreCheckedWhole) {
    const auto envelope = [](const char* reply) {
        return Webapi_base_New::ParseEnvelope(QString::fromUtf8(reply));
    };
    EXPECT_EQ(Webapi_base_New::DataObject(envelope(R"({"status":0,"msg":"","data":{"a":1}})"), "t")
                  .value("a")
                  .toInt(),
              1);
    for (const char* reply : {R"({"status":0,"msg":""})", R"({"status":0,"msg":"","data":[]})",
                              R"({"status":0,"msg":"","data":"x"})"}) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(Webapi_base_New::DataObject(envelope(reply), "t"),
                     Webapi_base_New::ParseError);
    }

    const QJsonArray objects{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
    const QList<QJsonObject> read = Webapi_base_New::ObjectsOf(objects, "t");
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1].value("id").toInt(), 2);
    EXPECT_TRUE(Webapi_base_New::ObjectsOf(QJsonArray(), "t").isEmpty());
    EXPECT_THROW(Webapi_base_New::ObjectsOf(QJsonArray{QJsonObject{{"id", 1}}, 3}, "t"),
                 Webapi_base_New::ParseError);
}

// Exposes the description and delivery helpers of the base.
class HelperRequest : public Webapi_base_New {
public:
    using Webapi_base_New::Deliver;
    using Webapi_base_New::FormPost;
    using Webapi_base_New::JsonPost;
    using Webapi_base_New::Webapi_base_New;
    // Points at the base's own requestPara, so each helper call can be checked there.
    CRequestPara* GetRequestPara() override { return &requestPara; }
};

// FormPost sets the body and the POST method, clears the content type, and sets the resolve
// time-out to 0 and the other three to 15000 ms. JsonPost sets application/json with the same
// method and time-outs.
TEST(WebapiBaseHelperTest, OrdinaryPostsGetTheOrdinaryTimeoutsAndTheirContentType) {
    HelperRequest request(nullptr);
    // Set first so the test shows FormPost replacing them.
    request.requestPara.contentType = QStringLiteral("application/json");
    request.requestPara.method = CRequestPara::UploadMethod;
    CRequestPara* para = request.FormPost(ServiceUrl::CheckUsername, QStringLiteral("a=1&b=2"));
    ASSERT_EQ(para, &request.requestPara);
    EXPECT_EQ(para->postData, QStringLiteral("a=1&b=2"));
    EXPECT_EQ(para->method, CRequestPara::PostMethod);
    EXPECT_TRUE(para->contentType.isEmpty());
    EXPECT_EQ(para->resolveTimeout, 0);
    EXPECT_EQ(para->connectTimeout, 15000);
    EXPECT_EQ(para->sendTimeout, 15000);
    EXPECT_EQ(para->receiveTimeout, 15000);

    para = request.JsonPost(ServiceUrl::MsgUpload, QStringLiteral("{}"));
    EXPECT_EQ(para->contentType, QStringLiteral("application/json"));
    EXPECT_EQ(para->method, CRequestPara::PostMethod);
    EXPECT_EQ(para->connectTimeout, 15000);
}

// Deliver passes type and status to the callback; the optional function edits the data just before
// it goes out. The second call shows value back at 0, so nothing carries over from the first. With
// no callback the call returns without effect.
TEST(WebapiBaseHelperTest, DeliverHandsTypeStatusAndTheClassFieldsToTheCallback) {
    RecordingCallback callback;
    HelperRequest request(&callback);
    request.Deliver(REQ_CHECK_USER, 217, [](TDataCallback_tag& data) { data.value = 3; });
    request.Deliver(REQ_SET_PERMISSION, 0);
    ASSERT_EQ(callback.count(), 2);
    const TDataCallback_tag first = callback.results()[0].data;
    EXPECT_EQ(first.type, REQ_CHECK_USER);
    EXPECT_EQ(first.code, 217);
    EXPECT_EQ(first.value, 3);
    EXPECT_EQ(callback.last().type, REQ_SET_PERMISSION);
    EXPECT_EQ(callback.last().value, 0);

    HelperRequest orphan(nullptr);
    orphan.Deliver(REQ_CHECK_USER, 0);  // nobody to tell: nothing happens
}

// For every index below UrlCount, the slot and the plain index give the same non-empty URL, and
// requestUrl is its UTF-8 bytes. Full URLs start with the configured host, while narrowUrl keeps
// only the path.
TEST(ServiceUrlSlotTest, EverySlotNamesItsEntryOfTheTable) {
    ClientSettings settings;
    settings.host = QStringLiteral("freight.example.net");
    ServiceUrlTable table;
    table.setClientSettings(settings);
    // The host is set before the table is built; the expected URLs carry it.
    table.InitServerUrls();
    for (int index = 0; index < ServiceUrlTable::UrlCount; ++index) {
        SCOPED_TRACE(index);
        const auto slot = ServiceUrl(index);
        EXPECT_FALSE(table.url(slot).isEmpty());
        EXPECT_EQ(table.url(slot), table.url(index));
        EXPECT_EQ(table.requestUrl(slot), table.url(index).toUtf8());
    }
    EXPECT_EQ(table.requestUrl(ServiceUrl::Login),
              QByteArray("https://freight.example.net/vd/user/login"));
    EXPECT_EQ(table.requestUrl(ServiceUrl::UnlockDevice),
              QByteArray("https://freight.example.net/vd/user/unlock_device"));
    EXPECT_EQ(table.narrowUrl(ServiceUrl::MsgGetSub), QByteArray("/vd/msg/get_sub"));
}

}  // namespace
