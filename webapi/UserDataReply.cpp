#include "webapi/UserDataReply.h"

#include "webapi/Webapi_base_New.h"

#include <QJsonObject>

qint32 ParseUserDataReply(const QString& reply, CUserData& record) {
    const Webapi_base_New::ReplyEnvelope envelope = Webapi_base_New::ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw Webapi_base_New::ParseError("reply has no \"data\" object");
    const QJsonObject data = envelope.data.toObject();
    const auto readInt = [&data](const char* key) {
        return Webapi_base_New::ReadInt(data, QString::fromLatin1(key));
    };
    const auto readText = [&data](const char* key) {
        return Webapi_base_New::ReadText(data, QString::fromLatin1(key));
    };

    // Read into a copy, so a reply that fails part-way leaves the record as it was.
    CUserData parsed = record;
    parsed.usertype = readInt("usertype");
    parsed.truename = readText("truename");
    parsed.province = readText("province");
    parsed.city = readText("city");
    parsed.addr = readText("addr");
    parsed.company = readText("company");
    parsed.companyurl = readText("companyurl");
    parsed.isauth = readInt("isauth");
    ReadContactKeys(data, parsed);
    record = parsed;
    return envelope.status;
}
