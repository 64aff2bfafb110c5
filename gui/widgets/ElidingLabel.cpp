/*
 * Paints a label's text cut at the right with "…" to fit its present contents width. shownText is
 * the one measure shared by painting, isElided and the tooltip. The size hints report a width as
 * small as "…", so a layout short of room shrinks the label rather than cutting it. A label that
 * gives way first asks for only that width.
 */
#include "gui/widgets/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

ElidingLabel::ElidingLabel(QWidget* parent) : ElidingLabel(QString(), parent) {}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // fontMetrics measures the raw string, so rich-text markup would be counted as characters.
    setTextFormat(Qt::PlainText);
}

QString ElidingLabel::shownText() const {
    // The contents width less the margin on each side.
    const int room = contentsRect().width() - 2 * margin();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    // Clamped so a label narrower than its margins still passes elidedText a width that is not
    // negative.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

QSize ElidingLabel::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    if (text().isEmpty())
        return full;
    const QMargins frame = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(QStringLiteral(u"…")) + 2 * margin() +
                      frame.left() + frame.right();
    // A text narrower than "…" asks for no more than its own width.
    return {std::min(width, full.width()), full.height()};
}

QSize ElidingLabel::sizeHint() const {
    if (!mGivesWayFirst)
        return QLabel::sizeHint();
    // The width of "…" with the height of the full text.
    return {minimumSizeHint().width(), QLabel::sizeHint().height()};
}

void ElidingLabel::setGivesWayFirst(bool first) {
    mGivesWayFirst = first;
    // The layout asks for sizeHint again.
    updateGeometry();
}

bool ElidingLabel::event(QEvent* event) {
    // The whole text as the tooltip while only its start shows, unless the label has its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    // An unshortened text is painted by QLabel itself.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // The same room shownText measured. The text is drawn with the label's alignment, palette and
    // enabled state.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}
