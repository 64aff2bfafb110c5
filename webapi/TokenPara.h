#pragma once

#include <QByteArray>

// Base of the parameter records that carry the member's login token.
struct TokenPara {
    QByteArray token;
};
