#pragma once

#include <QString>
#include <QtGlobal>

// One keyword hit in a searched text.
struct SearchKey {
    qint32 startPos = 0;  // 1-based position of the keyword's first character
    qint32 endPos = 0;    // startPos + keyword length - 1
    QString keyText;      // the keyword, lower-cased

    bool operator==(const SearchKey&) const = default;
};
