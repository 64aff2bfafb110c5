#pragma once

#include "core/TextRoutines.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// Puts a user name and password into the login dialog's boxes.
using FillAccountFn = std::function<void(const QString& userName, const QString& password)>;

// The account chooser: lists the accounts a password recovery found for one mobile number and
// hands the one the member picks to the login dialog. Passwords are shown masked; the list is
// wiped when the chooser goes.
class TfrmAccount : public QDialog {
    Q_OBJECT

public:
    // `accounts` in reply order; `fillAccount` receives the chosen pair.
    TfrmAccount(QList<Account> accounts, FillAccountFn fillAccount, QWidget* parent = nullptr);
    ~TfrmAccount() override;

    // Closing wipes the list: the chooser is done with the passwords.
    void done(int result) override;

private:
    void FormCreate();
    void btnDoneClick();

    QList<Account> mAccounts;
    FillAccountFn mFillAccount;

    QLabel* lbl1 = nullptr;
    QTreeWidget* lv1 = nullptr;
    QPushButton* btnDone = nullptr;
    QPushButton* btnClose = nullptr;
};
