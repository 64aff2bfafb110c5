#pragma once

#include <QSize>

class QScrollArea;
class QWidget;

// A window whose contents cannot get small enough for its screen: they go into a scrolling area
// that fills the window, keeping the size they were designed for, and the window takes the size
// the screen has room for. ScreenFit asks for it as a window shows. UI thread only.
class ScrollingContents {
public:
    // Makes `window` fit `room`: smaller, down to what its contents allow, or with its contents
    // in a scrolling area when even that is too large.
    static void giveWay(QWidget* window, const QSize& room);

    // The least size the window's contents can take: what its layout allows, or where its
    // children stand when they were placed by hand.
    static QSize leastSize(const QWidget* window);

    // The scrolling area the window's contents went into; none before they had to.
    static QScrollArea* of(const QWidget* window);

private:
    // Moves the window's contents into its scrolling area, made on the first call.
    static QScrollArea* wrap(QWidget* window, const QSize& designed);
};
