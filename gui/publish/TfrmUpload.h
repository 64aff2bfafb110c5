#pragma once

#include "core/TextRoutines.h"
#include "gui/publish/PublishCheck.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

class MessageEvent;
class MessageReceiver;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class WebNormalAdapter;

// The publish dialog: the member writes a message, picks its kind and publishes it, with an
// optional repeat schedule the service carries out. It stays open for the next message.
//
// One publication at a time: while a publish request is under way "发布" is disabled and a
// second press does nothing, so a text is never sent twice. The adapter reports the end of
// every publish (a refusal has shown its box by then). A publish that got no answer may have
// gone out: the dialog says the result is unknown and reads the member's newest own messages
// before "发布" works again (PublishCheck). A result for another (closed) publish dialog is not
// taken for this one's.
class TfrmUpload : public QDialog {
    Q_OBJECT
public:
    struct Options {
        // The clock of the 10-second rule (default: the current local time).
        std::function<QDateTime()> now;
        // The pause before the newest own messages are read after a publish without an answer,
        // so a service that was still storing the message has stored it.
        int checkDelayMs = 2000;
    };

    TfrmUpload(WebNormalAdapter& adapter, QWidget* parent = nullptr);
    TfrmUpload(WebNormalAdapter& adapter, Options options, QWidget* parent = nullptr);
    ~TfrmUpload() override;

    // The type of the checked kind (1-4, 10); 1 when none is checked.
    int GetSelectedType() const;
    // True from a publish request until its outcome is known (its check included).
    bool isPosting() const { return mCheck.busy(); }
    // The content of the last publish attempt.
    QString content() const { return mContent; }

    QLabel* lblWarn = nullptr;
    QRadioButton* rbBox = nullptr;
    QRadioButton* rbGoods = nullptr;
    QRadioButton* rbRailway = nullptr;
    QRadioButton* rbRecruit = nullptr;
    QRadioButton* rbBlankBox = nullptr;
    QPushButton* btnFillUserinfo = nullptr;
    QPushButton* btnOnlineAuth = nullptr;
    QPlainTextEdit* txtContent = nullptr;
    QLabel* lblLimit = nullptr;
    QLabel* lblOutcome = nullptr;
    QComboBox* cboRepeat = nullptr;
    QComboBox* cboRepeatCount = nullptr;
    QCheckBox* chkAutoRepeat = nullptr;
    QCheckBox* chkKeepRepeat = nullptr;
    QCheckBox* chkUserDefine = nullptr;
    QWidget* pnlUserDefine = nullptr;
    QLineEdit* editTime = nullptr;
    QComboBox* cboTimeUnit = nullptr;
    QLineEdit* editRepeartNum = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnRM = nullptr;
    QPushButton* btnHistories = nullptr;
    QPushButton* btnHistPopup = nullptr;
    QPushButton* btnMulti = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* pnlPopup = nullptr;
    QListWidget* lstMessage = nullptr;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QLabel* buildWarning();
    QHBoxLayout* buildTypeRow();
    void buildContentRows(QVBoxLayout* column);
    QHBoxLayout* buildRepeatRow();
    QHBoxLayout* buildCustomRepeatRow();
    QHBoxLayout* buildButtonRow();
    QWidget* buildHistoryPopup();
    void connectControls();
    void FormCreate();
    void InitPermissionFlags();
    void SelectDefaultType();
    void InitRepeatOptions();
    void InitRoleLimits();
    void FillRepeatCountItems();

    void btnMultiClick();
    void OnPostDataResult(const MessageEvent& message);
    void OnSelfMsgsResult(const MessageEvent& message);
    void startCheck();
    // What follows a publish the service has carried out.
    void published();
    void showNote(PublishCheck::Outcome outcome);
    void ShowPublishPrompt(const QString& content);
    void StartRepeatPost();
    int GetRepeatSeconds() const;
    int GetRepeatTimes() const;
    void cboRepeatChange(int index);
    void btnHistoriesClick();
    void btnHistPopupClick();
    void FillHistoryPopup();
    void RefreshHistoryPopup();
    void lstMessageDblClick(QListWidgetItem* item);
    void btnFillUserinfoClick();
    void btnOnlineAuthClick();
    void btnRMClick();
    void enforceLimit();
    // The kind buttons with their message types, in form order.
    QList<std::pair<QRadioButton*, int>> kindButtons() const;
    // Checks the button of a message type; nothing for any other value.
    void checkType(int type);
    // "发布" works only while no publication is under way.
    void updatePublishButton();
    QDateTime now() const;

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    TextRoutines::PermissionFlags mFlags{};
    int mRole = 0;
    int mLimit = 108;
    QString mContent;
    // The publication under way: what it sent (to recognise its result) and its outcome.
    PublishCheck mCheck;
    bool mLimiting = false;
};
