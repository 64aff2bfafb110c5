/*
 * Reads the member's recent chat partners. GetRequestPara empties mContacts and posts the token
 * and sender, ParseResponse fills mContacts from the reply's data array of names, and OnResponse
 * reports only the status.
 */
#include "webapi/Webapi_GetLastContact.h"

#include "core/FormEncoding.h"
#include "core/JsonText.h"
#include "webapi/GetReplyDataText.h"

#include <QJsonArray>

Webapi_GetLastContact::Webapi_GetLastContact(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

void Webapi_GetLastContact::SetPara(const QByteArray& token, const QString& sender) {
    mPara.token = token;
    mPara.sender = sender;
}

void Webapi_GetLastContact::OnResponse(qint32 status) {
    Deliver(REQ_GET_LAST_CONTACT, status);
}

CRequestPara* Webapi_GetLastContact::GetRequestPara() {
    mContacts.clear();
    return FormPost(ServiceUrl::GetLastContact,
                    FormEncoding::pair(u"token", QString::fromUtf8(mPara.token)) + u'&' +
                        FormEncoding::pair(u"sender", mPara.sender));
}

qint32 Webapi_GetLastContact::ParseResponse(const QString& reply) {
    QJsonArray elements;
    if (!GetReplyDataArray(reply, elements))
        return -1;

    // A name is a string (or a number, read through its digits); anything else makes the reply
    // unusable rather than adding a blank contact.
    QStringList names;
    for (const QJsonValue& element : elements) {
        // An entry that is an object, a boolean or null throws before mContacts is assigned, so it
        // stays empty. An empty array gives status 0 with no names.
        if (!element.isString() && !element.isDouble())
            throw ParseError("recent contacts: an entry is not a name");
        names.append(JsonText::text(element));
    }
    mContacts = names;
    return 0;
}
