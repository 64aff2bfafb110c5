#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class TFormUpdateDlg;
class WebNormalAdapter;

// What the update chain needs of the window it runs in.
class UpdateHost {
public:
    // The parent of the chain's dialogs.
    virtual QWidget* updateParent() = 0;
    // False once the session has ended: no dialog opens any more.
    virtual bool updatesWelcome() const = 0;
    virtual WebNormalAdapter& updateService() = 0;
    // Opens `dialog` modal and calls `then` with its result when it has closed.
    virtual void runUpdateDialog(QDialog* dialog, std::function<void(int result)> then) = 0;
    // The chain is done (or has nothing to do): the login follows.
    virtual void updatesDone() = 0;
    // Starts the downloaded copy; false when it could not be started.
    virtual bool startNewVersion(const QString& program, const QStringList& args) = 0;
    // The new copy runs: this run ends its session and the program.
    virtual void endForNewVersion() = 0;

protected:
    ~UpdateHost() = default;
};

// The start of a run before the login: either the first run of a new version (the old copy is
// replaced, then the release notes) or the version check, and when an update is found its
// download under the update dialog, its signature check and its start in place of this run.
// The dialogs are the main window's; each step that ends leads to the login. Owned by the main
// window; UI thread only.
class UpdateChain {
public:
    explicit UpdateChain(UpdateHost& window);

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
    UpdateHost& mWindow;
    QPointer<QDialog> mUpdateDlg;
    // The download failed before the dialog opened: it opens showing the failure.
    bool mUpdateFailedEarly = false;
};
