/*
 * Sends one change to a message as a form POST, with token, id and action always included and the
 * kinds only when they apply. The result is just the envelope status, delivered under
 * REQ_UPDATE_DATA.
 */
#include "webapi/Webapi_updateData.h"

#include "core/FormEncoding.h"

Webapi_updateData::Webapi_updateData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_updateData::GetRequestPara() {
    QString body = QStringLiteral("token=") +
                   QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                   QStringLiteral("&id=") + QString::number(mPara.id) + QStringLiteral("&action=") +
                   QString::number(mPara.action);
    // Zero or a negative type leaves out both "type" and "newType"; for example, type 10 with
    // newType 10 adds "&type=10&newType=10".
    if (mPara.type > 0)
        body += QStringLiteral("&type=") + QString::number(mPara.type) +
                QStringLiteral("&newType=") + QString::number(mPara.newType);
    return FormPost(ServiceUrl::MsgUpdate, body);
}

qint32 Webapi_updateData::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_updateData::OnResponse(qint32 status) {
    Deliver(REQ_UPDATE_DATA, status);
}
