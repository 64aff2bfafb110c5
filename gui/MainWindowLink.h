#pragma once

#include "webapi/postinfo2_tag.h"

#include <optional>

class WebNormalAdapter;

// What the other areas' windows need of the main window: the adapter they reach the service
// through, the board's selected message, and the count of repeat posts they add to. The main window
// registers itself for its lifetime; while none is registered current() is null and the windows
// that need the service open nothing. UI thread only.
class MainWindowLink {
public:
    // The registered main window, null when there is none.
    static MainWindowLink* current();
    // The registered main window's adapter; null without a main window or before it has one.
    static WebNormalAdapter* currentAdapter();

    // Null before the main window has made it.
    virtual WebNormalAdapter* normalAdapter() const = 0;
    // A copy of the message under the board's selection, none when nothing is selected.
    virtual std::optional<postinfo2_tag> currentPost() const = 0;
    // A repeat post has gone out.
    virtual void IncreaseRepeatPostCount() = 0;

protected:
    MainWindowLink() = default;
    ~MainWindowLink();
    MainWindowLink(const MainWindowLink&) = delete;
    MainWindowLink& operator=(const MainWindowLink&) = delete;

    // Makes this the current link; its destructor withdraws it.
    void registerLink();
};
