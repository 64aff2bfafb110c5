#pragma once

#include "core/KeptAside.h"
#include "core/Log.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QIODevice;

// One of the member's files beside "LocalData" that is replaced whole at every save: the drafts,
// the chat messages waiting for the server, LocalData itself. Each save is written beside the file
// and renamed over it once every byte reached the disk (a failed write keeps the previous file),
// private to the member (0600). A file its store could not read is kept aside (KeptAside) before
// anything is written over it, and the member is told which name it was kept as; one that cannot
// be moved is never written over. Every save, and every save refused for such a file, is told to
// SaveHealth, so the member hears of a failing file whichever it is, and of its end.
//
// A save that failed leaves the file behind what its store holds: the store writes it again
// although nothing changed since, at its next change and by itself after retryMs() (its own
// timer asks untilRetry()), until a save is made.
//
// The member file writes the log lines of its keeping aside and of its failed saves, naming the
// file as its store calls it.
//
// Used by one thread at a time (the store's); SaveHealth hears of it on the user-interface thread.
class MemberFile {
public:
    enum class Saved {
        Written,
        NotOpened,          // the file beside it could not be made
        NotWritten,         // a write, the flush or the rename failed; the old file stays
        UnreadableInPlace,  // an unreadable file that could not be kept aside is in the way
    };

    // How soon a failed save is tried again while nothing changes.
    static constexpr int RetryMs = 10000;

    // Where the log lines go (level, text).
    using LogSink = std::function<void(LogLevel level, const QString& text)>;
    // The application's log under `tag`.
    static LogSink logUnder(const QByteArray& tag);

    // No path: nothing is read, kept aside or written. `what` names the file in the log lines
    // ("LocalData", "drafts file").
    MemberFile(QString path, QString what, LogSink log);

    const QString& path() const { return mPath; }

    // Moves the file its store could not read out of the way of the saves (see KeptAside).
    // Until that works, save() refuses to write over it.
    KeptAside::Result keepUnreadableAside(QString* keptAs = nullptr);
    bool unreadableInPlace() const { return mUnreadableInPlace; }

    // Writes the file whole with `write` (false when a write failed). `reason` says why not.
    Saved save(const std::function<bool(QIODevice&)>& write, QString* reason = nullptr);
    Saved save(const QByteArray& bytes, QString* reason = nullptr);

    // The stores of the form {"members":[…]} (see StoreFile): the members read, none when there
    // is no file, and none when it is not one of ours, which is then kept aside.
    QJsonArray readMembers(qint64 maxBytes);
    // Writes {"members":`members`}; true when written.
    bool saveMembers(const QJsonArray& members);

    // The last save failed (or was refused): the file is behind what its store holds.
    bool lastSaveFailed() const { return mFailedAt.has_value(); }
    // How long until the failed save is due to be tried again (zero: due now); none while the
    // last save was made.
    std::optional<std::chrono::milliseconds> untilRetry() const;
    int retryMs() const { return mRetryMs; }
    void setRetryMs(int ms) { mRetryMs = ms; }

private:
    Saved write(const std::function<bool(QIODevice&)>& write, QString& reason);
    void logSaveFailure(Saved saved, const QString& reason, bool again) const;

    QString mPath;
    QString mWhat;
    LogSink mLog;
    bool mUnreadableInPlace = false;
    int mRetryMs = RetryMs;
    std::optional<std::chrono::steady_clock::time_point> mFailedAt;  // the last failed save
};
