/*
 * Lets the member upload certification pictures on two tabs, company and personal, each built from
 * the CertificationRules kinds of its side. Choosing or cancelling a file edits mPictureList for
 * that kind. The confirm button sends the whole list through WebNormalAdapter and shows the
 * current tab's activity indicator. Replies arrive as messages on a MessageReceiver that
 * FormCreate registers with the adapter. The auth-status reply disables the kinds already on file,
 * the upload reply stops the indicator and accepts the dialog, and the download reply reports the
 * promise letter saved. FormCreate needs both sheets and the receiver to exist, so it runs last in
 * the constructor.
 */
#include "gui/account/TfrmUploadPic.h"
#include "gui/InfoBox.h"

#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "gui/account/CertificationRules.h"
#include "gui/widgets/ActivityIndicator.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Shown bold as plain text at the top of the company sheet, so its line breaks and leading spaces
// are kept as written.
const char* const CompanyWarn =
    "说明：\n"
    "\n"
    "1. 企业认证：需上传法人、注册人身份证、承诺书及营业执照（如果注册人\n"
    "    就是法人，则无需上传注册人身份证）\n"
    "\n"
    "2. 承诺书：    先下载承诺书填写后签字盖章再扫描或拍照上传";

const char* const PersonalWarn =
    "说明：\n"
    "\n"
    "1.个体认证：需上传挂靠合同、车主身份证及承诺书（承诺书必需挂靠公司盖章）\n"
    "\n"
    "\n"
    "2. 承诺书：    先下载承诺书填写后签字盖章再扫描或拍照上传";

}  // namespace

// The chooser supplies the open and save dialogs; when one of its functions is empty, that action
// does nothing.
TfrmUploadPic::TfrmUploadPic(WebNormalAdapter& adapter, FileChooser chooser, QWidget* parent)
    : QDialog(parent), mAdapter(adapter), mChooser(std::move(chooser)) {
    setObjectName(QStringLiteral("frmUploadPic"));
    setWindowTitle(QStringLiteral("在线认证"));
    setFixedSize(593, 457);
    setFont(ChineseFonts::songPixels(12));

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    buildSheet(mCompany, true);
    buildSheet(mPersonal, false);
    pgc1->addTab(mCompany.page, QStringLiteral("企业认证"));
    pgc1->addTab(mPersonal.page, QStringLiteral("个体认证"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgc1);

    mReceiver = new MessageReceiver(this);
    // The handlers are registered before FormCreate hands the receiver to the adapter and requests
    // the auth status.
    mReceiver->on(MSG_AUTH_STATUS_RESULT, [this](const MessageEvent&) { OnAuthStatusResult(); });
    mReceiver->on(MSG_UPLOAD_PICTURE_RESULT, [this](const MessageEvent&) { OnUploadResult(); });
    mReceiver->on(MSG_DOWNLOAD_FILE_RESULT,
                  [](const MessageEvent&) { InfoBox::info(CertificationRules::MsgPromiseSaved); });

    FormCreate();
}

void TfrmUploadPic::buildSheet(Sheet& sheet, bool company) {
    // The personal sheet's object names get the suffix "2", so the two sheets' widgets of the same
    // role have different names.
    const QString suffix = company ? QString() : QStringLiteral("2");
    sheet.page = new QWidget(pgc1);
    sheet.page->setObjectName(company ? QStringLiteral("tsCompany") : QStringLiteral("tsPersonal"));
    sheet.warn = new QLabel(QString::fromUtf8(company ? CompanyWarn : PersonalWarn), sheet.page);
    sheet.warn->setObjectName(QStringLiteral("lblWarn") + suffix);
    sheet.warn->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    sheet.warn->setFont(bold);

    QGridLayout* rows = buildPictureRows(sheet, company, suffix);
    QHBoxLayout* bottom = buildSheetButtons(sheet, company, suffix);

    auto* layout = new QVBoxLayout(sheet.page);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(sheet.warn);
    layout->addSpacing(16);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(bottom);
}

// One row per picture kind of the sheet: the chosen file, its choose and cancel buttons, and
// beside the promise letter's row the button that downloads it.
QGridLayout* TfrmUploadPic::buildPictureRows(Sheet& sheet, bool company, const QString& suffix) {
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(10);
    int row = 0;
    // Only kinds of this sheet's side are used. The row counter moves only for visible kinds, so
    // if the second of three kinds is hidden, the third goes in grid row 1.
    for (const CertificationRules::Kind& kind : CertificationRules::kinds()) {
        if (kind.company != company)
            continue;
        auto* pathBox = new QLineEdit(sheet.page);
        pathBox->setObjectName(QString::fromLatin1(kind.edit));
        // Only the choose button fills the list; a typed path would never be sent.
        pathBox->setReadOnly(true);
        auto* choose = new QPushButton(QString::fromUtf8(kind.caption), sheet.page);
        choose->setObjectName(QString::fromLatin1(kind.button));
        choose->setMinimumWidth(124);
        auto* cancel = new QPushButton(QStringLiteral("取消"), sheet.page);
        cancel->setObjectName(QString::fromLatin1(kind.cancel));
        const int type = kind.type;
        connect(choose, &QPushButton::clicked, this,
                [this, pathBox, type] { ChoosePicture(pathBox, type); });
        connect(cancel, &QPushButton::clicked, this,
                [this, pathBox, type] { CancelPicture(pathBox, type); });
        // Hidden kinds still get named, connected widgets that occupy no grid row, so
        // MarkKindOnFile can find and disable them by name.
        if (kind.hidden) {
            pathBox->hide();
            choose->hide();
            cancel->hide();
            continue;
        }
        rows->addWidget(pathBox, row, 0);
        rows->addWidget(choose, row, 1);
        rows->addWidget(cancel, row, 2);
        if (type == 4 || type == 10) {
            sheet.download = new QPushButton(QStringLiteral("下载承诺书"), sheet.page);
            sheet.download->setObjectName(QStringLiteral("btnDownloadPromise") + suffix);
            connect(sheet.download, &QPushButton::clicked, this,
                    &TfrmUploadPic::btnDownloadPromiseClick);
            rows->addWidget(sheet.download, row, 3);
        }
        ++row;
    }
    // Column 0 takes all spare width, so the path box grows and the buttons keep their size.
    rows->setColumnStretch(0, 1);
    return rows;
}

QHBoxLayout* TfrmUploadPic::buildSheetButtons(Sheet& sheet, bool company, const QString& suffix) {
    sheet.upload = new QPushButton(QStringLiteral("确定"), sheet.page);
    sheet.upload->setObjectName(QStringLiteral("btnUpload") + suffix);
    sheet.close = new QPushButton(QStringLiteral("关闭"), sheet.page);
    sheet.close->setObjectName(QStringLiteral("btnClose") + suffix);
    sheet.busy = new ActivityIndicator(sheet.page);
    sheet.busy->setObjectName(company ? QStringLiteral("act1") : QStringLiteral("act2"));
    for (QPushButton* b : {sheet.upload, sheet.close})
        b->setMinimumWidth(90);
    connect(sheet.upload, &QPushButton::clicked, this, &TfrmUploadPic::btnUploadClick);
    connect(sheet.close, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(sheet.upload);
    bottom->addStretch();
    bottom->addWidget(sheet.busy);
    bottom->addStretch();
    bottom->addWidget(sheet.close);
    return bottom;
}

void TfrmUploadPic::FormCreate() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    const qint32 usertype =
        state ? state->mUserInfo.read([](const userinfo_tag& u) { return u.usertype; }) : 0;
    // A usertype of 3 opens the company tab at index 0. Any other value opens the personal tab,
    // including the 0 used when there is no GlobalValUtil.
    pgc1->setCurrentIndex(usertype == 3 ? 0 : 1);
    mCompany.busy->hide();
    mPersonal.busy->hide();
    // The sheets' own colours hold under any style: the notes in maroon, the active tab khaki.
    for (QLabel* warn : {mCompany.warn, mPersonal.warn})
        warn->setStyleSheet(QStringLiteral("QLabel { color: #800000; }"));
    pgc1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 5px 16px; }"
        "QTabBar::tab:selected { background-color: rgb(240, 230, 140); color: #000000; }"));
    // The adapter delivers this dialog's results to the receiver registered in its UploadPic slot;
    // the status request follows, so its reply has a place to go.
    mAdapter.setReceiver(WebNormalAdapter::Receiver::UploadPic, mReceiver->handle());
    mAdapter.GetOnlineAuthStatus();
}

void TfrmUploadPic::ChoosePicture(QLineEdit* pathBox, int kind) {
    const QString chosen = mChooser.openPicture ? mChooser.openPicture(this) : QString();
    if (chosen.isEmpty())
        return;
    pathBox->setText(chosen);
    // The kind's entry is stored from the trimmed text. A chosen name made only of spaces is shown
    // in the box but leaves the list unchanged.
    const QString path = pathBox->text().trimmed();
    if (!path.isEmpty())
        CertificationRules::choose(mPictureList, kind, path);
}

void TfrmUploadPic::CancelPicture(QLineEdit* pathBox, int kind) {
    pathBox->clear();
    CertificationRules::remove(mPictureList, kind);
}

// An unknown kind is ignored. Widgets are found by name anywhere in the dialog, so the kind's
// edit, button and cancel names must be unique. Each call adds one to its side's count, so a kind
// reported twice counts twice.
void TfrmUploadPic::MarkKindOnFile(int kind) {
    const CertificationRules::Kind* entry = CertificationRules::kind(kind);
    if (!entry)
        return;
    if (auto* pathBox = findChild<QLineEdit*>(QString::fromLatin1(entry->edit))) {
        pathBox->setText(CertificationRules::OnFileText);
        pathBox->setEnabled(false);
    }
    for (const char* name : {entry->button, entry->cancel}) {
        if (auto* button = findChild<QPushButton*>(QString::fromLatin1(name)))
            button->setEnabled(false);
    }
    if (entry->company)
        ++mCompanyOnFile;
    else
        ++mPersonalOnFile;
}

void TfrmUploadPic::btnUploadClick() {
    // With nothing chosen a message is shown and no request goes out.
    if (mPictureList.isEmpty()) {
        InfoBox::info(CertificationRules::MsgNothingToUpload);
        return;
    }
    StartBusy();
    // The request takes its own copy; the list stays as chosen.
    mAdapter.UploadPicture(mPictureList);
}

void TfrmUploadPic::btnDownloadPromiseClick() {
    const QString chosen = mChooser.saveDocument ? mChooser.saveDocument(this) : QString();
    // Only a null result means nothing was chosen. An empty but non-null name goes on to
    // promisePath, and an empty path from it shows MsgNameEmpty.
    if (chosen.isNull())
        return;
    mPromisePath = CertificationRules::promisePath(chosen);
    if (mPromisePath.isEmpty()) {
        InfoBox::info(CertificationRules::MsgNameEmpty);
        return;
    }
    // A folder the letter cannot go into is named now, instead of a download that fails later.
    const QString folder = QFileInfo(mPromisePath).absolutePath();
    if (!CertificationRules::canWriteInto(folder)) {
        InfoBox::info(CertificationRules::unwritableFolderText(folder));
        return;
    }
    // The path is kept in mPromisePath; the download result handler only shows the saved message.
    mAdapter.DownloadFile(1, mPromisePath);
}

void TfrmUploadPic::OnAuthStatusResult() {
    // Kinds on file come from the items of the adapter's auth status request.
    for (int kind : CertificationRules::kindsOnFile(mAdapter.authStatusRequest().mItems))
        MarkKindOnFile(kind);
    // Once a side's count reaches its constant from CertificationRules, that sheet's confirm
    // button is disabled, even where the upload list is not empty.
    if (mCompanyOnFile >= CertificationRules::CompanyKinds)
        mCompany.upload->setEnabled(false);
    if (mPersonalOnFile >= CertificationRules::PersonalKinds)
        mPersonal.upload->setEnabled(false);
}

// The message's content is not read; every upload result stops the indicator, shows MsgUploaded
// and closes the dialog as accepted.
void TfrmUploadPic::OnUploadResult() {
    StopBusy();
    InfoBox::info(CertificationRules::MsgUploaded);
    accept();
}

// Tab index 0 is the company sheet, as added in the constructor.
TfrmUploadPic::Sheet& TfrmUploadPic::activeSheet() {
    return pgc1->currentIndex() == 0 ? mCompany : mPersonal;
}

void TfrmUploadPic::StartBusy() {
    Sheet& sheet = activeSheet();
    sheet.busy->show();
    sheet.busy->start();
}

void TfrmUploadPic::StopBusy() {
    Sheet& sheet = activeSheet();
    sheet.busy->stop();
    sheet.busy->hide();
}
