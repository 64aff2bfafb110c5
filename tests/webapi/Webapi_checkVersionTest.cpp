/*
 * Tests for Webapi_checkVersion. Run POSTs the form body "type=N" to /vd/other/check_app_update
 * and delivers the offered release through one REQ_CHECK_VERSION callback, also keeping the values
 * in the request's own members. A check that fails, through a service status, unusable data or an
 * HTTP error, reports its own code, while the callback still carries the last release that was
 * read successfully. The size may arrive as JSON text or as a number, and it is always delivered
 * as decimal text.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_checkVersion.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The path used both to script replies and to look up the requests the fake service received.
const QByteArray kPath = "/vd/other/check_app_update";

class CheckVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        // The fake state is reset before each test, so the release offered comes only from what
        // that test sets.
        env->resetState();
    }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
};

// Only the size is left to the caller, so the tests can vary its JSON type and value, such as
// "4321", 98765, "oops" or "-5", while the other fields stay fixed.
QJsonObject releaseData(const QJsonValue& size) {
    return QJsonObject{
        {"name", QStringLiteral(u"Tovan 新版")},
        {"version_code", "1.2.0.5"},
        {"release_date", "2024-03-01"},
        {"size", size},
        {"download_url", "https://localhost/files/update/tovan-1.2.0.5"},
    };
}

TEST_F(CheckVersionTest, AsksWithTheClientTypeAndDeliversTheOfferedRelease) {
    FakeRelease release;
    release.versionCode = QStringLiteral("1.2.0.5");
    release.name = QStringLiteral(u"Tovan 新版");
    release.releaseDate = QStringLiteral("2024-03-01");
    // The release carries no explicit size, so the expected "4321" comes from these 4321 bytes of
    // content.
    release.content = QByteArray(4321, 'p');
    env->state().setRelease(release);
    Webapi_checkVersion request(&callback);
    // SetType(1) becomes the whole request body, "type=1".
    request.SetType(1);

    request.Run();

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body, "type=1");

    ASSERT_EQ(callback.count(), 1);
    const TDataCallback_tag result = callback.last();
    EXPECT_EQ(result.type, REQ_CHECK_VERSION);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.versionCode, "1.2.0.5");
    EXPECT_EQ(result.fileName, QStringLiteral(u"Tovan 新版"));
    EXPECT_EQ(result.size, "4321");
    EXPECT_EQ(result.releaseDate, "2024-03-01");
    // The fake service points the download at itself, so the expected address carries the
    // environment's port.
    EXPECT_EQ(result.downloadUrl, "https://localhost:" + QByteArray::number(env->port()) +
                                      "/files/update/tovan-1.2.0.5");
    // The request's members mirror what the callback delivered.
    EXPECT_EQ(request.mVersionCode, result.versionCode);
    EXPECT_EQ(request.mSize, result.size);
    EXPECT_EQ(request.mDownloadUrl, result.downloadUrl);
}

TEST_F(CheckVersionTest, AFailedCheckKeepsTheLastReleaseRead) {
    Webapi_checkVersion request(&callback);
    // A first successful run sets the baseline release; the same request object is then reused for
    // every failing case.
    env->service().script(kPath, FakeReply::service(0, releaseData("4321")));
    request.Run();
    ASSERT_EQ(callback.last().code, 0);

    QJsonObject noDate = releaseData("4321");
    noDate.remove("release_date");
    // This case changes both the version and the size, so if a failed parse adopted some fields
    // before failing, the version check below would catch it.
    QJsonObject otherVersion = releaseData("oops");
    otherVersion["version_code"] = "9.9.9.9";
    struct Case {
        const char* name;
        FakeReply reply;
        qint32 status;
    };
    // A service status such as 204 is passed through as is. Structural problems in a successful
    // reply give ERR_PARSE_REPLY, and an HTTP 404 page gives ERR_CLIENT_REQUEST.
    const Case cases[] = {
        {"a service error", FakeReply::service(204, {}, "para error"), 204},
        {"data without release_date", FakeReply::service(0, noDate), ERR_PARSE_REPLY},
        {"a size that is no number", FakeReply::service(0, otherVersion), ERR_PARSE_REPLY},
        {"a negative size", FakeReply::service(0, releaseData("-5")), ERR_PARSE_REPLY},
        {"success without data", FakeReply::service(0), ERR_PARSE_REPLY},
        {"not JSON", FakeReply::raw(200, "<html>maintenance</html>"), ERR_PARSE_REPLY},
        {"not found", FakeReply::page(404), ERR_CLIENT_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kPath, c.reply);
        request.Run();

        // last() is used rather than count(), because the callback records every run of the loop.
        const TDataCallback_tag result = callback.last();
        EXPECT_EQ(result.code, c.status);
        EXPECT_EQ(result.versionCode, "1.2.0.5");
        EXPECT_EQ(result.size, "4321");
        EXPECT_EQ(result.releaseDate, "2024-03-01");
        EXPECT_EQ(request.mName, QStringLiteral(u"Tovan 新版"));
    }
}

TEST_F(CheckVersionTest, ASizeGivenAsANumberReadsLikeItsText) {
    Webapi_checkVersion request(&callback);
    // A JSON number 98765 must be delivered as the text "98765", just like a size given as a
    // string.
    env->service().script(kPath, FakeReply::service(0, releaseData(98765)));

    request.Run();

    EXPECT_EQ(callback.last().code, 0);
    EXPECT_EQ(callback.last().size, "98765");
}

}  // namespace
