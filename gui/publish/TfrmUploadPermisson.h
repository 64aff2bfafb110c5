#pragma once

#include <QDialog>

#include <array>

class MessageEvent;
class MessageReceiver;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class WebNormalAdapter;

// Reads and changes another member's publishing rights (one mask held by the service). Each
// right has a box and a label: black while the box shows what was read, red once it differs.
// "提交" stays disabled until the rights were read successfully, so a failed read can never be
// sent back as "no rights".
class TfrmUploadPermisson : public QDialog {
    Q_OBJECT
public:
    static constexpr int RightCount = 9;

    TfrmUploadPermisson(WebNormalAdapter& adapter, int userId, QWidget* parent = nullptr);

    // The mask of the checked boxes.
    int checkedMask() const;
    int loadedMask() const { return mLoadedMask; }
    bool isLoaded() const { return mLoaded; }

    // In mask order: publish 0x100, repeat 0x80, then 0x40 … 0x01.
    std::array<QCheckBox*, RightCount> boxes{};
    std::array<QLabel*, RightCount> labels{};
    QCheckBox* chkEnUpload = nullptr;
    QCheckBox* chkEnRepeat = nullptr;
    QCheckBox* chkRepeatAllSelect = nullptr;
    QLineEdit* edtOldPer = nullptr;
    QLineEdit* edtNewPer = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btnClose = nullptr;

private:
    QGroupBox* buildRightsGroup();
    QLabel* buildHint();
    QHBoxLayout* buildValueRow();
    QHBoxLayout* buildButtonRow();
    void OnPermissionResult(const MessageEvent& message);
    void ShowMask(int mask);
    void boxClicked(int index, bool checked);
    void LinkChecks(int index);
    void MarkChange(int index);
    void btn1Click();

    WebNormalAdapter& mAdapter;
    const int mUserId;
    MessageReceiver* mReceiver = nullptr;
    int mLoadedMask = 0;
    std::array<bool, RightCount> mLoadedFlags{};
    bool mLoaded = false;
    bool mReading = false;
    bool mSetting = false;
};
