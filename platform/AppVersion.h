#pragma once

#include <QString>

// The program's version as the member sees it ("1.0.0.0"): the project version compiled in,
// always four dotted parts.
class AppVersion {
public:
    static QString text();
};
