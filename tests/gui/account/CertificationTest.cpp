// Online certification against the fake service: slots marked from the status reply, the
// upload of the member's own list, and the promise letter saved where the member chose.
#include "gui/account/CertificationRules.h"
#include "gui/account/FileChooser.h"
#include "gui/account/TfrmUploadPic.h"
#include "gui/widgets/ActivityIndicator.h"
#include "tests/gui/account/ProfileGuiSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using namespace ProfileGuiSupport;
using namespace FilesTestSupport;
using C = CertificationRules;

// The fake service is scripted and its requests are counted by path: the status path answers the
// dialog's opening request, the upload path receives the pictures, and the download path serves
// the promise letter.
const QByteArray kStatusPath = "/vd/user/get_online_auth_status";
const QByteArray kUploadPath = "/vd/user/upload_picture";
const QByteArray kDownloadPath = "/vd/other/get_download_info";

// The fixture logs in a member whose usertype is 3 and replaces both file-chooser callbacks. The
// picture and save dialogs then return whatever nextPicture or nextDocument holds, and each call
// is counted.
class CertificationTest : public ProfileGuiTest {
protected:
    void SetUp() override {
        ProfileGuiTest::SetUp();
        userinfo_tag record;
        record.usertype = 3;
        member = logIn(QStringLiteral("certifier"), record);
        chooser.openPicture = [this](QWidget*) {
            ++picturesAsked;
            return nextPicture;
        };
        chooser.saveDocument = [this](QWidget*) {
            ++documentsAsked;
            return nextDocument;
        };
    }

    // The dialog once its status request has been answered.
    std::unique_ptr<TfrmUploadPic> open() {
        // Counting beforehand lets the wait tell this dialog's status request from ones sent
        // earlier in the same test; also waiting for the adapter to stop being busy means the
        // reply has been handled, not merely sent.
        const int asked = int(env->service().requestsFor(kStatusPath).size());
        auto dialog = std::make_unique<TfrmUploadPic>(*adapter, chooser);
        dialog->show();
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return env->service().requestsFor(kStatusPath).size() > asked &&
                   !adapter->isBusy(REQ_GET_AUTH_STATUS);
        }));
        return dialog;
    }

    // Sets the path the fake chooser returns and then clicks; an empty path behaves as a cancelled
    // file dialog.
    void choose(TfrmUploadPic& dialog, const char* button, const QString& path) {
        nextPicture = path;
        click(&dialog, button);
    }

    FileChooser chooser;
    QString nextPicture;
    QString nextDocument;
    int picturesAsked = 0;
    int documentsAsked = 0;
    FakeMember* member = nullptr;
};

// Builds the status reply's array of type/status objects, keeping the pairs' order and any
// duplicates.
QJsonArray statusItems(const QList<std::pair<int, int>>& items) {
    QJsonArray array;
    for (const auto& [type, status] : items)
        array.append(QJsonObject{{"type", type}, {"status", status}});
    return array;
}

TEST_F(CertificationTest, TheStatusReplyLocksTheSlotsOnFile) {
    struct Case {
        const char* name;
        QList<std::pair<int, int>> items;
        QStringList lockedBoxes;
        int company;
        int personal;
        bool companyUpload;
        bool personalUpload;
    };
    // In these cases statuses 1 and 2 lock a slot and count it as on file, while 0 and 3 leave it
    // open. Types 1 to 6 count toward company and 7 to 10 toward personal; types 2 and 6 count but
    // have no box, and type 11 is ignored. When the company count is 6, and in the case whose
    // personal count is 4, the matching upload button is disabled.
    const Case cases[] = {
        {"nothing on file", {}, {}, 0, 0, true, true},
        {"the four visible company kinds",
         {{1, 1}, {3, 2}, {4, 1}, {5, 2}},
         {"edtIdnumFront", "edtLicense", "edtPromise", "edtBossIdnumFront"},
         4,
         0,
         true,
         true},
        {"all six company kinds",
         {{1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 2}, {6, 2}},
         {"edtIdnumFront", "edtLicense", "edtPromise", "edtBossIdnumFront"},
         6,
         0,
         false,
         true},
        {"refused and unknown states stay open",
         {{7, 0}, {8, 3}, {9, 1}, {11, 1}},
         {"edtIdnumRever2"},
         0,
         1,
         true,
         true},
        {"a kind listed twice counts twice",
         {{7, 1}, {7, 2}, {8, 1}, {10, 1}},
         {"edtAgree", "edtIdnumFront2", "edtPromise2"},
         0,
         4,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kStatusPath, FakeReply::service(0, statusItems(c.items)));
        auto dialog = open();
        // The counts are polled until they match, and the test fails if they never do.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return dialog->companyOnFile() == c.company && dialog->personalOnFile() == c.personal;
        }));
        for (const C::Kind& kind : C::kinds()) {
            if (kind.hidden)
                continue;  // counted above, never shown
            // A listed box is locked, so it shows OnFileText with the box and its choose and
            // cancel buttons disabled; an unlisted box stays empty and enabled.
            const bool locked = c.lockedBoxes.contains(QString::fromLatin1(kind.edit));
            auto* box = child<QLineEdit>(dialog.get(), kind.edit);
            EXPECT_EQ(box->isEnabled(), !locked) << kind.edit;
            {
                EXPECT_EQ(box->text(), locked ? C::OnFileText : QString()) << kind.edit;
                EXPECT_EQ(child<QPushButton>(dialog.get(), kind.button)->isEnabled(), !locked);
                EXPECT_EQ(child<QPushButton>(dialog.get(), kind.cancel)->isEnabled(), !locked);
            }
        }
        EXPECT_EQ(child<QPushButton>(dialog.get(), "btnUpload")->isEnabled(), c.companyUpload);
        EXPECT_EQ(child<QPushButton>(dialog.get(), "btnUpload2")->isEnabled(), c.personalUpload);
        if (&c == &cases[1])
            screenshot(dialog.get(), QStringLiteral("certification-company"));
    }
}

TEST_F(CertificationTest, TheMembersTypeChoosesTheFirstSheet) {
    // Type 3 opens on the first sheet and every other type tried opens on the second; neither
    // activity indicator shows once the status has been handled.
    for (int type : {3, 1, 2, 21, 22}) {
        SCOPED_TRACE(type);
        state->mUserInfo.update([type](userinfo_tag& u) { u.usertype = type; });
        auto dialog = open();
        EXPECT_EQ(child<QTabWidget>(dialog.get(), "pgc1")->currentIndex(), type == 3 ? 0 : 1);
        EXPECT_FALSE(child<ActivityIndicator>(dialog.get(), "act1")->isVisible());
        EXPECT_FALSE(child<ActivityIndicator>(dialog.get(), "act2")->isVisible());
        if (type == 1)
            screenshot(dialog.get(), QStringLiteral("certification-personal"));
    }
}

TEST_F(CertificationTest, ALargePictureIsSentShrunkAndTheListStaysUntilTheResult) {
    const QString folder = freshDir(QStringLiteral("certification-pictures"));
    const QString licence = folder + QStringLiteral("/营业执照.jpg");
    // The noise JPEG is made larger than MaxPictureBytes so the upload has to shrink it; the
    // assertion guards that premise.
    const QByteArray big = noiseJpeg(1800, 1400, 5, 2);
    ASSERT_GT(big.size(), Webapi_uploadPicture::MaxPictureBytes);
    ASSERT_TRUE(writeFile(licence, big));
    const QString contract = folder + QStringLiteral("/contract.png");
    ASSERT_TRUE(noiseImage(40, 30, 3).save(contract, "PNG"));

    auto dialog = open();
    choose(*dialog, "btnLicense", licence);
    // Cancelling the file dialog changes nothing.
    choose(*dialog, "btnAgree", QString());
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "edtAgree")->text(), QString());
    choose(*dialog, "btnAgree", contract);
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "edtLicense")->text(), licence);
    ASSERT_EQ(dialog->pictureList().size(), 2);

    // Pressed on the personal sheet, the company sheet's picture goes too.
    child<QTabWidget>(dialog.get(), "pgc1")->setCurrentIndex(1);
    // Held replies keep the upload in flight, so the test can see the indicator animating, the
    // list unchanged and the button still enabled before releasing them.
    env->service().holdReplies();
    // Pressing the personal upload still sends the licence chosen on the company sheet, because
    // the upload carries the whole list.
    click(dialog.get(), "btnUpload2");
    EXPECT_TRUE(child<ActivityIndicator>(dialog.get(), "act2")->isAnimating());
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return env->service().requestsFor(kUploadPath).size() == 1; }));
    // While the upload runs, the dialog's list is as the member left it.
    ASSERT_EQ(dialog->pictureList().size(), 2);
    EXPECT_EQ(dialog->pictureList()[0].filePath, licence);
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "btnUpload2")->isEnabled());
    env->service().releaseReplies();

    // On success one box shows MsgUploaded and the dialog closes. The service stores both pictures
    // in the order chosen: the licence as kind 3, shrunk below the limit and narrower than 1800,
    // and the contract as kind 7, sent byte for byte.
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(lastBox().text, C::MsgUploaded);
    EXPECT_FALSE(dialog->isVisible());
    const QList<FakeAuthPicture> received = env->state().authPictures(member->userId);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].kind, 3);
    EXPECT_LE(received[0].data.size(), Webapi_uploadPicture::MaxPictureBytes);
    const QSize shrunk = jpegSize(received[0].data);
    EXPECT_GT(shrunk.width(), 0);
    EXPECT_LT(shrunk.width(), 1800);
    EXPECT_EQ(received[1].kind, 7);
    EXPECT_EQ(received[1].data, readFile(contract));
    // The member's own picture is untouched.
    EXPECT_EQ(readFile(licence), big);
}

TEST_F(CertificationTest, AFailedUploadKeepsTheDialogAndItsListForAnotherTry) {
    const QString picture =
        freshDir(QStringLiteral("certification-retry")) + QStringLiteral("/driving-licence.png");
    ASSERT_TRUE(noiseImage(60, 40, 9).save(picture, "PNG"));
    // Usertype 22 opens the dialog on the personal sheet, where the chosen picture belongs.
    state->mUserInfo.update([](userinfo_tag& u) { u.usertype = 22; });
    auto dialog = open();
    choose(*dialog, "btnIdnumRever2", picture);
    // The scripted upload reply carries a non-zero code and a message, and the failure box must
    // start with that message.
    env->service().script(kUploadPath, FakeReply::service(204, {}, QStringLiteral("para error")));

    click(dialog.get(), "btnUpload2");
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_TRUE(lastBox().text.startsWith(QStringLiteral("para error")));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->pictureList().size(), 1);
    EXPECT_TRUE(env->state().authPictures(member->userId).isEmpty());

    // The same pictures go again.
    click(dialog.get(), "btnUpload2");
    ASSERT_TRUE(waitForBoxes(2));
    EXPECT_EQ(lastBox().text, C::MsgUploaded);
    EXPECT_EQ(env->service().requestsFor(kUploadPath).size(), 2);
    const QList<FakeAuthPicture> received = env->state().authPictures(member->userId);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].kind, 9);
    EXPECT_EQ(received[0].data, readFile(picture));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CertificationTest, NothingChosenSendsNothing) {
    auto dialog = open();
    choose(*dialog, "btnPromise", QStringLiteral("/somewhere/letter.jpg"));
    // Cancel empties the chosen box and removes its picture from the list, and the typed path
    // below never enters the list.
    click(dialog.get(), "btnPromiseCancel");
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "edtPromise")->text(), QString());
    EXPECT_TRUE(dialog->pictureList().isEmpty());
    // A path typed by hand is not a choice.
    child<QLineEdit>(dialog.get(), "edtLicense")->setText(QStringLiteral("/typed/licence.jpg"));

    click(dialog.get(), "btnUpload");

    // The refusal is counted without waiting, so it happens at once. No request goes out, the
    // indicator does not animate and the dialog stays open.
    ASSERT_EQ(env->boxCount(), 1);
    EXPECT_EQ(lastBox().text, C::MsgNothingToUpload);
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
    EXPECT_FALSE(child<ActivityIndicator>(dialog.get(), "act1")->isAnimating());
    EXPECT_TRUE(env->service().requestsFor(kUploadPath).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CertificationTest, ThePromiseLetterIsSavedAsDocWhereTheMemberChose) {
    FakeOfferedFile letter;
    letter.name = QStringLiteral("承诺书.doc");
    letter.content = QStringLiteral("承诺书\n").toUtf8() + QByteArray(3000, 'p');
    env->state().setDocument(1, letter);
    const QString folder = freshDir(QStringLiteral("promise-letter"));

    struct Case {
        const char* name;
        QString typed;
        QString saved;
    };
    // An extension is added when missing and a lowercase .doc is kept, but an uppercase .DOC is
    // not recognised, so .doc is appended after it.
    const Case cases[] = {
        {"without an extension", QStringLiteral("承诺书"), QStringLiteral("承诺书.doc")},
        {"with .doc typed", QStringLiteral("letter.doc"), QStringLiteral("letter.doc")},
        {"with .DOC typed", QStringLiteral("LETTER.DOC"), QStringLiteral("LETTER.DOC.doc")},
    };
    auto dialog = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->clearBoxes();
        nextDocument = folder + QLatin1Char('/') + c.typed;
        click(dialog.get(), "btnDownloadPromise2");
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(lastBox().text, C::MsgPromiseSaved);
        EXPECT_EQ(dialog->promisePath(), folder + QLatin1Char('/') + c.saved);
        EXPECT_EQ(readFile(folder + QLatin1Char('/') + c.saved), letter.content);
        // No file may appear under the typed name unless it is the saved name itself.
        EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + c.typed) && c.typed != c.saved);
    }
    QStringList expected;
    for (const Case& c : cases)
        expected.append(c.saved);
    expected.sort();
    // After all three saves the folder holds exactly the three saved names.
    EXPECT_EQ(entries(folder), expected);

    // A name of blanks is refused; a cancelled save dialog does nothing.
    env->clearBoxes();
    // A name made only of blanks gets MsgNameEmpty and sends no request; the cancelled save that
    // follows shows no box at all.
    nextDocument = QStringLiteral("   ");
    click(dialog.get(), "btnDownloadPromise");
    ASSERT_EQ(env->boxCount(), 1);
    EXPECT_EQ(lastBox().text, C::MsgNameEmpty);
    nextDocument = QString();
    click(dialog.get(), "btnDownloadPromise");
    EXPECT_EQ(env->boxCount(), 1);
    EXPECT_EQ(env->service().requestsFor(kDownloadPath).size(), qsizetype(std::size(cases)));
    // The chooser was asked five times, while only three downloads were requested.
    EXPECT_EQ(documentsAsked, int(std::size(cases)) + 2);
}

TEST_F(CertificationTest, AnUnwritableFolderIsNamedAndNothingIsWritten) {
    FakeOfferedFile letter;
    letter.name = QStringLiteral("承诺书.doc");
    letter.content = QByteArray(2000, 'q');
    env->state().setDocument(1, letter);
    // A folder without write permission; as the superuser ignores that, a system folder where
    // no file can be made stands in.
    QString folder = freshDir(QStringLiteral("read-only-folder"));
    // Removing write permission is not enough when running as the superuser, so canWriteInto
    // decides, with /proc as the fallback folder where no file can be made.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (C::canWriteInto(folder))
        folder = QStringLiteral("/proc");
    ASSERT_FALSE(C::canWriteInto(folder));

    auto dialog = open();
    nextDocument = folder + QStringLiteral("/承诺书");
    click(dialog.get(), "btnDownloadPromise");

    ASSERT_EQ(env->boxCount(), 1);
    // The refusal names the folder and comes before any download request, so no file is written.
    EXPECT_EQ(lastBox().text, C::unwritableFolderText(folder));
    EXPECT_TRUE(lastBox().text.contains(folder));
    EXPECT_TRUE(env->service().requestsFor(kDownloadPath).isEmpty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/承诺书.doc")));
    // The listing check is skipped for /proc, which has entries of its own.
    if (folder != QStringLiteral("/proc")) {
        EXPECT_TRUE(entries(folder).isEmpty());
    }
    // Gives the folder its write permission back, so it is writable again after the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(CertificationTest, TheRealFileDialogsFilterPicturesAndDefaultToDoc) {
    // The real picture dialog opens one existing file through a single filter that lists jpg, png
    // and bmp in both cases and has no catch-all pattern.
    const auto pictures = FileChooser::makePictureDialog(nullptr);
    EXPECT_EQ(pictures->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(pictures->fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(pictures->nameFilters().size(), 1);
    const QString filter = pictures->nameFilters().first();
    for (const char* pattern : {"*.jpg", "*.JPG", "*.png", "*.PNG", "*.bmp", "*.BMP"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    EXPECT_FALSE(filter.contains(QLatin1String("*.*")));

    // The real save dialog defaults to the doc suffix and has a single filter, and its overwrite
    // confirmation stays on.
    const auto document = FileChooser::makeDocumentDialog(nullptr);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("保存文档"));
    EXPECT_EQ(document->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(document->defaultSuffix(), QStringLiteral("doc"));
    EXPECT_EQ(document->nameFilters(), QStringList{QStringLiteral("文档 (*.doc)")});
    EXPECT_FALSE(document->testOption(QFileDialog::DontConfirmOverwrite));
}

}  // namespace
