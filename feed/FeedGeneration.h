#pragma once

#include <QtGlobal>

// Which list and which search a demand or a result belongs to. The list's number goes up each
// time the member starts a list afresh (view switch, login, reload), the search's each time a
// new search starts; a result whose number is no longer the current one belongs to a list or
// search the member has left, and is dropped.
struct FeedGeneration {
    quint32 list = 0;
    quint32 search = 0;

    bool operator==(const FeedGeneration&) const = default;
};
