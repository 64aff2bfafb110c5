#pragma once

#include "gui/DialogHooks.h"

#include <QList>

#include <functional>

class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;

// The main window's menu bar: 系统, 查看, 搜索, 发布 and 帮助. "我的资料" opens another area's
// window through DialogHooks (disabled without a hook); the rest run the commands the window gives.
// The actions belong to the window.
class MainMenus {
public:
    struct Commands {
        std::function<void()> login;             // "用户登录"
        std::function<void()> logout;            // "账号登出" (hidden)
        std::function<void()> publish;           // "发布拼箱信息"
        std::function<void()> about;             // "关于程序(&A)"
        std::function<void()> settings;          // "系统设置"
        std::function<void()> keyManager;        // "搜索关键字管理"
        std::function<void(int viewCode)> view;  // the view entries (view code 1-5, 11, 21, 22)
    };
    // The panels the view menu shows and hides.
    struct Panels {
        QWidget* banner;
        QWidget* toolbar;
        QWidget* statusBar;
    };

    void build(QMainWindow& window, const Commands& commands, const Panels& panels);

    QAction* acViewSound = nullptr;
    QAction* acLogin = nullptr;
    QAction* acLogout = nullptr;
    QAction* acExit = nullptr;
    QAction* acAbout = nullptr;
    QAction* acSelfInfo = nullptr;
    QAction* acSettings = nullptr;
    QAction* acKeyManage = nullptr;
    QAction* acPublish = nullptr;
    QList<QAction*> viewActions;  // the six visible view entries, then the two hidden

private:
    void buildSystemMenu(QMenuBar* bar, const Commands& commands);
    void buildViewMenu(QMenuBar* bar, const Commands& commands, const Panels& panels);
    void buildSearchMenu(QMenuBar* bar, const Commands& commands);
    void buildPublishMenu(QMenuBar* bar, const Commands& commands);
    void buildHelpMenu(QMenuBar* bar, const Commands& commands);
    // Enables `action` when the hook is set and opens its window over the main window.
    void hooked(QAction* action, DialogHooks::ModalHook DialogHooks::*member);

    QMainWindow* mWindow = nullptr;
};
