#pragma once

#include <QString>

// Why files cannot be written into a folder, as far as the system says: so that a failed write
// can be told to the member as what it is (a full or read-only disk, no right to write, a folder
// that cannot be made) rather than guessed at.
class FolderProblem {
public:
    enum Kind {
        None,          // nothing found in the way
        CannotMake,    // the folder is missing and cannot be made (a file in the way)
        ReadOnlyDisk,  // its file system is mounted read-only
        NoPermission,  // this process may not create files in it
        DiskFull,      // no space or no file entries left on its file system
        Unknown,       // the write failed, but none of the above shows
    };

    // What the system says of the folder, or of its nearest existing parent when it is missing.
    struct Facts {
        bool exists = false;        // the folder is there, and is a folder
        bool readOnlyDisk = false;  // mounted read-only
        bool writable = true;       // this process may create entries in it (true when a file
                                    // stands where a parent folder should be)
        bool diskFull = false;      // no block, or no file entry, left for this process
    };

    static Facts look(const QString& folder);
    // The likeliest reason a write into a folder with these facts failed.
    static Kind classify(const Facts& facts);
    // classify(look(folder)).
    static Kind of(const QString& folder);
};
