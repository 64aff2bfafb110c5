#pragma once

#include "core/LockedValue.h"

#include <QList>
#include <QString>

#include <array>

// One account of a find-account reply.
struct Account {
    QString username;
    QString password;
    qint32 id = 0;
};

// Small text operations shared by the dialogs, the message feed and some reply parsers: tests
// for empty service values, phone-number formatting, opening a web address, the publishing
// rights, the accounts of a find-account reply, the names and icons of the message kinds and
// the normalisers of message texts.
//
// The normalisers are regular-expression replacements with PCRE2 (UTF-16, newline convention
// "any", \s ASCII only). The scan runs over the text as it is being changed: after a non-empty
// match it resumes right behind the inserted replacement, after an empty match one character
// further on, and it stops once the resume position reaches the end of the text.
class TextRoutines {
public:
    // Publishing-rights flags: entry 0 (publishing allowed) belongs to the caller; entries 1-8
    // mirror bits 7 down to 0 of the mask.
    using PermissionFlags = std::array<bool, 9>;

    // True for an empty text and for "null" in any letter case.
    static bool IsEmptyOrNull(const QString& text);
    // 11 characters as "3 4 4" groups; empty for an empty/"null" value; others unchanged.
    static QString FormatCellphone(const QString& text);
    // 8 characters as "4 4" groups; empty for an empty/"null" value; others unchanged.
    static QString FormatTelephone(const QString& text);
    // The formatted mobile number followed by its shift label: 2 "(白班)", 3 "(晚班)", else
    // "(全天)"; the label is there also when the number is empty.
    static QString FormatPhoneWithShift(const QString& text, qint32 shift);
    // Opens "http://" + text in the browser, except for an empty or "null" text. Always true.
    static bool OpenUrl(const QString& text);
    static void SplitPermissionBits(qint32 mask, PermissionFlags& flags);

    // Replaces foundAccounts with the accounts of the reply's "data" array, in reply order.
    // False when the reply does not parse, has no "data" array, or an element lacks "id",
    // "username" or "password" or has an "id" that is not an integer; foundAccounts then holds
    // the accounts read before the fault.
    bool ParseFoundAccounts(const QString& reply);

    // 1 "拼箱", 2 "散货", 3 "铁路", 4 "车聘", 10 "飞箱"; the empty text for any other kind.
    static QString GetMsgTypeName(qint32 type);
    // The kind's icon in the message grids' image list: 2 → 1, 3 → 11, 4 → 12, 10 → 9, else 0.
    static qint32 MsgTypeToIndex(qint32 type);

    // The one-line display form: TrimLineBlanks, StripLineStartSpace, CollapseBlanks,
    // LineBreaksToBlanks.
    static QString NormalizeText(const QString& text);
    // The same without LineBreaksToBlanks: line breaks stay.
    static QString NormalizeTextKeepLines(const QString& text);
    // Every LF, with the CRs right before it, becomes backslash + "n".
    static QString EscapeLineBreaks(const QString& text);

    // Removes runs of blanks at the start and the end of every line.
    static QString TrimLineBlanks(const QString& text);
    // Removes white space (line breaks included) at the start of every line, so indentation and
    // blank lines go; a line break that ends the text stays.
    static QString StripLineStartSpace(const QString& text);
    // Every run of blanks becomes one blank.
    static QString CollapseBlanks(const QString& text);
    // Every line break becomes two blanks, and a text that does not end with a line break gets
    // two blanks appended; an empty text stays empty.
    static QString LineBreaksToBlanks(const QString& text);

    // Accounts of the last successful find-account reply; written by a request worker, read by
    // the dialogs.
    LockedValue<QList<Account>> foundAccounts;
};
