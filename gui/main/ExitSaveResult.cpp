/*
 * Turns which of the two stores closing wrote into the member's notice and into a log line.
 */
#include "gui/main/ExitSaveResult.h"

QString ExitSaveResult::notice() const {
    if (allSaved())
        return QString();
    // Both lost is checked first, then the settings alone, so the last return covers only the
    // window's place.
    if (!localDataSaved && !windowSaved)
        return QStringLiteral(
            "设置未能保存（磁盘已满或无法写入），本次更改的设置、搜索历史、发布记录、账号"
            "和窗口的位置大小都没有保存。\n"
            "上次保存的设置和账号仍然保留。");
    if (!localDataSaved)
        return QStringLiteral(
            "设置未能保存（磁盘已满或无法写入），本次更改的设置、搜索历史、发布记录和账号"
            "没有保存。\n"
            "上次保存的设置和账号仍然保留；窗口的位置大小已经保存。");
    return QStringLiteral(
        "窗口的位置大小未能保存（磁盘已满或无法写入）。\n"
        "设置、搜索历史、发布记录和账号已经保存。");
}

QByteArray ExitSaveResult::logText() const {
    if (allSaved())
        return QByteArrayLiteral("settings saved at exit");
    QByteArray lost;
    if (!localDataSaved)
        lost += "LocalData (options, search history, own posts, account)";
    // When both are lost the parts are joined with " and ", for example "LocalData (...) and
    // registry.ini (...)".
    if (!windowSaved)
        lost += QByteArray(lost.isEmpty() ? "" : " and ") + "registry.ini (window geometry)";
    return "not saved at exit, the previous file kept: " + lost;
}
