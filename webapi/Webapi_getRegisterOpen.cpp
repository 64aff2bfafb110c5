#include "webapi/Webapi_getRegisterOpen.h"

#include "core/Constants.h"
#include "core/MiscUtil.h"

namespace {

constexpr int GetEnableRegisterUrlIndex = 30;

}  // namespace

Webapi_getRegisterOpen::Webapi_getRegisterOpen(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

CRequestPara* Webapi_getRegisterOpen::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    mRegisterOpen = 0;
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetEnableRegisterUrlIndex] : QByteArray();
    requestPara.postData.clear();
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_getRegisterOpen::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status == 0)
        mRegisterOpen = ReadInt(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_getRegisterOpen::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_REGISTER_OPEN;
    data.code = status;
    data.value = mRegisterOpen;
    if (callback)
        callback->OnCallback(data);
}
