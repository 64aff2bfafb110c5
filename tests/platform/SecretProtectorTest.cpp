/*
 * Tests for SecretProtector, which turns a text into a prefixed base64 value and back with a key
 * kept in a 32-byte file, and which creates that key only when something is protected. The fixture
 * points SecretProtector at a key file in a folder that does not exist yet, and TearDown puts back
 * the default path. Calling resetForTesting drops the key held in memory, so the next call has to
 * load the file again, as a new process would. Several tests damage the key file or the stored
 * value on disk, or put a folder in the file's place, and then check both what comes back and what
 * is left on disk.
 */
#include "platform/SecretProtector.h"
#include "platform/UserFolders.h"
#include "tests/platform/LogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Its sizeof is 6 because it counts the terminating nul, so sizeof kPrefix - 1 gives the 5
// characters to skip.
const char kPrefix[] = "enc1:";

// Every test gets its own key file (in a folder that does not exist yet) and starts as a new
// process would, with no key in memory.
class SecretProtectorTest : public ::testing::Test {
protected:
    // The "keys" folder is not made here, so the first protect has to create it as well as the key
    // file.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_keyFile = m_dir.path() + "/keys/.keystore";
        SecretProtector::setKeyFilePath(m_keyFile);
    }
    // An empty path selects the default key location, as the default-path test below shows, so the
    // next test does not inherit this folder.
    void TearDown() override { SecretProtector::setKeyFilePath(QString()); }

    // Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
    // mask, or -1 when stat fails, for example when the file is missing.
    static int mode(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    }

    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeFile(const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(data) == data.size();
    }

    // The binary part of a protected value, and the value made back from it.
    static QByteArray blob(const QString& stored) {
        // Skips the 5 prefix characters and decodes the rest; a stored value that is not valid
        // base64 decodes to whatever fromBase64 salvages.
        return QByteArray::fromBase64(stored.mid(int(sizeof kPrefix - 1)).toLatin1());
    }
    static QString fromBlob(const QByteArray& data) {
        return QLatin1String(kPrefix) + QString::fromLatin1(data.toBase64());
    }

    QTemporaryDir m_dir;
    QString m_keyFile;
};

// The samples cover non-Latin text, JSON-special characters, a value of several thousand
// characters and a token-like string.
TEST_F(SecretProtectorTest, ProtectedValuesReadBackExactly) {
    const QString samples[] = {
        QStringLiteral("hunter2"),
        QStringLiteral(u"密码：拼箱123"),
        QStringLiteral("quote \" backslash \\ newline \n tab \t end"),
        QStringLiteral(u"emoji 😀 and a long tail ").repeated(400),
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.sig"),
    };
    for (const QString& plain : samples) {
        SCOPED_TRACE(plain.left(40).toStdString());
        const QString stored = SecretProtector::protect(plain);
        EXPECT_TRUE(SecretProtector::isProtected(stored));
        EXPECT_FALSE(stored.contains(plain));
        // Safe inside a JSON string without escaping.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^enc1:[A-Za-z0-9+/]+=*$")).match(stored).hasMatch());
        EXPECT_EQ(SecretProtector::unprotect(stored), plain);
    }
}

TEST_F(SecretProtectorTest, EachProtectionOfOneValueDiffers) {
    const QString first = SecretProtector::protect(QStringLiteral("same"));
    const QString second = SecretProtector::protect(QStringLiteral("same"));
    EXPECT_NE(first, second);
    // The first 12 bytes of the blob are the nonce, and two protections of one text must not share
    // it.
    EXPECT_NE(blob(first).left(12), blob(second).left(12));  // fresh nonce
    EXPECT_EQ(SecretProtector::unprotect(first), QStringLiteral("same"));
    EXPECT_EQ(SecretProtector::unprotect(second), QStringLiteral("same"));
}

TEST_F(SecretProtectorTest, EmptyStaysEmpty) {
    EXPECT_TRUE(SecretProtector::protect(QString()).isEmpty());
    EXPECT_TRUE(SecretProtector::unprotect(QString()).isEmpty());
    // Neither direction touches the key when the input is empty, so no key file appears.
    EXPECT_FALSE(QFile::exists(m_keyFile));  // nothing to protect, no key needed
}

TEST_F(SecretProtectorTest, PlainValuesFromOlderFilesPassUnchanged) {
    // The prefix check is exact and case sensitive at the very start: a missing colon, a different
    // case, a leading space or a different version tag all mean plain text, which is returned as
    // it is.
    const QString plains[] = {
        QStringLiteral("hunter2"),   QStringLiteral(u"中文密码"),  QStringLiteral("enc1"),
        QStringLiteral("ENC1:abcd"), QStringLiteral(" enc1:abcd"), QStringLiteral("enc2:abcd"),
    };
    for (const QString& plain : plains) {
        SCOPED_TRACE(plain.toStdString());
        EXPECT_FALSE(SecretProtector::isProtected(plain));
        EXPECT_EQ(SecretProtector::unprotect(plain), plain);
    }
}

TEST_F(SecretProtectorTest, DamagedValuesReadAsEmptyNeverAsTheStoredText) {
    const QString stored = SecretProtector::protect(QStringLiteral("secret-password"));
    const QByteArray data = blob(stored);
    // For the 15-byte text the layout is a 12-byte nonce, one byte per plain byte and a 16-byte
    // tag: 12 + 15 + 16 = 43.
    ASSERT_EQ(data.size(), 12 + 15 + 16);

    QStringList damaged;
    // With 43 bytes the indices are the first and last nonce bytes (0 and 11), two ciphertext
    // bytes (12 and 20), and the first and last tag bytes (27 and 42).
    for (int index : {0, 11, 12, 20, int(data.size()) - 16, int(data.size()) - 1}) {
        QByteArray flipped = data;
        flipped[index] = char(flipped[index] ^ 0x01);
        damaged << fromBlob(flipped);
    }
    damaged << fromBlob(data.left(data.size() - 1))  // tag cut short
            << fromBlob(data.left(27))               // shorter than nonce + tag
            << fromBlob(data + "x")                  // a byte too many
            << stored.left(stored.size() - 4)        // base64 cut
            << stored + "A"                          // base64 of the wrong length
            << QStringLiteral("enc1:") << QStringLiteral("enc1:!!!!****")
            << QStringLiteral(u"enc1:中文") << QStringLiteral("enc1:YWJj")
            << QStringLiteral("enc1:") + QString(QChar(0));
    for (const QString& value : damaged) {
        SCOPED_TRACE(value.toStdString());
        // Every damaged value still carries the prefix, so each one reaches decryption and does
        // not fall through as plain text.
        ASSERT_TRUE(SecretProtector::isProtected(value));
        EXPECT_EQ(SecretProtector::unprotect(value), QString());
    }
    // The undamaged original still opens, which shows the failures above came from the damage and
    // not from the key.
    EXPECT_EQ(SecretProtector::unprotect(stored), QStringLiteral("secret-password"));
}

TEST_F(SecretProtectorTest, AValueProtectedUnderAnotherKeyReadsAsEmpty) {
    const QString stored = SecretProtector::protect(QStringLiteral("member A"));
    // Switching the path makes the next call use the key at the new location, which does not exist
    // yet.
    SecretProtector::setKeyFilePath(m_dir.path() + "/other/.keystore");
    EXPECT_EQ(SecretProtector::unprotect(stored), QString());
    // The other key was never made just to read.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/other/.keystore"));
    // Protecting here is what creates the second key; value A still does not open under it.
    const QString storedB = SecretProtector::protect(QStringLiteral("member B"));
    EXPECT_EQ(SecretProtector::unprotect(stored), QString());

    SecretProtector::setKeyFilePath(m_keyFile);
    EXPECT_EQ(SecretProtector::unprotect(stored), QStringLiteral("member A"));
    // Each value opens only under the key it was protected with.
    EXPECT_EQ(SecretProtector::unprotect(storedB), QString());
}

TEST_F(SecretProtectorTest, KeyFileIsPrivateFromBirthWhateverTheUmask) {
    // With umask 0 a file created without an explicit mode would be readable by everyone, so 0600
    // here shows that the mode was set when the file was created.
    const mode_t previous = ::umask(0);
    const QString stored = SecretProtector::protect(QStringLiteral("x"));
    ::umask(previous);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(mode(m_keyFile), 0600);
    EXPECT_EQ(readAll(m_keyFile).size(), 32);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path() + "/keys").entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral(".keystore")});
}

TEST_F(SecretProtectorTest, ANewProcessReadsEarlierValuesWithTheSameKey) {
    const QString stored = SecretProtector::protect(QStringLiteral(u"令牌 token"));
    const QByteArray key = readAll(m_keyFile);

    SecretProtector::resetForTesting();
    EXPECT_EQ(SecretProtector::unprotect(stored), QStringLiteral(u"令牌 token"));
    SecretProtector::resetForTesting();
    const QString later = SecretProtector::protect(QStringLiteral("later"));
    // Protecting after a reset must load the existing key and must not write a new one, or every
    // earlier value would be lost.
    EXPECT_EQ(readAll(m_keyFile), key);  // loaded, not replaced
    SecretProtector::resetForTesting();
    EXPECT_EQ(SecretProtector::unprotect(later), QStringLiteral("later"));
}

TEST_F(SecretProtectorTest, AKeyFileOfTheWrongSizeIsReplacedAndSaysSo) {
    const QString stored = SecretProtector::protect(QStringLiteral("old"));
    // The broken contents are 5, 33 and 0 bytes long; each one must be replaced by a fresh 32-byte
    // key with mode 0600 and a log line mentioning "wrong size".
    for (const QByteArray& broken : {QByteArray("short"), QByteArray(33, 'k'), QByteArray()}) {
        SCOPED_TRACE(broken.size());
        ASSERT_TRUE(writeFile(m_keyFile, broken));
        SecretProtector::resetForTesting();
        LogCapture log;
        const QString fresh = SecretProtector::protect(QStringLiteral("new"));
        ASSERT_FALSE(fresh.isEmpty());
        EXPECT_EQ(readAll(m_keyFile).size(), 32);
        EXPECT_EQ(mode(m_keyFile), 0600);
        bool said = false;
        for (const LogCapture::Line& line : log.lines())
            said = said || line.text.contains(QStringLiteral("wrong size"));
        EXPECT_TRUE(said);
        EXPECT_EQ(SecretProtector::unprotect(fresh), QStringLiteral("new"));
        // The replacement is a new key, so a value protected under the old one reads as empty.
        EXPECT_EQ(SecretProtector::unprotect(stored), QString());
    }
}

TEST_F(SecretProtectorTest, ReadingNeverRewritesAKeyFileOfTheWrongSize) {
    const QString stored = SecretProtector::protect(QStringLiteral("value"));
    ASSERT_TRUE(writeFile(m_keyFile, "short"));
    SecretProtector::resetForTesting();
    // Only protect replaces a bad key file; unprotect returns empty and leaves the five bytes in
    // place.
    EXPECT_EQ(SecretProtector::unprotect(stored), QString());
    EXPECT_EQ(readAll(m_keyFile), QByteArray("short"));
}

TEST_F(SecretProtectorTest, AKeyFileThatCannotBeReadIsLeftAlone) {
    // A folder where the key file should be: neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(m_keyFile));
    EXPECT_TRUE(SecretProtector::protect(QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(QFileInfo(m_keyFile).isDir());
}

// Only a key file that is there but cannot be read says so: the caller keeps the stored value.
// A value that does not open, or a key that is gone, is lost for good and says nothing.
TEST_F(SecretProtectorTest, AKeyFileThatCannotBeReadIsToldApartFromAValueThatDoesNotOpen) {
    const QString stored = SecretProtector::protect(QStringLiteral("value"));
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray key = readAll(m_keyFile);
    enum class Key { Kept, Gone, FolderInItsPlace };
    const struct {
        const char* what;
        Key key;
        QString value;
        bool unreadable;
    } cases[] = {
        {"key readable", Key::Kept, stored, false},
        {"value damaged", Key::Kept, stored.left(stored.size() - 4), false},
        {"key file gone", Key::Gone, stored, false},
        {"folder in the key file's place", Key::FolderInItsPlace, stored, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::remove(m_keyFile));
        if (c.key == Key::Kept) {
            ASSERT_TRUE(writeFile(m_keyFile, key));
        } else if (c.key == Key::FolderInItsPlace) {
            ASSERT_TRUE(QDir().mkdir(m_keyFile));
        }
        SecretProtector::resetForTesting();

        // The flag starts at the opposite of the expected answer, so the check below proves that
        // the call wrote it and did not just leave it alone.
        bool unreadable = !c.unreadable;
        SecretProtector::unprotect(c.value, &unreadable);
        EXPECT_EQ(unreadable, c.unreadable);
        unreadable = !c.unreadable;
        // With the key file gone, protect creates a new key and succeeds; only the folder case
        // leaves it unable to protect.
        const bool sealed = !SecretProtector::protect(QStringLiteral("new"), &unreadable).isEmpty();
        EXPECT_EQ(unreadable, c.unreadable);
        EXPECT_EQ(sealed, !c.unreadable);

        // Restores a file at the key path so that the QFile::remove at the top of the next
        // iteration has something to remove and succeeds.
        if (QFileInfo(m_keyFile).isDir()) {
            ASSERT_TRUE(QDir().rmdir(m_keyFile));
        } else if (!QFileInfo::exists(m_keyFile)) {
            ASSERT_TRUE(writeFile(m_keyFile, key));
        }
    }
}

TEST_F(SecretProtectorTest, AWidenedKeyFileIsNarrowedAndStillUsed) {
    const QString stored = SecretProtector::protect(QStringLiteral("value"));
    // Group and others get read access here; loading the key must narrow the mode back to 0600 and
    // still use the key.
    ASSERT_EQ(::chmod(QFile::encodeName(m_keyFile).constData(), 0644), 0);
    SecretProtector::resetForTesting();
    EXPECT_EQ(SecretProtector::unprotect(stored), QStringLiteral("value"));
    EXPECT_EQ(mode(m_keyFile), 0600);
}

TEST_F(SecretProtectorTest, ThreadsStartingTogetherShareOneKey) {
    std::atomic<int> failures{0};
    // Each thread writes only its own slot, and the slots are read after join, so the vector needs
    // no lock.
    std::vector<QString> stored(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // All 8 threads start with no key in memory and no key file, so they race to create the
        // key; 8 × 50 = 400 round trips must all succeed.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const QString plain = QStringLiteral("thread %1 value %2").arg(t).arg(i);
                const QString value = SecretProtector::protect(plain);
                if (SecretProtector::unprotect(value) != plain)
                    ++failures;
                if (i == 0)
                    stored[size_t(t)] = value;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Every value opens with the one key on disk.
    SecretProtector::resetForTesting();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(SecretProtector::unprotect(stored[size_t(t)]),
                  QStringLiteral("thread %1 value 0").arg(t));
}

TEST(SecretProtectorDefaultPath, KeyLivesPrivatelyInTheMembersDataFolder) {
    // This plain TEST has no fixture, so it selects the default path itself and writes a key file
    // in the real data folder.
    SecretProtector::setKeyFilePath(QString());
    const QString expected = UserFolders::dataDir() + "/.keystore";
    EXPECT_EQ(SecretProtector::keyFilePath(), expected);
    const QString stored = SecretProtector::protect(QStringLiteral("default"));
    EXPECT_EQ(SecretProtector::unprotect(stored), QStringLiteral("default"));
    QFileInfo info(expected);
    EXPECT_TRUE(info.isFile());
    // Only the owner may read or write the key: no group or other read or write bit is set.
    EXPECT_EQ(info.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // Drops the key from memory so that later tests do not reuse it.
    SecretProtector::resetForTesting();
}

}  // namespace
