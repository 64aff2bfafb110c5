/*
 * Reads profile replies: the envelope comes first, a non-zero status is returned without touching
 * the record, and the keys of "data" are read into a copy that replaces the record only after
 * every key has been read.
 */
#include "webapi/UserDataReply.h"

#include "webapi/Webapi_base_New.h"

#include <QJsonObject>

qint32 ParseUserDataReply(const QString& reply, CUserData& record) {
    const Webapi_base_New::ReplyEnvelope envelope = Webapi_base_New::ParseEnvelope(reply);
    // For example, status 105 returns 105 and the record keeps every field.
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw Webapi_base_New::ParseError("reply has no \"data\" object");
    // Read into a copy, so a reply that fails part-way leaves the record as it was.
    CUserData parsed = record;
    ReadProfileKeys(envelope.data.toObject(), parsed);
    record = parsed;
    return envelope.status;
}

// Writes straight into `record`; a throw part-way leaves the earlier fields overwritten, so
// callers pass a copy, as ParseUserDataReply does.
void ReadProfileKeys(const QJsonObject& data, CUserData& record) {
    using B = Webapi_base_New;
    record.usertype = B::ReadInt(data, QStringLiteral("usertype"));
    record.truename = B::ReadText(data, QStringLiteral("truename"));
    record.province = B::ReadText(data, QStringLiteral("province"));
    record.city = B::ReadText(data, QStringLiteral("city"));
    record.addr = B::ReadText(data, QStringLiteral("addr"));
    record.company = B::ReadText(data, QStringLiteral("company"));
    record.companyurl = B::ReadText(data, QStringLiteral("companyurl"));
    record.isauth = B::ReadInt(data, QStringLiteral("isauth"));
    ReadContactKeys(data, record);
}
