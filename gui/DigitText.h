#pragma once

#include <QStringView>

// The digit check the forms' number fields share (mobile numbers, codes, counts).
class DigitText {
public:
    // True when every character is one of the ASCII digits 0-9 (an empty text is true; the
    // callers check its length themselves).
    static bool isDigits(QStringView text);
};
