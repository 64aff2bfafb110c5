/*
 * Sends a member registration as a form POST. SetPara copies the form record into mPara, and
 * GetRequestPara reads nothing else. It joins the fields as key=value pairs in a fixed order, with
 * the three mobile numbers handled by MobilePhoneFields, then appends the OS text and the machine
 * description. ParseResponse returns only the envelope status, which OnResponse delivers under
 * REQ_REGISTER.
 */
#include "webapi/Webapi_regAccount.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/MobilePhoneFields.h"

Webapi_regAccount::Webapi_regAccount(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

// Fields left unset by a SetPara call keep their defaults or the values of an earlier call,
// because GetRequestPara reads only mPara.
void Webapi_regAccount::SetPara(const userinfo_tag& user) {
    mPara.deviceid = user.deviceid;
    mPara.username = user.username;
    mPara.usertype = user.usertype;
    mPara.truename = user.truename;
    mPara.sex = user.sex;
    mPara.idnumber = user.idnumber;
    mPara.password = user.password;
    mPara.province = user.province;
    mPara.city = user.city;
    mPara.telephone = user.telephone;
    mPara.telephone2 = user.telephone2;
    mPara.cellphone = user.cellphone;
    mPara.mphone1Type = user.mphone1Type;
    mPara.mobilephone2 = user.mobilephone2;
    mPara.mphone2Type = user.mphone2Type;
    mPara.mobilephone3 = user.mobilephone3;
    mPara.mphone3Type = user.mphone3Type;
    mPara.addr = user.addr;
    mPara.company = user.company;
    mPara.companyurl = user.companyurl;
    mPara.refundRule = user.refundRule;
    mPara.balanceCycle = user.balanceCycle;
}

CRequestPara* Webapi_regAccount::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    QString body;
    // Puts "&" before every pair but the first and form-encodes only the value, so an empty value
    // still yields its key; for example, an empty city appends "&city=".
    const auto add = [&body](const char* key, const QString& value) {
        if (!body.isEmpty())
            body += QLatin1Char('&');
        body += QLatin1String(key) + QLatin1Char('=') + FormEncoding::encode(value);
    };
    const auto addNumber = [&add](const char* key, qint32 value) {
        add(key, QString::number(value));
    };
    add("deviceid", mPara.deviceid);
    add("username", mPara.username);
    addNumber("usertype", mPara.usertype);
    add("truename", mPara.truename);
    addNumber("sex", mPara.sex);
    add("idnumber", mPara.idnumber);
    add("password", mPara.password);
    add("province", mPara.province);
    add("city", mPara.city);
    add("telephone", mPara.telephone);
    add("telephone2", mPara.telephone2);
    // The three mobile numbers and their types go in here, between "telephone2" and "addr",
    // through MobilePhoneFields instead of add.
    MobilePhoneFields::append(body, "cellphone",
                              {{mPara.cellphone, mPara.mphone1Type},
                               {mPara.mobilephone2, mPara.mphone2Type},
                               {mPara.mobilephone3, mPara.mphone3Type}});
    add("addr", mPara.addr);
    add("company", mPara.company);
    add("companyurl", mPara.companyurl);
    // These keys are lower case even though the fields are camel case.
    add("refundrule", mPara.refundRule);
    add("balancecycle", mPara.balanceCycle);
    // Without MiscUtil the "OS" key is still sent with an empty value, and no machine description
    // follows.
    add("OS", util ? util->osVersion : QString());
    // The machine description is form-encoded already and starts with its own "&".
    if (util)
        body += util->machineInfo;

    return FormPost(ServiceUrl::Register, body);
}

qint32 Webapi_regAccount::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_regAccount::OnResponse(qint32 status) {
    Deliver(REQ_REGISTER, status);
}
