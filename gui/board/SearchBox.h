#pragma once

#include <QComboBox>
#include <QStringList>

// The search box ("cboHisSearchList"): the keywords the member types and, in its list, the search
// history, newest first. It drops the punctuation no keyword may hold as it is typed, and keeps
// Qt's inline completion off. The toolbar places and sizes it; the board's page adds each
// search's text to the history and clears the typed text after an empty search; the main window
// loads and saves the history with the settings. UI thread only.
class SearchBox : public QComboBox {
public:
    explicit SearchBox(QWidget* parent = nullptr);

    // The history, newest first.
    QStringList history() const;
    // Replaces the history (the saved one at start); nothing is selected.
    void setHistory(const QStringList& entries);
    // A search with `text` was started: the text becomes the first entry and is selected.
    void addToHistory(const QString& text);
    // Empties the typed text; the history stays.
    void clearTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
