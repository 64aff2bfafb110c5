#pragma once

#include <QString>
#include <QtGlobal>

// A member's profile as the service returns it. A plain value: a new record has empty texts and
// 0 in every integer field; copies are independent.
struct CUserData {
    qint32 usertype = 0;  // 1, 2 vehicle owner; 3 logistics company; 21 "飞箱" member; 22 driver
    QString truename;
    QString province;
    QString city;
    QString telephone;
    QString telephone2;
    QString cellphone;
    qint32 mphone1Type = 0;  // shift: 1 all day, 2 day, 3 night; 0 none
    QString mobilephone2;
    qint32 mphone2Type = 0;
    QString mobilephone3;
    qint32 mphone3Type = 0;
    QString addr;
    QString company;
    QString companyurl;
    qint32 isauth = 0;  // 1 verified
    QString refundRule;
    QString balanceCycle;
    qint32 promise = 0;  // non-zero: promise letter submitted
    qint32 userCode = 0;
    // Read only from the "config" object of a login reply; profile lookups leave them alone.
    qint32 refreshTime = 0;
    qint32 viewAdminRepeat = 0;
    qint32 scrollTimeout = 0;
    QString title;

    bool operator==(const CUserData&) const = default;
};
