#pragma once

#include "webapi/TokenPara.h"

#include "core/FormEncoding.h"

#include <QString>
#include <QtGlobal>

// Parameters of the requests about one member by user id (contact data, profile, user name,
// publishing rights): the member's own token and the user id asked about.
struct UserinfoPara : public TokenPara {
    qint32 userid = 0;

    // The form body these requests share: "token=<encoded>&userid=<n>".
    QString tokenAndUserForm() const {
        return QStringLiteral("token=") + QString::fromLatin1(FormEncoding::encodeUtf8(token)) +
               QStringLiteral("&userid=") + QString::number(userid);
    }
};
