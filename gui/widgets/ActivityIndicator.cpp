/*
 * Draws twelve dots on a circle, each fainter the longer ago the moving head passed it. An 80 ms
 * timer advances the step and repaints, and nothing is painted while the timer is stopped.
 */
#include "gui/widgets/ActivityIndicator.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kDots = 12;
}

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent) {
    mTimer.setInterval(80);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        // The step wraps, so it stays within 0 to 11.
        mStep = (mStep + 1) % kDots;
        update();
    });
}

void ActivityIndicator::start() {
    mTimer.start();
    update();
}

void ActivityIndicator::stop() {
    mTimer.stop();
    // The repaint after stopping draws nothing, which clears the last frame.
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    if (!mTimer.isActive())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // At the 32×32 size hint, the radius is 12.16 and the dot is 2.24; the dot never goes below 2
    // px.
    const double radius = side * 0.38;
    const double dot = std::max(2.0, side * 0.07);
    const QPointF centre = rect().center();
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * std::numbers::pi * i / kDots;
        // Age is how many steps ago dot i was the head. With mStep 3 and i 5, (3−5+12)%12 = 10, so
        // alpha is 1−10/12 ≈ 0.17.
        const int age = (mStep - i + kDots) % kDots;
        QColor color(0x2a, 0x5d, 0xb0);
        color.setAlphaF(1.0 - age / double(kDots));
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)),
                            dot, dot);
    }
}
