#pragma once

#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QStringList>

// Whose recent chat partners to read.
struct GetLastContactPara : public TokenPara {
    QString sender;  // the member's own user name
};

// Reads the user names of the member's recent chat partners ("user/get_last_contact"). The
// reply's "data" is JSON text inside a string; the status is 0 when that text was an array of
// names and -1 when there was no usable array. mContacts is emptied when the request is built,
// so it is empty after every failed run; valid from MSG_GET_LAST_CONTACT_RESULT until the next
// start.
class Webapi_GetLastContact : public Webapi_base_New {
public:
    explicit Webapi_GetLastContact(WebAPI_Callback* callback);

    void SetPara(const QByteArray& token, const QString& sender);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    GetLastContactPara mPara;
    QStringList mContacts;
};
