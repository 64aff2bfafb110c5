#pragma once

#include "core/CUserData.h"

// The logged-in member's record: the profile plus the account fields. `deviceid` and `password`
// are set only in a registration input; a copy carries them like every other field.
struct userinfo_tag : public CUserData {
    qint32 userid = 0;
    QString deviceid;
    QString username;
    qint32 sex = 0;  // 1 male, 2 female
    QString idnumber;
    QString password;
    qint32 role = 0;        // 3 is the privileged role
    qint32 permission = 0;  // publishing-rights bit mask; 0 may not publish

    bool operator==(const userinfo_tag&) const = default;
};
