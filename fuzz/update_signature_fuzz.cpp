// The update-signature check (UpdateSignature) on arbitrary files and keys.
//
// Promises: a file signed with the update key passes; the same file with any one bit changed
// (body or signature), cut short, or checked against another key fails; arbitrary bytes never
// pass; a key text decodes to exactly 32 bytes or to nothing.
#include "fuzz/FuzzSupport.h"
#include "platform/UpdateSignature.h"

#include <utility>

namespace {

const std::pair<QByteArray, QByteArray>& keys() {
    static const auto pair = UpdateSignature::generateKeyPair();
    return pair;
}

const QByteArray& otherPublicKey() {
    static const QByteArray key = UpdateSignature::generateKeyPair().second;
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::Split input = FuzzSupport::split(data, size);
    const QByteArray& privateKey = keys().first;
    const QByteArray& publicKey = keys().second;

    const QByteArray decoded = UpdateSignature::decodePublicKey(QString::fromUtf8(input.second));
    FUZZ_PROMISE(decoded.isEmpty() || decoded.size() == UpdateSignature::PublicKeySize,
                 input.second);
    // Whatever the text, it is no key that makes the unsigned bytes pass.
    FUZZ_PROMISE(!UpdateSignature::verifyData(input.first, publicKey), input.first.toHex());
    if (!decoded.isEmpty())
        FUZZ_PROMISE(!UpdateSignature::verifyData(input.first, decoded), input.first.toHex());

    const QByteArray& body = input.first;
    const QByteArray signature = UpdateSignature::sign(body, privateKey);
    FUZZ_PROMISE(signature.size() == UpdateSignature::SignatureSize, body.toHex());
    const QByteArray signedData = body + signature;
    FUZZ_PROMISE(UpdateSignature::verifyData(signedData, publicKey) == !body.isEmpty(),
                 body.toHex());
    FUZZ_PROMISE(!UpdateSignature::verifyData(signedData, otherPublicKey()), body.toHex());
    FUZZ_PROMISE(!UpdateSignature::verifyData(signedData.chopped(1), publicKey), body.toHex());

    // One bit flipped, at a place the selector and the body's size choose.
    QByteArray changed = signedData;
    const qsizetype at =
        qsizetype((quint32(input.selector) * 2654435761u) % quint32(changed.size()));
    changed[at] = char(changed[at] ^ (1 << (input.selector % 8)));
    FUZZ_PROMISE(!UpdateSignature::verifyData(changed, publicKey),
                 body.toHex() + " bit at " + QByteArray::number(at));
    return 0;
}
