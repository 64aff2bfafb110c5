#pragma once

#include <QColor>

// Colours as the settings store them: 32-bit 0x00BBGGRR, red in the low byte.
class TColor {
public:
    static QColor toQColor(int value) {
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }
    static int fromQColor(const QColor& color) {
        return color.red() | (color.green() << 8) | (color.blue() << 16);
    }
};
