/*
 * Lists the recovered accounts, one row per account in the order received, showing each password
 * only as a mask. The selected row's name and real password go to the fill callback. Row positions
 * map directly to positions in mAccounts. Closing through done() and destruction both clear the
 * list and wipe the stored accounts.
 */
#include "gui/account/TfrmAccount.h"

#include "gui/account/AccountRecoveryRules.h"
#include "gui/widgets/ChineseFonts.h"
#include "platform/MessageBoxService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

// The account list and the callback are moved in.
TfrmAccount::TfrmAccount(QList<Account> accounts, FillAccountFn fillAccount, QWidget* parent)
    : QDialog(parent), mAccounts(std::move(accounts)), mFillAccount(std::move(fillAccount)) {
    setWindowTitle(QStringLiteral("账号"));
    setFixedSize(712, 478);

    lbl1 =
        new QLabel(QStringLiteral("该手机下一共注册多组用户名，您可以任意选择其中一组使用"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setTextFormat(Qt::PlainText);
    lbl1->setFont(ChineseFonts::songPixels(15));
    lbl1->setStyleSheet(QStringLiteral("color: #800000;"));

    lv1 = new QTreeWidget(this);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setRootIsDecorated(false);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("用户名"), QStringLiteral("密码")});
    // With the last section's stretch off, the fixed column widths stay as set.
    lv1->header()->setStretchLastSection(false);
    lv1->setColumnWidth(1, 300);
    lv1->setColumnWidth(2, 283);

    btnDone = new QPushButton(QStringLiteral("使用"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    // Enter in the list takes the account chosen there, as "使用" does: it only fills the login.
    btnDone->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnDone, &QPushButton::clicked, this, &TfrmAccount::btnDoneClick);
    // "关闭" rejects, which also goes through done() and so wipes the accounts.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDone);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl1);
    layout->addWidget(lv1, 1);
    layout->addLayout(buttons);

    // Runs last because it fills lv1, which must already exist.
    FormCreate();
}

TfrmAccount::~TfrmAccount() {
    lv1->clear();
    AccountRecoveryRules::wipe(mAccounts);
}

void TfrmAccount::done(int result) {
    // The base done() runs first, so the dialog closes before the list and accounts are cleared.
    QDialog::done(result);
    lv1->clear();
    AccountRecoveryRules::wipe(mAccounts);
}

void TfrmAccount::FormCreate() {
    lv1->clear();
    int number = 1;
    for (const Account& account : std::as_const(mAccounts)) {
        auto* row = new QTreeWidgetItem(lv1);
        // Numbers start at 1 while rows stay 0-based: the row showing "3" is mAccounts.at(2).
        row->setText(0, QString::number(number++));
        row->setText(1, account.username);
        // Only the mask goes into the list; the real password stays in mAccounts for the callback.
        row->setText(2, AccountRecoveryRules::PasswordMask);
    }
}

void TfrmAccount::btnDoneClick() {
    const QModelIndex selected = lv1->currentIndex();
    // A current index without a selection counts as no choice and gives -1.
    const int row =
        lv1->selectionModel()->hasSelection() && selected.isValid() ? selected.row() : -1;
    // Also catches a row beyond the stored accounts; in both cases the dialog shows the prompt and
    // stays open.
    if (row < 0 || row >= mAccounts.size()) {
        MessageBoxService::show(AccountRecoveryRules::MsgChooseOne,
                                AccountRecoveryRules::InfoCaption,
                                MessageBoxService::Ok | MessageBoxService::Information);
        return;
    }
    const Account& chosen = mAccounts.at(row);
    // An empty callback is skipped; the confirmation and accept still follow.
    if (mFillAccount)
        mFillAccount(chosen.username, chosen.password);
    MessageBoxService::show(AccountRecoveryRules::MsgFilled, AccountRecoveryRules::InfoCaption,
                            MessageBoxService::Ok | MessageBoxService::Information);
    // accept() goes through done(), which wipes the accounts after the callback has had them.
    accept();
}
