#pragma once

#include "core/KeptAside.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// One of the member's files beside "LocalData" that is replaced whole at every save: the drafts,
// the chat messages waiting for the server, LocalData itself. Each save is written beside the file
// and renamed over it once every byte reached the disk (a failed write keeps the previous file),
// private to the member (0600). A file its store could not read is kept aside (KeptAside) before
// anything is written over it; one that cannot be moved is never written over. Every save, and
// every save refused for such a file, is told to SaveHealth, so the member hears of a failing file
// whichever it is.
//
// Used by one thread at a time; SaveHealth hears of it on the user-interface thread.
class MemberFile {
public:
    enum class Saved {
        Written,
        NotOpened,          // the file beside it could not be made
        NotWritten,         // a write, the flush or the rename failed; the old file stays
        UnreadableInPlace,  // an unreadable file that could not be kept aside is in the way
    };

    // No path: nothing is read, kept aside or written.
    explicit MemberFile(QString path);

    const QString& path() const { return mPath; }

    // Moves the file its store could not read out of the way of the saves (see KeptAside).
    // Until that works, save() refuses to write over it.
    KeptAside::Result keepUnreadableAside(QString* keptAs = nullptr);
    bool unreadableInPlace() const { return mUnreadableInPlace; }

    // Writes the file whole with `write` (false when a write failed). `reason` says why not.
    Saved save(const std::function<bool(QIODevice&)>& write, QString* reason = nullptr);
    Saved save(const QByteArray& bytes, QString* reason = nullptr);

private:
    QString mPath;
    bool mUnreadableInPlace = false;
};
