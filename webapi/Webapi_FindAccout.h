#pragma once

#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// Account recovery for members who cannot log in, one object for four sub-operations chosen by
// mOperation: REQ_FIND_PHONE_NUM (83) looks a mobile number up, REQ_FIND_ACCOUNT (84) lists the
// accounts of a mobile number, REQ_GET_AUTH_CODE (85) has the service send an SMS code and
// REQ_UNLOCK_DEVICE (86) releases an account from its device. Every result has the type
// REQ_FIND_ACCOUNT with the sub-operation in `value`; the recovery dialog then reads mMsg.
//
// The accounts a successful 84 finds (passwords included) go to MiscUtil's foundAccounts, in
// memory only; the log writer masks them in the reply it logs. A reply whose account list does
// not read leaves foundAccounts as it was.
class Webapi_FindAccout : public Webapi_base_New {
public:
    explicit Webapi_FindAccout(WebAPI_Callback* callback);

    // Carries out a sub-operation outside 83-86: nothing is sent, the status is
    // ERR_REQUEST_FAILED.
    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QString mPhoneNumber;
    QString mAuthCode;  // the SMS code (84, 86)
    QString mUserName;  // the login name (85, 86)
    qint32 mOperation = 0;
    qint32 mUseType = 0;  // what the SMS code is for (85): 2 password recovery, 3 unbinding
    QString mMsg;         // "msg" of the last reply that was read that far

protected:
    // The device id a code request (85) names; empty leaves the pair out.
    virtual QString CurrentDeviceId() const;
};
