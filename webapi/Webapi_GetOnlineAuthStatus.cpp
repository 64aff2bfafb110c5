#include "webapi/Webapi_GetOnlineAuthStatus.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"

#include <QJsonArray>

namespace {

constexpr int GetOnlineAuthStatusUrlIndex = 33;

}  // namespace

Webapi_GetOnlineAuthStatus::Webapi_GetOnlineAuthStatus(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetOnlineAuthStatus::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    const GlobalValUtil* global = GlobalValUtil::instance();
    const qint32 userid =
        global ? global->mUserInfo.read([](const userinfo_tag& user) { return user.userid; }) : 0;
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetOnlineAuthStatusUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mToken)) +
                           QStringLiteral("&userid=") + QString::number(userid);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetOnlineAuthStatus::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isArray())
        throw ParseError("status reply without its data array");
    QList<UploadPicItem> items;
    for (const QJsonValue& element : envelope.data.toArray()) {
        if (!element.isObject())
            throw ParseError("status entry is not an object");
        const QJsonObject entry = element.toObject();
        UploadPicItem item;
        item.type = ReadInt(entry, QStringLiteral("type"));
        item.status = ReadInt(entry, QStringLiteral("status"));
        items.append(item);
    }
    mItems = items;
    return envelope.status;
}

void Webapi_GetOnlineAuthStatus::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_AUTH_STATUS;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
