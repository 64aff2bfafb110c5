#pragma once

#include <QList>
#include <QPalette>
#include <QProxyStyle>

// The program's style (Fusion) with one palette object for each set of colours it is handed.
//
// Fusion keeps what it draws of a box, a frame or an arrow in the application's pixmap cache,
// keyed by the palette object's cache key. Under a style sheet every paint hands the style a
// palette of its own (equal in colour to the one before, but a fresh object), so each paint,
// even of a box under a blinking cursor, adds a key that is never asked for again: the cache's
// limit bounds its pixmaps but not its table of keys, which grows as long as the program runs.
// Here a palette equal to one seen before is swapped for that one before the base style draws,
// so the same look gives the same key and the cache finds its pixmap.
class PaletteSharingStyle : public QProxyStyle {
public:
    // Takes ownership of baseStyle.
    explicit PaletteSharingStyle(QStyle* baseStyle);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // The palette kept for the colours of palette (the first equal one seen; palette itself
    // when new). At most kMaxPalettes are kept, the least recently used dropped first.
    const QPalette& shared(const QPalette& palette) const;
    static constexpr int kMaxPalettes = 64;
    int paletteCount() const { return int(palettes_.size()); }

private:
    // Draws through the base style with the option's palette swapped for the shared one.
    template <typename Draw>
    void withSharedPalette(const QStyleOption* option, Draw draw) const;

    mutable QList<QPalette> palettes_;  // most recently used first
};
