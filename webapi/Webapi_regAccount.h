#pragma once

#include "webapi/Webapi_base_New.h"

#include "core/userinfo_tag.h"

#include <QString>
#include <QtGlobal>

// The registration form's input, field by field as it is sent (keys in the comments where they
// differ from the field name).
struct RegisterPara {
    QString deviceid;
    QString username;
    qint32 usertype = 0;  // 3 company, 1 individual
    QString truename;
    qint32 sex = 0;  // 1 male, 2 female
    QString idnumber;
    QString password;
    QString province;
    QString city;
    QString telephone;
    QString telephone2;
    QString cellphone;
    qint32 mphone1Type = 0;  // shift 1-3 when the number is filled and a shift chosen, else 0
    QString mobilephone2;    // "cellphone2"
    qint32 mphone2Type = 0;
    QString mobilephone3;  // "cellphone3"
    qint32 mphone3Type = 0;
    QString addr;
    QString company;
    QString companyurl;
    QString refundRule;    // "refundrule"
    QString balanceCycle;  // "balancecycle"
};

// Registers a new member ("user/register", REQ_REGISTER). Every key is sent, also with an empty
// value, followed by the OS text and the machine description.
class Webapi_regAccount : public Webapi_base_New {
public:
    explicit Webapi_regAccount(WebAPI_Callback* callback);

    // Copies the registration fields of the form's record for the next run.
    void SetPara(const userinfo_tag& user);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    RegisterPara mPara;
};
