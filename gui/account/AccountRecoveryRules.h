#pragma once

#include "core/LockedValue.h"
#include "core/TextRoutines.h"

#include <QList>
#include <QString>

// The recovery dialog's and the account chooser's rules and texts, without widgets.
//
// Recovered accounts carry their passwords. They stay in memory only while the member chooses:
// the dialog moves them out of the shared list (leaving it empty), shows every password masked,
// hands the chosen pair to the login dialog and then wipes its own copy. They are never logged.
class AccountRecoveryRules {
public:
    // The service's status for a mobile number that is not one of the account's numbers.
    static constexpr int StatusNotReservedNumber = 217;

    static const QString MsgPhoneInvalid;
    static const QString MsgCodeInvalid;
    static const QString MsgUserNameEmpty;
    static const QString MsgCodeSent;
    static const QString MsgUnbound;
    static const QString MsgNoAccount;
    static const QString MsgFilled;
    static const QString MsgChooseOne;
    static const QString ErrorCaption;  // "错误"
    static const QString InfoCaption;   // "提示"
    // Shown in place of every recovered password (the same length whatever the password).
    static const QString PasswordMask;

    // 11 decimal digits beginning with "1".
    static bool IsValidPhone(const QString& phone);
    // A non-empty whole decimal number.
    static bool IsValidAuthCode(const QString& code);
    // The fixed text for status 217, ending with the customer-service line.
    static QString NotReservedNumberText(const QString& serviceContact);
    // The message for exactly one recovered account, its password masked.
    static QString FoundOneText(const QString& userName);

    // Moves the accounts out of `shared`, which is left empty.
    static QList<Account> takeAccounts(LockedValue<QList<Account>>& shared);
    // Overwrites the texts of the accounts (where no other copy shares them) and empties the
    // list.
    static void wipe(QList<Account>& accounts);
};
