#pragma once

#include "core/TextRoutines.h"
#include "gui/account/TfrmAccount.h"

#include <QDialog>
#include <QList>
#include <QString>

class MessageEvent;
class MessageReceiver;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class WebNormalAdapter;

// Password recovery (mode 1) and device unbinding (mode 2), both confirmed with a code the
// service sends by SMS. Opened modally by the login dialog; a recovered account reaches the
// login dialog only through `fillAccount`, and only the one the member takes.
class TfrmFindPwd : public QDialog {
    Q_OBJECT

public:
    enum Mode { ModeFindPassword = 1, ModeUnbindDevice = 2 };
    static constexpr int CountdownStart = 60;

    // `userName` is the login dialog's user-name text (shown in mode 2); any mode other than 1
    // unbinds. The adapter must outlive the dialog.
    TfrmFindPwd(WebNormalAdapter& adapter, const QString& userName, int mode,
                FillAccountFn fillAccount, QWidget* parent = nullptr);
    ~TfrmFindPwd() override;

    // One tick of the code button's countdown; `tmr1` calls it once a second while it runs.
    void tmr1Timer();

protected:
    // Shows the chooser modally; tests replace it to pick a row without a nested event loop.
    virtual void runAccountChooser(TfrmAccount& chooser);

private:
    void buildFields();
    void buildButtons();
    void layoutForm();
    void FormCreate();
    void btnAuthCodeClick();
    void btnSubmitClick();
    void OnFindAccountResult(const MessageEvent& message);
    void ShowAccountChooser();
    // The text of the user-name box when the mode needs one; false (after the message) when it
    // is empty.
    bool takeUserName(QString& userName);
    void resetCountdown();
    void showError(const QString& text);
    void showInfo(const QString& text, bool errorIcon = false);
    void setBusy(bool busy);

    WebNormalAdapter& mAdapter;
    FillAccountFn mFillAccount;
    int mCountdown = CountdownStart;
    QString mUserName;
    int mMode = ModeFindPassword;
    // Several recovered accounts waiting for the chooser.
    QList<Account> mChooserAccounts;

    MessageReceiver* mReceiver = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLabel* lbl2 = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLabel* lbl1 = nullptr;
    QLineEdit* edtAuthCode = nullptr;
    QPushButton* btnAuthCode = nullptr;
    QPushButton* btnSubmit = nullptr;
    QProgressBar* act = nullptr;
    QTimer* tmr1 = nullptr;
};
