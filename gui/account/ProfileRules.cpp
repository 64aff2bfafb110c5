/*
 * Turns a member record into the display texts of the profile dialogs and checks the text of a
 * member lookup. labelsOf fills each label from one record field: it passes phone numbers through
 * TextRoutines formatting and maps coded fields through the text helpers below. The other
 * functions each map one value to one text. Nothing keeps state between calls, so the functions
 * can run in any order.
 */
#include "gui/account/ProfileRules.h"

#include "core/TextRoutines.h"

const QString ProfileRules::HiddenUserName = QStringLiteral("(用户名隐藏)");
const QString ProfileRules::MsgQueryEmpty = QStringLiteral("查询内容不能为空");
const QString ProfileRules::MsgQueryInvalid =
    QStringLiteral("请输入5位用户编号、8位固话或者11位手机号码进行查询");
const QString ProfileRules::MsgQueryFailed = QStringLiteral("查询失败");
const QString ProfileRules::QueryFound = QStringLiteral("存在此用户");
const QString ProfileRules::QueryNotFound = QStringLiteral("没有此用户");

namespace {

// Any text TextRoutines treats as empty or null becomes an empty QString, so an optional field
// shows a blank label rather than that text; any other text passes unchanged.
QString unlessEmpty(const QString& text) {
    return TextRoutines::IsEmptyOrNull(text) ? QString() : text;
}

}  // namespace

ProfileRules::Labels ProfileRules::labelsOf(const CUserData& user) {
    Labels labels;
    labels.userCode = QString::number(user.userCode);
    labels.city = user.city;
    labels.level = user.title;
    labels.tel1 = TextRoutines::FormatTelephone(user.telephone);
    labels.tel2 = TextRoutines::FormatTelephone(user.telephone2);
    labels.mobile1 = TextRoutines::FormatPhoneWithShift(user.cellphone, user.mphone1Type);
    // Unlike the first mobile, a second or third number is only formatted when present, so an
    // absent one leaves its label empty instead of showing a shift.
    if (!TextRoutines::IsEmptyOrNull(user.mobilephone2))
        labels.mobile2 = TextRoutines::FormatPhoneWithShift(user.mobilephone2, user.mphone2Type);
    if (!TextRoutines::IsEmptyOrNull(user.mobilephone3))
        labels.mobile3 = TextRoutines::FormatPhoneWithShift(user.mobilephone3, user.mphone3Type);
    labels.realName = user.truename;
    labels.type = UserTypeText(user.usertype);
    labels.company = user.company;
    labels.addr = user.addr;
    labels.url = unlessEmpty(user.companyurl);
    labels.refundRule = unlessEmpty(user.refundRule);
    labels.cycle = unlessEmpty(user.balanceCycle);
    // Any non-zero promise flag counts as submitted; zero gives an empty label.
    labels.promise = user.promise != 0 ? QStringLiteral("已提交承诺书") : QString();
    return labels;
}

QString ProfileRules::UserTypeText(int usertype) {
    switch (usertype) {
        case 1:
        case 2:
            return QStringLiteral("我是车主");
        case 3:
            return QStringLiteral("物流企业");
        case 21:
            return QStringLiteral("飞箱");
        case 22:
            return QStringLiteral("司机");
        default:
            return QString();
    }
}

QString ProfileRules::OwnAuthText(int isauth) {
    if (isauth == 1)
        return QStringLiteral("已验证");
    if (isauth == 0)
        return QStringLiteral("未验证");
    return QString();
}

QString ProfileRules::MemberAuthText(int isauth) {
    return isauth == 1 ? QStringLiteral("该用户已经通过身份证核实，属实！")
                       : QStringLiteral("该用户资料还未验证，交易请慎行！");
}

QString ProfileRules::SexText(int sex) {
    return sex == 1 ? QStringLiteral("男") : QStringLiteral("女");
}

QString ProfileRules::webAddressToOpen(const QString& labelText) {
    // Trimming first means blanks around the typed address neither defeat the scheme test nor end
    // up in the opened address.
    const QString text = labelText.trimmed();
    if (TextRoutines::IsEmptyOrNull(text))
        return QString();
    // Members type their address with or without a scheme; a second "http://" in front of one
    // that has it would name a host called "http".
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("http://") + text;
}

bool ProfileRules::IsValidQuery(const QString& text) {
    // The length test runs before parsing, so a six-digit text fails even though it is a number.
    // "12345" passes both tests, while "1234a" has five characters but fails toLongLong. An
    // 11-digit mobile number still fits in a 64-bit integer.
    const qsizetype length = text.size();
    if (length != 5 && length != 8 && length != 11)
        return false;
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}
