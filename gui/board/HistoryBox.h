#pragma once

#include <QStringList>

class QComboBox;

// The search history as the main window's search box holds it (its items, newest first): the
// history rules of SearchHistory applied to the box's items.
class HistoryBox {
public:
    static QStringList Entries(const QComboBox& box);
    // Replaces the items; nothing is selected and the typed text stays.
    static void SetEntries(QComboBox& box, const QStringList& entries);
    // A search with `text` was started: the text becomes the first item and is selected.
    static void Add(QComboBox& box, const QString& text);
    // Removes the first item exactly equal to `text`; its former index, or -1.
    static int RemoveFirst(QComboBox& box, const QString& text);
};
