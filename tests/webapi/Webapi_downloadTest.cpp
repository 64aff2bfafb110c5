/*
 * Tests Webapi_download::DownloadFile. Given a CDownloadPara with timeouts, an address, an
 * announced size and a target path, it GETs an https address into a separate file beside the
 * target. The target is replaced only when exactly the announced size arrived and any check passed
 * as the third argument accepts that file. It returns 0 on success and -1 otherwise, and each
 * failure leaves the old file with no leftovers. Bad addresses, a negative size or a missing
 * folder fail without contacting the service; the second argument labels the log lines.
 */
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_download.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->reset();
        dir = freshDir(QStringLiteral("download"));
        target = dir + QStringLiteral("/document.doc");
    }

    // Builds an https address on the fake service's port.
    QByteArray served(const QByteArray& path) const {
        return "https://localhost:" + QByteArray::number(env->port()) + path;
    }

    CDownloadPara para(const QByteArray& url, qint32 size) const {
        CDownloadPara p;
        p.connectTimeout = 15000;
        p.sendTimeout = 15000;
        p.receiveTimeout = 15000;
        p.url = url;
        p.size = size;
        p.filePath = target;
        return p;
    }

    WebapiTestEnvironment* env = nullptr;
    QString dir;
    QString target;
};

TEST_F(DownloadTest, AFileOfExactlyTheAnnouncedSizeReplacesTheOldOne) {
    // The content's byte count is announced as the size, so this download matches exactly.
    const QByteArray content = noiseJpeg(64, 64, 1);
    env->service().serveFile("/files/t/exact", content);
    ASSERT_TRUE(writeFile(target, "the member's old file"));

    EXPECT_EQ(Webapi_download::DownloadFile(para(served("/files/t/exact"), qint32(content.size())),
                                            "downloadFile"),
              0);

    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("document.doc")});
    const QList<FakeRequest> sent = env->service().requestsFor("/files/t/exact");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
}

TEST_F(DownloadTest, AnyOtherOutcomeRemovesThePartialFileAndKeepsTheOldOne) {
    const QByteArray content(1000, 'x');
    // The 404 page's own length is used to size one case, proving that a matching byte count alone
    // does not make an error page acceptable.
    const QByteArray page = FakeReply::page(404).body;
    env->service().serveFile("/files/t/full", content);
    env->service().serveFile("/files/t/short", content.left(999));
    env->service().serveFile("/files/t/long", content + 'y');
    // Per the case that uses it, this file is served so that the connection ends before the
    // announced 2000 bytes.
    env->service().serveFile("/files/t/cut", content, 2000);

    struct Case {
        const char* name;
        QByteArray url;
        qint32 size;
        bool reachesService;
    };
    const Case cases[] = {
        {"one byte short", served("/files/t/short"), 1000, true},
        {"one byte long", served("/files/t/long"), 1000, true},
        {"an error page", served("/files/t/missing"), 1000, true},
        {"an error page of exactly the announced size", served("/files/t/missing"),
         qint32(page.size()), true},
        {"the connection ends before the announced length", served("/files/t/cut"), 2000, true},
        {"a negative size", served("/files/t/full"), -1, false},
        {"a plain http address",
         "http://localhost:" + QByteArray::number(env->port()) + "/files/t/full", 1000, false},
        {"a file address", "file:///etc/hostname", 1000, false},
        {"an address without a scheme", "localhost/files/t/full", 1000, false},
        {"no address", QByteArray(), 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().clearRequests();
        ASSERT_TRUE(writeFile(target, "the member's old file"));
        const qint64 mark = env->logMark();

        EXPECT_EQ(Webapi_download::DownloadFile(para(c.url, c.size), "downloadFile"), -1);

        EXPECT_EQ(readFile(target), "the member's old file");
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("document.doc")});
        EXPECT_EQ(env->service().requests().size(), c.reachesService ? 1 : 0);
        // Each case that reached the service logs one successful deletion, which is the removal of
        // the partial file.
        EXPECT_EQ(env->countLogLines(mark, "INFO", "downloadFile", "del old exe success: "),
                  c.reachesService ? 1 : 0);
        // No log line ends with the target's name, so the file that was deleted is never the
        // member's own.
        EXPECT_EQ(env->countLogLines(mark, "INFO", "downloadFile", "document.doc\n"), 0)
            << "the member's own file must never be the one deleted";
    }
}

TEST_F(DownloadTest, AFolderThatDoesNotExistFailsWithoutAnExchange) {
    env->service().serveFile("/files/t/exact", "abc");
    CDownloadPara p = para(served("/files/t/exact"), 3);
    p.filePath = dir + QStringLiteral("/missing/document.doc");

    // The missing folder is not created, and no request is sent.
    EXPECT_EQ(Webapi_download::DownloadFile(p, "downloadFile"), -1);

    EXPECT_TRUE(env->service().requests().isEmpty());
    EXPECT_FALSE(QDir(dir + QStringLiteral("/missing")).exists());
}

TEST_F(DownloadTest, ACheckThatRefusesTheFileKeepsTheOldOne) {
    env->service().serveFile("/files/t/exact", "new bytes");
    ASSERT_TRUE(writeFile(target, "old"));
    QString looked;

    const qint32 result = Webapi_download::DownloadFile(
        para(served("/files/t/exact"), 9), "downloadFile", [&looked](const QString& part) {
            looked = part;
            return readFile(part) == "something else";
        });

    EXPECT_EQ(result, -1);
    // The checked file sits in the target's folder under a different name, so replacing the target
    // never crosses folders.
    EXPECT_EQ(QFileInfo(looked).absolutePath(), QFileInfo(target).absolutePath())
        << "the check sees the complete file beside the target";
    EXPECT_NE(looked, target);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("document.doc")});
}

}  // namespace
