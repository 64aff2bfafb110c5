/*
 * Checks and makes Ed25519 signatures appended to update files, through OpenSSL's one-shot EVP
 * calls. verifyFile() checks the key size, file size and a full read, then hands the bytes to
 * verifyData(), which splits off the last 64 bytes as the signature and passes both parts to
 * verify(). sign(), generateKeyPair() and signFile() are the signing side. Each OpenSSL object is
 * held in a unique_ptr with its matching free function, so every early return releases it.
 */
#include "platform/UpdateSignature.h"

#include "platform/DebugOutput.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

bool verify(const char* body, qsizetype bodySize, const char* signature,
            const QByteArray& publicKey) {
    if (publicKey.size() != UpdateSignature::PublicKeySize)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey),
                                        size_t(publicKey.size())));
    DigestContext ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest and engine arguments are null and the whole
    // message is verified in one EVP_DigestVerify() call.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 counts; a bad signature and an internal error both read as false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature),
                            UpdateSignature::SignatureSize,
                            reinterpret_cast<const unsigned char*>(body), size_t(bodySize)) == 1;
}

}  // namespace

bool UpdateSignature::verifyData(const QByteArray& signedData, const QByteArray& publicKey) {
    // At least one body byte is required, so a 64-byte input is refused. For 100 bytes, bodySize
    // is 36 and the signature starts at offset 36.
    if (signedData.size() <= SignatureSize)
        return false;
    const qsizetype bodySize = signedData.size() - SignatureSize;
    return verify(signedData.constData(), bodySize, signedData.constData() + bodySize, publicKey);
}

bool UpdateSignature::verifyFile(const QString& path, const QByteArray& publicKey) {
    // The key is checked first, so a missing key is logged as such and no file is opened.
    if (publicKey.size() != PublicKeySize) {
        DebugOutput::write(QStringLiteral("UpdateSignature: no valid update-signing key"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DebugOutput::write(
            QStringLiteral("UpdateSignature: cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    const qint64 size = file.size();
    // Size is checked before reading because the whole file is read into memory. A file of exactly
    // 64 bytes has no body.
    if (size <= SignatureSize || size > MaxFileSize) {
        DebugOutput::write(
            QStringLiteral(
                "UpdateSignature: %1 is too short for a signature or too large (%2 bytes)")
                .arg(path)
                .arg(size));
        return false;
    }
    const QByteArray content = file.read(size);
    // A short read fails here rather than verifying a cut body.
    if (content.size() != size) {
        DebugOutput::write(
            QStringLiteral("UpdateSignature: cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const bool good = verifyData(content, publicKey);
    if (!good)
        DebugOutput::write(
            QStringLiteral("UpdateSignature: the signature of %1 does not verify").arg(path));
    return good;
}

QByteArray UpdateSignature::decodePublicKey(const QString& base64) {
    // AbortOnBase64DecodingErrors turns any character outside base64 into a failure rather than
    // skipping it.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PublicKeySize)
        return {};
    return *decoded;
}

bool UpdateSignature::stripSignature(const QString& path) {
    QFile file(path);
    // The file is never opened: size() and resize() work from the path. A missing file has size 0
    // and is refused. A 1000-byte file is cut to 936.
    const qint64 size = file.size();
    if (size <= SignatureSize)
        return false;
    return file.resize(size - SignatureSize);
}

QByteArray UpdateSignature::sign(const QByteArray& data, const QByteArray& privateKey) {
    if (privateKey.size() != PrivateKeySize)
        return {};
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(privateKey),
                                         size_t(privateKey.size())));
    DigestContext ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    // Passed in and out: the buffer size goes in and the written length comes back, which must be
    // exactly 64.
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes(data), size_t(data.size())) != 1 ||
        length != size_t(SignatureSize))
        return {};
    return signature;
}

std::pair<QByteArray, QByteArray> UpdateSignature::generateKeyPair() {
    KeyContext ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return {};
    // Wrapped only after keygen succeeded, when raw holds a key.
    Key key(raw);
    QByteArray privateKey(PrivateKeySize, Qt::Uninitialized);
    QByteArray publicKey(PublicKeySize, Qt::Uninitialized);
    size_t privateLength = size_t(privateKey.size());
    size_t publicLength = size_t(publicKey.size());
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()),
                                     &privateLength) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &publicLength) != 1 ||
        privateLength != size_t(PrivateKeySize) || publicLength != size_t(PublicKeySize))
        return {};
    return {privateKey, publicKey};
}

bool UpdateSignature::signFile(const QString& path, const QByteArray& privateKey) {
    QFile file(path);
    // ExistingOnly keeps a missing path from being created as an empty file and then signed.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    const QByteArray signature = sign(file.readAll(), privateKey);
    // The explicit seek to the end places the signature after the content.
    if (signature.isEmpty() || !file.seek(file.size()))
        return false;
    return file.write(signature) == signature.size() && file.flush();
}
