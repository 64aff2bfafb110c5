#pragma once

#include <QDialog>

class ProfilePanel;
class QPushButton;

// "我的资料": the logged-in member's own profile as the login reply delivered it (the dialog
// asks the service nothing), with the ways to profile completion and online certification,
// which open through the dialog hooks.
class TfrmSelfInfo : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSelfInfo(QWidget* parent = nullptr);

    ProfilePanel* panel() const { return pnlBaseInfo; }

private:
    void FormCreate();
    void ShowProfile();

    ProfilePanel* pnlBaseInfo = nullptr;
    QPushButton* btnOnlineAuth = nullptr;
    QPushButton* btnFillUserinfo = nullptr;
    QPushButton* btnClose = nullptr;
};
