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
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;
class QWidget;
class WebNormalAdapter;

// The publish dialog: the member writes a message, picks its kind and publishes it, with an
// optional repeat schedule the service carries out. It stays open for the next message.
//
// One publication at a time: while a publish request is under way the dialog says so, "发布" is
// disabled and a second press does nothing, so a text is never sent twice. The adapter reports
// the end of every publish (a refusal has shown its box by then). A publish that got no answer
// may have gone out, and a slow service may store it later still: the dialog says the result is
// unknown and reads the member's newest own messages now and again later (PublishCheck); between
// those checks "发布" sends another text only after the member has confirmed it. A result for
// another (closed) publish dialog is not taken for this one's.
//
// Nothing typed is lost to a key or a close: Escape folds the open history list first, and a
// text not published when the dialog closes comes back at its next opening in the run.
class TfrmUpload : public QDialog {
    Q_OBJECT
public:
    struct Options {
        // The clock of the 10-second rule (default: the current local time).
        std::function<QDateTime()> now;
        // The pauses before each reading of the newest own messages after a publish without an
        // answer (the first counted from the publish's end, each later one from the check
        // before), so a service that was still storing the message has stored it. Only when the
        // last reading does not find the text is it taken as not published; the last comes well
        // after any time the service may still be working on the upload.
        QList<int> checkDelaysMs = {2000, 10000, 30000, 60000};
    };

    TfrmUpload(WebNormalAdapter& adapter, QWidget* parent = nullptr);
    TfrmUpload(WebNormalAdapter& adapter, Options options, QWidget* parent = nullptr);
    ~TfrmUpload() override;

    // The type of the checked kind (1-4, 10); 1 when none is checked.
    int GetSelectedType() const;
    // True from a publish request until its outcome is known (its checks included).
    bool isPosting() const { return mCheck.busy(); }
    // Where the publication under way stands.
    PublishCheck::State publishState() const { return mCheck.state(); }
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
    void keyPressEvent(QKeyEvent* event) override;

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
    // The next reading of the newest own messages, after its pause.
    void scheduleCheck();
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
    // "发布" works only while no request of a publication runs.
    void updatePublishButton();
    // A text left unpublished at the last close of the dialog in this run, back in the memo.
    void restoreDraft();
    QDateTime now() const;

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    TextRoutines::PermissionFlags mFlags{};
    int mRole = 0;
    int mLimit = 108;
    QString mContent;
    // The content of the publication under way, as the success prompt shows it.
    QString mSentContent;
    // The publication under way: what it sent (to recognise its result) and its outcome.
    PublishCheck mCheck;
    QTimer* mCheckTimer = nullptr;
    bool mLimiting = false;
};
