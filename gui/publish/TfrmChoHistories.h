#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

// Picks one of the texts published earlier from this computer (the local history, newest
// first), or deletes entries from it. "使用" closes with the OK result; the choice is then in
// chosenContent() and chosenType(), where its opener reads it.
class TfrmChoHistories : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChoHistories(QWidget* parent = nullptr);

    // Adds one entry text per history entry to the list.
    static void FillHistoryToListbox(QListWidget* list);

    QString chosenContent() const { return mContent; }
    // 0 "拼箱", 1 "散货", 2 "铁路", 3 "车聘"; 0 for any other label.
    int chosenType() const { return mType; }
    // The entry's message type (1-4, 10 for "飞箱"); 0 for an unknown label.
    int chosenKind() const { return mKind; }

    QListWidget* lstHistories = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void btnOKClick();
    void btnDeleteClick();

    QString mContent;
    int mType = 0;
    int mKind = 0;
};
