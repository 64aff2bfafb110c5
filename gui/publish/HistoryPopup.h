#pragma once

#include <QWidget>

class QListWidget;
class QListWidgetItem;

// The publish dialog's history list, opened below its buttons by ▼: one entry per text the member
// published, newest first ("[kind]  text"). From the keyboard as from the mouse: the list takes the
// keyboard at an entry (the one it showed last, else the first), the arrow keys move, and Enter on
// the entry shown with the keyboard takes it, as a double click does. Whenever the list has the
// keyboard one entry is chosen: the one its focus band shows, so what Enter takes is what is seen.
// Escape belongs to the dialog (it folds the list). A child of the dialog; UI thread.
class HistoryPopup : public QWidget {
    Q_OBJECT
public:
    // The list's designed height; the dialog makes it shorter where a screen has less room.
    static constexpr int kListHeight = 160;

    explicit HistoryPopup(QWidget* parent);

    QListWidget* list() const { return mList; }
    // Fills the list from the member's history; the entry shown before stays the current one when
    // it is still there, else the first is.
    void fill();
    // Shows the list and gives it the keyboard (at its current entry). An empty list leaves the
    // keyboard where it is.
    void openWithKeyboard();

signals:
    // The member took an entry ("[kind]  text", as the history keeps it).
    void taken(const QString& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(QListWidgetItem* item);
    // The entry the focus band shows is the chosen one; none shown: the first.
    void chooseShownEntry();

    QListWidget* mList = nullptr;
};
