#pragma once

#include <QDialog>

class ActivityIndicator;
class QLabel;
class QPushButton;

// Shown modally while a new version downloads. The member cannot close it until it turns into
// the failure notice, whose "确定" closes it.
class TFormUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpdateDlg(QWidget* parent = nullptr);

    // The download failed (or the file failed its signature check).
    void showFailure();
    bool failed() const { return mFailed; }

    QLabel* lbl1 = nullptr;
    ActivityIndicator* actvtyndctr1 = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool mFailed = false;
};

// While the update dialog is open.
extern TFormUpdateDlg* FormUpdateDlg;
