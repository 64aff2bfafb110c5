#pragma once

#include "gui/main/TfrmClientMain.h"
#include "tests/webapi/WebapiTestEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

class TfrmLogin;

// A main window against the fake service, with the program's exits and the link opener
// recorded instead of carried out. Every test starts from default settings, no consent given,
// no hooks, an empty board of members.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window (the update check starts at once) and shows it.
    void openWindow();
    // Makes the window without showing it.
    void makeWindow();
    // Destroys the window, as the end of the program does.
    void closeWindow();

    FakeMember* addMember(const QString& name, const QString& password, int permission = 0x100,
                          int role = 1);

    // Waits for the login dialog to be open and usable.
    TfrmLogin* waitForLoginDialog();
    // Types the account into the open login dialog and presses "登录".
    void typeAndLogin(const QString& name, const QString& password);
    // Logs in through the dialog and waits for the steps after it.
    void loginAs(const QString& name, const QString& password);

    int requestCount(const QByteArray& path) const;
    bool waitForRequests(const QByteArray& path, int count);

    // Saves what the window shows as <build>/screenshots/<name>.png.
    static void saveScreenshot(QWidget* widget, const QString& name);

    WebapiTestEnvironment* env = nullptr;
    std::unique_ptr<TfrmClientMain> window;
    QList<int> quitCalls;
    QList<QStringList> startedPrograms;  // program, then its arguments
    bool startSucceeds = true;
    QList<QUrl> openedUrls;
    // The feed's new-message poll of the next window.
    std::chrono::milliseconds feedPoll{3000};
    // The next window's chat session: its own when set, else the two stand-ins below (each does
    // nothing while empty, so no chat thread starts).
    bool ownChat = false;
    std::function<void()> chatThreadStarted;
    std::function<void()> posterChatAsked;
};
