#pragma once

#include "gui/account/MobilePhoneRows.h"
#include "gui/account/ProfileFillRules.h"

#include <QDialog>

class MessageEvent;
class MessageReceiver;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class RadioGroup;
class WebNormalAdapter;

// "补登资料": the logged-in member fills in the profile fields that are still empty (fields
// holding a value are locked) and may set the member type and the shifts of the mobile numbers.
// Every typed value is checked before the member confirms; the profile counts as completed for
// this run (GlobalValUtil's mProfileFilled) only when the service accepted the update, and a
// refused update leaves the dialog open with the fields as typed.
class TfrmFillUserinfo : public QDialog {
    Q_OBJECT

public:
    // The adapter must outlive the dialog.
    explicit TfrmFillUserinfo(WebNormalAdapter& adapter, QWidget* parent = nullptr);

    // Whether an update is on its way to the service.
    bool isSending() const { return mSending; }

private:
    void FormCreate();
    void buildForm();
    void buildFields();
    void buildNotes();
    void buildButtons();
    QGridLayout* buildGrid();
    void btnConfirmClick();
    void OnUpdateResult(const MessageEvent& message);
    ProfileFillRules::Input readInput() const;
    void setSending(bool sending);

    WebNormalAdapter& mAdapter;
    MessageReceiver* mReceiver = nullptr;
    bool mSending = false;
    int changeCount = 0;

    RadioGroup* rgType = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtTelExt = nullptr;
    MobilePhoneRows mMobiles;
    QTextEdit* redtRefundRule = nullptr;
    QTextEdit* redtBalanceCycle = nullptr;
    QLabel* lblNotify = nullptr;
    QLabel* lblHints = nullptr;
    QPushButton* btnConfirm = nullptr;
    QPushButton* btnClose = nullptr;
};
