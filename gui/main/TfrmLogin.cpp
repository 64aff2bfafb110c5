/*
 * Builds the login form, fills it from the stored settings, sends the login through the adapter
 * and waits for the answer as a window message on its own receiver. btnLoginClick hands name and
 * password to MiscUtil, calls AccountLogin and sets the pending state. onLoginResult clears that
 * state and, on status 0, copies the token, the two check boxes and the service's name and
 * password back into MiscUtil before accepting. mPending is read by the login button, reject and
 * the auto-login timer, so one login at a time is in flight and the dialog cannot be closed under
 * it.
 */
#include "gui/main/TfrmLogin.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/account/TfrmFindPwd.h"
#include "gui/account/TfrmRegAgreement.h"
#include "gui/main/DialogFrame.h"
#include "gui/widgets/ActivityIndicator.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageBoxService.h"
#include "webapi/WebNormalAdapter.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The constructor does not set this pointer; the destructor clears it only while it still points
// at the dialog being destroyed, so a pointer to another dialog is left alone.
TfrmLogin* frmLogin = nullptr;

// Sent in place of the device id when MiscUtil is missing or GetDeviceId returns an empty string.
const char* const TfrmLogin::kFallbackDeviceCode = "0000000000000000";

namespace {

// One OK button with the information icon, used for every message box this dialog shows.
const int kInfoBox = MessageBoxService::Ok | MessageBoxService::Information;
// The service's status for a user name or password it does not know.
constexpr qintptr kWrongPassword = 103;

// Gives an empty line when MiscUtil does not exist, so the contact label and the registration
// boxes still work without it.
QString contactLine() {
    MiscUtil* util = MiscUtil::instance();
    return util ? util->serviceContactText : QString();
}

}  // namespace

TfrmLogin::TfrmLogin(WebNormalAdapter& adapter, QWidget* parent)
    : QDialog(parent), mAdapter(adapter) {
    DialogFrame::setUp(*this, QStringLiteral("登录"), QSize(341, 405));
    setModal(true);
    setFont(ChineseFonts::tahoma(13));

    mInputs = new QWidget(this);
    txtUsername = new QLineEdit(mInputs);
    txtUsername->setMaxLength(50);
    txtPassword = new QLineEdit(mInputs);
    txtPassword->setMaxLength(50);
    txtPassword->setEchoMode(QLineEdit::Password);
    btnShowPwd = new QToolButton(mInputs);
    btnShowPwd->setText(QStringLiteral("显示"));
    btnShowPwd->setToolTip(QStringLiteral("点击查看密码"));
    // Lets eventFilter see this button's press and leave events.
    btnShowPwd->installEventFilter(this);
    chkSave = new QCheckBox(QStringLiteral("记住用户与密码"), mInputs);
    chkAuto = new QCheckBox(QStringLiteral("自动登录"), mInputs);
    chkAuto->hide();
    btnLogin = new QPushButton(QStringLiteral("登录"), mInputs);
    // Default button: Enter in either edit box starts the login.
    btnLogin->setDefault(true);
    btnRegister = new QPushButton(QStringLiteral("注册"), mInputs);
    btnFindPwd = new QPushButton(QStringLiteral("找回密码"), mInputs);
    btnUnlock = new QPushButton(QStringLiteral("解绑"), mInputs);
    for (QPushButton* link : {btnRegister, btnFindPwd, btnUnlock}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        // A click opens the link's window and leaves the keyboard where it was, so Enter in the
        // dialog logs in again once that window has closed; Tab reaches the link, which then
        // shows the keyboard's mark.
        link->setFocusPolicy(Qt::TabFocus);
    }

    lblHint = new QLabel(
        QStringLiteral("友情提醒：长期不在线的，系统将自动注销账户，因账户名额有限"), this);
    lblHint->setWordWrap(true);
    lblHint->setStyleSheet(QStringLiteral("color: red;"));
    lblContact = new QLabel(contactLine(), this);
    lblContact->setTextFormat(Qt::PlainText);
    lblContact->setWordWrap(true);
    lblContact->setStyleSheet(QStringLiteral("color: blue;"));
    actvtyndctr1 = new ActivityIndicator(this);
    actvtyndctr1->setFixedSize(32, 32);
    // Its place stays reserved, so the dialog does not shift when a login starts.
    QSizePolicy indicatorPolicy = actvtyndctr1->sizePolicy();
    indicatorPolicy.setRetainSizeWhenHidden(true);
    actvtyndctr1->setSizePolicy(indicatorPolicy);

    // Column 0 holds the labels, column 1 the edit boxes, column 2 the show button; the user name
    // spans columns 1 and 2, while the password leaves column 2 to the button.
    auto* form = new QGridLayout(mInputs);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(18);
    form->addWidget(new QLabel(QStringLiteral("用户名:"), mInputs), 0, 0);
    form->addWidget(txtUsername, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("密码:"), mInputs), 1, 0);
    form->addWidget(txtPassword, 1, 1);
    form->addWidget(btnShowPwd, 1, 2);
    form->addWidget(chkSave, 2, 1, 1, 2);
    form->addWidget(chkAuto, 3, 1, 1, 2);
    form->addWidget(btnLogin, 4, 0, 1, 3);
    auto* links = new QHBoxLayout;
    links->addWidget(btnRegister);
    links->addStretch();
    links->addWidget(btnFindPwd);
    links->addWidget(btnUnlock);
    form->addLayout(links, 5, 0, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 40, 28, 20);
    layout->addWidget(mInputs);
    layout->addSpacing(12);
    layout->addWidget(actvtyndctr1, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(lblHint);
    layout->addWidget(lblContact);

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnRegister, &QPushButton::clicked, this, &TfrmLogin::btnRegisterClick);
    connect(btnFindPwd, &QPushButton::clicked, this, &TfrmLogin::btnFindPwdClick);
    connect(btnUnlock, &QPushButton::clicked, this, &TfrmLogin::btnUnlockClick);

    if (MiscUtil* util = MiscUtil::instance()) {
        chkSave->setChecked(util->SaveUser);
        // The switch is not offered; it carries the stored value through a login.
        chkAuto->setChecked(util->AutoLogin);
        if (util->SaveUser) {
            txtUsername->setText(util->localUserInfo.username);
            txtPassword->setText(util->localUserInfo.password);
        }
    }

    // The handlers are bound by message id before the adapter gets the handle, so no login result
    // can arrive unhandled.
    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_LOGIN_RESULT, [this](const MessageEvent& m) { onLoginResult(m); });
    mReceiver->on(MSG_REGISTER_OPEN_RESULT,
                  [this](const MessageEvent& m) { onRegisterOpenResult(m); });
    mAdapter.SetLoginHwnd(mReceiver->handle());
}

// The password leaves the edit box even when the dialog is destroyed without going through done.
TfrmLogin::~TfrmLogin() {
    forgetPassword();
    if (frmLogin == this)
        frmLogin = nullptr;
}

void TfrmLogin::FillAccount(const QString& userName, const QString& password) {
    txtUsername->setText(userName);
    txtPassword->setText(password);
}

// Setting the flag keeps showEvent from logging in by itself. The password is cleared only for a
// different name: box holding "a" and offerAgain("b") gives "b" with an empty password;
// offerAgain("a") keeps the password.
void TfrmLogin::offerAgain(const QString& userName) {
    mAutoLoginTried = true;
    if (txtUsername->text() != userName) {
        txtUsername->setText(userName);
        txtPassword->clear();
    }
    txtPassword->setFocus();
}

// Auto-login needs AutoLogin and SaveUser and is tried once per dialog; the flag is set before the
// empty-field check, so a later show never tries again even with filled boxes.
void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    MiscUtil* util = MiscUtil::instance();
    if (mAutoLoginTried || !util || !util->AutoLogin || !util->SaveUser)
        return;
    mAutoLoginTried = true;
    if (txtUsername->text().isEmpty() || txtPassword->text().isEmpty())
        return;
    // Not inside the show event: the dialog is on screen first.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the member may have clicked login, or a login may have succeeded,
        // before the timer fires.
        if (!mPending && !mLoggedIn)
            btnLoginClick();
    });
}

void TfrmLogin::btnLoginClick() {
    // A second click, or the auto-login timer, while a login waits is ignored.
    if (mPending)
        return;
    if (txtUsername->text().isEmpty() || txtPassword->text().isEmpty()) {
        MessageBoxService::show(QStringLiteral("用户名密码不能为空"), QStringLiteral("提示"),
                                kInfoBox);
        return;
    }
    // The request gets the trimmed name and UTF-8 password, while MiscUtil is given the box text
    // as typed; on success onLoginResult overwrites both with the service's values.
    const QString userName = txtUsername->text().trimmed();
    const QByteArray password = txtPassword->text().trimmed().toUtf8();

    MiscUtil* util = MiscUtil::instance();
    QByteArray deviceCode;
    if (util) {
        util->SetUserName(txtUsername->text());
        util->SetPassword(txtPassword->text());
        deviceCode = util->GetDeviceId().toUtf8();
    }
    if (deviceCode.isEmpty())
        deviceCode = kFallbackDeviceCode;

    mAdapter.AccountLogin(userName, password, deviceCode);
    writeLog(LogLevel::Info, Const::kLogAccount,
             QStringLiteral("start [%1] account login").arg(userName));
    // Disables the inputs and starts the indicator until onLoginResult arrives.
    setPending(true);
}

void TfrmLogin::onLoginResult(const MessageEvent& message) {
    // Cleared for every result, success or failure, so the member can type and try again.
    setPending(false);
    if (message.lParam == kWrongPassword) {
        // The box has been read: the member types the password again at once.
        txtPassword->setFocus(Qt::OtherFocusReason);
        txtPassword->selectAll();
    }
    // Only status 0 is a success; every other value leaves the dialog open.
    if (message.lParam != 0)
        return;  // the error box came from the dispatcher; the member may try again

    const Webapi_accountLogin& login = mAdapter.accountLoginRequest();
    if (MiscUtil* util = MiscUtil::instance()) {
        util->localUserInfo.token = login.mToken;
        // The check boxes reach the settings only after a successful login, so a failed try
        // changes no stored choice.
        util->SaveUser = chkSave->isChecked();
        util->AutoLogin = chkAuto->isChecked();
        util->SetUserName(login.mUserName);
        util->SetPassword(QString::fromUtf8(login.mPassword));
    }
    writeLog(LogLevel::Info, Const::kLogAccount, "account login success");
    mLoggedIn = true;
    // Cleared here because done does not clear the password on an accepted result.
    forgetPassword();
    accept();
}

void TfrmLogin::btnRegisterClick() {
    mAdapter.GetRegisterOpen();
}

void TfrmLogin::onRegisterOpenResult(const MessageEvent& message) {
    MiscUtil* util = MiscUtil::instance();
    const QString contact = contactLine();
    // With wParam 0 registration is refused at once, before the per-computer check.
    if (message.wParam == 0) {
        MessageBoxService::show(
            QString(22, QLatin1Char(' ')) + QStringLiteral("上门认证中，暂时关闭注册\n") + contact,
            QStringLiteral("提示"), kInfoBox);
        return;
    }
    // A computer that has already registered a user gets only the box, not the terms page.
    if (util && util->ReadHaveRegUser()) {
        MessageBoxService::show(
            QStringLiteral("该电脑已经被注册过，如还需要继续注册多个用户名使用，\n\n") + contact,
            QStringLiteral("提示"), kInfoBox);
        return;
    }
    {
        // The terms page runs the registration form itself and closes with it.
        TfrmRegAgreement terms(mAdapter, this);
        terms.exec();
    }
    // Read after the terms dialog has been destroyed at the end of the block above; the new
    // account goes into the boxes so the member can log in with it.
    if (util && util->registeredNow) {
        FillAccount(util->localUserInfo.username, util->localUserInfo.password);
        update();
    }
}

void TfrmLogin::btnFindPwdClick() {
    openRecovery(TfrmFindPwd::ModeFindPassword);
}

void TfrmLogin::btnUnlockClick() {
    openRecovery(TfrmFindPwd::ModeUnbindDevice);
}

// mode picks the find-password or the unbind form; the name currently in the box is passed along.
void TfrmLogin::openRecovery(int mode) {
    // A chosen recovered account goes straight into the login fields, nowhere else.
    TfrmFindPwd dialog(
        mAdapter, txtUsername->text(), mode,
        [this](const QString& user, const QString& password) { FillAccount(user, password); },
        this);
    dialog.exec();
}

void TfrmLogin::reject() {
    // Escape and the close box come here; closing now would end the program under a login
    // that the service may be accepting.
    if (mPending)
        return;
    QDialog::reject();
}

// Every way out other than acceptance clears the password; the accepted path clears it in
// onLoginResult.
void TfrmLogin::done(int result) {
    if (result != Accepted)
        forgetPassword();
    QDialog::done(result);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // The password shows while the eye is pressed, and hides again when the mouse leaves it.
    if (watched == btnShowPwd) {
        if (event->type() == QEvent::MouseButtonPress)
            txtPassword->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::Leave)
            txtPassword->setEchoMode(QLineEdit::Password);
    }
    // Always handed on, so the show button still gets its press and leave events.
    return QDialog::eventFilter(watched, event);
}

// Only the first login shows the indicator; afterwards it is stopped, and its reserved size keeps
// the layout from moving.
void TfrmLogin::setPending(bool pending) {
    mPending = pending;
    mInputs->setEnabled(!pending);
    if (pending) {
        actvtyndctr1->show();
        actvtyndctr1->start();
    } else {
        actvtyndctr1->stop();
    }
}

// Echo mode goes back to Password first, so a password shown with the eye button is hidden the
// next time the box is filled.
void TfrmLogin::forgetPassword() {
    if (!txtPassword)
        return;
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->clear();
}
