#pragma once

#include <QString>
#include <QStringList>

// The rules of the search history (the entries of the main window's search box, newest first,
// saved as "Keys" in "LocalData"), kept apart from the widgets that show it.
class SearchHistory {
public:
    static constexpr int kMaxEntries = 100;

    // A search was started with `text`: its first equal entry goes, the text comes first, and
    // the oldest entries beyond kMaxEntries are dropped.
    static void Add(QStringList& entries, const QString& text);
    // The index of the first entry exactly equal to `text`, or -1.
    static int IndexOfFirst(const QStringList& entries, const QString& text);
    // Removes the first entry exactly equal to `text`; its former index, or -1 when none was.
    static int RemoveFirst(QStringList& entries, const QString& text);
    // The entry to select after the entry at `removedIndex` was deleted from a list now holding
    // `count` entries: the one that moved up into its place, or -1 when none did.
    static int NextAfterRemoval(int removedIndex, int count);
};
