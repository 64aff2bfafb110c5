/*
 * Builds the main window's menu bar from the commands and panels the window supplies. build() must
 * store the window first: every later connection uses it as its context object, so the slots stop
 * when the window is destroyed. The five menus are added in the order the bar shows them. Each
 * std::function in Commands is copied into its connection, so the Commands struct need not outlive
 * build().
 */
#include "gui/main/MainMenus.h"

#include "core/MiscUtil.h"
#include "gui/board/BoardViews.h"
#include "gui/main/MainToolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenuBar>

void MainMenus::build(QMainWindow& window, const Commands& commands, const Panels& panels) {
    mWindow = &window;
    QMenuBar* bar = window.menuBar();
    buildSystemMenu(bar, commands);
    buildViewMenu(bar, commands, panels);
    buildSearchMenu(bar, commands);
    buildPublishMenu(bar, commands);
    buildHelpMenu(bar, commands);
}

// The enabled state is read once, at build time. The lambda looks the hook up again on each
// trigger, so a hook cleared later does nothing rather than calling an empty function.
void MainMenus::hooked(QAction* action, DialogHooks::ModalHook DialogHooks::*member) {
    action->setEnabled(bool(DialogHooks::instance().*member));
    QWidget* window = mWindow;
    QObject::connect(action, &QAction::triggered, window, [window, member] {
        if (const auto& h = DialogHooks::instance().*member)
            h(window);
    });
}

void MainMenus::buildSystemMenu(QMenuBar* bar, const Commands& commands) {
    QMenu* system = bar->addMenu(QStringLiteral("系统(&S)"));
    system->addSeparator();
    acLogin = system->addAction(QStringLiteral("用户登录"));
    // Login, logout and the separator before logout start hidden; code elsewhere can show them
    // through the public pointers.
    acLogin->setVisible(false);
    QObject::connect(acLogin, &QAction::triggered, mWindow, commands.login);
    acSelfInfo = system->addAction(QStringLiteral("我的资料"));
    hooked(acSelfInfo, &DialogHooks::selfInfo);
    acSettings = system->addAction(QStringLiteral("系统设置"));
    QObject::connect(acSettings, &QAction::triggered, mWindow, commands.settings);
    system->addSeparator()->setVisible(false);
    acLogout = system->addAction(QStringLiteral("账号登出"));
    acLogout->setVisible(false);
    QObject::connect(acLogout, &QAction::triggered, mWindow, commands.logout);
    acExit = system->addAction(QStringLiteral("退出程序"));
    QObject::connect(acExit, &QAction::triggered, mWindow, &QWidget::close);
}

void MainMenus::buildViewMenu(QMenuBar* bar, const Commands& commands, const Panels& panels) {
    QMenu* view = bar->addMenu(QStringLiteral("查看(&V)"));
    // The group is exclusive, so checking one view entry unchecks the one checked before.
    auto* viewGroup = new QActionGroup(mWindow);
    for (int i = 0; i < 8; ++i) {
        // The separator before the two hidden entries (indices 6 and 7, view codes 11 and 22) is
        // hidden with them.
        if (i == 6)
            view->addSeparator()->setVisible(false);
        const int code = MainToolbar::kViewCodes[i];
        QAction* action = view->addAction(BoardViews::ViewName(code));
        action->setCheckable(true);
        action->setActionGroup(viewGroup);
        action->setVisible(i < 6);
        QObject::connect(action, &QAction::triggered, mWindow,
                         [view = commands.view, code] { view(code); });
        viewActions.append(action);
    }
    viewActions.first()->setChecked(true);
    view->addSeparator();
    const struct {
        const char* caption;
        QWidget* panel;
    } shown[] = {{"显示横幅广告(&T)", panels.banner},
                 {"显示工具栏(&U)", panels.toolbar},
                 {"显示状态栏(&W)", panels.statusBar}};
    for (const auto& entry : shown) {
        QAction* action = view->addAction(QString::fromUtf8(entry.caption));
        action->setCheckable(true);
        // Checked before connecting, so building the menu never hides or shows a panel.
        action->setChecked(true);
        QWidget* panel = entry.panel;
        QObject::connect(action, &QAction::toggled, panel, &QWidget::setVisible);
    }
    view->addSeparator();
    acViewSound = view->addAction(QStringLiteral("搜索信息到达时发声(&Y)"));
    acViewSound->setCheckable(true);
    QObject::connect(acViewSound, &QAction::toggled, mWindow, [](bool on) {
        // The flag is left unchanged when there is no MiscUtil instance.
        if (MiscUtil* util = MiscUtil::instance())
            util->IsPlaySearchSound = on;
    });
    view->addSeparator();
}

void MainMenus::buildSearchMenu(QMenuBar* bar, const Commands& commands) {
    QMenu* search = bar->addMenu(QStringLiteral("搜索(&F)"));
    acKeyManage = search->addAction(QStringLiteral("搜索关键字管理"));
    QObject::connect(acKeyManage, &QAction::triggered, mWindow, commands.keyManager);
    search->addSeparator()->setVisible(false);
}

void MainMenus::buildPublishMenu(QMenuBar* bar, const Commands& commands) {
    QMenu* publish = bar->addMenu(QStringLiteral("发布(&U)"));
    acPublish = publish->addAction(QStringLiteral("发布拼箱信息"));
    // Enabled only when the publish hook is set, although triggering runs commands.publish rather
    // than the hook.
    acPublish->setEnabled(bool(DialogHooks::instance().publish));
    QObject::connect(acPublish, &QAction::triggered, mWindow, commands.publish);
}

void MainMenus::buildHelpMenu(QMenuBar* bar, const Commands& commands) {
    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->addSeparator()->setVisible(false);
    acAbout = help->addAction(QStringLiteral("关于程序(&A)"));
    QObject::connect(acAbout, &QAction::triggered, mWindow, commands.about);
    help->addSeparator();
}
