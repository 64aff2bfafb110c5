/*
 * Reads a login reply into a member record, and for a password login also a token, and commits
 * both only after every field has been read. The shared record and the caller's token are written
 * last. A non-zero status, or a ParseError thrown by any read, leaves both as they were.
 */
#include "webapi/AccountReply.h"

#include "core/GlobalValUtil.h"
#include "webapi/RequestTypes.h"
#include "webapi/UserDataReply.h"
#include "webapi/Webapi_base_New.h"

namespace {

// The member-record fields a login reply carries.
void readMember(const QJsonObject& data, userinfo_tag& u) {
    using B = Webapi_base_New;
    u.username = B::ReadText(data, QStringLiteral("username"));
    u.userid = B::ReadInt(data, QStringLiteral("userid"));
    u.sex = B::ReadInt(data, QStringLiteral("sex"));
    u.idnumber = B::ReadText(data, QStringLiteral("idnumber"));
    u.role = B::ReadInt(data, QStringLiteral("role"));
    u.permission = B::ReadInt(data, QStringLiteral("permission"));
    ReadProfileKeys(data, u);
}

QJsonObject requireObject(const QJsonObject& parent, const QString& key) {
    const QJsonValue value = parent.value(key);
    // A missing "config", or one that is not an object, throws instead of reading its fields from
    // an empty object.
    if (!value.isObject())
        throw Webapi_base_New::ParseError("login reply without the object " + key.toStdString());
    return value.toObject();
}

}  // namespace

qint32 ParseAccountReply(const QString& reply, QString& token, qint32 requestType) {
    const Webapi_base_New::ReplyEnvelope envelope = Webapi_base_New::ParseEnvelope(reply);
    // Returns before "data" is looked at, so a rejected login writes nothing.
    if (envelope.status != 0)
        return envelope.status;

    if (!envelope.data.isObject())
        throw Webapi_base_New::ParseError("login reply without its data object");
    const QJsonObject data = envelope.data.toObject();

    userinfo_tag member;
    readMember(data, member);
    QString newToken;
    // Only a password login reads "token"; for a token login, newToken stays empty and is never
    // used.
    if (requestType == REQ_LOGIN)
        newToken = Webapi_base_New::ReadText(data, QStringLiteral("token"));
    const QJsonObject config = requireObject(data, QStringLiteral("config"));
    member.refreshTime = Webapi_base_New::ReadInt(config, QStringLiteral("refreshTime"));
    member.viewAdminRepeat = Webapi_base_New::ReadInt(config, QStringLiteral("viewAdminRepeat"));
    member.scrollTimeout = Webapi_base_New::ReadInt(config, QStringLiteral("scrollTimeout"));

    // Everything read: commit the record and the token. The record is replaced under its lock
    // in one step; the two fields a reply does not carry keep their values.
    if (GlobalValUtil* global = GlobalValUtil::instance()) {
        global->mUserInfo.update([&member](userinfo_tag& current) {
            // deviceid and password are saved before the whole record is overwritten and then
            // restored, because a reply does not carry them.
            const QString deviceid = current.deviceid;
            const QString password = current.password;
            current = member;
            current.deviceid = deviceid;
            current.password = password;
        });
    }
    // Written only after the record update, so any earlier throw leaves the caller's token
    // unchanged.
    if (requestType == REQ_LOGIN)
        token = newToken;
    return envelope.status;
}
