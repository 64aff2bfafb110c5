#pragma once

#include <QString>

// One run of a message row's text, drawn at one place in one style and colour.
struct DrawItem {
    QString text;
    int width = 0;  // measured width in pixels (with the letter spacing once cut by wrapping)
    int style = 0;  // TextMeasure::Style bits
    int color = 0;  // 0x00BBGGRR
    int x = 0;      // top-left corner relative to the cell
    int y = 0;

    bool operator==(const DrawItem&) const = default;
};
