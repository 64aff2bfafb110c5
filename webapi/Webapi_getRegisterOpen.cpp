/*
 * Asks whether registration is open and reports the reply's data under REQ_GET_REGISTER_OPEN.
 * GetRequestPara clears the flag before each request, and ParseIntData fills it from the reply.
 */
#include "webapi/Webapi_getRegisterOpen.h"

#include "core/Constants.h"

Webapi_getRegisterOpen::Webapi_getRegisterOpen(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

CRequestPara* Webapi_getRegisterOpen::GetRequestPara() {
    mRegisterOpen = 0;
    return FormPost(ServiceUrl::GetEnableRegister, QString());
}

qint32 Webapi_getRegisterOpen::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mRegisterOpen);
}

void Webapi_getRegisterOpen::OnResponse(qint32 status) {
    Deliver(REQ_GET_REGISTER_OPEN, status,
            [this](TDataCallback_tag& data) { data.value = mRegisterOpen; });
}
