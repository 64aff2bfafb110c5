/*
 * Implements the registration checks. Small predicates judge a user name and map list positions to
 * the codes the service receives. Check runs them field by field and stops at the first failure
 * with that rule's message. It builds a local record and copies it to the caller's only after
 * every rule has passed, so a failed check leaves the caller's record as it was.
 * CheckNameForLookup reuses the two user-name predicates for the name lookup.
 */
#include "gui/account/RegistrationRules.h"

#include "core/Constants.h"

const QString RegistrationRules::PlaceholderDeviceId = QStringLiteral("0000000000000000");

const QString RegistrationRules::MsgUserNameEmpty = QStringLiteral("用户名不能为空");
const QString RegistrationRules::MsgUserNameSpecial =
    QStringLiteral("用户名不能包含特殊符号,请使用中文、英文和数字组合");
const QString RegistrationRules::MsgUserNameBlank =
    QStringLiteral("用户名不能包含空格和'@'等特殊符号");
const QString RegistrationRules::MsgUserTypeEmpty = QStringLiteral("用户类型不能为空");
const QString RegistrationRules::MsgRealNameEmpty = QStringLiteral("真实姓名不能为空");
const QString RegistrationRules::MsgCardNoEmpty = QStringLiteral("身份证号码不能为空");
const QString RegistrationRules::MsgPasswordEmpty = QStringLiteral("密码不能为空");
const QString RegistrationRules::MsgPasswordBlank = QStringLiteral("密码不能包含空格");
const QString RegistrationRules::MsgPasswordMismatch = QStringLiteral("密码不一致");
const QString RegistrationRules::MsgProvinceEmpty = QStringLiteral("省份不能为空");
const QString RegistrationRules::MsgCityEmpty = QStringLiteral("城市不能为空");
const QString RegistrationRules::MsgMobileEmpty = QStringLiteral("手机号码不能为空");
const QString RegistrationRules::MsgAddrEmpty = QStringLiteral("经营地址不能为空");
const QString RegistrationRules::MsgCompanyEmpty = QStringLiteral("公司名称不能为空");

const QStringList& RegistrationRules::ShiftItems() {
    // Built once on first use as a function-local static.
    static const QStringList items = [] {
        QStringList list;
        for (const QString& label : {Const::kShiftAllDay, Const::kShiftDay, Const::kShiftNight})
            list.append(label.mid(1, label.size() - 2));
        return list;
    }();
    return items;
}

const QString& RegistrationRules::SpecialCharacters() {
    static const QString set = QStringLiteral(
        u"~!@#$%^&*()_+`-={}|[]\\:\";'<>?,./"
        u"\uFF01\uFFE5\u2026\u2026\uFF08\uFF09\u00B7\u2014\u2014\u3010\u3011\u3001\uFF1B\u2018"
        u"\uFF1A\u201C\u300A\u300B\uFF1F");
    return set;
}

bool RegistrationRules::IsValidUserName(const QString& name) {
    const QString& special = SpecialCharacters();
    for (const QChar c : name) {
        if (special.contains(c))
            return false;
    }
    return true;
}

bool RegistrationRules::IsChatAddressSafe(const QString& name) {
    static const QString excluded = QStringLiteral(" \"&'/:<>@");
    for (const QChar c : name) {
        // isSpace also catches tabs and other white space besides the blank listed in `excluded`.
        if (c.isSpace() || excluded.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

int RegistrationRules::UserTypeOfIndex(int index) {
    // Only position 1 maps to 1; position 0, -1 and any other value give 3.
    return index == 1 ? 1 : 3;
}

int RegistrationRules::ShiftOfPhone(const QString& number, int shiftIndex) {
    // With a number typed, shift 0 gives 1 and shift 2 gives 3; an empty number or shift -1 gives
    // 0.
    if (number.isEmpty() || shiftIndex < 0)
        return 0;
    return shiftIndex + 1;
}

QString RegistrationRules::Check(const RegistrationInput& input, const QString& deviceId,
                                 userinfo_tag& record) {
    userinfo_tag user;
    // An empty device id is replaced by the placeholder before any rule runs, so a record that
    // passes always carries a device value.
    user.deviceid = deviceId.isEmpty() ? PlaceholderDeviceId : deviceId;

    user.username = input.userName.trimmed();
    if (user.username.isEmpty())
        return MsgUserNameEmpty;
    if (!IsValidUserName(user.username))
        return MsgUserNameSpecial;
    // The name is also the member's chat address, which cannot hold a blank.
    if (!IsChatAddressSafe(user.username))
        return MsgUserNameBlank;

    // A negative type position means nothing is chosen; position 0 becomes 3 and position 1
    // becomes 1.
    if (input.typeIndex < 0)
        return MsgUserTypeEmpty;
    user.usertype = UserTypeOfIndex(input.typeIndex);

    user.truename = input.realName.trimmed();
    if (user.truename.isEmpty())
        return MsgRealNameEmpty;
    // Sex position 1 becomes code 2; position 0 and any other value, -1 included, become 1.
    user.sex = input.sexIndex == 1 ? 2 : 1;

    user.idnumber = input.cardNo.trimmed();
    if (user.idnumber.isEmpty())
        return MsgCardNoEmpty;

    // The password is trimmed first, so only a blank inside it trips the blank rule. The
    // confirmation is trimmed the same way before the comparison, so "abc " confirmed as "abc"
    // matches.
    user.password = input.password.trimmed();
    if (user.password.isEmpty())
        return MsgPasswordEmpty;
    if (user.password.contains(QLatin1Char(' ')))
        return MsgPasswordBlank;
    if (input.confirmPassword.trimmed() != user.password)
        return MsgPasswordMismatch;

    user.province = input.province.trimmed();
    if (user.province.isEmpty())
        return MsgProvinceEmpty;
    user.city = input.city.trimmed();
    if (user.city.isEmpty())
        return MsgCityEmpty;

    // The fixed-line number and its extension are optional: they are trimmed and stored with no
    // rule.
    user.telephone = input.tel.trimmed();
    user.telephone2 = input.telExt.trimmed();
    user.cellphone = input.mobile1.trimmed();
    // The shift is worked out before the empty check but only reaches the record if every rule
    // passes. A number typed with shift position 1 gives 2; an empty number gives 0 whatever the
    // shift.
    user.mphone1Type = ShiftOfPhone(user.cellphone, input.shift1Index);
    if (user.cellphone.isEmpty())
        return MsgMobileEmpty;

    user.mobilephone2 = input.mobile2.trimmed();
    user.mphone2Type = ShiftOfPhone(user.mobilephone2, input.shift2Index);
    user.mobilephone3 = input.mobile3.trimmed();
    user.mphone3Type = ShiftOfPhone(user.mobilephone3, input.shift3Index);
    user.addr = input.addr.trimmed();
    if (user.addr.isEmpty())
        return MsgAddrEmpty;

    user.company = input.company.trimmed();
    if (user.company.isEmpty())
        return MsgCompanyEmpty;

    // Web address, refund rule and balance cycle are optional and are stored trimmed.
    user.companyurl = input.url.trimmed();
    user.refundRule = input.refundRule.trimmed();
    user.balanceCycle = input.balanceCycle.trimmed();

    // This is the only write to `record`, reached once every rule has passed.
    record = user;
    return {};
}

QString RegistrationRules::CheckNameForLookup(const QString& trimmedName) {
    if (trimmedName.isEmpty())
        return MsgUserNameEmpty;
    // The checks run in the reverse order of Check, so a name holding "@" gets MsgUserNameBlank
    // here but MsgUserNameSpecial from Check.
    if (!IsChatAddressSafe(trimmedName))
        return MsgUserNameBlank;
    // Asking about a name the registration would refuse gives a misleading "用户名可用".
    if (!IsValidUserName(trimmedName))
        return MsgUserNameSpecial;
    return {};
}
