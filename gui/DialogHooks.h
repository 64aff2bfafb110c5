#pragma once

#include <QString>

#include <functional>

class QWidget;

// Windows that the main window's menus and the login dialog open but other areas build. Each
// area installs its hook at start-up; an entry whose hook is empty stays disabled, so no menu
// leads to a window that does not exist. What the areas read of the main window itself goes
// through MainWindowLink. UI thread only.
struct DialogHooks {
    // Opens a modal window over `parent` and returns when it has closed.
    using ModalHook = std::function<void(QWidget* parent)>;

    ModalHook selfInfo;    // "我的资料"
    ModalHook settings;    // "系统设置"
    ModalHook keyManager;  // "搜索关键字管理", "关键字管理"
    ModalHook publish;     // "发布拼箱信息", "发 布" (after the publishing-rights check)
    ModalHook queryUser;   // "查询用户"
    // A view button or view menu entry (view code 1-5, 11, 21, 22).
    std::function<void(int viewCode)> switchView;
    // "搜索" (mode 0) and "串搜" (mode 1) with the search box's text.
    std::function<void(const QString& text, int mode)> startSearch;
    // Windows that several areas open.
    ModalHook messageDetail;        // the selected message's detail dialog
    ModalHook fillUserInfo;         // profile completion ("补充资料")
    ModalHook onlineCertification;  // "在线认证"
    // A member's profile, by user name or (with an empty name) by user id.
    std::function<void(QWidget* parent, const QString& userName, qint64 userId)> memberProfile;
    // The main window's own chat session, filled by the main window at start-up; a test puts
    // its own in to count or to keep the chat thread from starting.
    // A chat with the poster of the selected message (double click on the source icon).
    std::function<void()> chatWithPoster;
    // The chat thread: started after the first login, stopped when the program closes.
    std::function<void()> startChatThread;
    std::function<void()> stopChatThread;

    static DialogHooks& instance();
};
