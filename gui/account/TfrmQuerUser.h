#pragma once

#include <QDialog>

class MessageEvent;
class MessageReceiver;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class WebNormalAdapter;

// "查询用户资料": looks a member up by member number, landline or mobile number and shows the
// numbers, address and terms the service returns, as it returns them (plain text, read-only).
class TfrmQuerUser : public QDialog {
    Q_OBJECT

public:
    // The adapter must outlive the dialog.
    explicit TfrmQuerUser(WebNormalAdapter& adapter, QWidget* parent = nullptr);

private:
    QFrame* buildQueryPanel();
    QFrame* buildResultPanel();
    void FormCreate();
    void btnQueryClick();
    void ClearResult();
    void OnUserDataResult(const MessageEvent& message);

    WebNormalAdapter& mAdapter;
    MessageReceiver* mReceiver = nullptr;

    QLabel* lblWarn = nullptr;
    QLineEdit* edtQuery = nullptr;
    QPushButton* btnQuery = nullptr;
    QLabel* lblQueryHint = nullptr;
    QLineEdit* edtUserCode = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtTelExt = nullptr;
    QLineEdit* edtMobileNo = nullptr;
    QLineEdit* edtMobileNo2 = nullptr;
    QLineEdit* edtMobileNo3 = nullptr;
    QLineEdit* edtAddr = nullptr;
    QTextEdit* redtRefundRule = nullptr;
    QTextEdit* redtBalanceCycle = nullptr;
};
