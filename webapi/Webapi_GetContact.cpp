/*
 * Fetches a poster's contact data. ParseResponse reads every contact key and the role into a local
 * record and replaces mContact only when all of them read. OnResponse passes the three telephone
 * fields on.
 */
#include "webapi/Webapi_GetContact.h"

#include "webapi/UserDataReply.h"

#include <QJsonObject>

Webapi_GetContact::Webapi_GetContact(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetContact::GetRequestPara() {
    return FormPost(ServiceUrl::GetContactInfo, mPara.tokenAndUserForm());
}

qint32 Webapi_GetContact::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    // A non-zero status leaves mContact as it was.
    if (envelope.status != 0)
        return envelope.status;
    const QJsonObject data = DataObject(envelope, "contact reply");

    // Committed only when every key has been read.
    CUserContact contact;
    ReadContactKeys(data, contact);
    contact.role = ReadInt(data, QStringLiteral("role"));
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
