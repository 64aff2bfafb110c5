/*
 * Drives the steps before the login through an UpdateHost. start chooses between replacing the old
 * copy on a new exe's first run and asking for a version check. The message handlers then open the
 * release notes or the update dialog, record download failures, and verify and launch a downloaded
 * copy. mUpdateFailedEarly holds a failure that arrives before the dialog opens. Each dialog's
 * close callback clears its global pointer and calls updatesDone.
 */
#include "gui/main/UpdateChain.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "gui/main/TFormUpdateDlg.h"
#include "gui/main/TyNewVersionDlg.h"
#include "platform/UpdateSignature.h"
#include "webapi/WebNormalAdapter.h"

#include <QCoreApplication>
#include <QFile>

UpdateChain::UpdateChain(UpdateHost& window) : mWindow(window) {}

void UpdateChain::start() {
    MiscUtil* util = MiscUtil::instance();
    // Without MiscUtil the host is empty and the version-check branch runs, since IsNewExe cannot
    // be asked.
    const QByteArray host = util ? util->serverHost.toUtf8() : QByteArray();
    if (util && util->IsNewExe()) {
        mWindow.updateService().ChangeSelf();
        mNewExeFirstRun = true;
        writeLog(LogLevel::Info, Const::kLogUpdate, "this is new exe,need change name:" + host);
    } else {
        mWindow.updateService().CheckVersion();
        writeLog(LogLevel::Debug, Const::kLogUpdate, "this is old exe,need check:" + host);
    }
}

void UpdateChain::onNewVersionFirstRun() {
    // Once the session has ended the handler returns without a dialog and without calling
    // updatesDone.
    if (!mWindow.updatesWelcome())
        return;
    auto* dialog = new TyNewVersionDlg(mWindow.updateParent());
    yNewVersionDlg = dialog;
    mWindow.runUpdateDialog(dialog, [this, dialog](int) {
        // The global is cleared only while it still points at this dialog, so a newer dialog
        // stored there meanwhile stays.
        if (yNewVersionDlg == dialog)
            yNewVersionDlg = nullptr;
        mWindow.updatesDone();
    });
}

void UpdateChain::onChangeSelfResult() {
    mNewExeFirstRun = false;
    writeLog(LogLevel::Debug, Const::kLogUi, "new version change over!");
}

void UpdateChain::onUpdateAvailable() {
    if (!mWindow.updatesWelcome())
        return;
    mWindow.updateService().UpdateVersion();
    auto* dialog = new TFormUpdateDlg(mWindow.updateParent());
    FormUpdateDlg = dialog;
    mUpdateDlg = dialog;
    // A failure reported before this dialog existed shows as soon as the dialog is made.
    if (mUpdateFailedEarly)
        dialog->showFailure();
    mWindow.runUpdateDialog(dialog, [this, dialog](int) {
        mUpdateDlg = nullptr;
        if (FormUpdateDlg == dialog)
            FormUpdateDlg = nullptr;
        mWindow.updatesDone();
    });
}

TFormUpdateDlg* UpdateChain::updateDialog() const {
    // mUpdateDlg is a QPointer, so it reads null once the dialog is destroyed, and the cast then
    // yields null.
    return qobject_cast<TFormUpdateDlg*>(mUpdateDlg.data());
}

void UpdateChain::onUpdateFailed() {
    writeLog(LogLevel::Error, Const::kLogUpdate, "update download failed");
    if (TFormUpdateDlg* dialog = updateDialog())
        dialog->showFailure();
    else
        mUpdateFailedEarly = true;
}

void UpdateChain::onUpdateDownloaded() {
    MiscUtil* util = MiscUtil::instance();
    const QString program = util ? util->appInfo.fullExeNewName : QString();
    const QByteArray key =
        util ? UpdateSignature::decodePublicKey(util->clientSettings().updatePublicKey)
             : QByteArray();
    // Checked again here, right before it runs: only a file signed with our key is started.
    if (program.isEmpty() || !UpdateSignature::verifyFile(program, key)) {
        writeLog(LogLevel::Error, Const::kLogUpdate,
                 "downloaded update failed its signature check: " + QFile::encodeName(program));
        QFile::remove(program);
        onUpdateFailed();
        return;
    }
    // Adds owner execute to the file's existing permissions before the file is started.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // The same service and trust settings for the new copy.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!mWindow.startNewVersion(program, args)) {
        writeLog(LogLevel::Error, Const::kLogUpdate,
                 "cannot start the new version: " + QFile::encodeName(program));
        onUpdateFailed();
        return;
    }
    writeLog(LogLevel::Info, Const::kLogUpdate, "new version started, this one ends");
    mWindow.endForNewVersion();
}
