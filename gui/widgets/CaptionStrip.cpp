/*
 * Paints one line of caption text in its own font and colour, starting mLeft pixels in from the
 * left. Every setter repaints, and the ones that change the size also call updateGeometry, so
 * layouts ask for sizeHint again. The height is fixed at the font height plus 8.
 */
#include "gui/widgets/CaptionStrip.h"

#include "gui/widgets/ChineseFonts.h"

#include <QFontMetrics>
#include <QPainter>

CaptionStrip::CaptionStrip(QWidget* parent) : QWidget(parent), mFont(font()) {
    // The strip is not opaque, so the parent's background shows behind the text.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CaptionStrip* CaptionStrip::dialogCaption(int textLeft, QWidget* parent) {
    auto* strip = new CaptionStrip(parent);
    strip->setObjectName(QStringLiteral("captionStrip"));
    strip->setCaptionFont(ChineseFonts::boldSong(12));
    strip->setTextColor(Qt::blue);
    strip->setTextLeft(textLeft);
    strip->setText(QStringLiteral("T o v a n"));
    return strip;
}

void CaptionStrip::setText(const QString& text) {
    // Setting the same text returns early and skips the layout and repaint.
    if (text == mText)
        return;
    mText = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CaptionStrip::setTextColor(const QColor& color) {
    mColor = color;
    update();
}

void CaptionStrip::setTextLeft(int left) {
    mLeft = left;
    updateGeometry();
    update();
}

void CaptionStrip::setCaptionFont(const QFont& font) {
    mFont = font;
    updateGeometry();
    update();
}

QSize CaptionStrip::sizeHint() const {
    const QFontMetrics metrics(mFont);
    // Width is left offset + text advance + 8; for example, offset 50 and text 80 px give 138.
    return QSize(mLeft + metrics.horizontalAdvance(mText) + 8, metrics.height() + 8);
}

QSize CaptionStrip::minimumSizeHint() const {
    // A minimum width of 0 lets the strip shrink; paintEvent then elides the text.
    return QSize(0, QFontMetrics(mFont).height() + 8);
}

void CaptionStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(mFont);
    painter.setPen(mColor);
    // Text runs from the left offset up to a 4 px right margin.
    const QRect area = rect().adjusted(mLeft, 0, -4, 0);
    // Elided rather than wrapped: the strip is one line, like a caption bar.
    const QString shown = QFontMetrics(mFont).elidedText(mText, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
