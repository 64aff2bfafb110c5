/*
 * Builds one of three delete requests for repeat-post schedules from mPara, chosen by the request
 * type fixed at construction. The reply is read only for its envelope status, which OnResponse
 * delivers under that same request type. The single and all-schedule kinds send a form body with
 * token and userid, and the multi kind sends a JSON object.
 */
#include "webapi/Webapi_delRepeatPost.h"

#include "core/FormEncoding.h"
#include "core/JsonWriter.h"

Webapi_delRepeatPost::Webapi_delRepeatPost(WebAPI_Callback* callback, qint32 requestType)
    : Webapi_base_New(callback), mRequestType(requestType) {}

void Webapi_delRepeatPost::OnResponse(qint32 status) {
    Deliver(mRequestType, status);
}

CRequestPara* Webapi_delRepeatPost::GetRequestPara() {
    const QString token = QString::fromUtf8(mPara.token);
    const QString userid = QString::number(mPara.userid);
    // Shared by both form kinds; for userid 42 it ends in "userid=42".
    const QString tokenAndUser =
        FormEncoding::pair(u"token", token) + u'&' + FormEncoding::pair(u"userid", userid);
    switch (mRequestType) {
        case REQ_DEL_REPEAT_POST:
            return FormPost(
                ServiceUrl::DeleteRepeatUpload,
                tokenAndUser + u'&' + FormEncoding::pair(u"id", QString::number(mPara.id)));
        case REQ_DEL_REPEAT_ALL:
            return FormPost(ServiceUrl::DeleteRepeatAll, tokenAndUser);
        case REQ_DEL_MULTI_REPEAT: {
            JsonWriter json;
            json.beginObject()
                .member("token", token)
                .member("userid", userid)
                .member("action", QString::number(mPara.action))
                .key("ids")
                .beginArray();
            // Ids are written as JSON numbers in the list's order; an empty list still sends the
            // "ids" array, with no elements.
            for (qint32 id : std::as_const(mPara.ids))
                json.value(qint64(id));
            json.endArray().endObject();
            return JsonPost(ServiceUrl::DeleteMultiRepeat, json.toString());
        }
        default:
            // A kind this class does not know has no address: the exchange fails without
            // reaching the service.
            FormPost(ServiceUrl::DeleteRepeatAll, QString());
            requestPara.url.clear();
            return &requestPara;
    }
}

qint32 Webapi_delRepeatPost::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}
