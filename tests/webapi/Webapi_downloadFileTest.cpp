/*
 * Tests for Webapi_downloadFile. Run asks /vd/other/get_download_info with a form of token and
 * type, then downloads the offered document to the chosen path. An existing file there is replaced
 * only by a complete download. The callback carries REQ_DOWNLOAD_FILE, a code, and the requested
 * kind in value. A service refusal returns its status and downloads nothing, a failed download
 * returns -1 and keeps the member's file, and an unreadable info reply returns ERR_PARSE_REPLY.
 */
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_downloadFile.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

const QByteArray kPath = "/vd/other/get_download_info";

class DownloadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMemberWithToken(env->state(), QStringLiteral("downloader"));
        token = member->token;
        dir = freshDir(QStringLiteral("document"));
        // The target name has non-ASCII characters, a space and parentheses, and the tests expect
        // the file under exactly this name.
        target = dir + QStringLiteral(u"/承诺书 (1).doc");
        letter.name = QStringLiteral(u"承诺书.doc");
        letter.content = QStringLiteral(u"承诺书\n本人承诺……\n").toUtf8() + QByteArray(5000, 'd');
    }

    // The parameters are set again from the fixture's token on every call, so a test can change
    // the token before running.
    TDataCallback_tag run(Webapi_downloadFile& request, qint32 kind) {
        request.SetPara(token, kind, target);
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    QString token;
    QString dir;
    QString target;
    FakeOfferedFile letter;
    RecordingCallback callback;
};

TEST_F(DownloadFileTest, TheDocumentIsSavedWhereTheMemberChose) {
    env->state().setDocument(1, letter);
    ASSERT_TRUE(writeFile(target, "an older letter"));
    Webapi_downloadFile request(&callback);

    const TDataCallback_tag result = run(request, 1);

    const QList<FakeRequest> asked = env->service().requestsFor(kPath);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].body, "token=" + token.toUtf8() + "&type=1");
    EXPECT_EQ(result.type, REQ_DOWNLOAD_FILE);
    EXPECT_EQ(result.code, 0);
    // value echoes the kind that was asked for.
    EXPECT_EQ(result.value, 1);
    EXPECT_EQ(readFile(target), letter.content);
    // Only the target is left in the folder, so no temporary download file remains.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral(u"承诺书 (1).doc")});
    EXPECT_EQ(request.mName, letter.name);
    EXPECT_EQ(request.mSize, letter.content.size());
    EXPECT_TRUE(request.mUrl.startsWith(QStringLiteral("https://localhost:")));
}

TEST_F(DownloadFileTest, AFailedDownloadKeepsTheMembersFile) {
    struct Case {
        const char* name;
        qint64 sizeInReply;
        QByteArray downloadUrl;
    };
    // sizeInReply lets the info reply announce a wrong size: one more than the content means too
    // few bytes arrive, and one less means too many.
    const Case cases[] = {
        {"fewer bytes than the size", letter.content.size() + 1, {}},
        {"more bytes than the size", letter.content.size() - 1, {}},
        {"an address that is not https", -1,
         "http://localhost:" + QByteArray::number(env->port()) + "/files/document/1"},
        {"an error page", -1,
         "https://localhost:" + QByteArray::number(env->port()) + "/files/none"},
    };
    Webapi_downloadFile request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOfferedFile offered = letter;
        offered.sizeInReply = c.sizeInReply;
        offered.downloadUrl = c.downloadUrl;
        env->state().setDocument(1, offered);
        ASSERT_TRUE(writeFile(target, "an older letter"));

        const TDataCallback_tag result = run(request, 1);

        // Every download failure gives -1, unlike service refusals, which keep the service's
        // status.
        EXPECT_EQ(result.code, -1);
        EXPECT_EQ(result.value, 1);
        EXPECT_EQ(readFile(target), "an older letter");
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral(u"承诺书 (1).doc")});
    }
}

TEST_F(DownloadFileTest, AServiceRefusalDownloadsNothing) {
    env->state().setDocument(1, letter);
    Webapi_downloadFile request(&callback);
    struct Case {
        const char* name;
        QString token;
        qint32 kind;
        qint32 status;
    };
    const Case cases[] = {
        {"no token", QString(), 1, 201},
        {"an unknown token", QStringLiteral("stale"), 1, 203},
        {"a kind without a document", token, 2, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are cleared, so the count of 1 below shows that only the info question was
        // asked.
        env->service().clearRequests();
        token = c.token;
        const TDataCallback_tag result = run(request, c.kind);

        EXPECT_EQ(result.code, c.status);
        EXPECT_EQ(result.value, c.kind);
        EXPECT_EQ(env->service().requests().size(), 1) << "only the question, no download";
        EXPECT_TRUE(entries(dir).isEmpty());
    }
}

TEST_F(DownloadFileTest, FormCharactersInTheTokenArriveIntact) {
    // The token contains every character that is special in a form body, plus non-ASCII text.
    token = QStringLiteral(u"a&b=c+d%e 令牌");
    Webapi_downloadFile request(&callback);

    run(request, 1);

    const QList<FakeRequest> asked = env->service().requestsFor(kPath);
    ASSERT_EQ(asked.size(), 1);
    // Each special character is percent-encoded (& as %26, = as %3D, + as %2B, % as %25, a space
    // as %20) and the Chinese text as its UTF-8 bytes.
    EXPECT_EQ(asked[0].body, "token=a%26b%3Dc%2Bd%25e%20%E4%BB%A4%E7%89%8C&type=1");
    EXPECT_EQ(asked[0].formValues().value(QStringLiteral("token")), token);
    // Decoding gives back the exact token, and only two fields, so no character in it split the
    // form.
    EXPECT_EQ(asked[0].formValues().size(), 2);
}

TEST_F(DownloadFileTest, AnUnreadableInfoReplyDownloadsNothing) {
    Webapi_downloadFile request(&callback);
    // "12 kB" is not a number, so the reply is rejected before the https address in it is ever
    // fetched.
    env->service().script(
        kPath, FakeReply::service(
                   0, QJsonObject{{"url", "https://x/y"}, {"name", "a.doc"}, {"size", "12 kB"}}));

    const TDataCallback_tag result = run(request, 1);

    EXPECT_EQ(result.code, ERR_PARSE_REPLY);
    EXPECT_EQ(env->service().requests().size(), 1);
    EXPECT_TRUE(entries(dir).isEmpty());
}

}  // namespace
