#pragma once

#include "webapi/TokenPara.h"

#include <QtGlobal>

// Parameters of the requests about one member by user id (contact data, profile, user name,
// publishing rights): the member's own token and the user id asked about.
struct UserinfoPara : public TokenPara {
    qint32 userid = 0;
};
