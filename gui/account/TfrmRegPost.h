#pragma once

#include "gui/account/MobilePhoneRows.h"
#include "gui/account/RegistrationRules.h"

#include <QDialog>
#include <QSize>
#include <QString>

class MessageEvent;
class MessageReceiver;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
class RadioGroup;
class WebNormalAdapter;

// The registration form: account, identity and contact data of a new member, checked field by
// field before anything is sent, a user-name check against the service, and the registration
// itself. On success it records that this computer has registered, puts the new name and
// password into the saved login, sets MiscUtil's registeredNow and closes; on failure the fields
// stay as typed and the saved login as it was.
//
// While a registration is sent the form waits for its result: the whole form is disabled, and
// Escape and the close box do nothing. Should the form go all the same, a success arriving
// later is still kept (saved login, "HaveRegUser"): the service has registered the computer.
class TfrmRegPost : public QDialog {
    Q_OBJECT

public:
    static constexpr int RegPanelWidth = 575;
    static constexpr int RegPanelHeight = 694;
    static constexpr int HelpPanelWidth = 415;
    // The help below the form is never lower than this.
    static constexpr int LeastHelpHeight = 240;
    // Screens up to this height get a scrolling form.
    static constexpr int SmallScreenHeight = 750;

    // The adapter must outlive the form.
    explicit TfrmRegPost(WebNormalAdapter& adapter, QWidget* parent = nullptr);
    ~TfrmRegPost() override;

    // Sizes and places the form in this usable area of a screen (creation uses the form's
    // screen's): centred across it, and down it where the form is not made to scroll.
    void FitToScreen(const QRect& area);

    // True from sending a registration until its result.
    bool isSending() const { return mSending; }

public slots:
    void reject() override;

private:
    void FormCreate();
    struct Rows;
    void buildRows();
    void buildAccountRows(Rows& rows);
    void buildPersonRows(Rows& rows);
    void buildPlaceRows(Rows& rows);
    void buildPhoneRows(Rows& rows);
    void buildCompanyRows(Rows& rows);
    void buildRuleRows(Rows& rows);
    void buildButtonRows(QVBoxLayout* panelLayout);
    void btnRegisterClick();
    void btnCheckUsernameClick();
    void btnHelpClick();
    void cboProvinceChange();
    void FillProvinces();
    void ColourHelp();
    void OnWebResult(const MessageEvent& message);
    RegistrationInput readInput() const;
    void setSending(bool sending);
    void setClientWidth(int width);

    WebNormalAdapter& mAdapter;
    MessageReceiver* mReceiver = nullptr;
    // The name and password of the registration under way; they become the saved login only
    // when the service accepts them.
    QString mPendingUserName;
    QString mPendingPassword;
    bool mSending = false;

    QScrollArea* scrlbx1 = nullptr;
    // The form and its help, side by side or one below the other.
    QBoxLayout* mPanels = nullptr;
    // Whether the form scrolls on this screen, its help closed.
    bool mScrollingForm = false;
    QWidget* pnlReg = nullptr;
    QWidget* pnlHelp = nullptr;
    QTextEdit* edtHelp = nullptr;

    QLineEdit* edtUserName = nullptr;
    QPushButton* btnCheckUsername = nullptr;
    QPushButton* btnHelp = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtConfirmPassword = nullptr;
    RadioGroup* rgType = nullptr;
    QLineEdit* edtRealName = nullptr;
    RadioGroup* rgSex = nullptr;
    QLineEdit* edtCardNo = nullptr;
    QComboBox* cboProvince = nullptr;
    QComboBox* cboCity = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtTelExt = nullptr;
    MobilePhoneRows mMobiles;
    QLineEdit* edtAddr = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtUrl = nullptr;
    QTextEdit* edtRefundRule = nullptr;
    QTextEdit* edtBalanceCycle = nullptr;
    QPushButton* btnRegister = nullptr;
    QProgressBar* actvtyndctr1 = nullptr;
};
