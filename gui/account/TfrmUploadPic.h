#pragma once

#include "gui/account/FileChooser.h"
#include "webapi/Webapi_uploadPicture.h"

#include <QDialog>
#include <QList>
#include <QString>

class ActivityIndicator;
class MessageReceiver;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class WebNormalAdapter;

// "在线认证": the member picks pictures of the documents that certify the account (company or
// individual sheet), sends them in one upload, and may save the blank promise letter. On
// opening it asks the service which documents are on file and locks their slots. The list of
// chosen pictures is the dialog's own: an upload sends a copy and the list stays as it is until
// the result arrives. Files are chosen through a FileChooser.
class TfrmUploadPic : public QDialog {
    Q_OBJECT

public:
    // The adapter must outlive the dialog.
    TfrmUploadPic(WebNormalAdapter& adapter, FileChooser chooser, QWidget* parent = nullptr);

    const QList<PictureItem>& pictureList() const { return mPictureList; }
    int companyOnFile() const { return mCompanyOnFile; }
    int personalOnFile() const { return mPersonalOnFile; }
    QString promisePath() const { return mPromisePath; }

private:
    struct Sheet {
        QWidget* page = nullptr;
        QLabel* warn = nullptr;
        QPushButton* download = nullptr;
        QPushButton* upload = nullptr;
        QPushButton* close = nullptr;
        ActivityIndicator* busy = nullptr;
    };

    void buildSheet(Sheet& sheet, bool company);
    QGridLayout* buildPictureRows(Sheet& sheet, bool company, const QString& suffix);
    QHBoxLayout* buildSheetButtons(Sheet& sheet, bool company, const QString& suffix);
    void FormCreate();
    void ChoosePicture(QLineEdit* pathBox, int kind);
    void CancelPicture(QLineEdit* pathBox, int kind);
    void MarkKindOnFile(int kind);
    void btnUploadClick();
    void btnDownloadPromiseClick();
    void OnAuthStatusResult();
    void OnUploadResult();
    void StartBusy();
    void StopBusy();
    Sheet& activeSheet();

    WebNormalAdapter& mAdapter;
    FileChooser mChooser;
    MessageReceiver* mReceiver = nullptr;
    QList<PictureItem> mPictureList;
    QString mPromisePath;
    int mCompanyOnFile = 0;
    int mPersonalOnFile = 0;

    QTabWidget* pgc1 = nullptr;
    Sheet mCompany;
    Sheet mPersonal;
};
