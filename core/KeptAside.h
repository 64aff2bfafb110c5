#pragma once

#include <QString>
#include <QStringList>

// Moves a file that cannot be read out of the way of the next save, so that the member's data in
// it is never overwritten unseen, and no file kept before is lost to a later one: each goes to a
// name of its own beside it, "<file>.bad-<yyyyMMdd-HHmmss>" (with "-2", "-3" … when that is
// taken). An empty file holds nothing to keep and is removed instead. At most MaxKept files are
// kept per file name; beyond that the oldest kept goes.
//
// Any thread: it touches only the file it is given and the files kept beside it. Each file has
// one owner (its store, see MemberFile), so no two threads keep the same file aside at once,
// which could give two of them one name.
class KeptAside {
public:
    static constexpr int MaxKept = 5;

    enum class Result {
        Kept,     // moved (or copied) aside; `path` may now be written
        Removed,  // it was empty and is gone
        Missing,  // there was nothing at `path`
        Failed,   // neither moved nor copied: `path` must not be written over
    };

    // `keptAs`: the name it was kept as (empty unless Kept).
    static Result keep(const QString& path, QString* keptAs = nullptr, int maxKept = MaxKept);
    // The files kept for `path`, oldest first (full paths).
    static QStringList keptFiles(const QString& path);
};
