#pragma once

#include <QByteArray>
#include <QString>

// What closing could write of the session: the settings file ("LocalData": the options, the
// search history, the own posts and the saved account) and the program's own settings beside the
// service settings (registry.ini: the main window's place and size). Each store that failed keeps
// its previous file; what the member is told names only what was lost.
struct ExitSaveResult {
    bool localDataSaved = true;
    bool windowSaved = true;

    bool allSaved() const { return localDataSaved && windowSaved; }
    // The box's text, in Chinese, for a close with something lost; empty when all was saved.
    QString notice() const;
    // The same for the log, naming the files.
    QByteArray logText() const;
};
