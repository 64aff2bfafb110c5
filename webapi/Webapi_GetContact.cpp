#include "webapi/Webapi_GetContact.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

#include <QJsonObject>

namespace {

constexpr int GetContactUrlIndex = 3;

}  // namespace

Webapi_GetContact::Webapi_GetContact(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetContact::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetContactUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&userid=") + QString::number(mPara.userid);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetContact::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    if (!envelope.data.isObject())
        throw ParseError("reply has no \"data\" object");
    const QJsonObject data = envelope.data.toObject();
    const auto readInt = [&data](const char* key) {
        return ReadInt(data, QString::fromLatin1(key));
    };
    const auto readText = [&data](const char* key) {
        return ReadText(data, QString::fromLatin1(key));
    };

    // Committed only when every key has been read.
    CUserContact contact;
    contact.telephone = readText("telephone");
    contact.telephone2 = readText("telephone2");
    contact.cellphone = readText("cellphone");
    contact.mphone1Type = readInt("mphone1Type");
    contact.mobilephone2 = readText("mobilephone2");
    contact.mphone2Type = readInt("mphone2Type");
    contact.mobilephone3 = readText("mobilephone3");
    contact.mphone3Type = readInt("mphone3Type");
    contact.refundRule = readText("refundRule");
    contact.balanceCycle = readText("balanceCycle");
    contact.promise = readInt("promise");
    contact.userCode = readInt("userCode");
    contact.role = readInt("role");
    contact.title = readText("title");
    mContact = contact;
    return envelope.status;
}

void Webapi_GetContact::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_CONTACT;
    data.code = status;
    data.user.telephone = mContact.telephone;
    data.user.telephone2 = mContact.telephone2;
    data.user.cellphone = mContact.cellphone;
    if (callback)
        callback->OnCallback(data);
}
