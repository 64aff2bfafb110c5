#pragma once

#include <QString>

class QSaveFile;

// Finishing a QSaveFile so that it replaces its target only when every byte reached the disk.
// QSaveFile::commit() alone misses a failed flush of the bytes still in its buffer: on a full
// disk it renames an empty or cut temporary file over the good one and reports success.
class WholeFile {
public:
    // Flushes the buffer and commits. On any write error so far, in the flush or in the commit
    // the temporary file goes, the target stays as it was and `error` (when given) says why.
    static bool commit(QSaveFile& file, QString* error = nullptr);
};
