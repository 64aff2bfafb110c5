// Enter in any control of any dialog (a list, a tree, a combo box, a text field, a check box)
// presses no button that publishes, deletes, sends or ends something: only the few buttons a
// dialog names its default on purpose (logging in, taking a history entry) answer Enter there, and
// no dialog opens another window from it. Every dialog class of the program is walked, control by
// control, through the member's path; a dialog class added later without a case here fails the
// test.
#include "core/MiscUtil.h"
#include "gui/account/FileChooser.h"
#include "gui/account/TFrmRegApply.h"
#include "gui/account/TfrmAccount.h"
#include "gui/account/TfrmFillUserinfo.h"
#include "gui/account/TfrmFindPwd.h"
#include "gui/account/TfrmQuerUser.h"
#include "gui/account/TfrmRegAgreement.h"
#include "gui/account/TfrmRegPost.h"
#include "gui/account/TfrmSelfInfo.h"
#include "gui/account/TfrmUploadPic.h"
#include "gui/account/TfrmUserInfo.h"
#include "gui/board/BoardPage.h"
#include "gui/board/SearchPanel.h"
#include "gui/board/TfrmConfig.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/TFormAbout.h"
#include "gui/main/TFormUpdateDlg.h"
#include "gui/main/TfrmLogin.h"
#include "gui/main/TyNewVersionDlg.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadPermisson.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/postinfo2_tag.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <functional>

namespace {

// The dialog classes the program defines: every header under gui/ that declares one.
QSet<QString> dialogClassesInTheSource() {
    QSet<QString> names;
    const QString gui = QStringLiteral(TOVAN_TEST_SOURCE_DIR "/../gui");
    QDirIterator files(gui, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    const QRegularExpression declared(QStringLiteral(R"(class\s+(\w+)\s*:\s*public\s+QDialog\b)"));
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto found = declared.globalMatch(QString::fromUtf8(file.readAll()));
        while (found.hasNext())
            names.insert(found.next().captured(1));
    }
    return names;
}

// The controls of the dialog the member reaches with Tab that are not push buttons (a push button
// with the focus answers Enter itself, as it should).
QList<QWidget*> controlsOf(QWidget* dialog) {
    QList<QWidget*> controls;
    QWidget* w = dialog;
    for (int i = 0; i < 500; ++i) {
        w = w->nextInFocusChain();
        if (w == dialog)
            break;
        if (!dialog->isAncestorOf(w) || !w->isVisibleTo(dialog) || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QPushButton*>(w))
            continue;
        controls.append(w);
    }
    return controls;
}

QString nameOf(const QWidget* w) {
    const QString name = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

class EveryDialogEnterTest : public MainWindowFixture {};

TEST_F(EveryDialogEnterTest, EnterInAControlPressesOnlyADefaultTheDialogChoseOnPurpose) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    // The member's own: a request of a dialog is answered as his, never refused as a stranger's.
    WebNormalAdapter& adapter = *window->normalAdapter();
    MiscUtil* util = MiscUtil::instance();
    QWidget* main = window.get();
    postinfo2_tag row;
    row.id = 1;
    row.userid = 42;
    row.type = 1;
    row.content = QStringLiteral("宁波到上海 拼箱 5方");
    const QList<Account> accounts = {{QStringLiteral("alice"), QStringLiteral("pw"), 1},
                                     {QStringLiteral("bob"), QStringLiteral("pw"), 2}};
    const auto none = [](const QString&, const QString&) {};

    // Each dialog, and the buttons that may answer Enter from a control: only those that neither
    // publish, delete, send nor end anything.
    const struct {
        const char* name;
        std::function<QDialog*()> make;
        QStringList enterMayPress;
    } dialogs[] = {
        {"TFormAbout", [&] { return new TFormAbout(main); }, {}},
        {"TFormUpdateDlg", [&] { return new TFormUpdateDlg(main); }, {}},
        {"TyNewVersionDlg", [&] { return new TyNewVersionDlg(main); }, {}},
        {"TfrmConfig",
         [&] {
             return new TfrmConfig(*util, window->board()->dgdListMessage,
                                   window->board()->pnlSearchMessage->dgdSearchMessage, nullptr,
                                   nullptr, main);
         },
         {}},
        {"TfrmSearchKeyManage",
         [&] { return new TfrmSearchKeyManage(window->toolbar()->cboHisSearchList, main); },
         {}},
        {"TFrmRegApply", [&] { return new TFrmRegApply(main); }, {}},
        {"TfrmAccount", [&] { return new TfrmAccount(accounts, none, main); }, {"使用"}},
        {"TfrmFillUserinfo", [&] { return new TfrmFillUserinfo(adapter, main); }, {}},
        {"TfrmFindPwd",
         [&] { return new TfrmFindPwd(adapter, QStringLiteral("alice"), 1, none, main); },
         {}},
        {"TfrmQuerUser", [&] { return new TfrmQuerUser(adapter, main); }, {}},
        {"TfrmRegAgreement", [&] { return new TfrmRegAgreement(adapter, main); }, {}},
        {"TfrmRegPost", [&] { return new TfrmRegPost(adapter, main); }, {}},
        {"TfrmSelfInfo", [&] { return new TfrmSelfInfo(main); }, {}},
        {"TfrmUploadPic", [&] { return new TfrmUploadPic(adapter, FileChooser{}, main); }, {}},
        {"TfrmUserInfo",
         [&] { return new TfrmUserInfo(adapter, QStringLiteral("alice"), 42, main); },
         {}},
        {"TfrmShowInfo", [&] { return new TfrmShowInfo(adapter, row, main); }, {}},
        {"TfrmUpload", [&] { return new TfrmUpload(adapter, main); }, {}},
        {"TfrmUploadPermisson", [&] { return new TfrmUploadPermisson(adapter, 42, main); }, {}},
        {"TfrmUploadRepeatManager",
         [&] { return new TfrmUploadRepeatManager(adapter, 42, main); },
         {}},
        {"TfrmChoHistories", [&] { return new TfrmChoHistories(main); }, {"使用"}},
        // Last: its 登录 logs the member in afresh, and the service then refuses the main
        // window's older login, whose lapse opens a login dialog of the main window's own.
        {"TfrmLogin", [&] { return new TfrmLogin(adapter, main); }, {"登录"}},
    };

    QSet<QString> walked;
    int entered = 0;  // controls Enter was pressed in
    // Dialogs walked before: one busy with what Enter started (the login dialog's request) refuses
    // to close until it is answered, and is no window that the next dialog's Enter opened.
    QList<QPointer<QDialog>> walkedBefore;
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> dialog = c.make();
        ASSERT_TRUE(dialog);
        walked.insert(QString::fromLatin1(dialog->metaObject()->className()));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        ASSERT_TRUE(MemberPath::showAndActivate(dialog));
        QStringList pressed;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            QObject::connect(button, &QPushButton::clicked, dialog,
                             [&pressed, button] { pressed.append(button->text()); });
        }
        // A window that Enter opened is noted and closed, so that the walk goes on.
        QStringList opened;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != dialog && !walkedBefore.contains(modal) &&
                !opened.contains(nameOf(modal))) {
                opened.append(nameOf(modal));
                modal->close();
            }
        });
        closer.start();
        const QList<QWidget*> controls = controlsOf(dialog);
        for (QWidget* control : controls) {
            if (!dialog || !dialog->isVisible())
                break;
            control->setFocus(Qt::TabFocusReason);
            if (MemberPath::focus() != control)
                continue;
            pressed.clear();
            ++entered;
            MemberPath::pressKey(Qt::Key_Return);
            MemberPath::pressKey(Qt::Key_Enter, Qt::KeypadModifier);
            QCoreApplication::processEvents();
            for (const QString& button : pressed) {
                EXPECT_TRUE(c.enterMayPress.contains(button))
                    << "Enter in " << nameOf(control).toStdString() << " pressed \""
                    << button.toStdString() << "\"";
            }
        }
        closer.stop();
        EXPECT_TRUE(opened.isEmpty()) << "Enter opened " << opened.join(", ").toStdString();
        if (dialog)
            dialog->close();
        walkedBefore.append(dialog);
        BoxRecorder::clear();
    }
    // Lists, trees, fields, combo boxes and check boxes of every kind were tried.
    EXPECT_GT(entered, 40);
    for (const QString& name : dialogClassesInTheSource())
        EXPECT_TRUE(walked.contains(name)) << name.toStdString() << " is not walked";
}

}  // namespace
