/*
 * Holds one process-wide optional rectangle: remember overwrites it, remembered reads it, forget
 * empties it.
 */
#include "gui/chat/ChatWindowPlace.h"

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
