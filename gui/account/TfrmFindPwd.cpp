/*
 * Runs password recovery or device unbinding against the adapter and handles the one result
 * message the adapter posts back to the receiver that FormCreate registers. A code request first
 * checks the phone (and, outside find-password mode, the user name), then locks the code button
 * behind a one-second countdown. Submit checks the phone and the code, then sends REQ_FIND_ACCOUNT
 * or REQ_UNLOCK_DEVICE. On a successful find, the accounts are taken out of MiscUtil's
 * foundAccounts: one goes straight to the login dialog, and several go to a chooser opened later
 * from the event loop. Accounts left unhanded are passed to AccountRecoveryRules::wipe by the
 * destructor or by the next dialog's FormCreate.
 */
#include "gui/account/TfrmFindPwd.h"

#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/account/AccountRecoveryRules.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageBoxService.h"
#include "platform/MessageEvent.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebNormalAdapter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// What the key filter lets through: digits and ".". Backspace is an edit, not a character.
QValidator* digitsFilter(QObject* parent) {
    // The pattern also matches the empty string, so the box can be cleared; any typed or pasted
    // character outside 0-9 and "." is refused, while length stays with setMaxLength.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), parent);
}

// The weight is set either way, so these fonts never take a bold from around them.
QFont weighted(QFont font, bool bold = false) {
    font.setBold(bold);
    return font;
}

// Statuses the client makes itself: no reply of this run was read, so its "msg" is not there.
bool isClientStatus(int status) {
    // Both bounds are inclusive; for any status in this range OnFindAccountResult skips
    // GetFindAccountMsg and goes straight to the status text.
    return status >= ERR_NO_REPLY && status <= ERR_PARSE_REPLY;
}

}  // namespace

// Order matters: widgets exist before layoutForm places them, and the receiver exists before
// FormCreate hands its handle to the adapter and touches the widgets.
TfrmFindPwd::TfrmFindPwd(WebNormalAdapter& adapter, const QString& userName, int mode,
                         FillAccountFn fillAccount, QWidget* parent)
    : QDialog(parent),
      mAdapter(adapter),
      mFillAccount(std::move(fillAccount)),
      mUserName(userName),
      mMode(mode) {
    setFixedSize(412, 412);

    buildFields();
    buildButtons();
    layoutForm();

    mReceiver = new MessageReceiver(this);
    // Only MSG_FIND_ACCOUNT_RESULT is routed here; wParam carries the status and lParam the
    // request it answers.
    mReceiver->on(MSG_FIND_ACCOUNT_RESULT,
                  [this](const MessageEvent& message) { OnFindAccountResult(message); });

    FormCreate();
}

// The name, the phone and the code, each with its label.
void TfrmFindPwd::buildFields() {
    // Each font is made once and captured by reference, so every label shares one font and every
    // edit another.
    const QFont labelFont = weighted(ChineseFonts::songPixels(15));
    const QFont editFont = weighted(ChineseFonts::tahoma(16));
    auto makeLabel = [&](const char* name, const char* text) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(labelFont);
        return label;
    };
    auto makeEdit = [&](const char* name, int maxLength) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFont(editFont);
        edit->setMaxLength(maxLength);
        return edit;
    };
    lblName = makeLabel("lblName", "用户名");
    // Caps: 128 characters for the name, 11 for the phone and 6 for the code.
    edtUsername = makeEdit("edtUsername", 128);
    lbl2 = makeLabel("lbl2", "手机号码");
    edtPhone = makeEdit("edtPhone", 11);
    edtPhone->setValidator(digitsFilter(edtPhone));
    lbl1 = makeLabel("lbl1", "验证码");
    edtAuthCode = makeEdit("edtAuthCode", 6);
    edtAuthCode->setValidator(digitsFilter(edtAuthCode));
}

// The code button, "submit", the activity bar and the code countdown.
void TfrmFindPwd::buildButtons() {
    // Its caption doubles as the countdown display: tmr1Timer writes the seconds left into it and
    // resetCountdown puts this text back.
    btnAuthCode = new QPushButton(QStringLiteral("获取验证码"), this);
    btnAuthCode->setObjectName(QStringLiteral("btnAuthCode"));
    btnAuthCode->setFlat(true);
    btnAuthCode->setFont(weighted(ChineseFonts::songPixels(15), true));
    btnAuthCode->setMinimumWidth(110);
    // Left without text here; FormCreate gives it the caption of the mode.
    btnSubmit = new QPushButton(this);
    btnSubmit->setObjectName(QStringLiteral("btnSubmit"));
    btnSubmit->setMinimumSize(140, 34);

    act = new QProgressBar(this);
    act->setObjectName(QStringLiteral("act"));
    // A 0..0 range makes the bar an endless busy indicator; setBusy only shows or hides it.
    act->setRange(0, 0);
    act->setTextVisible(false);
    act->setFixedHeight(8);

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    // With 1000 ms ticks, CountdownStart of 60 keeps the code button locked for about a minute.
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &TfrmFindPwd::tmr1Timer);
    connect(btnAuthCode, &QPushButton::clicked, this, &TfrmFindPwd::btnAuthCodeClick);
    connect(btnSubmit, &QPushButton::clicked, this, &TfrmFindPwd::btnSubmitClick);
}

void TfrmFindPwd::layoutForm() {
    // Name and phone span columns 1-2, while row 2 splits into the code edit and its button;
    // column 1 takes the spare width.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(22);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edtUsername, 0, 1, 1, 2);
    grid->addWidget(lbl2, 1, 0);
    grid->addWidget(edtPhone, 1, 1, 1, 2);
    grid->addWidget(lbl1, 2, 0);
    grid->addWidget(edtAuthCode, 2, 1);
    grid->addWidget(btnAuthCode, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* submitRow = new QHBoxLayout;
    submitRow->addStretch();
    submitRow->addWidget(btnSubmit);
    submitRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 60, 40, 40);
    layout->addLayout(grid);
    layout->addSpacing(36);
    layout->addLayout(submitRow);
    layout->addSpacing(16);
    layout->addWidget(act);
    layout->addStretch();
}

TfrmFindPwd::~TfrmFindPwd() {
    // Accounts still waiting for a chooser that never ran are wiped here.
    AccountRecoveryRules::wipe(mChooserAccounts);
}

void TfrmFindPwd::FormCreate() {
    // The adapter posts results to this handle, so it has to be set before any request; requests
    // only come from button clicks after construction.
    mAdapter.SetFindPwdHwnd(mReceiver->handle());
    // Accounts a recovery left behind (one whose dialog closed before its result) go now.
    if (MiscUtil* util = MiscUtil::instance()) {
        QList<Account> stale = AccountRecoveryRules::takeAccounts(util->foundAccounts);
        AccountRecoveryRules::wipe(stale);
    }

    // Mode 1 gets "找回密码", every other mode "解绑".
    const QString caption =
        mMode == ModeFindPassword ? QStringLiteral("找回密码") : QStringLiteral("解绑");
    setWindowTitle(caption);
    btnSubmit->setText(caption);
    // The user-name row exists only outside find-password mode, matching takeUserName, which sends
    // a name only then.
    const bool needsUserName = mMode != ModeFindPassword;
    lblName->setVisible(needsUserName);
    edtUsername->setVisible(needsUserName);
    if (needsUserName)
        edtUsername->setText(mUserName);
    // Keeps its red bold caption under any style.
    btnAuthCode->setStyleSheet(
        QStringLiteral("QPushButton { color: #FF0000; border: none; background: transparent; }"
                       "QPushButton:disabled { color: #A0A0A0; }"));
    act->hide();
}

bool TfrmFindPwd::takeUserName(QString& userName) {
    // Cleared first so the caller never keeps an old name when find-password mode returns true.
    userName.clear();
    if (mMode == ModeFindPassword)
        return true;
    userName = edtUsername->text().trimmed();
    if (userName.isEmpty()) {
        showError(AccountRecoveryRules::MsgUserNameEmpty);
        return false;
    }
    return true;
}

void TfrmFindPwd::btnAuthCodeClick() {
    const QString phone = edtPhone->text().trimmed();
    // The phone is checked before the user name, so with both wrong only the phone message shows.
    if (!AccountRecoveryRules::IsValidPhone(phone)) {
        showError(AccountRecoveryRules::MsgPhoneInvalid);
        return;
    }
    QString userName;
    if (!takeUserName(userName))
        return;

    // The button shows 60 at once and is disabled so no second request goes out while the
    // countdown runs; the request passes 2 in find-password mode and 3 otherwise.
    btnAuthCode->setText(QString::number(mCountdown));
    tmr1->start();
    btnAuthCode->setEnabled(false);
    setBusy(true);
    mAdapter.FindAccout(REQ_GET_AUTH_CODE, phone, QString(), userName,
                        mMode == ModeFindPassword ? 2 : 3);
}

void TfrmFindPwd::tmr1Timer() {
    // Trace from 60: ticks show 59 down to 0, and the 61st tick resets, so the button comes back
    // about 61 seconds after the click.
    if (mCountdown <= 0) {
        resetCountdown();
        return;
    }
    --mCountdown;
    btnAuthCode->setText(QString::number(mCountdown));
}

void TfrmFindPwd::resetCountdown() {
    // Also used after a failed code request; mCountdown returns to CountdownStart so the next
    // click starts from 60 again.
    tmr1->stop();
    mCountdown = CountdownStart;
    btnAuthCode->setText(QStringLiteral("获取验证码"));
    btnAuthCode->setEnabled(true);
}

void TfrmFindPwd::btnSubmitClick() {
    const QString phone = edtPhone->text().trimmed();
    if (!AccountRecoveryRules::IsValidPhone(phone)) {
        showError(AccountRecoveryRules::MsgPhoneInvalid);
        return;
    }
    const QString code = edtAuthCode->text().trimmed();
    if (!AccountRecoveryRules::IsValidAuthCode(code)) {
        showError(AccountRecoveryRules::MsgCodeInvalid);
        return;
    }
    QString userName;
    if (!takeUserName(userName))
        return;

    setBusy(true);
    // Find-password sends no user name; unbinding sends the one read by takeUserName.
    if (mMode == ModeFindPassword)
        mAdapter.FindAccout(REQ_FIND_ACCOUNT, phone, code, QString(), 2);
    else
        mAdapter.FindAccout(REQ_UNLOCK_DEVICE, phone, code, userName, 2);
}

void TfrmFindPwd::OnFindAccountResult(const MessageEvent& message) {
    // The busy bar goes away for every result, success or not.
    setBusy(false);
    const int status = int(message.wParam);
    const int operation = int(message.lParam);

    if (status != 0) {
        // No code was sent, so the member need not wait for the countdown.
        if (operation == REQ_GET_AUTH_CODE)
            resetCountdown();
        // This status gets its own text, built around MiscUtil's service contact text when
        // MiscUtil exists.
        if (status == AccountRecoveryRules::StatusNotReservedNumber) {
            const MiscUtil* util = MiscUtil::instance();
            showError(AccountRecoveryRules::NotReservedNumberText(util ? util->serviceContactText
                                                                       : QString()));
            return;
        }
        // The service's own words when this run read them; otherwise the text of the status.
        QString text = isClientStatus(status) ? QString() : mAdapter.GetFindAccountMsg();
        if (text.isEmpty()) {
            const MiscUtil* util = MiscUtil::instance();
            text = util ? QString::fromUtf8(util->errorText(status)) : QString::number(status);
        }
        showError(text);
        return;
    }

    // Success: a sent code keeps the countdown running, an unbind closes the dialog, a find goes
    // on below, and any other operation is ignored.
    switch (operation) {
        case REQ_GET_AUTH_CODE:
            showInfo(AccountRecoveryRules::MsgCodeSent);
            return;
        case REQ_UNLOCK_DEVICE:
            showInfo(AccountRecoveryRules::MsgUnbound);
            accept();
            return;
        case REQ_FIND_ACCOUNT:
            break;
        default:
            return;
    }

    MiscUtil* util = MiscUtil::instance();
    // With no MiscUtil instance this is an empty list, which lands in the no-account branch.
    QList<Account> accounts =
        util ? AccountRecoveryRules::takeAccounts(util->foundAccounts) : QList<Account>();
    if (accounts.isEmpty()) {
        // Nothing found still closes the dialog, with the error icon on the message.
        showInfo(AccountRecoveryRules::MsgNoAccount, true);
        accept();
        return;
    }
    if (accounts.size() == 1) {
        // Name and password reach the login dialog only through mFillAccount when one was given;
        // the local copy is wiped before closing.
        const Account& found = accounts.front();
        showInfo(AccountRecoveryRules::FoundOneText(found.username));
        if (mFillAccount)
            mFillAccount(found.username, found.password);
        AccountRecoveryRules::wipe(accounts);
        accept();
        return;
    }
    // Several accounts wait here until ShowAccountChooser runs.
    mChooserAccounts = std::move(accounts);
    // The chooser's modal loop starts from the event loop, not inside this message.
    QTimer::singleShot(0, this, &TfrmFindPwd::ShowAccountChooser);
}

void TfrmFindPwd::ShowAccountChooser() {
    // Guards a second call, or a list already handed over.
    if (mChooserAccounts.isEmpty())
        return;
    // This dialog closes first; the chooser is modal over the login dialog.
    hide();
    {
        // std::exchange hands the list to the chooser and leaves mChooserAccounts empty, so the
        // destructor has nothing left to wipe; the chooser is parented to this dialog's parent,
        // not to this hidden dialog.
        TfrmAccount chooser(std::exchange(mChooserAccounts, {}), mFillAccount, parentWidget());
        runAccountChooser(chooser);
    }
    // The inner scope destroys the chooser before this dialog closes.
    accept();
}

void TfrmFindPwd::runAccountChooser(TfrmAccount& chooser) {
    chooser.exec();
}

void TfrmFindPwd::showError(const QString& text) {
    MessageBoxService::show(text, AccountRecoveryRules::ErrorCaption,
                            MessageBoxService::Ok | MessageBoxService::Error);
}

void TfrmFindPwd::showInfo(const QString& text, bool errorIcon) {
    // errorIcon swaps the information icon for the error icon under the same caption.
    MessageBoxService::show(text, AccountRecoveryRules::InfoCaption,
                            MessageBoxService::Ok | (errorIcon ? MessageBoxService::Error
                                                               : MessageBoxService::Information));
}

void TfrmFindPwd::setBusy(bool busy) {
    // Only the bar changes; buttons keep their enabled state.
    act->setVisible(busy);
}
