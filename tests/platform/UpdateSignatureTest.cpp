/*
 * Tests UpdateSignature, which signs a body with a 32-byte private key and appends the 64-byte
 * Ed25519 signature to it, and which verifies a file by splitting off the last 64 bytes and
 * checking them against the rest with a 32-byte public key. Two key pairs are made once for the
 * whole suite and shared by every test, while each test writes its files into its own temporary
 * folder. Verification must refuse any change of a bit, a wrong or malformed key, a misplaced or
 * missing signature, and a file over MaxFileSize. signFile appends a signature in place and
 * stripSignature removes it, and a signed program still runs.
 */
#include "platform/UpdateSignature.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

class UpdateSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Key generation runs once per suite rather than once per test; the static inline members
        // keep the pairs across tests.
        std::tie(s_privateKey, s_publicKey) = UpdateSignature::generateKeyPair();
        std::tie(s_otherPrivateKey, s_otherPublicKey) = UpdateSignature::generateKeyPair();
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(s_privateKey.size(), 32);
        ASSERT_EQ(s_publicKey.size(), 32);
    }

    QString write(const QString& name, const QByteArray& data) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT can only return from a void function and this one
        // returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(data), data.size());
        return path;
    }

    QByteArray signedContent(const QByteArray& body) const {
        // The file layout under test is the body immediately followed by its signature.
        return body + UpdateSignature::sign(body, s_privateKey);
    }

    static inline QByteArray s_privateKey, s_publicKey, s_otherPrivateKey, s_otherPublicKey;
    QTemporaryDir m_dir;
};

TEST_F(UpdateSignatureTest, AGoodSignatureIsAccepted) {
    // A body of a few megabytes plus 17 odd bytes exercises reading a larger file whose size is
    // not a round number.
    const QByteArray body = randomBytes(3 * 1024 * 1024 + 17);
    const QString path = write("tovan-new", signedContent(body));
    EXPECT_TRUE(UpdateSignature::verifyFile(path, s_publicKey));
    // The key as it is kept in the settings: base64 text.
    const QString keyText = QString::fromLatin1(s_publicKey.toBase64());
    EXPECT_TRUE(UpdateSignature::verifyFile(path, UpdateSignature::decodePublicKey(keyText)));
    // One byte of body is enough.
    EXPECT_TRUE(UpdateSignature::verifyFile(write("one", signedContent("x")), s_publicKey));
}

TEST_F(UpdateSignatureTest, OneFlippedBitAnywhereIsRefused) {
    const QByteArray content = signedContent(randomBytes(4096));
    const int size = int(content.size());
    // For 4096 + 64 bytes the indices are two body bytes, the last body byte (size - 65), the
    // first signature byte (size - 64), the last byte of the signature's first 32-byte half (size
    // - 33) and the very last byte; bits 0 and 7 flip the lowest and highest bit.
    for (int index : {0, 1000, size - 65, size - 64, size - 33, size - 1}) {
        for (int bit : {0, 7}) {
            SCOPED_TRACE(testing::Message() << "byte " << index << " bit " << bit);
            QByteArray damaged = content;
            damaged[index] = char(damaged[index] ^ (1 << bit));
            EXPECT_FALSE(UpdateSignature::verifyFile(write("tovan-new", damaged), s_publicKey));
        }
    }
    // The same content undamaged still verifies, so the refusals above came from the flipped bits.
    EXPECT_TRUE(UpdateSignature::verifyFile(write("tovan-new", content), s_publicKey));
}

TEST_F(UpdateSignatureTest, WrongOrMalformedKeysAreRefused) {
    const QString path = write("tovan-new", signedContent(randomBytes(1000)));
    const QByteArray keys[] = {
        s_otherPublicKey,   QByteArray(),         s_publicKey.left(31),
        s_publicKey + '\0', QByteArray(32, '\0'), s_privateKey,
    };
    for (const QByteArray& key : keys) {
        SCOPED_TRACE(key.toHex().toStdString());
        EXPECT_FALSE(UpdateSignature::verifyFile(path, key));
    }
}

TEST_F(UpdateSignatureTest, FilesWithoutAValidSignatureAreRefused) {
    const QByteArray body = randomBytes(2000);
    const QByteArray signature = UpdateSignature::sign(body, s_privateKey);
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"plain file", body},
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"signature only", UpdateSignature::sign(QByteArray(), s_privateKey)},
        {"trailing byte after the signature", body + signature + '\n'},
        {"signature of another body", randomBytes(2000) + signature},
        {"signed by another key", body + UpdateSignature::sign(body, s_otherPrivateKey)},
        {"signature in front", signature + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UpdateSignature::verifyFile(write("tovan-new", c.content), s_publicKey));
    }
    EXPECT_FALSE(UpdateSignature::verifyFile(m_dir.filePath("missing"), s_publicKey));
    // A missing path and a folder are refused without any error other than false.
    EXPECT_FALSE(UpdateSignature::verifyFile(m_dir.path(), s_publicKey));  // a folder
}

TEST_F(UpdateSignatureTest, AnOversizedFileIsRefusedUnread) {
    const QString path = m_dir.filePath("huge");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize extends the file without writing, so the size check has to refuse it from its size
    // and not by reading it.
    ASSERT_TRUE(file.resize(UpdateSignature::MaxFileSize + 1));  // sparse: costs no disk
    file.close();
    EXPECT_FALSE(UpdateSignature::verifyFile(path, s_publicKey));
}

// RFC 8032 section 7.1, tests 1 and 2: the signatures other Ed25519 tools make verify here.
TEST_F(UpdateSignatureTest, MatchesPublishedEd25519Vectors) {
    struct Vector {
        QByteArray privateKey, publicKey, message, signature;
    };
    const Vector vectors[] = {
        {QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
         QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
         QByteArray(),
         QByteArray::fromHex(
             "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821"
             "590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
        {QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"),
         QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
         QByteArray::fromHex("72"),
         QByteArray::fromHex(
             "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e"
             "43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(UpdateSignature::sign(v.message, v.privateKey).toHex(), v.signature.toHex());
    const Vector& second = vectors[1];
    const QString path = write("vector", second.message + second.signature);
    EXPECT_TRUE(UpdateSignature::verifyFile(path, second.publicKey));
    EXPECT_TRUE(UpdateSignature::verifyData(second.message + second.signature, second.publicKey));
    // The first vector's public key refuses the second vector's signed file.
    EXPECT_FALSE(UpdateSignature::verifyFile(path, vectors[0].publicKey));
}

TEST_F(UpdateSignatureTest, PublicKeyTextMustBeBase64OfThirtyTwoBytes) {
    const QString good = QString::fromLatin1(s_publicKey.toBase64());
    EXPECT_EQ(UpdateSignature::decodePublicKey(good), s_publicKey);
    // Surrounding whitespace is trimmed before decoding.
    EXPECT_EQ(UpdateSignature::decodePublicKey("  " + good + "\n"), s_publicKey);
    const QString bad[] = {
        QString(),
        QStringLiteral("not base64!"),
        QString::fromLatin1(s_publicKey.left(31).toBase64()),
        QString::fromLatin1((s_publicKey + "x").toBase64()),
        good.left(good.size() - 2),
        good + QStringLiteral("AAAA"),
        QStringLiteral(u"中文"),
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(UpdateSignature::decodePublicKey(text).isEmpty());
    }
}

TEST_F(UpdateSignatureTest, SigningNeedsAThirtyTwoByteKeyAndKeyPairsDiffer) {
    EXPECT_TRUE(UpdateSignature::sign("data", QByteArray()).isEmpty());
    // Without a 32-byte private key, sign returns an empty result rather than a signature.
    EXPECT_TRUE(UpdateSignature::sign("data", s_privateKey.left(16)).isEmpty());
    EXPECT_EQ(UpdateSignature::sign("data", s_privateKey).size(), UpdateSignature::SignatureSize);
    EXPECT_NE(s_privateKey, s_otherPrivateKey);
    EXPECT_NE(s_publicKey, s_otherPublicKey);
}

TEST_F(UpdateSignatureTest, SignFileAppendsAndStripLeavesTheBody) {
    const QByteArray body = randomBytes(5000);
    const QString path = write("tovan-new", body);
    ASSERT_TRUE(UpdateSignature::signFile(path, s_privateKey));
    EXPECT_TRUE(UpdateSignature::verifyFile(path, s_publicKey));
    ASSERT_TRUE(UpdateSignature::stripSignature(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // A 64-byte file holds only a signature-sized tail and no body, so stripSignature refuses it.
    EXPECT_FALSE(UpdateSignature::stripSignature(write("short", QByteArray(64, 's'))));
    EXPECT_FALSE(UpdateSignature::stripSignature(m_dir.filePath("missing")));
    EXPECT_FALSE(UpdateSignature::signFile(m_dir.filePath("missing"), s_privateKey));
}

// Why the signature may stay on the update: a program with 64 bytes appended still runs.
TEST_F(UpdateSignatureTest, ASignedProgramStillRuns) {
    // Uses the system's "true" program, which exits with 0; the test skips where no such program
    // is found.
    const QString truePath = QStandardPaths::findExecutable(QStringLiteral("true"));
    if (truePath.isEmpty())
        GTEST_SKIP() << "no 'true' program";
    const QString path = m_dir.filePath("tovan-new");
    ASSERT_TRUE(QFile::copy(truePath, path));
    ASSERT_TRUE(UpdateSignature::signFile(path, s_privateKey));
    ASSERT_TRUE(UpdateSignature::verifyFile(path, s_publicKey));
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess process;
    process.start(path, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(10000));
    // A normal exit with code 0 shows that the appended 64 bytes did not stop the program from
    // loading.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
