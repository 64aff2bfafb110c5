#pragma once

#include <QDialog>
#include <QString>

class CaptionStrip;
class MessageEvent;
class MessageReceiver;
class ProfilePanel;
class QPushButton;
struct CUserData;
class WebNormalAdapter;

// "发布用户信息": another member's public profile, asked for by user id or, without one, by
// user name; the member's own id shows the current member record without asking. The user
// name itself is never shown. Every value comes from the service and is shown as plain text.
class TfrmUserInfo : public QDialog {
    Q_OBJECT

public:
    // The adapter must outlive the dialog.
    TfrmUserInfo(WebNormalAdapter& adapter, const QString& userName, qint32 userId,
                 QWidget* parent = nullptr);

    ProfilePanel* panel() const { return pnlBaseInfo; }
    CaptionStrip* caption() const { return mCaption; }

private:
    void buildProfilePanel();
    QWidget* buildButtonBar();
    void FormCreate();
    void ShowProfile(const CUserData& user);
    void OnProfileResult(const MessageEvent& message);

    WebNormalAdapter& mAdapter;
    QString userName;
    qint32 userId = 0;

    MessageReceiver* mReceiver = nullptr;
    CaptionStrip* mCaption = nullptr;
    ProfilePanel* pnlBaseInfo = nullptr;
    QPushButton* Button1 = nullptr;
};
