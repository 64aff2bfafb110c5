#pragma once

#include <QDialog>
#include <QList>

class MessageEvent;
class MessageReceiver;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class WebNormalAdapter;

// Lists the repeat posts the service holds for one member, and lets the member (or the
// privileged role) delete them or mark them as dealt. Rows go only once the service has
// confirmed; a refused or failed request keeps them and says so.
class TfrmUploadRepeatManager : public QDialog {
    Q_OBJECT
public:
    TfrmUploadRepeatManager(WebNormalAdapter& adapter, int userId, QWidget* parent = nullptr);

    // The ids of the shown rows, in row order.
    QList<int> rowIds() const;
    bool hasRights() const { return mRights; }
    // True from a delete or deal request until its result.
    bool isSubmitting() const { return !mPendingIds.isEmpty(); }

    QTreeWidget* lv1 = nullptr;
    QCheckBox* chkAll = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnDone = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void ApplyRights();
    void OnGetRepeatPostResult();
    void FillList();
    void SubmitChecked(int action);
    void OnDeleteResult(const MessageEvent& message);

    WebNormalAdapter& mAdapter;
    const int mUserId;
    MessageReceiver* mReceiver = nullptr;
    bool mRights = false;
    QList<int> mPendingIds;
    int mPendingAction = 0;
};
