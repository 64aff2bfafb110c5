/*
 * Sends the logged-in member's profile changes: SetPara copies the fields, GetRequestPara names
 * the member by the current user id and appends only the fields that pass their checks, and
 * OnResponse delivers the integer "data" as value.
 */
#include "webapi/Webapi_UpdateUserinfo.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/GlobalValUtil.h"
#include "webapi/MobilePhoneFields.h"

Webapi_UpdateUserinfo::Webapi_UpdateUserinfo(WebAPI_Callback* callback)
    : Webapi_base_New(callback) {}

void Webapi_UpdateUserinfo::SetPara(const UpdateUserinfoPara& para) {
    mPara = para;
}

bool Webapi_UpdateUserinfo::IsValidUserType(qint32 value) {
    return value >= 1 && value <= 3;
}

bool Webapi_UpdateUserinfo::IsValidPhone(const QString& text) {
    return text.size() >= 8;
}

bool Webapi_UpdateUserinfo::IsValidMobile(const QString& text) {
    return text.size() == 11;
}

bool Webapi_UpdateUserinfo::IsValidPhoneType(qint32 value) {
    return value >= 1 && value <= 3;
}

CRequestPara* Webapi_UpdateUserinfo::GetRequestPara() {
    const GlobalValUtil* global = GlobalValUtil::instance();
    // Without a GlobalValUtil instance the user id sent is 0.
    const qint32 userId =
        global ? global->mUserInfo.read([](const userinfo_tag& user) { return user.userid; }) : 0;

    QString body = QStringLiteral("token=") +
                   QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                   QStringLiteral("&userid=") + QString::number(userId);
    // Both helpers append "&key=value" only when valid is true, so a skipped field leaves no empty
    // key in the body.
    const auto addNumber = [&body](const char* key, qint32 value, bool valid) {
        if (valid)
            body +=
                QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') + QString::number(value);
    };
    const auto addText = [&body](const char* key, const QString& value, bool valid) {
        if (valid)
            body += QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') +
                    FormEncoding::encode(value);
    };
    // usertype 0, the unchanged value, fails the 1-to-3 check and is left out.
    addNumber("usertype", mPara.usertype, IsValidUserType(mPara.usertype));
    // Example: phone1 "1234567" (7 units) is left out, while "12345678" (8) is sent form-encoded.
    addText("phone1", mPara.phone1, IsValidPhone(mPara.phone1));
    addText("phone2", mPara.phone2, IsValidPhone(mPara.phone2));
    // The three mobile numbers and their shift types go to MobilePhoneFields::append together with
    // the length and type checks; both checks are static functions, so their addresses fit a
    // constexpr table.
    static constexpr MobilePhoneFields::Checks kMobileChecks{&IsValidMobile, &IsValidPhoneType};
    MobilePhoneFields::append(body, "mobilephone",
                              {{mPara.mobilephone, mPara.mphone1Type},
                               {mPara.mobilephone2, mPara.mphone2Type},
                               {mPara.mobilephone3, mPara.mphone3Type}},
                              &kMobileChecks);
    // These free-text fields have no format check: any non-empty value is sent.
    addText("refundRule", mPara.refundRule, !mPara.refundRule.isEmpty());
    addText("balanceCycle", mPara.balanceCycle, !mPara.balanceCycle.isEmpty());

    return FormPost(ServiceUrl::UpdateUserinfo, body);
}

qint32 Webapi_UpdateUserinfo::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mResult);
}

void Webapi_UpdateUserinfo::OnResponse(qint32 status) {
    Deliver(REQ_UPDATE_USERINFO, status, [this](TDataCallback_tag& data) { data.value = mResult; });
}
