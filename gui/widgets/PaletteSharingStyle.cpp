/*
 * Keeps a short most-recently-used list of palettes. Before each draw reaches the base style, it
 * swaps the option's palette for the kept one with equal colours, so the base style sees the same
 * palette object. shared() finds or inserts that entry, and withSharedPalette() lends it to the
 * option only for the draw.
 */
#include "gui/widgets/PaletteSharingStyle.h"

#include <QStyleOption>

#include <utility>

PaletteSharingStyle::PaletteSharingStyle(QStyle* baseStyle) : QProxyStyle(baseStyle) {}

const QPalette& PaletteSharingStyle::shared(const QPalette& palette) const {
    for (qsizetype i = 0; i < palettes_.size(); ++i) {
        const QPalette& kept = palettes_.at(i);
        // isCopyOf matches a palette that shares the kept one's data; operator== matches a fresh
        // object with equal colours.
        if (kept.isCopyOf(palette) || kept == palette) {
            if (i > 0)
                palettes_.move(i, 0);
            return palettes_.constFirst();
        }
    }
    // With 64 palettes kept, the last and least recently used one is dropped before the new one
    // goes first.
    if (palettes_.size() >= kMaxPalettes)
        palettes_.removeLast();
    palettes_.prepend(palette);
    return palettes_.constFirst();
}

template <typename Draw>
void PaletteSharingStyle::withSharedPalette(const QStyleOption* option, Draw draw) const {
    if (!option) {
        draw(option);
        return;
    }
    const QPalette& kept = shared(option->palette);
    // A new palette was just prepended as a copy of this one, so it also passes here and nothing
    // is swapped.
    if (kept.isCopyOf(option->palette)) {
        draw(option);
        return;
    }
    // The option is the caller's own, built for this call: its palette is lent the shared
    // object for the draw and given back after it.
    auto* lent = const_cast<QStyleOption*>(option);
    QPalette own = std::exchange(lent->palette, kept);
    draw(option);
    lent->palette = std::move(own);
}

void PaletteSharingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                        QPainter* painter, const QWidget* widget) const {
    withSharedPalette(option, [&](const QStyleOption* o) {
        QProxyStyle::drawPrimitive(element, o, painter, widget);
    });
}

void PaletteSharingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    withSharedPalette(option, [&](const QStyleOption* o) {
        QProxyStyle::drawControl(element, o, painter, widget);
    });
}

void PaletteSharingStyle::drawComplexControl(ComplexControl control,
                                             const QStyleOptionComplex* option, QPainter* painter,
                                             const QWidget* widget) const {
    withSharedPalette(option, [&](const QStyleOption* o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o),
                                        painter, widget);
    });
}
