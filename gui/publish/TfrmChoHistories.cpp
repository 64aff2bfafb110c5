/*
 * Shows the local publish history, one list row per entry in MiscUtil::mSelfPosts. Each row
 * displays the one-line text and keeps the full entry in Qt::UserRole. "使用" or a double click
 * splits that stored entry into label and content, keeps the picker index, the kind and the
 * content for the opener, and accepts. "删除" removes the entry from the history and from the list.
 * Both actions first require a selected row.
 */
#include "gui/publish/TfrmChoHistories.h"

#include "core/MiscUtil.h"
#include "gui/InfoBox.h"
#include "gui/publish/PublishRules.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows have one fixed height, which fits the uniform item sizes set on the list.
constexpr int RowHeight = 18;

void mustChoose() {
    InfoBox::info(QStringLiteral("您必须选择一条信息"));
}

}  // namespace

TfrmChoHistories::TfrmChoHistories(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择历史记录"));
    resize(640, 420);
    auto* column = new QVBoxLayout(this);
    lstHistories = new QListWidget(this);
    lstHistories->setObjectName(QStringLiteral("lstHistories"));
    lstHistories->setUniformItemSizes(true);
    column->addWidget(lstHistories);
    auto* buttons = new QHBoxLayout;
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnOK = new QPushButton(QStringLiteral("使用"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("不使用"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmChoHistories::btnOKClick);
    // A double click goes the same way as "使用", selection check included.
    connect(lstHistories, &QListWidget::itemDoubleClicked, this, &TfrmChoHistories::btnOKClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmChoHistories::btnDeleteClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The list is filled once, at construction; without a MiscUtil instance it stays empty.
    FillHistoryToListbox(lstHistories);
}

void TfrmChoHistories::FillHistoryToListbox(QListWidget* list) {
    const MiscUtil* util = MiscUtil::instance();
    if (!util)
        return;
    for (const LocalPost& post : util->mSelfPosts) {
        const QString entry = PublishRules::historyEntry(post.type, post.content);
        // Each row shows the one-line form; the entry itself, line breaks kept, is the data.
        auto* item = new QListWidgetItem(TextRoutines::NormalizeText(entry), list);
        item->setData(Qt::UserRole, entry);
        item->setSizeHint(QSize(0, RowHeight));
    }
}

void TfrmChoHistories::btnOKClick() {
    QListWidgetItem* item = lstHistories->currentItem();
    // A current item can exist without being selected (after clearSelection), and that counts as
    // no choice.
    if (!item || !item->isSelected()) {
        mustChoose();
        return;
    }
    QString label;
    QString content;
    // The stored entry, not the shown text, is split, so the content keeps its line breaks.
    PublishRules::splitHistoryEntry(item->data(Qt::UserRole).toString(), label, content);
    mType = PublishRules::pickerIndexOfLabel(label);
    mKind = PublishRules::typeOfLabel(label);
    mContent = content;
    accept();
}

void TfrmChoHistories::btnDeleteClick() {
    QListWidgetItem* item = lstHistories->currentItem();
    if (!item || !item->isSelected()) {
        mustChoose();
        return;
    }
    if (MiscUtil* util = MiscUtil::instance())
        util->DeleteSelfPost(item->data(Qt::UserRole).toString());
    const int row = lstHistories->row(item);
    delete lstHistories->takeItem(row);
    // After takeItem the following row moves up into `row`, so selecting `row` keeps the selection
    // on the next entry. When the last row went, nothing is selected, and a further click asks the
    // member to choose.
    if (row < lstHistories->count()) {
        lstHistories->setCurrentRow(row);
    } else {
        lstHistories->setCurrentItem(nullptr);
        lstHistories->clearSelection();
    }
}
