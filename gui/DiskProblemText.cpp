/*
 * Turns a folder problem's kind into a few words for the member, and builds the start-failure
 * message from those words and the folder's path.
 */
#include "gui/DiskProblemText.h"

QString DiskProblemText::reason(FolderProblem::Kind kind) {
    switch (kind) {
        case FolderProblem::CannotMake:
            return QStringLiteral("文件夹无法创建");
        case FolderProblem::ReadOnlyDisk:
            return QStringLiteral("所在磁盘是只读的");
        case FolderProblem::NoPermission:
            return QStringLiteral("没有写入权限");
        case FolderProblem::DiskFull:
            return QStringLiteral("磁盘已满");
        // These two have no words of their own and fall through to the general reason after the
        // switch.
        case FolderProblem::None:
        case FolderProblem::Unknown:
            break;
    }
    return QStringLiteral("无法在其中写入文件");
}

QString DiskProblemText::cannotStart(const QString& folder, FolderProblem::Kind kind) {
    // %1 takes the reason and %2 the folder, in the order arg() receives them.
    return QStringLiteral(
               "Tovan无法启动：数据文件夹不能写入（%1）。\n文件夹：%2\n"
               "请腾出磁盘空间或检查该文件夹后再启动Tovan。")
        .arg(reason(kind), folder);
}
