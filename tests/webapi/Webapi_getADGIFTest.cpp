/*
 * Tests Webapi_getADGIF against the shared fake service: a request asks kPath for the current GIF
 * advert, downloads the picture into a cache folder when needed, and reports through a single
 * callback. The fixture gives each test an empty parent folder whose KelvaroAD child is the cache.
 * offer() scripts the advert the service lists, and run() sets the cached version, runs once and
 * returns the callback's data. pictureFetches() tells downloads apart from listing requests, so
 * the tests can prove whether the picture was fetched at all.
 */
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_getADGIF.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

// The listing endpoint only; picture downloads go to paths under /files/advert/ and are counted by
// pictureFetches().
const QByteArray kPath = "/vd/other/get_gif_advert";

class GetAdGifTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        // Each test starts from the environment's reset state, because the environment is one
        // shared object.
        env->resetState();
        // Only the parent comes from freshDir; the KelvaroAD folder itself does not exist yet, so
        // tests that need cached files make it, and the "nothing cached" test relies on the
        // request making it.
        cache = freshDir(QStringLiteral("adcache")) + QStringLiteral("/KelvaroAD");
        // "GIF89a" plus 300 bytes makes a 306-byte picture; every size check in these tests is
        // against that length.
        picture = QByteArray("GIF89a") + QByteArray(300, 'g');
    }

    // A sizeInReply of -1 states the picture's real size, 0 states none, and any other value is
    // stated as given even when it is wrong.
    void offer(qint32 version, const QString& name, qint64 sizeInReply = -1) {
        FakeOfferedFile advert;
        advert.version = version;
        advert.name = name;
        advert.content = picture;
        advert.sizeInReply = sizeInReply;
        env->state().setGifAdvert(advert);
    }

    // cachedNo is the version the caller says it holds, -1 for none. Clearing first lets the count
    // check prove that one Run delivers exactly one callback.
    TDataCallback_tag run(Webapi_getADGIF& request, qint32 cachedNo) {
        request.SetPara(cachedNo, cache.toUtf8());
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    // Counts every download recorded by the fake service since the last reset or clearRequests(),
    // whether or not it succeeded.
    int pictureFetches() const {
        int fetches = 0;
        for (const FakeRequest& r : env->service().requests())
            fetches += r.path.startsWith("/files/advert/") ? 1 : 0;
        return fetches;
    }

    WebapiTestEnvironment* env = nullptr;
    QString cache;
    QByteArray picture;
    RecordingCallback callback;
};

TEST_F(GetAdGifTest, ANewVersionIsFetchedAndTheOldPictureDeleted) {
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/adgif_3.gif"), QByteArray(200, 'o')));
    offer(4, QStringLiteral("adgif_4.gif"));
    Webapi_getADGIF request(&callback);
    // Log lines are counted only from this mark on, so output from earlier tests cannot match.
    const qint64 mark = env->logMark();

    const TDataCallback_tag result = run(request, 3);

    const QList<FakeRequest> asked = env->service().requestsFor(kPath);
    ASSERT_EQ(asked.size(), 1);
    // The listing asks for one advert only.
    EXPECT_EQ(asked[0].body, "limit=1");
    EXPECT_EQ(result.type, REQ_GET_GIF_ADVERT);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.count, 4);
    EXPECT_EQ(result.fileName, cache + QStringLiteral("/adgif_4.gif"));
    EXPECT_EQ(readFile(result.fileName), picture);
    EXPECT_EQ(entries(cache), QStringList{QStringLiteral("adgif_4.gif")});
    EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UI",
                                 "del error gif success: " + cache.toUtf8() + "/adgif_3.gif"),
              1);
}

// Version 3 is both cached and offered, so only the size decides. A file that is short, longer or
// absent is downloaded again, and its path is returned. A whole file is left alone, and fileName
// stays empty. With no size stated (0), even a truncated file counts as good.
TEST_F(GetAdGifTest, TheCachedVersionIsFetchedAgainOnlyWhenItsSizeIsNotTheStatedOne) {
    const struct {
        const char* name;
        QByteArray cached;   // adgif_3.gif in the folder
        qint64 sizeInReply;  // -1: the picture's own size
        bool fetched;
    } cases[] = {
        {"whole", picture, -1, false},
        {"cut short", picture.left(100), -1, true},
        {"longer", picture + "tail", -1, true},
        {"missing", QByteArray(), -1, true},
        {"the service states no size", picture.left(100), 0, false},
    };
    const QString cached = cache + QStringLiteral("/adgif_3.gif");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().clearRequests();
        // Each case starts from an empty folder and a clean request log, so no case sees another's
        // file or downloads.
        QDir(cache).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(cache));
        // Only the "missing" case uses a null QByteArray; picture.left(100) is not null, so every
        // other case writes a file.
        if (!c.cached.isNull()) {
            ASSERT_TRUE(writeFile(cached, c.cached));
        }
        offer(3, QStringLiteral("adgif_3.gif"), c.sizeInReply);
        Webapi_getADGIF request(&callback);

        const TDataCallback_tag result = run(request, 3);

        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.count, 3);
        EXPECT_EQ(pictureFetches(), c.fetched ? 1 : 0);
        EXPECT_EQ(result.fileName, c.fetched ? cached : QString());
        EXPECT_EQ(readFile(cached), c.fetched ? picture : c.cached);
    }
}

TEST_F(GetAdGifTest, WithNothingCachedTheFolderIsMadeAndNothingDeleted) {
    offer(1, QStringLiteral("adgif_1.gif"));
    Webapi_getADGIF request(&callback);
    const qint64 mark = env->logMark();

    // -1 states that nothing is cached, and the KelvaroAD folder was never made.
    const TDataCallback_tag result = run(request, -1);

    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(readFile(cache + QStringLiteral("/adgif_1.gif")), picture);
    // Neither an INFO nor an ERROR delete line may appear, because there was no old picture to
    // remove.
    EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UI", "del error gif"), 0);
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_UI", "del error gif"), 0);
}

// The stated size is one byte more than the picture, so every download fails the check. The
// request tries MaxAttempts times, deletes each bad download, and then gives up with -1 and no
// local path.
TEST_F(GetAdGifTest, AWrongSizeIsTriedThreeTimesAndLeavesNothing) {
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/adgif_3.gif"), QByteArray(200, 'o')));
    offer(4, QStringLiteral("adgif_4.gif"), picture.size() + 1);
    Webapi_getADGIF request(&callback);
    const qint64 mark = env->logMark();

    const TDataCallback_tag result = run(request, 3);

    EXPECT_EQ(result.code, -1);
    EXPECT_TRUE(result.fileName.isEmpty());
    EXPECT_TRUE(request.mLocalPath.isEmpty());
    EXPECT_EQ(pictureFetches(), Webapi_getADGIF::MaxAttempts);
    EXPECT_EQ(env->countLogLines(mark, "INFO", "GIFAD", "del old exe success: "),
              Webapi_getADGIF::MaxAttempts);
    // The old version is deleted only after a good download, so a failed update keeps it.
    EXPECT_EQ(entries(cache), QStringList{QStringLiteral("adgif_3.gif")})
        << "the cached picture stays when no new one arrived";
}

TEST_F(GetAdGifTest, HostileNamesStayInsideTheCacheFolder) {
    // Every name points somewhere inside this test's own folders, so even a regression writes
    // nothing elsewhere.
    const QString outside = QFileInfo(cache).absolutePath();
    const QString further = QFileInfo(outside).absolutePath();
    struct Case {
        QString name;
        QString stored;  // empty: nothing may be stored
    };
    // Names with directory parts, including a backslash and an absolute path, are cut to their
    // last component. Names with no usable file name ("..", a trailing slash, empty) are refused
    // with -1.
    const Case cases[] = {
        {QStringLiteral("../escaped.gif"), QStringLiteral("escaped.gif")},
        {QStringLiteral("../../escaped.gif"), QStringLiteral("escaped.gif")},
        {QStringLiteral("..\\escaped.gif"), QStringLiteral("escaped.gif")},
        {outside + QStringLiteral("/absolute.gif"), QStringLiteral("absolute.gif")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("sub/"), QString()},
        {QString(), QString()},
    };
    // One request serves all cases, so each case raises the version to be seen as a new advert.
    Webapi_getADGIF request(&callback);
    int version = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The cache folder is removed each time, so the request must make it again, and
        // entries(cache) shows only this case's file.
        QDir(cache).removeRecursively();
        offer(++version, c.name);

        const TDataCallback_tag result = run(request, -1);

        EXPECT_EQ(entries(outside), QStringList{QStringLiteral("KelvaroAD")});
        EXPECT_FALSE(QFile::exists(further + QStringLiteral("/escaped.gif")));
        if (c.stored.isEmpty()) {
            EXPECT_EQ(result.code, -1);
            EXPECT_TRUE(result.fileName.isEmpty());
            EXPECT_TRUE(entries(cache).isEmpty());
        } else {
            EXPECT_EQ(result.code, 0);
            EXPECT_EQ(result.fileName, cache + QLatin1Char('/') + c.stored);
            EXPECT_EQ(entries(cache), QStringList{c.stored});
        }
    }
}

// The new version reuses the old file name, so deleting "the old picture" after the download would
// remove the one just stored; the test expects the new content at that path.
TEST_F(GetAdGifTest, ANewPictureUnderTheOldNameIsNotDeletedAfterwards) {
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/adgif_3.gif"), QByteArray(200, 'o')));
    offer(4, QStringLiteral("adgif_3.gif"));
    Webapi_getADGIF request(&callback);

    const TDataCallback_tag result = run(request, 3);

    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.fileName, cache + QStringLiteral("/adgif_3.gif"));
    EXPECT_EQ(readFile(result.fileName), picture);
}

TEST_F(GetAdGifTest, AFolderThatCannotBeMadeFailsEveryAttemptWithoutAFetch) {
    // A plain file stands where the cache's parent folder should be, so the folder can never be
    // made.
    const QString blocker = freshDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    ASSERT_TRUE(writeFile(blocker, "a file where the folder should be"));
    offer(2, QStringLiteral("adgif_2.gif"));
    Webapi_getADGIF request(&callback);
    // SetPara is called directly, because run() would use the fixture's working cache.
    request.SetPara(-1, (blocker + QStringLiteral("/KelvaroAD")).toUtf8());

    request.Run();

    EXPECT_EQ(callback.last().code, -1);
    EXPECT_TRUE(callback.last().fileName.isEmpty());
    // Making the folder fails before each download, so no picture request is sent at all.
    EXPECT_EQ(pictureFetches(), 0);
}

TEST_F(GetAdGifTest, AnUnreadableReplyKeepsTheLastValues) {
    ASSERT_TRUE(QDir().mkpath(cache));
    // The file is whole, so the first run succeeds without a download and records version 5 and
    // its name.
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/adgif_5.gif"), picture));  // whole, cached
    offer(5, QStringLiteral("adgif_5.gif"));
    Webapi_getADGIF request(&callback);
    ASSERT_EQ(run(request, 5).code, 0);

    // "size" is text rather than a number, so the reply cannot be read.
    env->service().script(kPath, FakeReply::service(0, QJsonObject{{"version", 6},
                                                                   {"name", "adgif_6.gif"},
                                                                   {"size", "big"},
                                                                   {"download_url", "https://x"}}));
    const TDataCallback_tag result = run(request, 5);

    EXPECT_EQ(result.code, ERR_PARSE_REPLY);
    // A reply that fails to parse leaves mVersion and mName from the last good run.
    EXPECT_EQ(request.mVersion, 5);
    EXPECT_EQ(request.mName, QStringLiteral("adgif_5.gif"));
    // Covers both runs: the whole cached file was not fetched, and the bad reply fetched nothing.
    EXPECT_EQ(pictureFetches(), 0);
}

}  // namespace
