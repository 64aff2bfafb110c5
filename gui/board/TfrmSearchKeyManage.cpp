/*
 * Lists the entries of the main window's search box and edits the list and the box together.
 * Deleting one removes the first equal entry from the box and reloads the rows from it, and
 * clearing empties both. A double click makes that row the box's current entry and closes. With no
 * box, the dialog edits only its own rows. Because the rows copy the box in its order, a row index
 * is also the box index.
 */
#include "gui/board/TfrmSearchKeyManage.h"

#include "gui/board/HistoryBox.h"
#include "gui/board/SearchHistory.h"
#include "platform/MessageBoxService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSearchKeyManage::TfrmSearchKeyManage(QComboBox* history, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mHistory(history) {
    setWindowTitle(QStringLiteral(u"搜索关键字管理"));
    setFixedSize(568, 386);

    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    lstMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnClear = new QPushButton(QStringLiteral(u"全部删除"), this);
    btnDelete = new QPushButton(QStringLiteral(u"删除"), this);
    btnClose = new QPushButton(QStringLiteral(u"关闭"), this);
    for (QPushButton* button : {btnClear, btnDelete, btnClose}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(96);
    }

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClear);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(lstMain, 1);
    layout->addLayout(buttons);

    // Rows are loaded in the box's order, so lstMainDblClick can pass a row index straight to the
    // box.
    if (mHistory)
        lstMain->addItems(HistoryBox::Entries(*mHistory));

    connect(btnClear, &QPushButton::clicked, this, &TfrmSearchKeyManage::btnClearClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSearchKeyManage::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(lstMain, &QListWidget::itemDoubleClicked, this, &TfrmSearchKeyManage::lstMainDblClick);
}

void TfrmSearchKeyManage::btnClearClick() {
    // Both are emptied at once, with no confirmation asked.
    lstMain->clear();
    if (mHistory)
        mHistory->clear();
}

void TfrmSearchKeyManage::btnDeleteClick() {
    const int index = lstMain->currentRow();
    if (index < 0)
        return;
    QListWidgetItem* item = lstMain->item(index);
    // The current row can be unselected (for example, after a Ctrl-click); then nothing is deleted
    // and the member is asked to select one.
    if (!item->isSelected()) {
        MessageBoxService::show(QStringLiteral(u"您必须选择一条信息"), QStringLiteral(u"提示"),
                                MessageBoxService::Ok | MessageBoxService::Information);
        return;
    }
    // The first equal entry leaves the search box; the dialog then shows the box's entries
    // again, so with two equal entries it never shows another order than the history has.
    const QString text = item->text();
    if (mHistory) {
        HistoryBox::RemoveFirst(*mHistory, text);
        lstMain->clear();
        lstMain->addItems(HistoryBox::Entries(*mHistory));
    } else {
        delete lstMain->takeItem(index);
    }
    // The next row is worked out from the removed index and the new count; a negative result
    // leaves no row current.
    const int next = SearchHistory::NextAfterRemoval(index, lstMain->count());
    if (next >= 0)
        lstMain->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
}

void TfrmSearchKeyManage::lstMainDblClick() {
    const int index = lstMain->currentRow();
    if (index < 0)
        return;
    // With no box, a double click only closes the dialog.
    if (mHistory)
        mHistory->setCurrentIndex(index);
    close();
}
