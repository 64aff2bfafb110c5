/*
 * Asks for the current member's certification state per picture kind. GetRequestPara posts the
 * token with the user id, ParseResponse turns the reply's data array into type and status pairs,
 * and OnResponse reports only the status.
 */
#include "webapi/Webapi_GetOnlineAuthStatus.h"

#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"

#include <QJsonArray>

Webapi_GetOnlineAuthStatus::Webapi_GetOnlineAuthStatus(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetOnlineAuthStatus::GetRequestPara() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    // The user id is read through mUserInfo's read call; without a GlobalValUtil instance, 0 is
    // sent.
    const qint32 userid =
        global ? global->mUserInfo.read([](const userinfo_tag& user) { return user.userid; }) : 0;
    return FormPost(ServiceUrl::GetOnlineAuthStatus,
                    QStringLiteral("token=") +
                        QString::fromLatin1(FormEncoding::encodeUtf8(mToken)) +
                        QStringLiteral("&userid=") + QString::number(userid));
}

qint32 Webapi_GetOnlineAuthStatus::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isArray())
        throw ParseError("status reply without its data array");
    // Items are collected locally, so an unreadable entry throws before mItems is touched, while
    // an empty array empties mItems.
    QList<UploadPicItem> items;
    for (const QJsonObject& entry : ObjectsOf(envelope.data.toArray(), "status")) {
        UploadPicItem item;
        item.type = ReadInt(entry, QStringLiteral("type"));
        item.status = ReadInt(entry, QStringLiteral("status"));
        items.append(item);
    }
    mItems = items;
    return envelope.status;
}

void Webapi_GetOnlineAuthStatus::OnResponse(qint32 status) {
    Deliver(REQ_GET_AUTH_STATUS, status);
}
