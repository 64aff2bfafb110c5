#include "webapi/Webapi_GetLastContact.h"

#include "core/FormEncoding.h"
#include "core/JsonText.h"
#include "core/MiscUtil.h"
#include "webapi/GetReplyDataText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr int kUrlIndex = 36;

}  // namespace

Webapi_GetLastContact::Webapi_GetLastContact(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

void Webapi_GetLastContact::SetPara(const QByteArray& token, const QString& sender) {
    mPara.token = token;
    mPara.sender = sender;
}

void Webapi_GetLastContact::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_LAST_CONTACT;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}

CRequestPara* Webapi_GetLastContact::GetRequestPara() {
    mContacts.clear();
    const MiscUtil* misc = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = misc ? misc->urls[kUrlIndex] : QByteArray();
    requestPara.postData = FormEncoding::pair(u"token", QString::fromUtf8(mPara.token)) + u'&' +
                           FormEncoding::pair(u"sender", mPara.sender);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetLastContact::ParseResponse(const QString& reply) {
    const QString text = GetReplyDataText(reply);
    if (text.isEmpty())
        return -1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return -1;

    // A name is a string (or a number, read through its digits); anything else makes the reply
    // unusable rather than adding a blank contact.
    QStringList names;
    const QJsonArray elements = document.array();
    for (const QJsonValue& element : elements) {
        if (!element.isString() && !element.isDouble())
            throw ParseError("recent contacts: an entry is not a name");
        names.append(JsonText::text(element));
    }
    mContacts = names;
    return 0;
}
