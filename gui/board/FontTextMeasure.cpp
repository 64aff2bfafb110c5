#include "gui/board/FontTextMeasure.h"

FontTextMeasure::FontTextMeasure(const QFont& base) : mBase(base) {}

QFont FontTextMeasure::styledFont(const QFont& base, int styles) {
    QFont font(base);
    font.setBold(styles & Bold);
    font.setItalic(styles & Italic);
    font.setUnderline(styles & Underline);
    font.setStrikeOut(styles & StrikeOut);
    // Whole-pixel advances: a run drawn in one call then lands where drawing it character by
    // character would put each character, and measuring a text equals summing its characters.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int FontTextMeasure::stylesOf(const QFont& font) {
    return (font.bold() ? Bold : 0) | (font.italic() ? Italic : 0) |
           (font.underline() ? Underline : 0) | (font.strikeOut() ? StrikeOut : 0);
}

const QFontMetrics& FontTextMeasure::metrics(int styles) const {
    std::optional<QFontMetrics>& slot = mMetrics[size_t(styles & 15)];
    if (!slot)
        slot.emplace(styledFont(mBase, styles & 15));
    return *slot;
}

int FontTextMeasure::width(const QString& text, int styles) const {
    return metrics(styles).horizontalAdvance(text);
}

int FontTextMeasure::lineHeight() const {
    return metrics(stylesOf(mBase)).height();
}
