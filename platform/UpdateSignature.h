#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// The signature check of a downloaded update: an Ed25519 signature (64 bytes) appended to the
// end of the file, over every byte before it, checked against the update-signing public key.
//
// The signature may stay on the file: an ELF executable runs with trailing bytes, since the
// loader only reads what its headers point at. stripSignature() exists for callers that want
// the bare program anyway.
class UpdateSignature {
public:
    static constexpr int SignatureSize = 64;
    static constexpr int PublicKeySize = 32;
    static constexpr int PrivateKeySize = 32;
    // Files above this are refused unread (Ed25519 in OpenSSL is one-shot: the body is read
    // whole; updates are tens of MB).
    static constexpr qint64 MaxFileSize = qint64(1) << 30;

    // True only when the file exists, holds at least one byte before the signature, and the
    // signature verifies under `publicKey` (32 raw bytes). False for anything else: missing or
    // short file, bad or absent signature, wrong, empty or malformed key.
    static bool verifyFile(const QString& path, const QByteArray& publicKey);
    static bool verifyData(const QByteArray& signedData, const QByteArray& publicKey);

    // The 32 raw key bytes from their base64 text (blanks around it ignored); empty when the
    // text is not base64 of exactly 32 bytes.
    static QByteArray decodePublicKey(const QString& base64);

    // Cuts the last 64 bytes off the file. Call only after verifyFile() passed.
    static bool stripSignature(const QString& path);

    // For the signing side (tests and the fake service): the 64-byte signature of `data`, empty
    // for a malformed key; a new key pair as (private, public) raw bytes.
    static QByteArray sign(const QByteArray& data, const QByteArray& privateKey);
    static std::pair<QByteArray, QByteArray> generateKeyPair();
    // Appends the signature of the file's content to the file.
    static bool signFile(const QString& path, const QByteArray& privateKey);
};
