#pragma once

#include "feed/WebdataAdapter.h"
#include "gui/MainWindowLink.h"
#include "gui/main/ExitSaveResult.h"
#include "gui/main/MainMenus.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/UpdateChain.h"
#include "webapi/postinfo2_tag.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BoardPage;
class CaptionStrip;
class ChatSession;
class ClickableLabel;
class LocalDataAutoSave;
class LoginStateNote;
class SaveStateNote;
class MainAdverts;
class MessageEvent;
class MessageReceiver;
class MiscUtil;
class NoticeQueue;
class QStackedWidget;
class TfrmLogin;
class WebNormalAdapter;
struct postinfo2_tag;

// The main window: owns the two adapters every window reaches the service through, leads from
// start-up through the update dialog or the release notes to the login, runs the steps after a
// login, shows adverts, the caption line and system notices, and on closing logs out, saves the
// settings and stops the feed. The board's page (board()) goes into centralStack(); the chat
// session (chat()) gets the chat thread's messages from this window's receiver(); other areas
// handle their window messages through receiver().
//
// Dialogs of the start-up chain are modal but not nested: each is opened and its end handled
// by a callback, so results and feed messages keep flowing while one is open.
class TfrmClientMain : public QMainWindow, public MainWindowLink, private UpdateHost {
    Q_OBJECT

public:
    struct Options {
        WebdataAdapter::Options feed;
        // Ends the program with a status (default: QCoreApplication::exit).
        std::function<void(int status)> quit;
        // Starts a verified update (default: UrlOpener::startProgram).
        std::function<bool(const QString& program, const QStringList& args)> startProgram;
        // Starts the chat thread after the first login (default: the chat session's
        // StartChatThread).
        std::function<void()> startChatThread;
        // A chat with the selected message's poster, from the board (default: the chat session's
        // ChatWithPoster).
        std::function<void()> chatWithPoster;
    };

    explicit TfrmClientMain(QWidget* parent = nullptr);
    explicit TfrmClientMain(Options options, QWidget* parent = nullptr);
    ~TfrmClientMain() override;

    // Shows the window with its saved geometry, maximized the first time. A saved geometry is
    // kept inside the usable area of the screen it lands on (it may come from a larger screen).
    void showStartUp();

    // Modal login dialog, then the steps that follow a successful login. While the service no
    // longer accepts the member's login, the dialog comes with his name filled in, and closing it
    // leaves the program running (the status bar's note offers it again).
    void Login();
    void IncreaseRepeatPostCount() override;

    // What the other areas read through MainWindowLink.
    WebNormalAdapter* normalAdapter() const override;
    std::optional<postinfo2_tag> currentPost() const override;
    // A system notice (shown only while this window is visible; queued behind others).
    void ShowNotice(const QString& text);
    // Ends the session as closing does (logout when logged in, settings saved once, feed
    // stopped) without ending the program; closing calls it. Later calls do nothing.
    void shutdownSession();
    // Closes as the close button does, for a stop signal (SIGTERM, SIGHUP, SIGINT): nothing on
    // the way waits on the member; what a box would have told goes to the log only.
    void closeForSignal();
    // The display went away and the program ends at once (see DisplayLoss): the session ends as
    // for a stop signal, its windows left as they are.
    void endForLostDisplay();

    QStackedWidget* centralStack() const { return mCentralStack; }
    // The message board: list, views, search panel and the start of a search.
    BoardPage* board() const { return mBoard; }
    // The member's chat session: the chat thread, its messages, the chat window.
    ChatSession* chat() const { return mChat.get(); }
    MessageReceiver* receiver() const { return mReceiver; }
    NoticeQueue* notices() const { return mNotices; }
    TfrmLogin* loginDialog() const;
    // The update check or the new version's first run, before the login.
    UpdateChain* updates() const { return mUpdates.get(); }
    // The banner's picture and the status bar's text adverts.
    MainAdverts* adverts() const { return mAdverts.get(); }
    bool isShutDown() const { return mShutDown; }

    bool mLoggedIn = false;
    // In the status bar: shown while the login is refused; a click opens the login dialog.
    LoginStateNote* lblLoginState = nullptr;
    // In the status bar: shown while the member's files cannot be written, and briefly once
    // they are again.
    SaveStateNote* lblSaveState = nullptr;
    QByteArray mToken;
    std::unique_ptr<WebdataAdapter> mDataAdapter;
    std::unique_ptr<WebNormalAdapter> mNormalAdapter;

    // The toolbar (search box, category buttons, "发 布") and the menu bar.
    MainToolbar* toolbar() const { return mToolbar; }
    const MainMenus& menus() const { return mMenus; }

    QWidget* pnlStatusBar = nullptr;
    CaptionStrip* captionStrip = nullptr;

signals:
    // After RequestUserData has started the first page of a login: the list grid empties.
    void listViewEmptied();
    // A login (also after the hidden logout) has succeeded and its steps have run.
    void memberLoggedIn();
    // The hidden logout has logged the member out (before the login dialog opens).
    void memberLoggedOut();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildMenus();
    void buildPanels();
    QWidget* buildStatusBar();
    // "发布拼箱信息" and "发 布": the publishing window, for members allowed to publish.
    void openPublish();
    void openAbout();
    // Shrinks and moves the window, frame included, into its screen's usable area.
    void keepOnScreen();
    // Fits a restored geometry again once the window has its frame.
    void fitOnceFramed();
    // After every change of place or size: remembers the maximized geometry, fits the one a
    // restore gives back, and a restored one once framed.
    void followGeometry();
    // The window's least width: what the toolbar needs to show every control whole.
    void keepToolbarWhole();
    void LoadSettings();
    // Copies what the windows hold of the settings (search list, grid style) into `util`.
    void collectSettings(MiscUtil& util);
    // Which of the settings file and the window's place could be written; a store that could not
    // keeps its previous file.
    ExitSaveResult SaveSettings();
    void afterLogin();
    // The service refuses the member's token: the note, once the box offering the login again,
    // and the board waits for that login (the feed has stopped polling by itself).
    void onLoginRefused(const MessageEvent& message);
    void addLoginStateNote();
    // Login, with the dialog over `over`, the window the member was in when he was asked to log
    // in again: the window manager keeps that window where it was in the stacking order.
    void loginOver(QWidget* over);
    void hiddenLogout();
    void startLogin();
    void quitWith(int status);

    // Message handlers.
    void onPushNotify(const MessageEvent& message);

    void runModal(QDialog* dialog, std::function<void(int result)> then);

    // What the update chain reaches of this window.
    QWidget* updateParent() override { return this; }
    bool updatesWelcome() const override { return !mShutDown; }
    WebNormalAdapter& updateService() override { return *mNormalAdapter; }
    void runUpdateDialog(QDialog* dialog, std::function<void(int result)> then) override;
    void updatesDone() override { startLogin(); }
    bool startNewVersion(const QString& program, const QStringList& args) override;
    void endForNewVersion() override;

    Options mOptions;
    // The service refused the member's login (mLoggedIn is false then) and he has not logged in
    // again yet.
    bool mLoginLapsed = false;
    bool mShowLogin = true;
    int mRepeatPostCount = 0;
    QWidget* pnlBanner = nullptr;
    std::unique_ptr<MainAdverts> mAdverts;
    std::unique_ptr<UpdateChain> mUpdates;
    MainToolbar* mToolbar = nullptr;
    MainMenus mMenus;
    MessageReceiver* mReceiver = nullptr;
    QStackedWidget* mCentralStack = nullptr;
    NoticeQueue* mNotices = nullptr;
    QPointer<TfrmLogin> mLoginDlg;
    QList<QPointer<QDialog>> mOpenDialogs;
    bool mShownOnce = false;
    // A restored geometry waits for the frame the window manager gives the window.
    bool mFitWhenFramed = false;
    // Restored from maximized a moment ago: a geometry given back, which differs from the last
    // one while maximized, is fitted.
    bool mFitWhenRestored = false;
    QRect mFilledGeometry;
    bool mShutDown = false;
    bool mClosingForSignal = false;  // closeForSignal() closes: no box waits on the member

    // The board's page in the central stack; once the adapters exist, what it needs of this
    // window, the toolbar's buttons and its part of a login.
    void buildBoard();
    void connectBoard();
    // The board's view follows the toolbar's buttons and the view menu's entries; the page shows.
    void followView(int code);

    BoardPage* mBoard = nullptr;

    // The chat session, once the adapters exist; the main window receives the chat thread's
    // messages and hands each to it.
    void connectChat();

    std::unique_ptr<ChatSession> mChat;
    LocalDataAutoSave* mAutoSave = nullptr;
};

// The main window while it exists. Other areas reach it through MainWindowLink; the window's own
// parts are wired to it directly.
extern TfrmClientMain* frmClientMain;
