#pragma once

#include "core/MiscUtil.h"
#include "tests/fakeservice/FakeRequest.h"
#include "tests/fakeservice/FakeState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// Helpers the account and publishing request tests share.
namespace AccountTestSupport {

// Puts the utility singleton's device texts and URL table back when a test has changed them.
class UtilStateGuard {
public:
    UtilStateGuard()
        : m_osVersion(MiscUtil::instance()->osVersion),
          m_machineInfo(MiscUtil::instance()->machineInfo),
          m_urls(MiscUtil::instance()->urls) {}
    ~UtilStateGuard() {
        MiscUtil* util = MiscUtil::instance();
        util->osVersion = m_osVersion;
        util->machineInfo = m_machineInfo;
        util->urls = m_urls;
    }
    UtilStateGuard(const UtilStateGuard&) = delete;
    UtilStateGuard& operator=(const UtilStateGuard&) = delete;

private:
    QString m_osVersion;
    QString m_machineInfo;
    std::array<QByteArray, ServiceUrlTable::NarrowUrlCount> m_urls;
};

// A member of the fake with publishing rights and a few profile fields.
inline FakeMember* addMember(FakeState& state, const QString& userName, const QString& password,
                             int permission = 15) {
    FakeMember member;
    member.userName = userName;
    member.password = password;
    member.permission = permission;
    return state.addMember(member);
}

// The names of a form body's fields, in the order sent.
inline QStringList formKeys(const FakeRequest& request) {
    QStringList keys;
    for (const auto& pair : request.formPairs())
        keys.append(pair.first);
    return keys;
}

}  // namespace AccountTestSupport
