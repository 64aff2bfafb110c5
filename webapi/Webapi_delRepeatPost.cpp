#include "webapi/Webapi_delRepeatPost.h"

#include "core/FormEncoding.h"
#include "core/JsonWriter.h"
#include "core/MiscUtil.h"

Webapi_delRepeatPost::Webapi_delRepeatPost(WebAPI_Callback* callback, qint32 requestType)
    : Webapi_base_New(callback), mRequestType(requestType) {}

void Webapi_delRepeatPost::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = mRequestType;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}

CRequestPara* Webapi_delRepeatPost::GetRequestPara() {
    requestPara.setOrdinaryTimeouts();
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();

    const QString token = QString::fromUtf8(mPara.token);
    const QString userid = QString::number(mPara.userid);
    int urlIndex = -1;
    switch (mRequestType) {
        case REQ_DEL_REPEAT_POST:
            urlIndex = 17;
            requestPara.postData = FormEncoding::pair(u"token", token) + u'&' +
                                   FormEncoding::pair(u"userid", userid) + u'&' +
                                   FormEncoding::pair(u"id", QString::number(mPara.id));
            break;
        case REQ_DEL_REPEAT_ALL:
            urlIndex = 18;
            requestPara.postData =
                FormEncoding::pair(u"token", token) + u'&' + FormEncoding::pair(u"userid", userid);
            break;
        case REQ_DEL_MULTI_REPEAT: {
            urlIndex = 19;
            JsonWriter json;
            json.beginObject()
                .member("token", token)
                .member("userid", userid)
                .member("action", QString::number(mPara.action))
                .key("ids")
                .beginArray();
            for (qint32 id : std::as_const(mPara.ids))
                json.value(qint64(id));
            json.endArray().endObject();
            requestPara.postData = json.toString();
            requestPara.contentType = QStringLiteral("application/json");
            break;
        }
        default:
            // A kind this class does not know has no address: the exchange fails without
            // reaching the service.
            requestPara.postData.clear();
            break;
    }
    const MiscUtil* misc = MiscUtil::instance();
    requestPara.url = misc && urlIndex >= 0 ? misc->urls[urlIndex] : QByteArray();
    return &requestPara;
}

qint32 Webapi_delRepeatPost::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}
