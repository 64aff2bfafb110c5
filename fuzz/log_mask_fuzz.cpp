// Log masking (LogWriter::maskSecrets) on arbitrary text around a secret.
//
// Promise: a secret never survives masking. The input gives a text before and after, a secret
// (letters and digits, at least four) and the form it is written in: a form value, a JSON string
// member (with or without blanks around the colon), or a JSON member inside another JSON string.
// When the secret appears nowhere else in the line, the masked line does not hold it; and masking
// the masked line again changes nothing.
#include "core/LogWriter.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char* const kNames[] = {"password",  "token",      "idnumber",  "truename",
                              "telephone", "telephone2", "cellphone", "mobilephone3",
                              "phone1",    "addr",       "mToken",    "newpassword"};

QByteArray secretFrom(const QByteArray& text) {
    QByteArray secret = "Zq";
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            secret += c;
    }
    return secret.size() >= 4 ? secret : secret + "9x";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::Split input = FuzzSupport::split(data, size);
    // The text before and after: the first part split in two at its middle.
    const QByteArray before = input.first.left(input.first.size() / 2);
    const QByteArray after = input.first.mid(input.first.size() / 2);
    const QByteArray secret = secretFrom(input.second);
    const QByteArray name = kNames[(input.selector >> 2) % (sizeof(kNames) / sizeof(kNames[0]))];

    QByteArray member;
    switch (input.selector % 4) {
        case 0:
            member = name + "=" + secret + "&";
            break;
        case 1:
            member = "\"" + name + "\":\"" + secret + "\"";
            break;
        case 2:
            member = "\"" + name + "\" :\t\"" + secret + "\",";
            break;
        default:
            member = "\\\"" + name + "\\\":\\\"" + secret + "\\\"";
            break;
    }
    const QByteArray line = before + member + after;
    const QByteArray masked = LogWriter::maskSecrets(line);
    // Only when the member is the one place the secret appears in.
    if (line.count(secret) == 1)
        FUZZ_PROMISE(!masked.contains(secret), "line:   " + line + "\nmasked: " + masked);
    // A masked line has nothing left to mask, whatever surrounds the member: other names,
    // values that swallow another's end, authentication elements around or inside it.
    FUZZ_PROMISE(LogWriter::maskSecrets(masked) == masked, "line: " + line.toHex());
    return 0;
}
