/*
 * Encrypts short secrets with AES-256-GCM under a per-member 32-byte key kept in a 0600 file. A
 * protected value is stored as "enc1:" followed by the base64 of nonce, ciphertext and tag.
 * protect() and unprotect() both get the key through memberKey(), which loads it once into the
 * mutex-guarded State. A new key is made, or a wrong-sized one replaced, only when protecting. A
 * new key file is written under a temporary name and then linked or renamed into place, so it
 * never appears half-written, and concurrent first runs end up with one key. unprotect() returns
 * values without the prefix unchanged.
 */
#include "platform/SecretProtector.h"

#include "platform/DebugOutput.h"
#include "platform/UserFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr char kPrefix[] = "enc1:";
// sizeof counts the trailing NUL, so the prefix length is 5.
constexpr qsizetype kPrefixLength = sizeof kPrefix - 1;
// AES-256 takes a 32-byte key. GCM here uses a 12-byte nonce and a 16-byte tag.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Bound to every value, so a value can never be taken for one of another format version.
constexpr char kAssociatedData[] = "tovan-secret-1";
// Saved secrets are short; this only keeps lengths inside OpenSSL's int arithmetic.
constexpr qsizetype kMaxPlainSize = 1 << 20;

struct State {
    std::mutex mutex;
    QString keyFilePath;  // empty = the default
    QByteArray key;       // empty until loaded
};

State& state() {
    static State s;
    return s;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A path set through setKeyFilePath() wins. Otherwise the key is ".keystore" in the data folder,
// or the path is empty when dataDir() is empty.
QString effectiveKeyFilePath(const State& s) {
    if (!s.keyFilePath.isEmpty())
        return s.keyFilePath;
    const QString dir = UserFolders::dataDir();
    return dir.isEmpty() ? QString() : dir + "/.keystore";
}

// Loops because write() may write fewer bytes than asked, or be interrupted by a signal (EINTR)
// before writing anything. A zero-byte or failed write returns false.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Flushes the folder itself, so the new name of a renamed or linked key file is on disk too.
// Failures are ignored.
void syncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// After Missing or WrongSize, memberKey() may make a new key. After Failed, it leaves the existing
// file untouched.
enum class KeyRead { Ok, Missing, WrongSize, Failed };

KeyRead readKeyFile(const QString& path, QByteArray& key) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return KeyRead::Missing;
        DebugOutput::write(QStringLiteral("SecretProtector: cannot read the key file %1: %2")
                               .arg(path, errorText(error)));
        return KeyRead::Failed;
    }
    struct stat st {};
    // A directory, device or FIFO under the key's name is refused rather than read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        DebugOutput::write(
            QStringLiteral("SecretProtector: the key file %1 is not a regular file").arg(path));
        return KeyRead::Failed;
    }
    if ((st.st_mode & 077) != 0) {
        // Someone widened it; the key may have leaked, but values protected with it must still
        // open, so keep it and close it again.
        DebugOutput::write(QStringLiteral("SecretProtector: the key file %1 was readable by "
                                          "others; its mode is set back to 0600")
                               .arg(path));
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    // One byte more than a key. Asking for 33 bytes tells a longer file from an exact one: a
    // 40-byte file fills all 33 bytes, and total != 32 gives WrongSize.
    char buffer[kKeySize + 1];
    size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            DebugOutput::write(QStringLiteral("SecretProtector: cannot read the key file %1: %2")
                                   .arg(path, errorText(error)));
            return KeyRead::Failed;
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    ::close(fd);
    // A short file, for example 20 bytes, also counts as WrongSize.
    if (total != size_t(kKeySize))
        return KeyRead::WrongSize;
    key = QByteArray(buffer, kKeySize);
    // Wipes the stack copy, so the key stays only in the returned array.
    OPENSSL_cleanse(buffer, sizeof buffer);
    return KeyRead::Ok;
}

// Writes a new random key to `path`. The file is complete and 0600 from the moment it appears
// under its name. Without `replace`, a key file another process created first wins and is read.
QByteArray createKeyFile(const QString& path, bool replace) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        DebugOutput::write(QStringLiteral("SecretProtector: cannot create the folder %1").arg(dir));
        return {};
    }
    QByteArray key(kKeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
        DebugOutput::write(QStringLiteral("SecretProtector: no random bytes for a new key"));
        return {};
    }

    // mkostemp replaces the six X's with a unique suffix. The temporary file sits in the same
    // folder as the target, so the later link or rename stays on one file system.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        DebugOutput::write(QStringLiteral("SecretProtector: cannot create the key file %1: %2")
                               .arg(path, errorText(errno)));
        return {};
    }
    // The mode is set to 0600 and the data synced before the file gets its real name.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         writeAll(fd, key.constData(), size_t(key.size())) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        DebugOutput::write(QStringLiteral("SecretProtector: cannot write the key file %1: %2")
                               .arg(path, errorText(errno)));
        ::unlink(temp.constData());
        return {};
    }

    const QByteArray target = QFile::encodeName(path);
    // When replacing a wrong-sized key, rename puts the new file over the old one in a single
    // step.
    if (replace) {
        if (::rename(temp.constData(), target.constData()) != 0) {
            DebugOutput::write(QStringLiteral("SecretProtector: cannot replace the key file %1: %2")
                                   .arg(path, errorText(errno)));
            ::unlink(temp.constData());
            return {};
        }
    } else if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
    } else if (errno == EEXIST) {
        // Another process of this member made the key at the same moment: use that one.
        ::unlink(temp.constData());
        // The other process's key wins. If it cannot be read as a full key, empty is returned and
        // memberKey() tries again on its next call.
        QByteArray existing;
        return readKeyFile(path, existing) == KeyRead::Ok ? existing : QByteArray();
    } else if (::rename(temp.constData(), target.constData()) != 0) {  // no hard links here
        DebugOutput::write(QStringLiteral("SecretProtector: cannot create the key file %1: %2")
                               .arg(path, errorText(errno)));
        ::unlink(temp.constData());
        return {};
    }
    syncDirectory(dir);
    return key;
}

// The member's key, loaded once. `create`: make a key when there is none yet (protecting needs
// one; unprotecting without a key file can only fail and writes nothing). `unreadable` tells
// whether a key file is there that could not be read.
QByteArray memberKey(bool create, bool* unreadable) {
    if (unreadable)
        *unreadable = false;
    State& s = state();
    // Held across reading and creating, so threads of one process make at most one key. Separate
    // processes are settled by the link in createKeyFile().
    std::lock_guard lock(s.mutex);
    // Cached after a successful load. An empty key means nothing has been loaded, so a failed
    // attempt is retried on the next call.
    if (!s.key.isEmpty())
        return s.key;
    const QString path = effectiveKeyFilePath(s);
    if (path.isEmpty()) {
        DebugOutput::write(
            QStringLiteral("SecretProtector: no per-user data folder for the key file"));
        return {};
    }
    QByteArray key;
    switch (readKeyFile(path, key)) {
        case KeyRead::Ok:
            break;
        case KeyRead::Missing:
            if (create)
                key = createKeyFile(path, false);
            break;
        // Unprotecting never replaces a bad key file. Protecting does, and values sealed with the
        // old key no longer open.
        case KeyRead::WrongSize:
            if (!create)
                return {};
            DebugOutput::write(
                QStringLiteral(
                    "SecretProtector: the key file %1 has the wrong size and is replaced "
                    "by a new key; secrets protected before read as empty")
                    .arg(path));
            key = createKeyFile(path, true);
            break;
        // A key file that exists but cannot be read is never overwritten. The caller learns of it
        // through `unreadable`.
        case KeyRead::Failed:
            if (unreadable)
                *unreadable = true;
            return {};
    }
    s.key = key;
    return key;
}

// Frees the OpenSSL context on every return path of seal() and openSealed().
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// nonce | ciphertext | tag, or empty on failure.
QByteArray seal(const QByteArray& key, const QByteArray& plain) {
    // A fresh random nonce per value, so sealing the same text twice gives different output.
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), kNonceSize) != 1)
        return {};
    CipherContext ctx(EVP_CIPHER_CTX_new());
    // Room for the ciphertext, which in GCM is as long as the plain text, plus the tag that
    // follows it.
    QByteArray cipher(plain.size() + kTagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // The first EncryptUpdate, with a null output buffer, feeds the associated data, which is
    // authenticated but not stored. The second one encrypts.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kAssociatedData),
                          int(sizeof kAssociatedData - 1)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), int(plain.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &finalLength) != 1)
        return {};
    length += finalLength;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(cipher) + length) != 1)
        return {};
    // For example, 10 plain bytes give length 10 and a 26-byte cipher, so with the nonce the
    // result is 38 bytes.
    cipher.resize(length + kTagSize);
    return nonce + cipher;
}

// The plain bytes, or nullopt when the value is not authentic under `key`.
std::optional<QByteArray> openSealed(const QByteArray& key, const QByteArray& sealed) {
    // Anything shorter than nonce plus tag (28 bytes) cannot be a value. The upper bound keeps
    // cipher.size() within int.
    if (sealed.size() < kNonceSize + kTagSize || sealed.size() > kMaxPlainSize * 2)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceSize);
    // For a 38-byte value: nonce bytes 0-11, ciphertext bytes 12-21 (10 bytes), tag bytes 22-37.
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipher.size() + kTagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // The expected tag is set before DecryptFinal_ex, which fails when the tag, the associated
    // data or the key does not match.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kAssociatedData),
                          int(sizeof kAssociatedData - 1)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &finalLength) != 1)
        return std::nullopt;
    plain.resize(length + finalLength);
    return plain;
}

}  // namespace

QString SecretProtector::protect(const QString& plain, bool* keyUnreadable) {
    if (keyUnreadable)
        *keyUnreadable = false;
    // An empty secret stays empty, and no key is created for it.
    if (plain.isEmpty())
        return {};
    const QByteArray utf8 = plain.toUtf8();
    // Measured in UTF-8 bytes, the size that actually reaches OpenSSL.
    if (utf8.size() > kMaxPlainSize) {
        DebugOutput::write(QStringLiteral("SecretProtector: secret too long to protect"));
        return {};
    }
    const QByteArray key = memberKey(true, keyUnreadable);
    if (key.isEmpty())
        return {};
    const QByteArray sealed = seal(key, utf8);
    if (sealed.isEmpty()) {
        DebugOutput::write(QStringLiteral("SecretProtector: encryption failed"));
        return {};
    }
    // Base64 keeps everything after the prefix in plain ASCII, so QString::fromLatin1 keeps every
    // character.
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

QString SecretProtector::unprotect(const QString& stored, bool* keyUnreadable) {
    if (keyUnreadable)
        *keyUnreadable = false;
    // A value without the prefix is returned unchanged.
    if (!isProtected(stored))
        return stored;
    const QByteArray encoded = stored.mid(kPrefixLength).toLatin1();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        DebugOutput::write(
            QStringLiteral("SecretProtector: a protected value is not valid base64"));
        return {};
    }
    // With create false, a missing key file gives an empty key and no file is written.
    const QByteArray key = memberKey(false, keyUnreadable);
    if (key.isEmpty())
        return {};
    const std::optional<QByteArray> plain = openSealed(key, *decoded);
    if (!plain) {
        DebugOutput::write(QStringLiteral(
            "SecretProtector: a protected value does not open with this member's key"));
        return {};
    }
    return QString::fromUtf8(*plain);
}

bool SecretProtector::isProtected(const QString& stored) {
    return stored.startsWith(QLatin1String(kPrefix));
}

QString SecretProtector::keyFilePath() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return effectiveKeyFilePath(s);
}

void SecretProtector::setKeyFilePath(const QString& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Changing the path drops the cached key, so the next call loads the key from the new file.
    s.keyFilePath = path;
    s.key.clear();
}

void SecretProtector::resetForTesting() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Only the cached key is dropped. The path set by setKeyFilePath() stays.
    s.key.clear();
}
