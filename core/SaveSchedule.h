#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// Coalesces the changes of something kept on disk into few saves: a save runs `quietMs` after the
// last change, and no later than `longestMs` after the first change not yet saved, so a stream of
// changes still reaches the disk. A failed save is tried again after the next change, or by itself
// after the retry time when one is set (the change then stays waiting, also for flush()). Lives
// on the user-interface thread.
class SaveSchedule : public QObject {
    Q_OBJECT
public:
    // `save` writes and says whether it did (or had nothing to write).
    using SaveFunction = std::function<bool()>;
    SaveSchedule(SaveFunction save, int quietMs, int longestMs, QObject* parent = nullptr);
    ~SaveSchedule() override;

    // Something changed: a save follows within the delays above.
    void noteChange();
    // Saves at once when a change waits; false when that save failed.
    bool flush();
    // Forgets a waiting change (it was saved another way).
    void cancel();
    // After a failed save, tries again `ms` later (0, the default: only after the next change).
    void setRetryAfterFailure(int ms) { mRetryMs = ms; }
    bool pending() const;

signals:
    void saved(bool ok);

private:
    void saveNow();

    SaveFunction mSave;
    int mQuietMs;
    int mLongestMs;
    int mRetryMs = 0;
    QTimer* mTimer;
    QElapsedTimer mFirstChange;  // valid while a change waits
};
