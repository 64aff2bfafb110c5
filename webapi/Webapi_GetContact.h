#pragma once

#include "webapi/UserinfoPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// The contact part of a member's profile, as "user/get_contact_info" gives it.
struct CUserContact {
    QString telephone;
    QString telephone2;
    QString cellphone;
    qint32 mphone1Type = 0;  // shift: 1 all day, 2 day, 3 night
    QString mobilephone2;
    qint32 mphone2Type = 0;
    QString mobilephone3;
    qint32 mphone3Type = 0;
    QString refundRule;
    QString balanceCycle;
    qint32 promise = 0;  // non-zero: promise letter submitted
    qint32 userCode = 0;
    qint32 role = 0;
    QString title;

    bool operator==(const CUserContact&) const = default;
};

// Fetches the contact data of a message's poster ("user/get_contact_info", REQ_GET_CONTACT) for
// the message detail dialog, which reads mContact after the result. The result record carries
// the three telephone fields in `user`.
class Webapi_GetContact : public Webapi_base_New {
public:
    explicit Webapi_GetContact(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    CUserContact mContact;  // of the last reply that parsed with status 0
    UserinfoPara mPara;
};
