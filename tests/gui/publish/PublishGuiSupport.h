#pragma once

#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebNormalAdapter.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Puts the dialog hooks back as they were when it was made.
struct DialogHooksGuard {
    DialogHooks saved = DialogHooks::instance();
    ~DialogHooksGuard() { DialogHooks::instance() = saved; }
};

// The publishing windows against the fake service: one dispatcher, a logged-in member, the
// recorded message boxes, and the settings the dialogs touch put back after each test.
class PublishGuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a member to the fake, logs it in (token in the dispatcher, record in the global
    // state) and returns its user id.
    qint32 logIn(int role, int permission, const QString& name = QStringLiteral("pub"),
                 int usertype = 3);
    // Adds another member to the fake; returns its user id.
    qint32 addMember(const QString& name, int role = 0, int permission = 0x1FF);

    // Waits until no request of the type is running or waiting for its window.
    bool waitIdle(qint32 requestType);
    QStringList boxTexts() const;
    QString lastBox() const;
    // Closes the publish prompts still open.
    static void closePrompts();
    static QString screenshot(QWidget* widget, const QString& name);

    WebapiTestEnvironment* env = nullptr;
    MiscUtil* util = nullptr;
    GlobalValUtil* state = nullptr;
    std::unique_ptr<WebNormalAdapter> adapter;
    qint32 memberId = 0;

private:
    userinfo_tag mSavedUser;
    QList<LocalPost> mSavedPosts;
    QString mSavedName;
    QStringList mDraftMembers;
};
