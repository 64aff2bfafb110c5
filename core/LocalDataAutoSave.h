#pragma once

#include "core/MemberFile.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class LocalDataStore;
class SaveSchedule;

// Saves "LocalData" a few seconds after its settings change, so that a crash or a kill loses
// seconds of the member's work, not the session. A look is due after each change noted and after
// each key or mouse button the member lets go in any window (every change of a setting follows
// one); the look writes the file only when its content differs from the last one saved or read,
// or when the last save failed. A failed look is tried again after `retryMs` while nothing
// changes, until the file is written. Lives on the user-interface thread.
class LocalDataAutoSave : public QObject {
    Q_OBJECT
public:
    // How soon a look follows: after this quiet time, and within the longest wait.
    static constexpr int QuietMs = 3000;
    static constexpr int LongestMs = 15000;

    // `collect` copies into `store` what windows hold of it (the search list, the grids' style)
    // before each look.
    LocalDataAutoSave(LocalDataStore& store, std::function<void()> collect, int quietMs = QuietMs,
                      int longestMs = LongestMs, int retryMs = MemberFile::RetryMs,
                      QObject* parent = nullptr);
    ~LocalDataAutoSave() override;

    // Watches the member's input in every window of the application.
    void watchInput();
    // A look is due.
    void noteChange();
    // The store now matches the file (just read or written): nothing to save until it changes.
    void markSaved();
    // No more looks (the program closes and saves by itself).
    void stop();
    bool pending() const;
    // Files written by the looks.
    int saves() const { return mSaves; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool look();

    LocalDataStore& mStore;
    std::function<void()> mCollect;
    SaveSchedule* mSchedule;
    QByteArray mSavedDigest;
    int mSaves = 0;
    bool mStopped = false;
};
