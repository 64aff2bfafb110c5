#pragma once

#include "core/CUserData.h"

#include <QString>

// What the profile dialogs show of a member record, and the member lookup's input check,
// without widgets. Every text here comes from the service or another member and is shown as
// plain text.
class ProfileRules {
public:
    // The texts of the value labels the own-profile and member-profile dialogs share.
    struct Labels {
        QString userCode;
        QString city;
        QString level;
        QString tel1;
        QString tel2;
        QString mobile1;  // always: an empty number still shows its shift
        QString mobile2;  // empty when the number is empty or "null"
        QString mobile3;
        QString realName;
        QString type;
        QString company;
        QString addr;
        QString url;  // empty when the address is empty or "null"
        QString refundRule;
        QString cycle;
        QString promise;
    };

    static const QString HiddenUserName;  // "(用户名隐藏)"
    static const QString MsgQueryEmpty;
    static const QString MsgQueryInvalid;
    static const QString MsgQueryFailed;
    static const QString QueryFound;
    static const QString QueryNotFound;
    // The service's status for a lookup that found nobody.
    static constexpr int StatusNoSuchMember = 113;

    static Labels labelsOf(const CUserData& user);

    // 1, 2 "我是车主"; 3 "物流企业"; 21 "飞箱"; 22 "司机"; any other type: empty.
    static QString UserTypeText(int usertype);
    // The own profile's state: 1 "已验证", 0 "未验证", anything else empty.
    static QString OwnAuthText(int isauth);
    // What another member's profile says about verification (1 verified, else a warning).
    static QString MemberAuthText(int isauth);
    // 1 "男", anything else "女".
    static QString SexText(int sex);

    // The address a click on a web-address label opens: the text with its own http or https
    // scheme, or "http://" in front of a text without one; empty for an empty or "null" text.
    // Whatever comes out still passes the URL opener's own check before anything opens.
    static QString webAddressToOpen(const QString& labelText);

    // True when the whole text reads as a 64-bit integer and has exactly 5, 8 or 11 characters.
    static bool IsValidQuery(const QString& text);
};
