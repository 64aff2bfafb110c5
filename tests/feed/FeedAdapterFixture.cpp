/*
 * Builds a WebdataAdapter with threads off and a scripted transport for each test, then drives
 * ticks, view switches, first pages and searches as direct calls. The two form helpers split a
 * body at "&" and "=" without decoding anything.
 */
#include "tests/feed/FeedAdapterFixture.h"

#include "feed/DataEventTimerThread.h"

#include <QStringList>

void FeedAdapterFixture::SetUp() {
    env = &FeedTestEnvironment::get();
    env->clearBoxes();
    // The member id and the fixed token let requests carry them without a login.
    globals.mUserInfo.update([](userinfo_tag& user) { user.userid = kMemberId; });
    transport = std::make_shared<ScriptedFeedTransport>();
    WebdataAdapter::Options options;
    options.globals = &globals;
    options.transport = transport;
    // The timer thread does not run by itself; each tick happens only through tick().
    options.startThreads = false;
    adapter = std::make_unique<WebdataAdapter>(options);
    adapter->SetMainWindow(window.handle());
    adapter->mToken = QByteArrayLiteral("tok-777");
}

void FeedAdapterFixture::TearDown() {
    adapter.reset();
}

void FeedAdapterFixture::tick() {
    adapter->dataEventTimerThread().RunTick();
}

void FeedAdapterFixture::tickUntilNewRound() {
    // The round runs when the countdown is at 0 at the end of a tick.
    for (int i = 0; i < 1000; ++i) {
        // The countdown is read before the tick: at 1 or below, this tick brings it to 0 and runs
        // the round. The 1000-tick bound turns a round that never comes into a failure instead of
        // a hang.
        const bool due = adapter->dataEventTimerThread().Countdown() <= 1;
        tick();
        if (due)
            return;
    }
    FAIL() << "the new-message round never came";
}

void FeedAdapterFixture::switchView(qint32 viewCode) {
    globals.mCurType = viewCode;
    // The request carries the view code minus one as the message type, and the list view is
    // emptied after it.
    adapter->RequestUserData(0, viewCode - 1, true, false);
    adapter->mListView.Clear();
}

void FeedAdapterFixture::loadFirstPage(qint32 total, qint32 newestId) {
    ScriptedFeedTransport::Reply reply;
    reply.count = total;
    // A reply carries at most 200 rows, even when `total` is larger.
    reply.rows = ScriptedFeedTransport::rows(newestId, qMin(total, 200));
    transport->queue(reply);
    adapter->RequestUserData(0, globals.mCurType - 1, true, false);
    // The event handler is called directly, so the queued reply is handled before the count is
    // checked.
    adapter->onUserEventTimer();
    ASSERT_EQ(adapter->mCount.load(), total);
}

void FeedAdapterFixture::startSearch(qint32 total, qint32 newestId, const QString& keys) {
    ASSERT_TRUE(globals.SetKeys(keys));
    globals.BuildKeysParam();
    globals.mWay = 1;
    globals.mSearchApi = 2;
    ScriptedFeedTransport::Reply reply;
    reply.count = total;
    reply.rows = ScriptedFeedTransport::rows(newestId, qMin(total, 200));
    transport->queue(reply);
    adapter->RequestUserData(0, globals.mCurType - 1, true, true);
    // The searching flag is set only after the request, in the same order FeedEngineTest's
    // startSearch uses.
    globals.mIsSearching = true;
    adapter->onSearchEventTimer();
    ASSERT_EQ(adapter->mSearchCount.load(), total);
}

QString FeedAdapterFixture::formValue(const QString& body, const QString& key) {
    for (const QString& pair : body.split(QLatin1Char('&'))) {
        // A pair without "=" is skipped, and the first pair with a matching key wins.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && pair.left(eq) == key)
            return pair.mid(eq + 1);
    }
    return QString();
}

QStringList FeedAdapterFixture::formKeys(const QString& body) {
    QStringList keys;
    for (const QString& pair : body.split(QLatin1Char('&')))
        keys.append(pair.section(QLatin1Char('='), 0, 0));
    return keys;
}
