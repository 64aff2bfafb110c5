#pragma once

// What a contact row of the chat window shows of the contact, read from its pixels: the colour of
// the figure (grey offline, blue online) and whether the yellow speech bubble of an unread
// message stands beside its head.
#include "gui/chat/ContactRowDelegate.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <string>

struct ContactRowLook {
    bool blueFigure = false;
    bool greyFigure = false;
    bool bubble = false;

    std::string text() const {
        return std::string(blueFigure   ? "blue"
                           : greyFigure ? "grey"
                                        : "no") +
               " figure, " + (bubble ? "a bubble" : "no bubble");
    }
};

// `image` holds the row drawn with its top left corner at `row` (in the image's own pixels
// before its device pixel ratio).
inline ContactRowLook contactRowLook(const QImage& image, QPoint row) {
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](int x, int y) {
        // The icon stands 20 pixels in and 2 down.
        return image.pixelColor(
            QPointF((row.x() + 20 + x) * ratio, (row.y() + 2 + y) * ratio).toPoint());
    };
    const QColor body = at(16, 23);   // the shoulders, clear of the bubble
    const QColor corner = at(27, 5);  // where the bubble stands, clear of the head
    ContactRowLook look;
    look.blueFigure = body.blue() > body.red() + 60;
    look.greyFigure = qAbs(body.red() - body.blue()) < 20 && qAbs(body.red() - body.green()) < 20 &&
                      body.red() < 200;
    look.bubble = corner.red() > 200 && corner.green() > 150 && corner.blue() < 80;
    return look;
}
