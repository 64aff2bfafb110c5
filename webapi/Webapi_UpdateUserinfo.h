#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// The profile fields a member may complete. An empty text or a 0 means "unchanged": such a field
// is not sent, and neither is one that fails its check (see Webapi_UpdateUserinfo).
struct UpdateUserinfoPara : public TokenPara {
    qint32 usertype = 0;  // 1 individual, 3 company
    QString phone1;       // landline
    QString phone2;       // second landline
    QString mobilephone;
    qint32 mphone1Type = 0;  // shift: 1 all day, 2 day, 3 night
    QString mobilephone2;
    qint32 mphone2Type = 0;
    QString mobilephone3;
    qint32 mphone3Type = 0;
    QString refundRule;
    QString balanceCycle;
};

// Completes the logged-in member's own profile ("user/update_userinfo", REQ_UPDATE_USERINFO).
// The body names the member by the user id of the current member record. The result carries
// mResult in `value`; the dispatcher reports a failure and posts the status to the
// profile-completion dialog, which counts the profile as completed only on status 0.
class Webapi_UpdateUserinfo : public Webapi_base_New {
public:
    explicit Webapi_UpdateUserinfo(WebAPI_Callback* callback);

    // Copies the token and all eleven fields for the next run.
    void SetPara(const UpdateUserinfoPara& para);

    // The checks a field must pass to be sent. Lengths count UTF-16 units; the characters
    // themselves are not looked at.
    static bool IsValidUserType(qint32 value);       // 1 to 3
    static bool IsValidPhone(const QString& text);   // 8 characters or more
    static bool IsValidMobile(const QString& text);  // exactly 11 characters
    static bool IsValidPhoneType(qint32 value);      // 1 to 3

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 mResult = 0;  // "data" of the last successful reply
    UpdateUserinfoPara mPara;
};
