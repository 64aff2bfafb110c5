// Every window and dialog the program opens, on whatever screen and scale factor ctest gives this
// program (members' laptops: 1280 x 800 and 1366 x 768 at 100, 125 and 150 %, 2560 x 1600 at
// 200 %): its frame, title bar included, lies inside the screen's available area, and each of its
// buttons can be reached by a click (scrolled to, where the window's contents had to go into a
// scrolling area).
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
#include "gui/chat/ChatSession.h"
#include "gui/chat/TfrmChat.h"
#include "gui/main/MainMenus.h"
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
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "webapi/WebNormalAdapter.h"
#include "webapi/postinfo2_tag.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using TestSupport::waitFor;

namespace {

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class WindowsOnScreenTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        area = QGuiApplication::primaryScreen()->availableGeometry();
        screenText = QStringLiteral("screen %1 at %2")
                         .arg(describe(area))
                         .arg(QGuiApplication::primaryScreen()->devicePixelRatio())
                         .toStdString();
    }

    // What keeps the window from being used whole: its frame past the screen, a button out of
    // reach. Empty when nothing does.
    QStringList faults(QWidget* w) const {
        QStringList found;
        if (!area.contains(w->frameGeometry()))
            found << QStringLiteral("frame at ") + describe(w->frameGeometry());
        for (QAbstractButton* button : w->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(w) || button->window() != w)
                continue;
            // A button in a scrolling area is scrolled to, as a member would.
            for (QWidget* p = button->parentWidget(); p && p != w; p = p->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(p))
                    scroll->ensureWidgetVisible(button, 0, 0);
            }
            QCoreApplication::processEvents();
            const QPoint centre = button->mapTo(w, button->rect().center());
            const QWidget* hit = w->childAt(centre);
            if (!w->rect().contains(centre) || (hit != button && !button->isAncestorOf(hit)))
                found << QStringLiteral("\"%1\" (%2) out of reach")
                             .arg(button->text(), button->objectName());
        }
        return found;
    }

    // Shows the window as the program does and checks it once its frame is there.
    void check(const char* name, QWidget* w) {
        SCOPED_TRACE(name);
        QPointer<QWidget> alive(w);
        ASSERT_TRUE(MemberPath::showAndActivate(w));
        // The window manager's frame comes after the window is shown.
        waitFor([&] { return w->frameGeometry() != w->geometry() && faults(w).isEmpty(); });
        const QStringList found = faults(w);
        EXPECT_TRUE(found.isEmpty())
            << name << " (" << describe(w->geometry()).toStdString() << ") on the " << screenText
            << ": " << found.join(QStringLiteral("; ")).toStdString();
        if (alive)
            delete alive.data();
    }

    QRect area;
    std::string screenText;
};

TEST_F(WindowsOnScreenTest, EveryWindowOpensInsideTheScreen) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    // A window restored to a size larger than this screen.
    openWindow();
    WebNormalAdapter adapter;
    MiscUtil* util = MiscUtil::instance();
    QWidget* main = window.get();
    postinfo2_tag row;
    row.id = 1;
    row.userid = 42;
    row.type = 1;
    row.content = QStringLiteral("宁波到上海 拼箱 5方\n  联系 王先生");
    const QList<Account> accounts = {{QStringLiteral("alice"), QStringLiteral("pw"), 1},
                                     {QStringLiteral("bob"), QStringLiteral("pw"), 2}};
    const auto none = [](const QString&, const QString&) {};

    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } windows[] = {
        {"the main window", [&]() -> QWidget* { return nullptr; }},
        {"TfrmLogin", [&] { return new TfrmLogin(adapter, main); }},
        {"TFormAbout", [&] { return new TFormAbout(main); }},
        {"TFormUpdateDlg", [&] { return new TFormUpdateDlg(main); }},
        {"TyNewVersionDlg", [&] { return new TyNewVersionDlg(main); }},
        {"TfrmConfig",
         [&] {
             return new TfrmConfig(*util, window->board()->dgdListMessage,
                                   window->board()->pnlSearchMessage->dgdSearchMessage, nullptr,
                                   nullptr, main);
         }},
        {"TfrmSearchKeyManage",
         [&] { return new TfrmSearchKeyManage(window->toolbar()->cboHisSearchList, main); }},
        {"TFrmRegApply", [&] { return new TFrmRegApply(main); }},
        {"TfrmAccount", [&] { return new TfrmAccount(accounts, none, main); }},
        {"TfrmFillUserinfo", [&] { return new TfrmFillUserinfo(adapter, main); }},
        {"TfrmFindPwd",
         [&] { return new TfrmFindPwd(adapter, QStringLiteral("alice"), 1, none, main); }},
        {"TfrmQuerUser", [&] { return new TfrmQuerUser(adapter, main); }},
        {"TfrmRegAgreement", [&] { return new TfrmRegAgreement(adapter, main); }},
        {"TfrmRegPost", [&] { return new TfrmRegPost(adapter, main); }},
        {"TfrmSelfInfo", [&] { return new TfrmSelfInfo(main); }},
        {"TfrmUploadPic", [&] { return new TfrmUploadPic(adapter, FileChooser{}, main); }},
        {"TfrmUserInfo",
         [&] { return new TfrmUserInfo(adapter, QStringLiteral("alice"), 42, main); }},
        {"TfrmChat",
         [&] { return new TfrmChat(main, QStringLiteral("poster1"), 1, *window->chat()); }},
        {"TfrmShowInfo", [&] { return new TfrmShowInfo(adapter, row, main); }},
        {"TfrmUpload", [&] { return new TfrmUpload(adapter, main); }},
        {"TfrmUploadPermisson", [&] { return new TfrmUploadPermisson(adapter, 42, main); }},
        {"TfrmUploadRepeatManager", [&] { return new TfrmUploadRepeatManager(adapter, 42, main); }},
        {"TfrmChoHistories", [&] { return new TfrmChoHistories(main); }},
        {"the picture file dialog", [&] { return FileChooser::makePictureDialog(main).release(); }},
        {"the colour dialog", [&] { return new QColorDialog(main); }},
        // Whose layout cannot give way: its contents go into a scrolling area.
        {"a dialog taller than any screen",
         [&] {
             auto* dialog = new QDialog(main);
             auto* column = new QVBoxLayout(dialog);
             for (int i = 0; i < 30; ++i) {
                 auto* button = new QPushButton(QStringLiteral("第%1行").arg(i + 1), dialog);
                 button->setFixedHeight(40);
                 column->addWidget(button);
             }
             return dialog;
         }},
    };
    for (const auto& c : windows) {
        if (QWidget* w = c.make()) {
            check(c.name, w);
        } else {
            SCOPED_TRACE(c.name);
            waitFor([&] { return faults(main).isEmpty(); });
            const QStringList found = faults(main);
            EXPECT_TRUE(found.isEmpty()) << c.name << " on the " << screenText << ": "
                                         << found.join(QStringLiteral("; ")).toStdString();
        }
    }
}

}  // namespace
