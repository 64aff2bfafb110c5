#include "webapi/Webapi_GetUserName.h"

#include "core/Constants.h"

Webapi_GetUserName::Webapi_GetUserName(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserName::GetRequestPara() {
    return FormPost(ServiceUrl::GetUserName, mPara.tokenAndUserForm());
}

qint32 Webapi_GetUserName::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    // A name is a string (or digits); an object or array in its place is a broken reply.
    if (envelope.data.isObject() || envelope.data.isArray())
        throw ParseError("reply \"data\" is not a user name");
    mUserName = ReadText(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_GetUserName::OnResponse(qint32 status) {
    Deliver(REQ_GET_USER_NAME, status, [this](TDataCallback_tag& data) { data.text = mUserName; });
}
