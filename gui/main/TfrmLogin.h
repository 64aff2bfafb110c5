#pragma once

#include <QDialog>

class ActivityIndicator;
class MessageEvent;
class MessageReceiver;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class WebNormalAdapter;

// The login dialog: user name and password, "记住用户与密码", and the ways to registration,
// password recovery and device unbinding (the account dialogs). The login runs on the request pool;
// its result comes back as a window message. Accepted after a successful login; rejected when the
// member closes it.
//
// The password is never logged or shown unless the member holds the eye button; it is cleared
// from the edit box when the dialog is done with it. With "AutoLogin" set in the settings and a
// saved account, the dialog logs in by itself once it is shown.
//
// While a login is pending the dialog waits for its result: Escape and the close box do nothing
// then, so the member's login is neither lost nor taken as a refusal to log in.
class TfrmLogin : public QDialog {
    Q_OBJECT
public slots:
    void reject() override;

public:
    // The device code sent when no device id can be read from this machine.
    static const char* const kFallbackDeviceCode;

    explicit TfrmLogin(WebNormalAdapter& adapter, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Puts a found account into the edit boxes (password recovery, account chooser).
    void FillAccount(const QString& userName, const QString& password);
    // Opened again for a member whose login the service no longer accepts: his name is in the
    // box, the keyboard in the password box, and the dialog never logs in by itself (two
    // computers of one member would otherwise take the login from each other in turn).
    void offerAgain(const QString& userName);

    bool isLoggedIn() const { return mLoggedIn; }
    bool isPending() const { return mPending; }

    void btnLoginClick();
    void btnRegisterClick();
    void btnFindPwdClick();
    void btnUnlockClick();
    void openRecovery(int mode);

    QLineEdit* txtUsername = nullptr;
    QLineEdit* txtPassword = nullptr;
    QToolButton* btnShowPwd = nullptr;
    QCheckBox* chkSave = nullptr;
    QCheckBox* chkAuto = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnRegister = nullptr;
    QPushButton* btnFindPwd = nullptr;
    QPushButton* btnUnlock = nullptr;
    QLabel* lblHint = nullptr;
    QLabel* lblContact = nullptr;
    ActivityIndicator* actvtyndctr1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoginResult(const MessageEvent& message);
    void onRegisterOpenResult(const MessageEvent& message);
    void setPending(bool pending);
    void forgetPassword();

    WebNormalAdapter& mAdapter;
    MessageReceiver* mReceiver = nullptr;
    QWidget* mInputs = nullptr;
    bool mLoggedIn = false;
    bool mPending = false;
    bool mAutoLoginTried = false;
};

// While the login dialog is open.
extern TfrmLogin* frmLogin;
