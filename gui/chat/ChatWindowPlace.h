#pragma once

#include <QRect>

#include <optional>

// Where the chat window goes, without widgets. The member's last place for it in this run (where
// he moved it, the size he gave it) is kept for the windows that follow, so a chat opened anew
// shows where he put the last one rather than back in the middle of the screen (ScreenFit brings a
// place that no longer fits the screen inside it). UI thread only.
class ChatWindowPlace {
public:
    // The window's frame stands at `place`'s top-left corner with `place`'s size (the window's
    // own size, without its history panel).
    static void remember(const QRect& place);
    // The place remembered in this run, none before the first chat window was shown.
    static std::optional<QRect> remembered();
    // Forgets the place (a new start, and tests).
    static void forget();
};
