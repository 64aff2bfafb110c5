#include "webapi/Webapi_CheckUser.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

namespace {

constexpr int CheckUserUrlIndex = 2;

}  // namespace

Webapi_CheckUser::Webapi_CheckUser(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_CheckUser::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[CheckUserUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("username=") + FormEncoding::encode(mPara.username);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_CheckUser::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status == 0)
        mResult = ReadInt(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_CheckUser::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_CHECK_USER;
    data.code = status;
    data.value = mResult;
    if (callback)
        callback->OnCallback(data);
}
