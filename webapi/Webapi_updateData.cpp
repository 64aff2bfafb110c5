#include "webapi/Webapi_updateData.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

namespace {

constexpr int UpdateUrlIndex = 14;
constexpr CTimeoutPara UpdateTimeouts{0, 15000, 15000, 15000};

}  // namespace

Webapi_updateData::Webapi_updateData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_updateData::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    static_cast<CTimeoutPara&>(requestPara) = UpdateTimeouts;
    requestPara.url = util ? util->urls[UpdateUrlIndex] : QByteArray();
    QString body = QStringLiteral("token=") +
                   QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                   QStringLiteral("&id=") + QString::number(mPara.id) + QStringLiteral("&action=") +
                   QString::number(mPara.action);
    if (mPara.type > 0)
        body += QStringLiteral("&type=") + QString::number(mPara.type) +
                QStringLiteral("&newType=") + QString::number(mPara.newType);
    requestPara.postData = body;
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_updateData::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_updateData::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_UPDATE_DATA;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
