#pragma once

#include "core/userinfo_tag.h"

#include <QString>
#include <QStringList>

// What the registration form's fields hold when "确定" is pressed: texts as typed, selections as
// list positions (-1 none).
struct RegistrationInput {
    QString userName;
    QString password;
    QString confirmPassword;
    int typeIndex = 0;  // 0 "企业", 1 "个人"
    QString realName;
    int sexIndex = 0;  // 0 "男", 1 "女"
    QString cardNo;
    QString province;
    QString city;
    QString tel;
    QString telExt;
    QString mobile1;
    int shift1Index = 0;  // 0 "全天", 1 "白班", 2 "晚班"
    QString mobile2;
    int shift2Index = 1;
    QString mobile3;
    int shift3Index = 2;
    QString addr;
    QString company;
    QString url;
    QString refundRule;
    QString balanceCycle;
};

// The registration form's rules, without widgets: the field checks in their fixed order with
// one message each, the user-name rules and the mapping of the selections to the record sent.
class RegistrationRules {
public:
    // Sent as the device when this computer gives no device id.
    static const QString PlaceholderDeviceId;

    // The messages of the rules, in the order they are checked.
    static const QString MsgUserNameEmpty;
    static const QString MsgUserNameSpecial;
    static const QString MsgUserNameBlank;
    static const QString MsgUserTypeEmpty;
    static const QString MsgRealNameEmpty;
    static const QString MsgCardNoEmpty;
    static const QString MsgPasswordEmpty;
    static const QString MsgPasswordBlank;
    static const QString MsgPasswordMismatch;
    static const QString MsgProvinceEmpty;
    static const QString MsgCityEmpty;
    static const QString MsgMobileEmpty;
    static const QString MsgAddrEmpty;
    static const QString MsgCompanyEmpty;

    // The shift choices of a mobile number: "全天", "白班", "晚班" (the shift labels without
    // their brackets), in the order of their codes 1 to 3.
    static const QStringList& ShiftItems();

    // The 51 characters (49 distinct) a user name may not hold.
    static const QString& SpecialCharacters();

    // True when no character of the name is one of SpecialCharacters(); an empty name passes.
    static bool IsValidUserName(const QString& name);
    // True when the name can also be the local part of the member's chat address: no blank or
    // other white space, no control character and none of " \"&'/:<>@".
    static bool IsChatAddressSafe(const QString& name);
    // List position of the member type -> the type sent: 1 for "个人", 3 for "企业" and any
    // other position.
    static int UserTypeOfIndex(int index);
    // 0 for an empty number, otherwise the shift position + 1 (1 "全天", 2 "白班", 3 "晚班"),
    // or 0 when no shift is chosen.
    static int ShiftOfPhone(const QString& number, int shiftIndex);

    // Runs the rules in order on the trimmed texts. Returns the message of the first rule that
    // fails (and leaves `record` alone), or an empty text with `record` freshly filled.
    static QString Check(const RegistrationInput& input, const QString& deviceId,
                         userinfo_tag& record);
    // The rules "账号检测" applies before it asks the service about the trimmed name: the
    // message of the first that fails, or an empty text.
    static QString CheckNameForLookup(const QString& trimmedName);
};
