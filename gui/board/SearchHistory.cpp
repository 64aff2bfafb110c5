/*
 * Keeps the search history as a plain QStringList. Add puts the text first and trims the list to
 * kMaxEntries, and lookup and removal match exact text only.
 */
#include "gui/board/SearchHistory.h"

void SearchHistory::Add(QStringList& entries, const QString& text) {
    RemoveFirst(entries, text);
    entries.prepend(text);
    while (entries.size() > kMaxEntries)
        entries.removeLast();
}

int SearchHistory::IndexOfFirst(const QStringList& entries, const QString& text) {
    return int(entries.indexOf(text));
}

int SearchHistory::RemoveFirst(QStringList& entries, const QString& text) {
    const int index = IndexOfFirst(entries, text);
    if (index >= 0)
        entries.removeAt(index);
    return index;
}

int SearchHistory::NextAfterRemoval(int removedIndex, int count) {
    // Example: after removing index 2 from a list that now holds 2 entries the result is -1; with
    // 5 entries left it is 2.
    return removedIndex >= 0 && removedIndex < count ? removedIndex : -1;
}
