#include "webapi/Webapi_GetContact.h"

#include <QJsonObject>

Webapi_GetContact::Webapi_GetContact(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetContact::GetRequestPara() {
    return FormPost(ServiceUrl::GetContactInfo, mPara.tokenAndUserForm());
}

qint32 Webapi_GetContact::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "contact reply");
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
    Deliver(REQ_GET_CONTACT, status, [this](TDataCallback_tag& data) {
        data.user.telephone = mContact.telephone;
        data.user.telephone2 = mContact.telephone2;
        data.user.cellphone = mContact.cellphone;
    });
}
