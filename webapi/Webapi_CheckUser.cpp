/*
 * Posts the user name to the check service, where ParseIntData reads the reply into mResult and
 * OnResponse hands that value on with the status as REQ_CHECK_USER.
 */
#include "webapi/Webapi_CheckUser.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"

Webapi_CheckUser::Webapi_CheckUser(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_CheckUser::GetRequestPara() {
    return FormPost(ServiceUrl::CheckUsername,
                    QStringLiteral("username=") + FormEncoding::encode(mPara.username));
}

qint32 Webapi_CheckUser::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mResult);
}

void Webapi_CheckUser::OnResponse(qint32 status) {
    Deliver(REQ_CHECK_USER, status, [this](TDataCallback_tag& data) { data.value = mResult; });
}
