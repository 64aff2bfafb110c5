#pragma once

#include "platform/FolderProblem.h"

#include <QString>

// How the windows name a fault of the disk to the member: why a folder cannot be written, and
// what the member can do about it.
class DiskProblemText {
public:
    // The reason in a few words ("磁盘已满", "没有写入权限" ...).
    static QString reason(FolderProblem::Kind kind);
    // The data folder cannot hold the program's files, so it does not start.
    static QString cannotStart(const QString& folder, FolderProblem::Kind kind);
};
