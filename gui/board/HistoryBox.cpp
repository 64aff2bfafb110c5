/*
 * Applies SearchHistory's list rules to a QComboBox: the item texts are copied out, the list is
 * changed, and the items are written back.
 */
#include "gui/board/HistoryBox.h"

#include "gui/board/SearchHistory.h"

#include <QComboBox>

QStringList HistoryBox::Entries(const QComboBox& box) {
    QStringList entries;
    entries.reserve(box.count());
    for (int i = 0; i < box.count(); ++i)
        entries.append(box.itemText(i));
    return entries;
}

void HistoryBox::SetEntries(QComboBox& box, const QStringList& entries) {
    const QString typed = box.currentText();
    box.clear();
    box.addItems(entries);
    // Index -1 undoes the selection that addItems makes on an empty box, and that also empties the
    // edit text, so the typed text saved above is put back afterwards.
    box.setCurrentIndex(-1);
    if (box.isEditable())
        box.setEditText(typed);
}

void HistoryBox::Add(QComboBox& box, const QString& text) {
    QStringList entries = Entries(box);
    SearchHistory::Add(entries, text);
    box.clear();
    box.addItems(entries);
    box.setCurrentIndex(0);
}

int HistoryBox::RemoveFirst(QComboBox& box, const QString& text) {
    const int index = SearchHistory::IndexOfFirst(Entries(box), text);
    if (index >= 0)
        box.removeItem(index);
    return index;
}
