/*
 * Requests up to mLimit text adverts as a form post and parses the reply into TAdver_Tag2 records.
 * ParseResponse collects every entry into a local list before touching shared state. A malformed
 * entry therefore throws and leaves both mAdverts and the top advert link unchanged. Only after
 * all entries are read is the link stored and the list appended under its lock.
 */
#include "webapi/Webapi_getADV.h"

#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"

#include <QJsonArray>

Webapi_getADV::Webapi_getADV(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_getADV::GetRequestPara() {
    return FormPost(ServiceUrl::GetTextAdvert, QStringLiteral("limit=") +
                                                   FormEncoding::encode(QString::number(mLimit)) +
                                                   QStringLiteral("&type=0"));
}

qint32 Webapi_getADV::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "advert reply");
    // A count of 0 ends the run as a success without reading the detail or changing the top link.
    if (ReadInt(data, QStringLiteral("count")) == 0)
        return 0;

    const QString topAdvUrl = ReadText(data, QStringLiteral("topAdvUrl"));
    const QJsonValue detail = data.value(QStringLiteral("detail"));
    if (!detail.isArray())
        throw ParseError("advert reply without its detail array");
    QList<TAdver_Tag2> received;
    for (const QJsonObject& entry : ObjectsOf(detail.toArray(), "advert")) {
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
    // Appended, not replaced: two successful runs that each return 3 adverts leave 6 in the list.
    mAdverts.update([&received](QList<TAdver_Tag2>& adverts) { adverts.append(received); });
    return 0;
}

void Webapi_getADV::OnResponse(qint32 status) {
    Deliver(REQ_GET_TEXT_ADVERT, status);
}
