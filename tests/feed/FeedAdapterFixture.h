#pragma once

#include "core/GlobalValUtil.h"
#include "feed/WebdataAdapter.h"
#include "tests/feed/FeedTestEnvironment.h"
#include "tests/feed/FeedWindowRecorder.h"
#include "tests/feed/ScriptedFeedTransport.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

// A feed engine whose transport answers from a script and whose threads don't run: ticks,
// thread messages and results are plain calls on the test's thread. It has its own session
// state (view, member, search flags, push holder) and posts to a recording main window.
class FeedAdapterFixture : public ::testing::Test {
protected:
    static constexpr qint32 kMemberId = 777;

    void SetUp() override;
    void TearDown() override;

    // One tick of the timer thread.
    void tick();
    // Ticks until the new-message round has run again (the countdown ran out).
    void tickUntilNewRound();
    // The member switches to the view with code `viewCode` and the main window asks for its
    // first page (as a view switch does).
    void switchView(qint32 viewCode);
    // A list of `total` rows, newest id `newestId`, whose first page has been answered.
    void loadFirstPage(qint32 total, qint32 newestId);
    // A search of the current view whose first answer holds `total` rows, newest `newestId`.
    void startSearch(qint32 total, qint32 newestId, const QString& keys = QStringLiteral("天津"));

    // The value of `key` in a form body ("" when absent), and the keys in order.
    static QString formValue(const QString& body, const QString& key);
    static QStringList formKeys(const QString& body);

    FeedTestEnvironment* env = nullptr;
    GlobalValUtil globals;
    std::shared_ptr<ScriptedFeedTransport> transport;
    FeedWindowRecorder window;
    std::unique_ptr<WebdataAdapter> adapter;
};
