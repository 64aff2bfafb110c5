/*
 * Paints the row icons at run time. Each entry of a fixed table pairs one glyph with a fill
 * colour, drawIcon turns an entry into a kSize by kSize pixmap, and make returns the pixmaps in
 * table order.
 */
#include "gui/board/RowIcons.h"

#include <QFont>
#include <QPainter>

namespace {

struct IconLook {
    const char16_t* glyph;
    QRgb fill;
};

QPixmap drawIcon(const IconLook& look) {
    QPixmap pixmap(RowIcons::kSize, RowIcons::kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(look.fill));
    // The rectangle starts half a pixel in and spans 15 of the 16 pixels, so its antialiased edge
    // stays inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font(QStringLiteral(u"黑体"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, RowIcons::kSize, RowIcons::kSize), Qt::AlignCenter,
                     QString::fromUtf16(look.glyph));
    return pixmap;
}

}  // namespace

QList<QPixmap> RowIcons::make() {
    // The table order is the icon index the rows use, and the array holds exactly kCount entries.
    static const IconLook looks[kCount] = {
        {u"拼", 0x1E6FD9},  // 0 拼箱
        {u"散", 0x2E9E4F},  // 1 散货
        {u"·", 0x9A9A9A},   // 2 unused
        {u"证", 0xA0A0A0},  // 3 not verified
        {u"证", 0xE08A00},  // 4 verified
        {u"成", 0x2E9E4F},  // 5 deal (own views)
        {u"删", 0xD03030},  // 6 delete (own views)
        {u"聊", 0x1E90C8},  // 7 chat with the poster
        {u"我", 0x7A5AC8},  // 8 own message
        {u"飞", 0xC8407A},  // 9 飞箱
        {u"机", 0x5A7A8A},  // 10 phone app
        {u"铁", 0x8A5A2E},  // 11 铁路
        {u"车", 0xB8860B},  // 12 车聘
    };
    QList<QPixmap> icons;
    icons.reserve(kCount);
    for (const IconLook& look : looks)
        icons.append(drawIcon(look));
    return icons;
}
