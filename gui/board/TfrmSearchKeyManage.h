#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

// The modal "搜索关键字管理" dialog: shows the entries of the main window's search box, deletes
// one (the focused entry, from the dialog and the search box alike) or all, and a double click
// puts an entry into the search box without searching.
class TfrmSearchKeyManage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearchKeyManage(QComboBox* history, QWidget* parent = nullptr);

    QListWidget* lstMain = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    void btnClearClick();
    void btnDeleteClick();
    void lstMainDblClick();

private:
    QComboBox* mHistory;
};
