/*
 * Holds the account-recovery forms' fixed texts and the checks and helpers around them: phone and
 * code validation, the composed notices, and taking and wiping the list of recovered accounts.
 */
#include "gui/account/AccountRecoveryRules.h"

#include "gui/DigitText.h"

#include <QStringList>

const QString AccountRecoveryRules::MsgPhoneInvalid = QStringLiteral("手机号码不合法");
const QString AccountRecoveryRules::MsgCodeInvalid = QStringLiteral("验证码不合法");
const QString AccountRecoveryRules::MsgUserNameEmpty =
    QStringLiteral("用户名不能为空，如果忘记账号，请使用登录界面上 '忘记秘密' 功能");
const QString AccountRecoveryRules::MsgCodeSent =
    QStringLiteral("获取短信验证码成功，请稍后在手机短信中查看");
const QString AccountRecoveryRules::MsgUnbound =
    QStringLiteral("您的账号已经重新授权，请登录后使用");
const QString AccountRecoveryRules::MsgNoAccount = QStringLiteral("找回密码失败，请联系客服");
const QString AccountRecoveryRules::MsgFilled =
    QStringLiteral("用户名和密码已自动填充，请直接登录使用");
const QString AccountRecoveryRules::MsgChooseOne = QStringLiteral("您必须选择一个账户");
const QString AccountRecoveryRules::ErrorCaption = QStringLiteral("错误");
const QString AccountRecoveryRules::InfoCaption = QStringLiteral("提示");
const QString AccountRecoveryRules::PasswordMask = QStringLiteral("******");

bool AccountRecoveryRules::IsValidPhone(const QString& phone) {
    // The size test comes first, so front() is never called on an empty text. "13800000000"
    // passes; "23800000000" fails on its first digit, and "1380000000" (ten digits) fails on its
    // length.
    return phone.size() == 11 && phone.front() == QLatin1Char('1') && DigitText::isDigits(phone);
}

bool AccountRecoveryRules::IsValidAuthCode(const QString& code) {
    // Any non-empty run of ASCII digits passes, whatever its length. The emptiness check is needed
    // because isDigits calls an empty text all digits.
    return !code.isEmpty() && DigitText::isDigits(code);
}

QString AccountRecoveryRules::NotReservedNumberText(const QString& serviceContact) {
    // Once the list is joined with line feeds, the empty strings become blank lines, and the
    // service contact closes the text.
    const QStringList lines = {
        QStringLiteral("该手机号码不是该用户名下预留的号码！请输入"),
        QStringLiteral("该用户名下使用预留的任一手机号码！"),
        QString(),
        QStringLiteral("若连用户名都记不得！可先返回根据现有的手机号码找"),
        QStringLiteral("回是否注册过的用户名和密码【温馨提示:找回的用户名"),
        QStringLiteral("密码，已经直接为您解绑授权一次，无需再解绑操作，可"),
        QStringLiteral("任意登录绑定另一台电脑和手机】"),
        QString(),
        serviceContact,
    };
    return lines.join(QLatin1Char('\n'));
}

QString AccountRecoveryRules::FoundOneText(const QString& userName) {
    // The real password never appears here: the mask stands in its place, and the closing line
    // says both fields have been filled in.
    return QStringLiteral("成功找回账号！\n\n用户名：") + userName + QStringLiteral("  密码：") +
           PasswordMask + QStringLiteral("\n\n") + MsgFilled;
}

QList<Account> AccountRecoveryRules::takeAccounts(LockedValue<QList<Account>>& shared) {
    QList<Account> taken;
    // Swapped inside update(), the shared list is left empty, and its items pass to the caller
    // without each account being copied.
    shared.update([&taken](QList<Account>& accounts) { taken.swap(accounts); });
    return taken;
}

void AccountRecoveryRules::wipe(QList<Account>& accounts) {
    for (Account& account : accounts) {
        // Zeros overwrite the password's characters before it is cleared; the user name is only
        // cleared.
        account.password.fill(QChar(u'\0'));
        account.password.clear();
        account.username.clear();
    }
    accounts.clear();
}
