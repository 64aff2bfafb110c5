#pragma once

#include "webapi/postinfo2_tag.h"

#include <QDialog>

#include <optional>

class CaptionStrip;
struct CUserContact;
class ClickableLabel;
class MessageReceiver;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class WebNormalAdapter;

// One message of the board in full with its poster's contact data. An own message can be
// marked dealt or deleted; the poster's profile, a chat, the poster's repeat posts, the
// poster's publishing rights and the message's type are reached from here depending on rights.
// The text the frame caption carried elsewhere is in the header strip at the top.
//
// The row's own data shows at once; the contact data follows, and until it does the dialog says
// that it is loading, or why it could not be read (never in a box). Results belong to this dialog
// only when they answer its own request (the poster's contact data, an update of its message); a
// late result meant for a closed detail dialog is dropped.
class TfrmShowInfo : public QDialog {
    Q_OBJECT
public:
    // `post`: a copy of the selected row; nothing when no message is selected.
    TfrmShowInfo(WebNormalAdapter& adapter, std::optional<postinfo2_tag> post,
                 QWidget* parent = nullptr);

    CaptionStrip* captionStrip = nullptr;
    QTextEdit* redtContent = nullptr;
    QLabel* lblUserid = nullptr;
    QLabel* lblLevel = nullptr;
    QLabel* lblAuth = nullptr;
    QLabel* lblPromise = nullptr;
    QLabel* lblPhone = nullptr;
    QLabel* lblMobilephone = nullptr;
    QLabel* lblContactState = nullptr;  // the contact data is loading, or why it is missing
    QLabel* lblRefundRule = nullptr;
    QLabel* lblBalanceCycle = nullptr;
    ClickableLabel* DealSText = nullptr;
    ClickableLabel* DelSText = nullptr;
    ClickableLabel* CaptionSText = nullptr;
    QLabel* TimeSText = nullptr;
    QPushButton* btnChat = nullptr;
    QPushButton* btnViewRepeat = nullptr;
    QPushButton* btnSetPermission = nullptr;
    QComboBox* cboType = nullptr;
    QPushButton* btnChangeType = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    QWidget* buildContentPanel();
    QWidget* buildContactPanel();
    QWidget* buildOrderPanel();
    QWidget* buildMessagePanel();
    QHBoxLayout* buildToolRow();
    void FormCreate();
    void FormShow();
    // What the row itself says, shown at once: the text, whose message it is, where and when it
    // was published.
    void ShowRow();
    void OnContactResult(qint32 code);
    void OnUpdateResult();
    void FillContact(const CUserContact& contact, int verified);
    void changeStatus(int action);
    void btnChangeTypeClick();
    bool ownMessage() const;

    WebNormalAdapter& mAdapter;
    std::optional<postinfo2_tag> mPost;
    MessageReceiver* mReceiver = nullptr;
    int mPosterId = 0;
    bool mShown = false;
    bool mUpdating = false;
};
