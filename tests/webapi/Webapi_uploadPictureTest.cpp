/*
 * Tests the upload of identity pictures: Webapi_uploadPicture reads the pictures it is given,
 * shrinks any above MaxPictureBytes into a JPEG copy in the data folder, and posts them with the
 * token and user id as one multipart body. The fixture points the global token and user at a test
 * member and restores both in TearDown. upload sets the list, runs the request once and returns
 * the single callback, and sentFiles pulls the file parts out of the one request that was sent.
 */
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_uploadPicture.h"
#include "winhttp/TMultipartData.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

const QByteArray kPath = "/vd/user/upload_picture";
// The fixed boundary of the request; both the Content-Type header and the body are compared
// against it.
const QByteArray kBoundary = "---------------------------7da30d3390726";

// The local date and time counted as if it were UTC, as upload file names carry it.
qint64 localAsUtc(const QDateTime& local) {
    return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
}

class UploadPictureTest : public ::testing::Test {
protected:
    // Saves the singletons' token and user before replacing them, so TearDown can put them back;
    // the test member's token and id are what the body must carry.
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMemberWithToken(env->state(), QStringLiteral("certified"));
        util = MiscUtil::instance();
        savedToken = util->localUserInfo.token;
        savedUser = GlobalValUtil::instance()->mUserInfo.get();
        util->localUserInfo.token = member->token;
        userinfo_tag user;
        user.userid = member->userId;
        GlobalValUtil::instance()->mUserInfo.set(user);
        pictures = freshDir(QStringLiteral("pictures"));
        // Images left in the data folder by earlier tests are removed, since shrunken copies are
        // written there and tests read them back by name.
        for (const QString& name : entries(util->dataDir)) {
            if (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".jpg")))
                QFile::remove(QDir(util->dataDir).filePath(name));
        }
    }

    void TearDown() override {
        util->localUserInfo.token = savedToken;
        GlobalValUtil::instance()->mUserInfo.set(savedUser);
    }

    QString picture(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(pictures).filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    QString pngPicture(const QString& name, int width, int height) const {
        const QString path = QDir(pictures).filePath(name);
        EXPECT_TRUE(noiseImage(width, height, 11).save(path, "PNG"));
        return path;
    }

    // Clears the callback first so the count check means exactly one callback for this run.
    TDataCallback_tag upload(Webapi_uploadPicture& request, const QList<PictureItem>& items) {
        request.SetPictures(items);
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    // Parts without a file name are the token and userid fields and are left out; with no request
    // or more than one, the list stays empty and the size checks fail.
    QList<FakeFormPart> sentFiles() const {
        QList<FakeFormPart> files;
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        if (sent.size() != 1)
            return files;
        for (const FakeFormPart& part : sent[0].multipartParts()) {
            if (!part.fileName.isEmpty())
                files.append(part);
        }
        return files;
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    MiscUtil* util = nullptr;
    QString savedToken;
    userinfo_tag savedUser;
    QString pictures;
    RecordingCallback callback;
};

TEST_F(UploadPictureTest, TheBodyHoldsTokenUseridThenOnePartPerPictureInListOrder) {
    const QByteArray front = noiseJpeg(120, 80, 1);
    const QByteArray back = noiseJpeg(80, 120, 2);
    QList<PictureItem> items{{1, picture(QStringLiteral(u"身份证 正面.jpg"), front)},
                             {2, picture(QStringLiteral("back.JPEG"), back)}};
    Webapi_uploadPicture request(&callback);
    request.SetPictures(items);
    // The request must keep its own copy of the list, since clearing the caller's list here
    // changes nothing that is sent.
    items.clear();  // the dialog's list may change while the upload runs
    // The seconds in the names are taken during Run, so they must fall between these two readings,
    // both in local-as-UTC form.
    const qint64 before = localAsUtc(QDateTime::currentDateTime());

    request.Run();

    const qint64 after = localAsUtc(QDateTime::currentDateTime());
    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
    const QList<FakeFormPart> files = sentFiles();
    ASSERT_EQ(files.size(), 2);
    const QRegularExpression frontName(
        QStringLiteral("^%1-idnumfront-(\\d+)\\.jpg$").arg(member->userId));
    const QRegularExpression backName(
        QStringLiteral("^%1-idnumrever-(\\d+)\\.JPEG$").arg(member->userId));
    const auto frontMatch = frontName.match(QString::fromUtf8(files[0].fileName));
    const auto backMatch = backName.match(QString::fromUtf8(files[1].fileName));
    ASSERT_TRUE(frontMatch.hasMatch()) << files[0].fileName.toStdString();
    ASSERT_TRUE(backMatch.hasMatch()) << files[1].fileName.toStdString();
    for (const auto& match : {frontMatch, backMatch}) {
        EXPECT_GE(match.captured(1).toLongLong(), before);
        EXPECT_LE(match.captured(1).toLongLong(), after);
    }

    const QByteArray open = "--" + kBoundary + "\r\n";
    // Token, then userid, then one file part per picture in list order, each part ending in CRLF,
    // with the closing boundary after the last.
    const QByteArray expected =
        open + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" + member->token.toUtf8() +
        "\r\n" + open + "Content-Disposition: form-data; name=\"userid\"\r\n\r\n" +
        QByteArray::number(member->userId) + "\r\n" + open +
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + files[0].fileName +
        "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + front + "\r\n" + open +
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + files[1].fileName +
        "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + back + "\r\n" + "--" + kBoundary +
        "--\r\n";
    EXPECT_TRUE(sent[0].body == expected) << "the multipart body differs";

    const TDataCallback_tag result = callback.last();
    EXPECT_EQ(result.type, REQ_UPLOAD_PICTURE);
    EXPECT_EQ(result.code, 0);
    // count, mData and the service's stored pictures all show the two pictures accepted.
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(request.mData, 2);
    EXPECT_EQ(env->state().authPictures(member->userId).size(), 2);
}

TEST_F(UploadPictureTest, APictureOfAtMostOneMebibyteIsSentUnchanged) {
    QByteArray licence = noiseJpeg(500, 400, 3);
    // A file of exactly MaxPictureBytes is still within the limit, so it must go out byte for
    // byte.
    ASSERT_LT(licence.size(), Webapi_uploadPicture::MaxPictureBytes);
    // Padded after the end-of-image marker to exactly the limit.
    licence.append(QByteArray(Webapi_uploadPicture::MaxPictureBytes - licence.size(), '\0'));
    Webapi_uploadPicture request(&callback);
    const qint64 mark = env->logMark();

    const TDataCallback_tag result =
        upload(request, {{3, picture(QStringLiteral("licence.jpg"), licence)}});

    EXPECT_EQ(result.code, 0);
    const QList<FakeFormPart> files = sentFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].data == licence);
    EXPECT_TRUE(files[0].fileName.startsWith(QByteArray::number(member->userId) + "-license-"));
    EXPECT_TRUE(files[0].fileName.endsWith(".jpg"));
    // No scale= line means no shrinking pass ran.
    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "UploadPic", "scale="), 0);
}

TEST_F(UploadPictureTest, ALargePngIsSentAsAHalfSizeJpegUnderItsOwnName) {
    const QString png = pngPicture(QStringLiteral("scan.png"), 800, 600);
    // The noise PNG must exceed the limit, or the test would never reach the shrinking path.
    ASSERT_GT(QFileInfo(png).size(), Webapi_uploadPicture::MaxPictureBytes);
    const QByteArray original = readFile(png);
    Webapi_uploadPicture request(&callback);
    const qint64 mark = env->logMark();

    const TDataCallback_tag result = upload(request, {{4, png}});

    EXPECT_EQ(result.code, 0);
    const QList<FakeFormPart> files = sentFiles();
    ASSERT_EQ(files.size(), 1);
    // The sent name keeps .png and the word promise for kind 4, while the bytes are a JPEG at half
    // size, 800x600 down to 400x300.
    EXPECT_TRUE(files[0].fileName.endsWith(".png"));
    EXPECT_TRUE(files[0].fileName.startsWith(QByteArray::number(member->userId) + "-promise-"));
    EXPECT_EQ(jpegSize(files[0].data), QSize(400, 300));
    EXPECT_TRUE(files[0].data.startsWith("\xFF\xD8")) << "the copy is a JPEG";
    // The shrunken copy is kept in the data folder under the picture's own file name and holds
    // exactly what was sent.
    const QString copy = QDir(util->dataDir).filePath(QStringLiteral("scan.png"));
    EXPECT_TRUE(readFile(copy) == files[0].data);
    EXPECT_TRUE(readFile(png) == original) << "the chosen picture is never changed";
    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "UploadPic", "scale=2"), 1);
    // The prefix scale= also matches scale=2, so a count of 1 for both means a single pass.
    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "UploadPic", "scale="), 1);
}

TEST_F(UploadPictureTest, APictureThatStaysTooLargeIsDrawnSmallerFromTheOriginalEachPass) {
    // The ASSERT on passes below requires this picture to stay above the limit after the first
    // pass.
    const QString big = picture(QStringLiteral("huge.jpg"), noiseJpeg(3000, 2000, 5, 2));
    Webapi_uploadPicture request(&callback);
    const qint64 mark = env->logMark();

    const TDataCallback_tag result = upload(request, {{7, big}});

    EXPECT_EQ(result.code, 0);
    const QList<FakeFormPart> files = sentFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_LE(files[0].data.size(), Webapi_uploadPicture::MaxPictureBytes);
    const int passes = env->countLogLines(mark, "DEBUG", "UploadPic", "scale=");
    ASSERT_GE(passes, 2);
    // Pass n logs scale=2n, each exactly once: the divisor grows by 2 per pass instead of
    // doubling.
    for (int pass = 1; pass <= passes; ++pass) {
        EXPECT_EQ(
            env->countLogLines(mark, "DEBUG", "UploadPic", "scale=" + QByteArray::number(2 * pass)),
            1);
    }
    // Each pass draws from the original at the new divisor, so three passes end at scale=6 and
    // 3000/6 by 2000/6, 500x333, not at a halving of the previous result.
    const int divisor = 2 * passes;
    EXPECT_EQ(jpegSize(files[0].data), QSize(3000 / divisor, 2000 / divisor));
}

TEST_F(UploadPictureTest, APictureThatCannotBeReadFailsTheUploadWithoutSendingIt) {
    const QImage noise = noiseImage(700, 700, 9);
    // Raw pixel bytes, not an encoded image, large enough to exceed the limit.
    const QByteArray garbage(reinterpret_cast<const char*>(noise.constBits()),
                             qsizetype(noise.sizeInBytes()));
    ASSERT_GT(garbage.size(), Webapi_uploadPicture::MaxPictureBytes);
    QByteArray cutJpeg = noiseJpeg(1400, 1000, 4);
    ASSERT_GT(cutJpeg.size(), Webapi_uploadPicture::MaxPictureBytes);
    cutJpeg[0] = 'x';  // no longer starts like a JPEG
    struct Case {
        const char* name;
        QString path;
    };
    // Every large row has to be decoded before it can be shrunk, so an unreadable one fails; the
    // last row's file is never written at all.
    const Case cases[] = {
        {"a large file that is no JPEG", picture(QStringLiteral("noise.jpg"), garbage)},
        {"a large JPEG whose start is damaged", picture(QStringLiteral("broken.jpg"), cutJpeg)},
        {"a large file that is no PNG", picture(QStringLiteral("noise.png"), garbage)},
        {"a large file that is no bitmap", picture(QStringLiteral("noise.bmp"), garbage)},
        {"a large file of another type", picture(QStringLiteral("noise.tiff"), garbage)},
        {"a file that is gone", QDir(pictures).filePath(QStringLiteral("gone.jpg"))},
    };
    const QString good = picture(QStringLiteral("good.jpg"), noiseJpeg(40, 40, 1));
    Webapi_uploadPicture request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared per row so the empty check below covers only this row.
        env->service().clearRequests();

        // The readable first picture does not carry the upload: one bad picture fails the whole
        // run with ERR_REQUEST_FAILED and nothing is sent.
        const TDataCallback_tag result = upload(request, {{1, good}, {3, c.path}});

        EXPECT_EQ(result.type, REQ_UPLOAD_PICTURE);
        EXPECT_EQ(result.code, ERR_REQUEST_FAILED);
        EXPECT_TRUE(env->service().requests().isEmpty());
    }
}

TEST_F(UploadPictureTest, APictureChosenFromTheDataFolderKeepsItsOriginal) {
    const QString inData = QDir(util->dataDir).filePath(QStringLiteral("again.png"));
    ASSERT_TRUE(noiseImage(800, 600, 12).save(inData, "PNG"));
    const QByteArray original = readFile(inData);
    Webapi_uploadPicture request(&callback);

    // Although the picture already lies in the data folder, its shrunken copy goes to the path
    // CopyPathFor gives, so the original keeps its bytes.
    const TDataCallback_tag result = upload(request, {{5, inData}});

    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(readFile(inData) == original);
    const QList<FakeFormPart> files = sentFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(jpegSize(files[0].data), QSize(400, 300));
    // Both the picture and its copy are removed so they do not stay behind in the shared data
    // folder.
    QFile::remove(inData);
    QFile::remove(Webapi_uploadPicture::CopyPathFor(inData, util->dataDir));
}

TEST_F(UploadPictureTest, ServiceAndTransportFailuresKeepTheLastData) {
    const QString small = picture(QStringLiteral("small.jpg"), noiseJpeg(40, 40, 1));
    Webapi_uploadPicture request(&callback);
    // A first successful upload of one picture, after which each failing row must still report a
    // count of 1.
    ASSERT_EQ(upload(request, {{1, small}}).code, 0);
    ASSERT_EQ(request.mData, 1);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        qint32 status;
    };
    // Each row breaks one thing, the token, the user id, the reply's data field, the HTTP status
    // or the reply body, and expects its own code.
    const Case cases[] = {
        {"an unknown token", [this] { util->localUserInfo.token = QStringLiteral("stale"); }, 203},
        {"another member's id",
         [this] {
             userinfo_tag other;
             other.userid = member->userId + 1;
             GlobalValUtil::instance()->mUserInfo.set(other);
         },
         205},
        {"data that is no number",
         [this] { env->service().script(kPath, FakeReply::service(0, "two")); }, ERR_PARSE_REPLY},
        {"not found", [this] { env->service().script(kPath, FakeReply::page(404)); },
         ERR_CLIENT_REQUEST},
        {"an empty reply",
         [this] { env->service().script(kPath, FakeReply::raw(200, QByteArray())); }, ERR_NO_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(upload(request, {{1, small}}).code, c.status);
        EXPECT_EQ(callback.last().count, 1);
        // The token and user are put back after each row so the next row breaks only its own
        // thing.
        util->localUserInfo.token = member->token;
        userinfo_tag user;
        user.userid = member->userId;
        GlobalValUtil::instance()->mUserInfo.set(user);
    }
}

TEST_F(UploadPictureTest, AnAbortedUploadSendsNothingAndHasNoReply) {
    const QString small = picture(QStringLiteral("id.jpg"), noiseJpeg(40, 30, 2));
    Webapi_uploadPicture request(&callback);
    // An Abort made before Run makes the run end with ERR_NO_REPLY and no request at all.
    request.Abort();

    const TDataCallback_tag result = upload(request, {{1, small}});

    EXPECT_EQ(result.type, REQ_UPLOAD_PICTURE);
    EXPECT_EQ(result.code, ERR_NO_REPLY);
    EXPECT_TRUE(env->service().requests().isEmpty());
}

}  // namespace
