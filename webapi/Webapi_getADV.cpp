#include "webapi/Webapi_getADV.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"

#include <QJsonArray>

namespace {

constexpr int GetTextAdvertUrlIndex = 21;

}  // namespace

Webapi_getADV::Webapi_getADV(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_getADV::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetTextAdvertUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("limit=") +
                           FormEncoding::encode(QString::number(mLimit)) +
                           QStringLiteral("&type=0");
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_getADV::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw ParseError("advert reply without its data object");
    const QJsonObject data = envelope.data.toObject();
    if (ReadInt(data, QStringLiteral("count")) == 0)
        return 0;

    const QString topAdvUrl = ReadText(data, QStringLiteral("topAdvUrl"));
    const QJsonValue detail = data.value(QStringLiteral("detail"));
    if (!detail.isArray())
        throw ParseError("advert reply without its detail array");
    QList<TAdver_Tag2> received;
    for (const QJsonValue& item : detail.toArray()) {
        if (!item.isObject())
            throw ParseError("advert entry is not an object");
        const QJsonObject entry = item.toObject();
        TAdver_Tag2 advert;
        advert.id = ReadInt(entry, QStringLiteral("id"));
        advert.short_msg = ReadText(entry, QStringLiteral("short_msg"));
        advert.full_msg = ReadText(entry, QStringLiteral("full_msg"));
        advert.url = ReadText(entry, QStringLiteral("url"));
        received.append(advert);
    }

    if (!topAdvUrl.isEmpty()) {
        if (GlobalValUtil* global = GlobalValUtil::instance())
            global->mTopAdvUrl.set(topAdvUrl);
    }
    mAdverts.update([&received](QList<TAdver_Tag2>& adverts) { adverts.append(received); });
    return 0;
}

void Webapi_getADV::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_TEXT_ADVERT;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
