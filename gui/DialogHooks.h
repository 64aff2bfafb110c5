#pragma once

#include <QString>

#include <functional>

class QWidget;

// Windows that the main window's menus and the login dialog open but other areas build. Each
// area installs its hook at start-up; an entry whose hook is empty stays disabled, so no menu
// leads to a window that does not exist. The main window's own commands (views, search,
// settings, the keyword manager, its chat session) do not go through here. What the areas read of
// the main window itself goes through MainWindowLink. UI thread only.
struct DialogHooks {
    // Opens a modal window over `parent` and returns when it has closed.
    using ModalHook = std::function<void(QWidget* parent)>;

    ModalHook selfInfo;   // "我的资料"
    ModalHook publish;    // "发布拼箱信息", "发 布" (after the publishing-rights check)
    ModalHook queryUser;  // "查询用户"
    // Windows that several areas open.
    ModalHook messageDetail;        // the selected message's detail dialog
    ModalHook fillUserInfo;         // profile completion ("补充资料")
    ModalHook onlineCertification;  // "在线认证"
    // A member's profile, by user name or (with an empty name) by user id.
    std::function<void(QWidget* parent, const QString& userName, qint64 userId)> memberProfile;

    static DialogHooks& instance();
};
