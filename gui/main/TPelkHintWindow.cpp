#include "gui/main/TPelkHintWindow.h"

#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ScreenFit.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Colours as the settings store them (0x00BBGGRR) turned into red, green, blue.
const QColor kFill(0xBA, 0xB8, 0xDB);
const QColor kOutline(0x0E, 0x23, 0x69);
}  // namespace

TPelkHintWindow::TPelkHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(ChineseFonts::song(14));
}

void TPelkHintWindow::activateHint(const QString& text, int anchorX, int anchorY) {
    mText = text;
    const QFontMetrics metrics(font());
    QRect textRect = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000),
                                          Qt::TextWordWrap | Qt::AlignLeft, text);
    textRect.adjust(-10, -5, 10, 5);
    resize(textRect.size());
    // Over the anchor as far as the screen allows: an advert at the screen's edge keeps its hint
    // inside.
    ScreenFit::moveInside(this, QPoint(anchorX - width() / 2, anchorY - height() - 2));
    show();
    raise();
    update();
}

void TPelkHintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kFill);
    painter.setPen(kOutline);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::blue);
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::TextWordWrap, mText);
}
