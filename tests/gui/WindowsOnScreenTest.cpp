// Every window and dialog the program opens, on whatever screen and scale factor ctest gives this
// program (members' laptops: 1280 x 800 and 1366 x 768 at 100, 125 and 150 %, 2560 x 1600 at
// 200 %, small screens of 1024 x 700 and 856 x 640, also with larger letters): its frame, title bar
// included, lies inside the screen's available area, also after it grew and whatever the window
// manager did with it, and each of its buttons can be reached by a click (scrolled to, where the
// window's contents had to go into a scrolling area).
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
#include "gui/board/TfrmReSearch.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "gui/chat/ChatSession.h"
#include "gui/chat/ChatWindowPlace.h"
#include "gui/chat/TfrmChat.h"
#include "gui/main/MainMenus.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/TFormAbout.h"
#include "gui/main/TFormUpdateDlg.h"
#include "gui/main/TPelkHintWindow.h"
#include "gui/main/TfrmLogin.h"
#include "gui/main/TfrmNotify.h"
#include "gui/main/TyNewVersionDlg.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadPermisson.h"
#include "gui/publish/TfrmUploadPrompt.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "gui/widgets/ScreenFit.h"
#include "gui/widgets/WindowPlacement.h"
#include "tests/fakeservice/FakeState.h"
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
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

    // A window shown as the program does, once the window manager's frame is there and inside
    // the screen.
    bool showFramed(QWidget* w) {
        return MemberPath::showAndActivate(w) &&
               waitFor([&] { return w->frameGeometry() != w->geometry() && faults(w).isEmpty(); });
    }

    QRect area;
    std::string screenText;
};

// Each of a window's moves the window system reports (the window manager's), as they come.
class WindowSystemMoves : public QObject {
public:
    explicit WindowSystemMoves(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move && event->spontaneous())
            ++count;
        return false;
    }
};

// Within the roundings of a fractional scale factor.
bool near(const QPoint& a, const QPoint& b) {
    return (a - b).manhattanLength() <= 3;
}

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

// The windows that stand against the screen's edges rather than over the window they belong to,
// frame included, on every screen and at every scale factor: the system notice and the publish
// notice in the bottom-right corner, the search history ("重搜") under the search bar (as near as
// the screen allows) against the right edge.
TEST_F(WindowsOnScreenTest, NoticesAndTheSearchHistoryStandAgainstTheScreensEdges) {
    openWindow();
    const QRect usable = ScreenFit::usableArea(QGuiApplication::primaryScreen());
    const auto inCorner = [&](QWidget* w) {
        return w->isVisible() && w->frameGeometry() != w->geometry() &&
               near(w->frameGeometry().bottomRight(), usable.bottomRight());
    };
    auto* notice = new TfrmNotify(QStringLiteral("系统将于今晚23点维护"));
    notice->present();
    notice->tmrNextAndClose.stop();
    EXPECT_TRUE(waitFor([&] { return inCorner(notice); }))
        << "the notice at " << describe(notice->frameGeometry()).toStdString() << " on the "
        << screenText;
    delete notice;
    auto* prompt = new TfrmUploadPrompt();
    prompt->tmrClose.stop();
    prompt->show();
    EXPECT_TRUE(waitFor([&] { return inCorner(prompt); }))
        << "the publish notice at " << describe(prompt->frameGeometry()).toStdString() << " on the "
        << screenText;
    delete prompt;

    SearchPanel* search = window->board()->pnlSearchMessage;
    QTest::mouseClick(search->btnSearchRefresh, Qt::LeftButton);
    QPointer<TfrmReSearch> list = TfrmReSearch::find();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const QWidget* bar = search->pnlSearchMessageBar;
    const int under = bar->mapToGlobal(QPoint(0, bar->height())).y();
    // Under the bar, or as near under it as the screen's lower edge allows.
    const auto placed = [&] {
        const QRect frame = list->frameGeometry();
        const int top = std::min(under, usable.bottom() + 1 - frame.height());
        return near(frame.topRight(), QPoint(usable.right(), top)) && usable.contains(frame);
    };
    EXPECT_TRUE(waitFor(placed)) << "the search history at "
                                 << describe(list->frameGeometry()).toStdString()
                                 << ", the bar's bottom at " << under << " on the " << screenText;
    delete list.data();
}

// The window manager frames, places and moves a window the program shows in an order and at a
// time of its own. A place that leaves the title bar out of reach, whenever it comes, gives way:
// to where the program put the window (a dialog over the window it belongs to) before the member
// used it, to the nearest place inside the screen after. A place within reach stays, the window
// manager's own as much as the member's drag by the title bar, which the program cannot tell
// apart.
TEST_F(WindowsOnScreenTest, TheWindowManagersMovesNeverLeaveATitleBarOutOfReach) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    // Logged in: no login dialog of the start takes the keyboard from the windows below.
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    WebNormalAdapter adapter;
    MiscUtil* util = MiscUtil::instance();
    QWidget* main = window.get();
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        bool overOwner;  // a dialog, in the middle of the main window
    } windows[] = {
        {"the chat window",
         [&] { return new TfrmChat(main, QStringLiteral("poster1"), 1, *window->chat()); }, false},
        {"the settings dialog",
         [&] {
             return new TfrmConfig(*util, window->board()->dgdListMessage,
                                   window->board()->pnlSearchMessage->dgdSearchMessage, nullptr,
                                   nullptr, main);
         },
         true},
        {"the login dialog", [&] { return new TfrmLogin(adapter, main); }, true},
    };
    // Where the window manager puts the frame's corner, one move after another, given the
    // screen's area and the frame the program chose.
    using Corner = std::function<QPoint(const QRect& area, const QRect& chosen)>;
    const Corner aboveTheScreen = [](const QRect& a, const QRect& f) {
        return QPoint(f.left(), a.top() - 11);
    };
    const Corner itsOwnPlace = [](const QRect& a, const QRect& f) {
        // Never where the program put it: the chat window opens where it was last left.
        const QPoint corner = a.topLeft() + QPoint(7, 20);
        return near(f.topLeft(), corner) ? corner + QPoint(20, 20) : corner;
    };
    const Corner pastTheCorner = [](const QRect& a, const QRect&) {
        return a.bottomRight() - QPoint(100, 50);
    };
    // 20 pixels aside, where the screen has room for the whole frame.
    const Corner aside = [](const QRect& a, const QRect& f) {
        const int dx = f.right() + 20 <= a.right() ? 20 : (f.left() - 20 >= a.left() ? -20 : 0);
        const int dy = f.bottom() + 20 <= a.bottom() ? 20 : (f.top() - 20 >= a.top() ? -20 : 0);
        return f.topLeft() + QPoint(dx, dy);
    };
    // Where the frame ends: where the program put it, where the last move put it (a place within
    // reach: the window manager's own or the member's drag), or anywhere its title bar is in reach.
    enum class Ends { Chosen, Last, InReach };
    const struct {
        const char* what;
        std::vector<Corner> moves;
        bool used;  // the member clicked into the window before the moves
        Ends ends;
    } orders[] = {
        {"its title bar above the screen", {aboveTheScreen}, false, Ends::Chosen},
        {"a place of the window manager's own within reach, as a drag by the title bar",
         {itsOwnPlace},
         false,
         Ends::Last},
        {"its own place, then a late move above the screen",
         {itsOwnPlace, aboveTheScreen},
         false,
         Ends::Chosen},
        {"its own place, then a move within reach: the member's drag",
         {itsOwnPlace, pastTheCorner},
         false,
         Ends::Last},
        {"the member's own move, after he used the window", {aside}, true, Ends::Last},
        {"its title bar above the screen, after the member used the window",
         {aboveTheScreen},
         true,
         Ends::InReach},
    };
    for (const auto& win : windows) {
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(win.name) + ": " + order.what);
            QWidget* w = win.make();
            QPointer<QWidget> alive(w);
            ASSERT_TRUE(showFramed(w)) << describe(w->frameGeometry()).toStdString() << ": "
                                       << faults(w).join(QStringLiteral("; ")).toStdString();
            const QRect chosen = w->frameGeometry();
            if (win.overOwner) {
                const QPoint off = chosen.center() - main->frameGeometry().center();
                EXPECT_TRUE(std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3)
                    << "the dialog opened at " << describe(chosen).toStdString()
                    << ", not in the middle of the main window at "
                    << describe(main->frameGeometry()).toStdString() << " on the " << screenText;
            }
            if (order.used)
                QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            auto* moves = new WindowSystemMoves(w);
            QPoint last;
            for (const Corner& move : order.moves) {
                const int before = moves->count;
                last = move(area, chosen);
                w->windowHandle()->setFramePosition(last);
                ASSERT_TRUE(waitFor([&] { return moves->count > before; }))
                    << "the window system did not move the window";
            }
            const auto ended = [&] {
                const QRect frame = w->frameGeometry();
                switch (order.ends) {
                    case Ends::Chosen:
                        return near(frame.topLeft(), chosen.topLeft()) && area.contains(frame);
                    case Ends::Last:
                        return near(frame.topLeft(), last);
                    case Ends::InReach:
                        return frame.top() >= area.top() && area.contains(frame);
                }
                return false;
            };
            waitFor(ended);
            EXPECT_TRUE(ended()) << "the frame is at " << describe(w->frameGeometry()).toStdString()
                                 << ", the program put it at " << describe(chosen).toStdString()
                                 << ", the last move at " << last.x() << "," << last.y()
                                 << " on the " << screenText;
            if (alive)
                delete alive.data();
        }
    }
}

// The chat window's title bar ends inside the screen, whether the program placed it (a first open)
// or the member last put it (dragged partly off the screen's bottom right, or elsewhere inside it,
// and closed with the close box, then brought back by a poster's message: where he put it), and
// whatever the window manager does with it while it opens, also before the window's frame is known
// (CTest runs this also with a window system that never tells the frame,
// gui_main_fit_late_frame_*).
TEST_F(WindowsOnScreenTest, TheChatWindowsTitleBarEndsInsideTheScreen) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    ChatSession* session = window->chat();
    const QString poster = QStringLiteral("poster1");
    const auto chatWindow = [&] { return session->chatWindow(); };
    // A frame corner that puts the title bar above the screen.
    const auto above = [&](const QRect& frame) { return QPoint(frame.left(), area.top() - 11); };
    const auto moveFrame = [&](QWidget* w, const QPoint& to) {
        auto* moves = new WindowSystemMoves(w);
        w->windowHandle()->setFramePosition(to);
        return waitFor([&] { return moves->count > 0; });
    };
    const struct {
        const char* what;
        std::function<void(QWidget*)> windowManager;  // what it does as the window opens
    } managers[] = {
        {"moved above the screen as it opens",
         [&](QWidget* w) { ASSERT_TRUE(moveFrame(w, above(w->frameGeometry()))); }},
        {"first a place of its own within reach, then above the screen",
         [&](QWidget* w) {
             ASSERT_TRUE(moveFrame(w, area.topLeft() + QPoint(7, 20)));
             ASSERT_TRUE(moveFrame(w, above(w->frameGeometry())));
         }},
    };
    // Where the member drags the window before he closes it, given its frame.
    using Put = std::function<QPoint(const QRect& frame)>;
    const struct {
        const char* what;
        Put put;             // none: the program places it
        bool opensWherePut;  // the window comes back where he put it
    } opens[] = {
        {"placed by the program", nullptr, false},
        {"where the member last put it, partly off the screen",
         [&](const QRect& frame) {
             return area.bottomRight() - QPoint(frame.width() * 2 / 3, frame.height() * 2 / 3);
         },
         false},
        {"where the member last put it, inside the screen",
         [&](const QRect&) { return area.topLeft() + QPoint(40, 40); }, true},
    };
    for (const auto& open : opens) {
        for (const auto& manager : managers) {
            SCOPED_TRACE(std::string(open.what) + ", " + manager.what);
            ChatWindowPlace::forget();
            QPoint put;
            if (open.put) {
                session->OnChatMessage(poster, QStringLiteral("还在吗？"));
                QWidget* first = chatWindow();
                ASSERT_NE(first, nullptr);
                ASSERT_TRUE(waitFor([&] { return first->isVisible() && faults(first).isEmpty(); }));
                // Dragged by its title bar, then closed. (A screen without room around the
                // window, a frame not told yet included, has no place inside it to drag it to.)
                put = open.put(first->frameGeometry());
                const QRect room =
                    QRect(put, first->frameGeometry().size()) + QMargins(8, 40, 8, 16);
                if (open.opensWherePut && !area.contains(room)) {
                    delete first;
                    continue;
                }
                ASSERT_TRUE(moveFrame(first, put));
                ASSERT_TRUE(MemberPath::pressCloseBox(first));
                ASSERT_TRUE(waitFor([&] { return chatWindow() == nullptr; }));
            }
            session->OnChatMessage(poster, QStringLiteral("在吗？"));
            QPointer<QWidget> chat = chatWindow();
            ASSERT_NE(chat, nullptr);
            ASSERT_TRUE(waitFor([&] { return chat->isVisible(); }));
            ASSERT_NO_FATAL_FAILURE(manager.windowManager(chat));
            const auto inReach = [&] {
                const QRect frame = chat->frameGeometry();
                return frame.top() >= area.top() && area.contains(frame);
            };
            waitFor(inReach);
            EXPECT_TRUE(inReach())
                << "the frame is at " << describe(chat->frameGeometry()).toStdString() << " on the "
                << screenText;
            if (open.opensWherePut) {
                waitFor([&] { return near(chat->frameGeometry().topLeft(), put); });
                EXPECT_TRUE(near(chat->frameGeometry().topLeft(), put))
                    << "the frame is at " << describe(chat->frameGeometry()).toStdString()
                    << ", the member put it at " << put.x() << "," << put.y() << " on the "
                    << screenText;
            }
            ASSERT_TRUE(MemberPath::pressCloseBox(chat));
            ASSERT_TRUE(waitFor([&] { return chatWindow() == nullptr; }));
        }
    }
}

// A window that grows after it opened (the registration form's help, the publish dialog's history
// list, the chat window's history, a longer text) is fitted again: its frame, title bar and close
// box included, stays inside the screen, and what it grew by shows whole in its width (a panel
// without room beside the form goes below it, a list gets shorter, the conversation gives way to
// the history). Folded again, it goes back where it stood.
// The windows that choose their own first place, on a screen whose usable area does not start at
// its corner (a panel along the top and one along the left): the chat window is centred in that
// area, the registration form across it, the about box stands over the main window as far as the
// area allows, and the advert's hint stays inside the area however near its edge the hint's
// anchor is.
TEST_F(WindowsOnScreenTest, WindowsThatChooseTheirPlaceKeepToTheAreaBesideThePanels) {
    ScreenFit::setPanels(QMargins(48, 32, 0, 0));
    const auto noPanels = qScopeGuard([] { ScreenFit::setPanels(QMargins()); });
    const QRect usable = ScreenFit::usableArea(QGuiApplication::primaryScreen());
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    QWidget* main = window.get();
    WebNormalAdapter adapter;
    // Inside the area, and along each axis where it is smaller than the area, centred in it.
    const auto expectCentred = [&](const char* what, const QRect& frame, Qt::Orientations axes) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(usable.contains(frame)) << describe(frame).toStdString();
        if ((axes & Qt::Horizontal) && frame.width() < usable.width()) {
            EXPECT_LE(std::abs(frame.center().x() - usable.center().x()), 3)
                << describe(frame).toStdString() << " in " << describe(usable).toStdString();
        }
        if ((axes & Qt::Vertical) && frame.height() < usable.height()) {
            EXPECT_LE(std::abs(frame.center().y() - usable.center().y()), 3)
                << describe(frame).toStdString() << " in " << describe(usable).toStdString();
        }
    };

    ChatWindowPlace::forget();
    auto* chat = new TfrmChat(main, QStringLiteral("poster1"), 1, *window->chat());
    ASSERT_TRUE(showFramed(chat)) << describe(chat->frameGeometry()).toStdString();
    expectCentred("the chat window", chat->frameGeometry(), Qt::Horizontal | Qt::Vertical);
    delete chat;

    auto* form = new TfrmRegPost(adapter, main);
    ASSERT_TRUE(showFramed(form)) << describe(form->frameGeometry()).toStdString();
    expectCentred("the registration form", form->frameGeometry(), Qt::Horizontal);
    delete form;

    auto* about = new TFormAbout(main);
    ASSERT_TRUE(showFramed(about)) << describe(about->frameGeometry()).toStdString();
    const QRect over = ScreenFit::frameGeometry(main);
    const QPoint wanted = over.topLeft() + QPoint(over.width() / 2 - 50, over.height() / 2 - 100);
    const QRect aboutFrame = about->frameGeometry();
    EXPECT_TRUE(usable.contains(aboutFrame)) << describe(aboutFrame).toStdString();
    EXPECT_TRUE(near(aboutFrame.topLeft(),
                     WindowPlacement::within(QRect(wanted, aboutFrame.size()), usable).topLeft()))
        << describe(aboutFrame).toStdString();
    delete about;

    auto* hint = new TPelkHintWindow(main);
    const struct {
        const char* what;
        QPoint anchor;
    } anchors[] = {
        {"at the area's top-left corner", usable.topLeft() + QPoint(5, 5)},
        {"at its bottom-right corner", usable.bottomRight()},
        {"in its middle", usable.center()},
    };
    for (const auto& a : anchors) {
        SCOPED_TRACE(a.what);
        hint->activateHint(QStringLiteral("网上发布，全国可见"), a.anchor.x(), a.anchor.y());
        const QRect shown = hint->geometry();
        EXPECT_TRUE(usable.contains(shown)) << describe(shown).toStdString();
        const QPoint above(a.anchor.x() - shown.width() / 2, a.anchor.y() - shown.height() - 2);
        if (usable.contains(QRect(above, shown.size()))) {
            EXPECT_EQ(shown.topLeft(), above);
        }
    }
    delete hint;
}

TEST_F(WindowsOnScreenTest, AWindowThatGrowsStaysInsideTheScreen) {
    // The publish dialog is tallest for a member who may set his own repeat schedule.
    addMember(QStringLiteral("admin"), QStringLiteral("pw-admin"), 0x1FF, 3);
    addMember(QStringLiteral("carrier"), QStringLiteral("pw-carrier"), 0x183, 1);
    openWindow();
    WebNormalAdapter adapter;
    QLabel* note = nullptr;
    QString member;
    // Logged in as the member, in a main window of his own.
    const auto as = [&](const QString& name) {
        if (member == name)
            return;
        if (!member.isEmpty()) {
            closeWindow();
            openWindow();
        }
        loginAs(name, QStringLiteral("pw-") + name);
        member = name;
    };
    // Tabs to the control, as the member does, and presses the key there.
    const auto keyOn = [](QWidget* w, const char* name, Qt::Key key) {
        auto* target = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(target, nullptr) << name;
        for (int i = 0; i < 40 && MemberPath::focus() != target; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), target) << "Tab never reached " << name;
        MemberPath::pressKey(key);
    };
    const auto clickHelp = [](QWidget* w) {
        auto* help = w->findChild<QPushButton*>(QStringLiteral("btnHelp"));
        ASSERT_NE(help, nullptr);
        QTest::mouseClick(help, Qt::LeftButton);
    };
    const auto publishDialog = [&](const QString& name) {
        return [&, name]() -> QWidget* {
            as(name);
            return new TfrmUpload(adapter, window.get());
        };
    };
    // The chat window with a poster whose conversation with the member has a history.
    const auto chatWindow = [&]() -> QWidget* {
        as(QStringLiteral("admin"));
        for (int i = 1; i <= 3; ++i) {
            FakeChatLog log;
            log.sender = i % 2 ? QStringLiteral("poster1") : member;
            log.receiver = i % 2 ? member : QStringLiteral("poster1");
            log.createDate = 1618000000123LL + i * 60000LL;
            log.content = QStringLiteral("上海到北京的拼箱还有位置吗？%1").arg(i);
            env->state().addChatLog(log);
        }
        return new TfrmChat(window.get(), QStringLiteral("poster1"), TfrmChat::ForPoster,
                            *window->chat());
    };
    const auto clickHistory = [](QWidget* w) {
        auto* chat = static_cast<TfrmChat*>(w);
        // The button answers once the conversation shows its first page.
        ASSERT_TRUE(waitFor([&] {
            return chat->btnChatLogs->isEnabled() && !chat->lstRecv->toPlainText().isEmpty();
        }));
        QTest::mouseClick(chat->btnChatLogs, Qt::LeftButton);
    };
    const auto openHistory = [&](QWidget* w) { keyOn(w, "btnHistPopup", Qt::Key_Space); };
    const auto foldHistory = [](QWidget*) { MemberPath::pressKey(Qt::Key_Escape); };
    const struct {
        const char* what;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> grow;
        const char* panel;  // what the window grew by
        bool inView;        // the panel shows whole, not only its width in a scrolling area
        std::function<void(QWidget*)> fold;
    } cases[] = {
        {"the registration form, its help opened with a click on 注册帮助",
         [&] {
             as(QStringLiteral("admin"));
             return new TfrmRegPost(adapter, window.get());
         },
         clickHelp, "pnlHelp", false, clickHelp},
        {"the publish dialog of a member who sets his own repeats, its history list opened by "
         "Space on ▼",
         publishDialog(QStringLiteral("admin")), openHistory, "lstMessage", true, foldHistory},
        {"the publish dialog of a carrier, its history list opened by Space on ▼",
         publishDialog(QStringLiteral("carrier")), openHistory, "lstMessage", true, foldHistory},
        {"the chat window, its history opened with a click on 聊天记录", chatWindow, clickHistory,
         "pnlChatLogs", true, clickHistory},
        {"a box near the screen's right edge whose text grows",
         [&]() -> QWidget* {
             auto* box = new QDialog(window.get());
             note = new QLabel(QStringLiteral("已保存"), box);
             (new QVBoxLayout(box))->addWidget(note);
             box->move(area.right() - 200, area.top() + 100);
             return box;
         },
         [&](QWidget*) {
             note->setText(
                 QStringLiteral("信息已保存，您可以继续发布或关闭发布窗口。").repeated(2));
             note->window()->adjustSize();
         },
         nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* w = c.make();
        QPointer<QWidget> alive(w);
        ASSERT_TRUE(showFramed(w)) << describe(w->frameGeometry()).toStdString();
        // The window manager has framed and placed it (here: a little aside) before it grows.
        auto* moves = new WindowSystemMoves(w);
        w->windowHandle()->setFramePosition(w->frameGeometry().topLeft() + QPoint(4, 0));
        ASSERT_TRUE(waitFor([&] { return moves->count > 0; }));
        const QPoint stood = w->frameGeometry().topLeft();
        const QSize before = w->size();
        ASSERT_NO_FATAL_FAILURE(c.grow(w));
        auto* panel = c.panel ? w->findChild<QWidget*>(QString::fromLatin1(c.panel)) : nullptr;
        if (c.panel) {
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
        } else {
            EXPECT_NE(w->size(), before) << "the window did not grow";
        }
        if (panel) {
            // Whole in its width: no text cut off at the window's or the screen's edge (looked at
            // before the check of the buttons below scrolls to them).
            waitFor(
                [&] { return panel->visibleRegion().boundingRect().width() == panel->width(); });
            const QRect shown = panel->visibleRegion().boundingRect();
            const QRect inWindow(panel->mapTo(w, QPoint()), panel->size());
            EXPECT_TRUE(w->rect().contains(QRect(inWindow.left(), 0, inWindow.width(), 1)))
                << c.panel << " at " << describe(inWindow).toStdString() << " in a window "
                << w->width() << " wide on the " << screenText;
            EXPECT_EQ(shown.width(), panel->width()) << c.panel << " on the " << screenText;
            if (c.inView)
                EXPECT_EQ(shown.size(), panel->size()) << c.panel << " on the " << screenText;
            else
                EXPECT_GE(shown.height(), std::min(panel->height(), 100)) << c.panel;
        }
        waitFor([&] { return faults(w).isEmpty(); });
        const QStringList found = faults(w);
        EXPECT_TRUE(found.isEmpty())
            << c.what << " (" << describe(w->geometry()).toStdString() << ") on the " << screenText
            << ": " << found.join(QStringLiteral("; ")).toStdString();
        if (c.fold) {
            ASSERT_NO_FATAL_FAILURE(c.fold(w));
            ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
            waitFor([&] { return near(w->frameGeometry().topLeft(), stood); });
            EXPECT_TRUE(near(w->frameGeometry().topLeft(), stood))
                << "folded at " << describe(w->frameGeometry()).toStdString() << ", it stood at "
                << stood.x() << "," << stood.y() << " on the " << screenText;
        }
        if (alive)
            delete alive.data();
    }
}

}  // namespace
