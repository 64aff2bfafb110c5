#pragma once

#include <QDialog>
#include <QPointer>

class TFormUpdateDlg;
class TfrmClientMain;

// The start of a run before the login: either the first run of a new version (the old copy is
// replaced, then the release notes) or the version check, and when an update is found its
// download under the update dialog, its signature check and its start in place of this run.
// The dialogs are the main window's; each step that ends leads to the login. Owned by the main
// window; UI thread only.
class UpdateChain {
public:
    explicit UpdateChain(TfrmClientMain& window);

    // Right after the window is made: the new version's first step or the version check.
    void start();
    // Message handlers.
    void onNewVersionFirstRun();
    void onChangeSelfResult();
    void onUpdateAvailable();
    void onUpdateFailed();
    void onUpdateDownloaded();

    // The update dialog while it is open.
    TFormUpdateDlg* updateDialog() const;

    // This run is a new version's first: the release notes show once the window is up.
    bool mNewExeFirstRun = false;

private:
    TfrmClientMain& mWindow;
    QPointer<QDialog> mUpdateDlg;
    // The download failed before the dialog opened: it opens showing the failure.
    bool mUpdateFailedEarly = false;
};
