#include "gui/chat/ChatWindowPlace.h"

#include <algorithm>

namespace {

std::optional<QRect> gPlace;

}  // namespace

void ChatWindowPlace::remember(const QRect& place) {
    gPlace = place;
}

std::optional<QRect> ChatWindowPlace::remembered() {
    return gPlace;
}

void ChatWindowPlace::forget() {
    gPlace.reset();
}

QRect ChatWindowPlace::within(const QRect& frame, const QRect& area) {
    if (!area.isValid())
        return frame;
    const int left =
        std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return QRect(QPoint(left, top), frame.size());
}
