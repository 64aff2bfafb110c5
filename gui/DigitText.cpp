/*
 * Checks a text one character at a time and stops at the first one outside the ASCII digits.
 */
#include "gui/DigitText.h"

bool DigitText::isDigits(QStringView text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
