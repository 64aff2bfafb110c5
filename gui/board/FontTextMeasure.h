#pragma once

#include "gui/board/TextMeasure.h"

#include <QFont>
#include <QFontMetrics>

#include <array>
#include <optional>

// Measures with a real font: the grid's font in each of the styles a row uses.
class FontTextMeasure : public TextMeasure {
public:
    explicit FontTextMeasure(const QFont& base);

    int width(const QString& text, int styles) const override;
    int lineHeight() const override;

    // The base font with the styles applied.
    static QFont styledFont(const QFont& base, int styles);
    // The styles of a font.
    static int stylesOf(const QFont& font);

private:
    const QFontMetrics& metrics(int styles) const;

    QFont mBase;
    mutable std::array<std::optional<QFontMetrics>, 16> mMetrics;
};
