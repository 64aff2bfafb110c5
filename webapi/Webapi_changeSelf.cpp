/*
 * Performs the last self-update step as local work with no network exchange. DoRequest first
 * checks through MiscUtil that the running program is the new copy. It then calls ChangeName,
 * which deletes the old executable and renames the running one onto the old name. OnResponse
 * reports REQ_CHANGE_SELF with status 0 whatever happened, so a failed delete or rename shows only
 * in the update log.
 */
#include "webapi/Webapi_changeSelf.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/MiscUtil.h"

#include <QFile>
#include <QFileInfo>

Webapi_changeSelf::Webapi_changeSelf(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_changeSelf::GetRequestPara() {
    // Only the method is set; no address or body is built for this kind.
    requestPara.method = CRequestPara::RenameMethod;
    return &requestPara;
}

qint32 Webapi_changeSelf::DoRequest() {
    const MiscUtil* util = MiscUtil::instance();
    // Only the "-new" copy may replace anything: run from any other name, the step would delete
    // an unrelated file and rename the program.
    if (!util || !util->IsNewExe()) {
        writeLog(LogLevel::Warn, Const::kLogUpdate,
                 "not running as the new executable: nothing renamed");
        return 0;
    }
    return ChangeName(util->GetOldExeName(), util->appInfo.fullExeName);
}

qint32 Webapi_changeSelf::ChangeName(const QString& oldExe, const QString& runningExe) {
    // Comparing absolute paths keeps the program from deleting its own file when it already runs
    // under the old name.
    if (QFileInfo(oldExe).absoluteFilePath() == QFileInfo(runningExe).absoluteFilePath())
        return 0;
    if (QFileInfo::exists(oldExe)) {
        if (QFile::remove(oldExe))
            writeLog(LogLevel::Info, Const::kLogUpdate,
                     "del old exe success: " + QFile::encodeName(oldExe));
        else
            writeLog(LogLevel::Error, Const::kLogUpdate,
                     "del old exe fail: " + QFile::encodeName(oldExe));
    }
    // The name is checked again rather than trusting the remove's result, so the rename is tried
    // whenever the name is free, including when no old file ever existed.
    if (!QFileInfo::exists(oldExe)) {
        if (QFile::rename(runningExe, oldExe))
            writeLog(LogLevel::Info, Const::kLogUpdate,
                     "change name success: " + QFile::encodeName(runningExe));
        else
            writeLog(LogLevel::Error, Const::kLogUpdate,
                     "change name fail: " + QFile::encodeName(runningExe));
    }
    return 0;
}

void Webapi_changeSelf::OnResponse(qint32) {
    // Renaming never fails the start-up: the result is always a success.
    Deliver(REQ_CHANGE_SELF, 0);
}
