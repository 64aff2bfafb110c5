/*
 * Tests the self-update download: Webapi_updateVersion fetches the file at a given URL, checks its
 * announced size and its signature against the update key in the client settings, and only after
 * both pass leaves it at the target path as an executable. UpdateKeyGuard installs the public half
 * of a per-test key pair for the length of one test. runUpdate sets the parameters and runs the
 * request once, and each test then inspects the callback code, the target file, the directory and
 * the requests the test service received.
 */
#include "core/MiscUtil.h"
#include "platform/UpdateSignature.h"
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_updateVersion.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

// The update-signing key of the client settings, set for one test and put back afterwards.
class UpdateKeyGuard {
public:
    // Copies the current settings so the destructor can restore them whole, then replaces only
    // updatePublicKey with the key as base64 text; an empty key gives an empty string.
    explicit UpdateKeyGuard(const QByteArray& publicKey)
        : m_saved(MiscUtil::instance()->clientSettings()) {
        ClientSettings settings = m_saved;
        settings.updatePublicKey = QString::fromLatin1(publicKey.toBase64());
        MiscUtil::instance()->setClientSettings(settings);
    }
    ~UpdateKeyGuard() { MiscUtil::instance()->setClientSettings(m_saved); }
    // Copying is deleted so that only one guard ever restores the saved settings.
    UpdateKeyGuard(const UpdateKeyGuard&) = delete;
    UpdateKeyGuard& operator=(const UpdateKeyGuard&) = delete;

private:
    ClientSettings m_saved;
};

class UpdateVersionTest : public ::testing::Test {
protected:
    // keys.first signs and keys.second verifies, as the field comment says; target lives in a
    // fresh empty directory so its entries can be compared exactly.
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->reset();
        keys = UpdateSignature::generateKeyPair();
        dir = freshDir(QStringLiteral("update"));
        target = dir + QStringLiteral("/tovan-new");
        program = QByteArray(
                      "\x7f"
                      "ELF pretend program ") +
                  noiseJpeg(32, 32, 7);
    }

    // The signature is appended to the data, so a signed file is longer than program and the
    // announced size must include it.
    QByteArray signedBy(const QByteArray& privateKey, const QByteArray& data) const {
        return data + UpdateSignature::sign(data, privateKey);
    }

    // Builds the https address of a path on the local test service, on the port it listens on.
    QByteArray served(const QByteArray& path) const {
        return "https://localhost:" + QByteArray::number(env->port()) + path;
    }

    // Clears the callback first so the count check means exactly one callback for this run, then
    // returns that callback's code.
    qint32 runUpdate(Webapi_updateVersion& request, const QByteArray& path, qint32 size) {
        request.SetPara(size, served(path), target);
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_UPDATE_VERSION);
        return callback.last().code;
    }

    WebapiTestEnvironment* env = nullptr;
    std::pair<QByteArray, QByteArray> keys;  // private, public
    QString dir;
    QString target;
    QByteArray program;
    RecordingCallback callback;
};

TEST_F(UpdateVersionTest, ASignedCompleteDownloadBecomesTheNewExecutable) {
    UpdateKeyGuard key(keys.second);
    const QByteArray file = signedBy(keys.first, program);
    env->service().serveFile("/files/update/good", file);
    Webapi_updateVersion request(&callback);

    EXPECT_EQ(runUpdate(request, "/files/update/good", qint32(file.size())), 0);

    // The target keeps the appended signature, so its bytes equal the served file and verifyFile
    // can check it again in place.
    EXPECT_EQ(readFile(target), file);
    EXPECT_TRUE(UpdateSignature::verifyFile(target, keys.second));
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    // Only the target is left in the directory: no partial or temporary file remains after
    // success.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("tovan-new")});
    // mDownload records what was asked for: the URL, the announced size and the target path.
    EXPECT_EQ(request.mDownload.url, served("/files/update/good"));
    EXPECT_EQ(request.mDownload.size, file.size());
    EXPECT_EQ(request.mDownload.filePath, target);
}

TEST_F(UpdateVersionTest, NothingThatFailsTheChecksTakesTheExecutablesName) {
    UpdateKeyGuard key(keys.second);
    const auto otherKeys = UpdateSignature::generateKeyPair();
    const QByteArray good = signedBy(keys.first, program);
    QByteArray tampered = good;
    // Index 10 lies inside the program's leading text, before the appended signature, so the
    // signature no longer matches the content.
    tampered[10] = char(tampered[10] ^ 0x01);
    const QByteArray foreign = signedBy(otherKeys.first, program);
    env->service().serveFile("/files/update/good", good);
    env->service().serveFile("/files/update/tampered", tampered);
    env->service().serveFile("/files/update/foreign", foreign);
    env->service().serveFile("/files/update/unsigned", program);

    struct Case {
        const char* name;
        QByteArray path;
        qint32 size;
    };
    // Each row fails a different check: an announced size one too high or one too low, altered
    // content, a signature from another key, no signature, and a path the service does not serve.
    const Case cases[] = {
        {"one byte less than announced", "/files/update/good", qint32(good.size()) + 1},
        {"one byte more than announced", "/files/update/good", qint32(good.size()) - 1},
        {"a changed byte", "/files/update/tampered", qint32(tampered.size())},
        {"signed with another key", "/files/update/foreign", qint32(foreign.size())},
        {"no signature", "/files/update/unsigned", qint32(program.size())},
        {"a missing file", "/files/update/none", 0},
    };
    Webapi_updateVersion request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is rewritten before each row so the row can show that the earlier download
        // survives its failure.
        ASSERT_TRUE(writeFile(target, "an earlier download"));
        // Log lines are counted from this mark, so the count covers this row's run only.
        const qint64 mark = env->logMark();

        EXPECT_EQ(runUpdate(request, c.path, c.size), -1);

        EXPECT_EQ(readFile(target), "an earlier download");
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("tovan-new")});
        // Each failing run writes this INFO line exactly once, while the target still holds the
        // earlier bytes and no other entry is left behind.
        EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UPDATE", "del old exe success: "), 1);
    }
}

TEST_F(UpdateVersionTest, WithoutAnUpdateKeyNothingIsFetched) {
    UpdateKeyGuard key{QByteArray()};
    const QByteArray file = signedBy(keys.first, program);
    env->service().serveFile("/files/update/good", file);
    Webapi_updateVersion request(&callback);

    EXPECT_EQ(runUpdate(request, "/files/update/good", qint32(file.size())), -1);

    // With an empty key the run fails before any request reaches the service, and nothing is
    // written into the directory.
    EXPECT_TRUE(env->service().requests().isEmpty());
    EXPECT_TRUE(entries(dir).isEmpty());
}

TEST_F(UpdateVersionTest, AnAbortedDownloadFetchesNothingAndFails) {
    UpdateKeyGuard key(keys.second);
    const QByteArray file = signedBy(keys.first, program);
    env->service().serveFile("/files/update/aborted", file);
    Webapi_updateVersion request(&callback);
    // An Abort made before Run still holds when Run starts: the run fails with -1, never contacts
    // the service and creates no target.
    request.Abort();

    EXPECT_EQ(runUpdate(request, "/files/update/aborted", qint32(file.size())), -1);

    EXPECT_TRUE(env->service().requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
