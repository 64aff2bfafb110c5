/*
 * Turns the profile form's fields into an update record. Open fields give their trimmed text and
 * locked fields give nothing. A number's shift is sent only when it differs from the member's
 * current one, and each value that is sent adds one to the change count. read() fills the whole
 * record first, then runs the checks in form order and stops at the first failure, reporting its
 * message and the field's index.
 */
#include "gui/account/ProfileFillRules.h"

#include "core/TextRoutines.h"
#include "gui/DigitText.h"
#include "gui/account/RegistrationRules.h"

const QString ProfileFillRules::MsgNothingChanged = QStringLiteral("没有栏位更改,不需要提交");
const QString ProfileFillRules::MsgConfirm =
    QStringLiteral("确定要提交吗? \n请注意:栏位一经填写不能再自行更改");
const QString ProfileFillRules::MsgDone =
    QStringLiteral("用户本身需重新登录才能看到自身更新的信息\n其他用户会立即看到更新的资料");
const QString ProfileFillRules::MsgAlreadyFilled =
    QStringLiteral("您已经补登过资料，需要重新登录才能再次操作");
const QString ProfileFillRules::MsgFailed =
    QStringLiteral("资料提交失败，栏位没有更改，请稍后重新提交");

namespace {

// The order matches fieldNames(), so errorField indexes that list; for example, Mobile2 is 3,
// which is "edtMobileNo2".
enum FieldIndex { Tel, TelExt, Mobile, Mobile2, Mobile3, RefundRule, BalanceCycle };

// The trimmed text of an open field; a locked field gives nothing.
QString newText(const ProfileFillRules::Field& field, int& changeCount) {
    // Reading a locked field as empty keeps its current value out of the record and the count.
    // Text of only spaces also counts as unchanged.
    const QString text = field.enabled ? field.text.trimmed() : QString();
    if (!text.isEmpty())
        ++changeCount;
    return text;
}

// The shift to send for a number: 0 without a number or when it is the current one.
int newShift(const ProfileFillRules::Field& phone, int index, int current, int& changeCount) {
    // The number's text is read even when its field is locked, so a locked number can still send a
    // changed shift.
    const int shift = RegistrationRules::ShiftOfPhone(phone.text.trimmed(), index);
    // For example, with a current code of 2 and a chosen code of 2, nothing is sent and nothing is
    // counted.
    if (shift == 0 || shift == current)
        return 0;
    ++changeCount;
    return shift;
}

}  // namespace

const QStringList& ProfileFillRules::fieldNames() {
    static const QStringList names = {
        QStringLiteral("edtTel"),           QStringLiteral("edtTelExt"),
        QStringLiteral("edtMobileNo"),      QStringLiteral("edtMobileNo2"),
        QStringLiteral("edtMobileNo3"),     QStringLiteral("redtRefundRule"),
        QStringLiteral("redtBalanceCycle"),
    };
    return names;
}

bool ProfileFillRules::isOpen(const QString& current) {
    return TextRoutines::IsEmptyOrNull(current);
}

int ProfileFillRules::shiftIndexOf(int code) {
    // Any other code, for example 4 or -1, gives -1.
    switch (code) {
        case 0:
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return -1;
    }
}

int ProfileFillRules::typeIndexOf(int usertype) {
    // Every type other than 3, including 0 and unknown codes, maps to the second position.
    return usertype == 3 ? 0 : 1;
}

bool ProfileFillRules::isValidLandline(const QString& text) {
    // The length includes the dashes: "010-1234567" has 11 characters and passes, while "--------"
    // has 8 characters but no digit, so it fails.
    if (text.size() < LandlineMin || text.size() > LandlineMax)
        return false;
    bool hasDigit = false;
    for (QChar c : text) {
        if (c == QLatin1Char('-'))
            continue;
        // Any other character, including a space, "+" or a full-width digit, rejects the whole
        // text.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        hasDigit = true;
    }
    return hasDigit;
}

bool ProfileFillRules::isValidMobile(const QString& text) {
    return text.size() == MobileLength && DigitText::isDigits(text);
}

ProfileFillRules::Outcome ProfileFillRules::read(const Input& input, const userinfo_tag& current) {
    Outcome out;
    UpdateUserinfoPara& para = out.para;
    int& count = out.changeCount;

    // A typeIndex of -1 (no radio checked) leaves usertype unset and uncounted. Index 0 sends type
    // 3 and index 1 sends type 1.
    if (input.typeIndex == 0 || input.typeIndex == 1) {
        const int type = input.typeIndex == 0 ? 3 : 1;
        // Only a change counts; for example, a current type 3 with index 0 sends nothing.
        if (type != current.usertype) {
            para.usertype = type;
            ++count;
        }
    }
    para.phone1 = newText(input.tel, count);
    para.phone2 = newText(input.telExt, count);
    para.mobilephone = newText(input.mobile, count);
    para.mphone1Type = newShift(input.mobile, input.shift1Index, current.mphone1Type, count);
    para.mobilephone2 = newText(input.mobile2, count);
    para.mphone2Type = newShift(input.mobile2, input.shift2Index, current.mphone2Type, count);
    para.mobilephone3 = newText(input.mobile3, count);
    para.mphone3Type = newShift(input.mobile3, input.shift3Index, current.mphone3Type, count);
    para.refundRule = newText(input.refundRule, count);
    para.balanceCycle = newText(input.balanceCycle, count);

    // Every typed value is checked before the member is asked to confirm: the service keeps a
    // value for good, and one the request would leave out must not pass as completed.
    struct Check {
        int field;
        // References into `para`, which lives in `out` for the whole function, so they stay valid
        // while the checks run.
        const QString& text;
        bool (*valid)(const QString&);
        const char* message;
    };
    // QString::size counts UTF-16 units, so each Chinese character of the common range counts as
    // one toward the 100.
    const auto textFits = [](const QString& text) { return text.size() <= TextLimit; };
    const Check checks[] = {
        {Tel, para.phone1, isValidLandline, "座机1须为8至15位数字（可含“-”）"},
        {TelExt, para.phone2, isValidLandline, "座机2须为8至15位数字（可含“-”）"},
        {Mobile, para.mobilephone, isValidMobile, "手机号码须为11位数字"},
        {Mobile2, para.mobilephone2, isValidMobile, "第二个手机号码须为11位数字"},
        {Mobile3, para.mobilephone3, isValidMobile, "第三个手机号码须为11位数字"},
        {RefundRule, para.refundRule, textFits, "退单制度(相互)不能超过100个字"},
        {BalanceCycle, para.balanceCycle, textFits, "结算制度不能超过100个字"},
    };
    for (const Check& check : checks) {
        // Empty values are never checked, so a blank or locked field always passes. The first
        // failure in form order wins; for example, a bad landline 1 and a bad mobile number report
        // only the landline.
        if (!check.text.isEmpty() && !check.valid(check.text)) {
            out.error = QString::fromUtf8(check.message);
            out.errorField = check.field;
            // The record is returned half-checked, with `error` set and the remaining fields left
            // unchecked.
            return out;
        }
    }
    // No error does not mean a change: changeCount stays 0 when nothing new was typed and no shift
    // or type differs.
    return out;
}
