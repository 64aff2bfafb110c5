#pragma once

#include <QString>

// How the row layout measures text: the widths of texts in the grid's font with a style, and
// the height of one line. The painter measures with the real font; tests use fixed widths.
class TextMeasure {
public:
    // Font styles, as bits (the grid font's own style, or bold for the member's own messages).
    enum Style { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

    virtual ~TextMeasure() = default;
    // Width in pixels of `text` drawn with the base font in `styles`.
    virtual int width(const QString& text, int styles) const = 0;
    // Height in pixels of one line of text ("中").
    virtual int lineHeight() const = 0;
};
