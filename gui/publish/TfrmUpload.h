#pragma once

#include "core/TextRoutines.h"
#include "gui/publish/PublishCheck.h"
#include "gui/publish/PublishSession.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class HistoryPopup;
class WebNormalAdapter;

// The publish dialog: the member writes a message, picks its kind and publishes it, with an
// optional repeat schedule the service carries out. It stays open for the next message.
//
// One publication at a time: while a publish request is under way the dialog says so, "发布" is
// disabled and a second press does nothing, so a text is never sent twice. The publication itself
// belongs to the member's PublishSession, which outlives the dialog: a publish that got no answer
// may have gone out, and a slow service may store it later still, so the session keeps checking
// after the dialog closed; until the checks end "发布" sends another text only after the member
// has confirmed it, in this dialog or the next one, which says the check is still under way.
//
// Nothing typed is lost to a key, a close or the program's end: Escape folds the open history
// list first, and the text is kept as it is typed (PublishDraft) until its publication is
// confirmed; a text not published comes back at the next opening, or into the open dialog once
// the checks find it not published.
class TfrmUpload : public QDialog {
    Q_OBJECT
public:
    // The clock and the look schedule of a session the dialog makes for itself.
    using Options = PublishSession::Options;

    // With a session of its own, which ends with the dialog.
    TfrmUpload(WebNormalAdapter& adapter, QWidget* parent = nullptr);
    TfrmUpload(WebNormalAdapter& adapter, Options options, QWidget* parent = nullptr);
    // With the member's session, which goes on when the dialog closes.
    TfrmUpload(PublishSession& session, QWidget* parent = nullptr);
    ~TfrmUpload() override;

    // The type of the checked kind (1-4, 10); 1 when none is checked.
    int GetSelectedType() const;
    // True from a publish request until its outcome is known (its checks included).
    bool isPosting() const { return mSession->check().busy(); }
    // Where the publication under way stands.
    PublishCheck::State publishState() const { return mSession->check().state(); }
    PublishSession& session() const { return *mSession; }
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
    // Modal, as QDialog's: the dialog steps aside (hidden) while the box of a published text
    // shows, which ends only QDialog's own run; this one ends when the dialog is done.
    int exec() override;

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
    // The session told where the publication stands.
    void onOutcome(PublishCheck::Outcome outcome);
    void onRepeat(PublishSession::RepeatState state);
    void showNote(PublishCheck::Outcome outcome);
    // A text found not published (or refused) is back in an empty memo.
    void restoreUnpublished();
    // The schedule to order with the publish, from the repeat controls.
    PublishSession::RepeatOrder repeatOrder() const;
    int GetRepeatSeconds() const;
    int GetRepeatTimes() const;
    void cboRepeatChange(int index);
    void btnHistoriesClick();
    void btnHistPopupClick();
    void fitHistoryList();
    // A history entry taken from the list ("[kind]  text"), under the kind rule.
    void takeHistoryPopupEntry(const QString& entry);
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
    // Takes a history entry's kind and text; the text the member had is one undo away.
    void takeHistoryEntry(int type, const QString& content);
    QDateTime now() const;

    PublishSession* mSession = nullptr;
    HistoryPopup* mHistory = nullptr;
    WebNormalAdapter& mAdapter;
    TextRoutines::PermissionFlags mFlags{};
    int mRole = 0;
    int mLimit = 108;
    QString mContent;
    // The memo as it stood when the member pressed "发布".
    QString mPublishedMemo;
    bool mLimiting = false;
};
