#pragma once

#include "tests/fakeservice/FakeReply.h"
#include "tests/fakeservice/FakeState.h"

#include "core/CUserData.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Helpers the registration, recovery and profile request tests share.
namespace RegisterProfileTestSupport {

// A logged-in member of the fake (with a fresh token) holding `profile`.
inline FakeMember* addMemberWithToken(FakeState& state, const QString& userName,
                                      const QJsonObject& profile = {}, int role = 1,
                                      int permission = 0) {
    FakeMember member;
    member.userName = userName;
    member.password = userName + QStringLiteral("-pw");
    member.role = role;
    member.permission = permission;
    member.profile = profile;
    FakeMember* added = state.addMember(member);
    state.issueToken(added);
    return added;
}

// A profile with every key filled, Chinese text included; numbers as the service stores them.
inline QJsonObject fullProfile() {
    return QJsonObject{
        {"usertype", 3},
        {"truename", QStringLiteral("张伟")},
        {"province", QStringLiteral("上海")},
        {"city", QStringLiteral("浦东")},
        {"telephone", QStringLiteral("02166668888")},
        {"telephone2", QStringLiteral("02166669999")},
        {"cellphone", QStringLiteral("13812345678")},
        {"mphone1Type", 1},
        {"mobilephone2", QStringLiteral("13912345678")},
        {"mphone2Type", 2},
        {"mobilephone3", QStringLiteral("13712345678")},
        {"mphone3Type", 3},
        {"addr", QStringLiteral("世纪大道1号")},
        {"company", QStringLiteral("远航物流 & Co.")},
        {"companyurl", QStringLiteral("www.example.com")},
        {"refundRule", QStringLiteral("提前一天取消")},
        {"balanceCycle", QStringLiteral("月结")},
        {"promise", 1},
        {"userCode", 52013},
        {"title", QStringLiteral("金牌会员")},
    };
}

// The profile record that fullProfile() reads back as, for a verified member (isauth 1).
inline CUserData fullUserData() {
    CUserData d;
    d.usertype = 3;
    d.truename = QStringLiteral("张伟");
    d.province = QStringLiteral("上海");
    d.city = QStringLiteral("浦东");
    d.telephone = QStringLiteral("02166668888");
    d.telephone2 = QStringLiteral("02166669999");
    d.cellphone = QStringLiteral("13812345678");
    d.mphone1Type = 1;
    d.mobilephone2 = QStringLiteral("13912345678");
    d.mphone2Type = 2;
    d.mobilephone3 = QStringLiteral("13712345678");
    d.mphone3Type = 3;
    d.addr = QStringLiteral("世纪大道1号");
    d.company = QStringLiteral("远航物流 & Co.");
    d.companyurl = QStringLiteral("www.example.com");
    d.isauth = 1;
    d.refundRule = QStringLiteral("提前一天取消");
    d.balanceCycle = QStringLiteral("月结");
    d.promise = 1;
    d.userCode = 52013;
    d.title = QStringLiteral("金牌会员");
    return d;
}

// A status-200 reply with exactly these bytes as its JSON body.
inline FakeReply jsonBody(const QByteArray& body) {
    return FakeReply::raw(200, body, "application/json");
}

}  // namespace RegisterProfileTestSupport
