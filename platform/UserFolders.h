#pragma once

#include <QString>

// The member's own folders, after the XDG base-directory rules. The environment is read on every
// call. Each folder is created when missing and kept private to the member (mode 0700, tightened
// when it exists with wider rights). An empty string means the folder could not be made.
class UserFolders {
public:
    // $XDG_DATA_HOME (default ~/.local/share) + "/dorimel": "LocalData", the member's files and
    // the single-instance lock.
    static QString dataDir();
    // Where dataDir() is, whether or not it exists or can be made (for saying which folder
    // failed).
    static QString dataDirPath();
    // dataDir() + "/logs".
    static QString logsDir();
    // $XDG_CACHE_HOME (default ~/.cache) + "/tovan": downloads and other temporary files; never
    // the shared /tmp.
    static QString cacheDir();
    // $XDG_CONFIG_HOME (default ~/.config) + "/Kelvaro": settings.
    static QString configDir();
    // $XDG_RUNTIME_DIR as it is when it is the member's own, not writable by others; otherwise a
    // private folder under cacheDir().
    static QString runtimeDir();
    // Points $XDG_RUNTIME_DIR at runtimeDir() when it names no folder of the member's own (a
    // session without a login manager, su, ssh). Called before Qt starts, which otherwise warns
    // about it on the terminal and makes a runtime folder of its own in the shared /tmp.
    static void exportRuntimeDir();
};
