/*
 * Tests LocalDataAutoSave, which watches a LocalDataStore and writes it only when its state
 * differs from the last save. The store's stateDigest() is how a difference is seen, and
 * markSaved() sets the baseline. noteChange() asks for a look that runs later from the event loop;
 * pending() reports whether one is due, and saves() counts actual writes. A collect callback runs
 * before each look to copy window state into the store, failures are shared through the SaveHealth
 * singleton, and stop() ends all further looks.
 */
#include "core/LocalDataAutoSave.h"

#include "core/LocalDataStore.h"
#include "core/SaveHealth.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Spins the event loop in 20 ms slices until done() holds or 10 seconds pass, so the auto-save's
// timers can fire. The result is a final call to done(), not whether the deadline expired.
template <class Done>
bool waitFor(Done done) {
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class LocalDataAutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mDir.isValid());
        // An empty sink drops the store's log lines.
        mStore.setLogSink([](LogLevel, const QString&) {});
    }
    QString path() const { return mDir.path() + "/LocalData"; }
    QTemporaryDir mDir;
    // Members are built in declaration order, so mDir exists before the store takes its path. The
    // store's path is the same as path().
    LocalDataStore mStore{mDir.path() + "/LocalData"};
};

}  // namespace

// Each entry changes exactly one saved part and must move the digest. A separate store with equal
// content must give the same digest as the baseline.
TEST_F(LocalDataAutoSaveTest, DigestFollowsEveryPartOfTheFileAndNotTheProtection) {
    const std::function<void(LocalDataStore&)> changes[] = {
        [](LocalDataStore& s) { s.searchHistory.append("kw"); },
        [](LocalDataStore& s) { s.AddSelfPost("text", 1); },
        [](LocalDataStore& s) { s.localUserInfo.username = "alice"; },
        [](LocalDataStore& s) { s.localUserInfo.password = "secret"; },
        [](LocalDataStore& s) { s.localUserInfo.token = "token"; },
        [](LocalDataStore& s) { s.uiConfig.BackgroundColor = 1; },
        [](LocalDataStore& s) { s.uiConfig.FontColor = 1; },
        [](LocalDataStore& s) { s.uiConfig.KeyWordColor = 1; },
        [](LocalDataStore& s) { s.uiConfig.PhoneColor = 1; },
        [](LocalDataStore& s) { s.uiConfig.FontName = "Noto"; },
        [](LocalDataStore& s) { s.uiConfig.FontSize = 9; },
        [](LocalDataStore& s) { s.uiConfig.FontIndex = 2; },
        [](LocalDataStore& s) { s.SetPaddingIndex(3); },
        [](LocalDataStore& s) { s.SetWordSpaceIndex(3); },
        [](LocalDataStore& s) { s.IsPlaySearchSound = !s.IsPlaySearchSound; },
        [](LocalDataStore& s) { s.SoundOptClick = !s.SoundOptClick; },
        [](LocalDataStore& s) { s.ChatSendStyleIndex = 1; },
        [](LocalDataStore& s) { s.LogIndex = 7; },
        [](LocalDataStore& s) { s.SaveUser = !s.SaveUser; },
        [](LocalDataStore& s) { s.AutoLogin = !s.AutoLogin; },
        [](LocalDataStore& s) { s.AutoRepeatEnable = !s.AutoRepeatEnable; },
        [](LocalDataStore& s) { s.AutoRepeatTypeIndex = 5; },
        [](LocalDataStore& s) { s.AutoRepeatTimesIndex = 5; },
        [](LocalDataStore& s) { s.ClickAutoRepeatEnable = !s.ClickAutoRepeatEnable; },
        [](LocalDataStore& s) { s.KeepRepeat = !s.KeepRepeat; },
        [](LocalDataStore& s) { s.KeepRepeatClick = !s.KeepRepeatClick; },
        [](LocalDataStore& s) { s.DefaultUploadTypeIndex = 2; },
        // Text moved from one key to the next is a change too.
        [](LocalDataStore& s) {
            // {"ab","c"} against the baseline {"a","bc"}: joined without a boundary, both would
            // read "abc". The digest must therefore keep where each entry ends.
            s.searchHistory = QStringList{"ab", "c"};
        },
    };
    LocalDataStore plain;
    plain.searchHistory = QStringList{"a", "bc"};
    const QByteArray before = plain.stateDigest();
    // A fresh store for each change, so only that one part differs from the baseline.
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        LocalDataStore changed;
        changed.searchHistory = QStringList{"a", "bc"};
        changes[i](changed);
        EXPECT_NE(changed.stateDigest(), before);
    }
    LocalDataStore same;
    same.searchHistory = QStringList{"a", "bc"};
    EXPECT_EQ(same.stateDigest(), before);
}

TEST_F(LocalDataAutoSaveTest, ALookWritesOnlyWhatChangedAndCollectsTheWindowsFirst) {
    QStringList windowHistory;
    int collected = 0;
    // The collect callback stands in for the windows: it counts its calls and copies windowHistory
    // into the store.
    LocalDataAutoSave autoSave(
        mStore,
        [&] {
            ++collected;
            mStore.searchHistory = windowHistory;
        },
        10, 100);
    // The empty state is taken as saved, so the first look finds nothing new.
    autoSave.markSaved();

    // The collect callback runs even when nothing differs. Equal digests skip the write, so no
    // file appears.
    autoSave.noteChange();
    ASSERT_TRUE(waitFor([&] { return !autoSave.pending(); }));
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(autoSave.saves(), 0);
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing changed: nothing written";

    // The change reaches the store only through the collect callback; noteChange() itself carries
    // no data.
    windowHistory = QStringList{"kwA"};
    autoSave.noteChange();
    ASSERT_TRUE(waitFor([&] { return !autoSave.pending(); }));
    EXPECT_EQ(autoSave.saves(), 1);
    LocalDataStore reread(path());
    reread.setLogSink([](LogLevel, const QString&) {});
    reread.LoadLocalData();
    EXPECT_EQ(reread.searchHistory, QStringList{"kwA"});

    autoSave.noteChange();
    ASSERT_TRUE(waitFor([&] { return !autoSave.pending(); }));
    EXPECT_EQ(autoSave.saves(), 1) << "the same settings again are not written again";
}

// A save that failed (a full or read-only disk) leaves the file behind the settings: once the disk
// is back they are written, by the next look though nothing changed since, by the retry while
// the member touches nothing, and also when the settings came back to those saved last; the
// member hears that saving works again.
TEST_F(LocalDataAutoSaveTest, SettingsAFailedSaveMissedAreWrittenOnceTheDiskIsBack) {
    enum class Then { NextChange, Nothing, BackToTheSaved };
    const struct {
        const char* name;
        Then then;
        int retryMs;
    } cases[] = {
        {"the next change", Then::NextChange, 60000},
        {"nothing: the retry", Then::Nothing, 50},
        {"settings back to those saved last", Then::BackToTheSaved, 60000},
    };
    SaveHealth& health = SaveHealth::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        health.forget();
        QFile::remove(path());
        mStore.searchHistory.clear();
        // No collect callback, so mStore is changed directly. The last argument is the retry
        // delay, which is short only in the case that waits for the retry.
        LocalDataAutoSave autoSave(mStore, {}, 10, 100, c.retryMs);
        autoSave.markSaved();
        ASSERT_TRUE(QDir().mkdir(path())) << "a folder in the file's place: the save fails";
        mStore.searchHistory = QStringList{"kwA"};
        autoSave.noteChange();
        // The failure is observed through the shared SaveHealth, which is why forget() clears it
        // before each case and after the loop.
        ASSERT_TRUE(waitFor([&] { return health.failing(path()); }));
        ASSERT_EQ(autoSave.saves(), 0);

        ASSERT_TRUE(QDir().rmdir(path()));
        if (c.then == Then::NextChange)
            autoSave.noteChange();
        // Back to the empty state of markSaved(), yet a write must still follow. No file was ever
        // written at this path, so matching the last saved digest cannot count as saved.
        if (c.then == Then::BackToTheSaved) {
            mStore.searchHistory.clear();
            autoSave.noteChange();
        }
        // Waits for the file and for the end of the look, so saves() is read only after the write
        // has finished.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(path()).isFile() && !autoSave.pending(); }));
        EXPECT_FALSE(health.failing());
        // The failed attempt is not counted in saves(); only the one successful write is.
        EXPECT_EQ(autoSave.saves(), 1);
        LocalDataStore reread(path());
        reread.setLogSink([](LogLevel, const QString&) {});
        reread.LoadLocalData();
        EXPECT_EQ(reread.searchHistory, mStore.searchHistory);
    }
    health.forget();
}

// watchInput() reacts to key and mouse releases sent to an unrelated widget, but not to a bare
// mouse move. stop() ends both the input watching and explicit noteChange() calls.
TEST_F(LocalDataAutoSaveTest, TheMembersInputBringsALookAndStopEndsThem) {
    QWidget window;
    const struct {
        const char* name;
        std::function<void()> send;
    } inputs[] = {
        {"key",
         [&] {
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
             QCoreApplication::sendEvent(&window, &release);
         }},
        {"click",
         [&] {
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&window, &release);
         }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        // Timings of a minute keep any look from running during the test, so pending() shows only
        // whether one was asked for.
        LocalDataAutoSave autoSave(mStore, {}, 60000, 60000);
        autoSave.watchInput();
        autoSave.markSaved();
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        EXPECT_FALSE(autoSave.pending()) << "a pointer passing by changes nothing";
        input.send();
        EXPECT_TRUE(autoSave.pending());

        // A real change is made just before stop(). A look that still ran would write it, and
        // saves() and the missing file would show that.
        mStore.searchHistory.append(input.name);
        autoSave.stop();
        EXPECT_FALSE(autoSave.pending());
        input.send();
        autoSave.noteChange();
        EXPECT_FALSE(autoSave.pending()) << "once stopped, the close saves by itself";
        // Lets any queued look run, so a save that stop() did not cancel would leave a file.
        QCoreApplication::processEvents();
        EXPECT_EQ(autoSave.saves(), 0);
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}
