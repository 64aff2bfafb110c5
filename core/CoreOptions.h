#pragma once

#include <QString>
#include <QStringList>

// What start-up hands the core services. Empty fields take the member's real folders and the
// running program; tests fill them to work in folders of their own.
struct CoreOptions {
    // The data folder ("LocalData", logs); empty: the per-user data folder.
    QString dataDir;
    // The running executable; empty: the program's own path.
    QString exePath;
    // The command line, whose options override the service settings file.
    QStringList arguments;
    // The service settings file; empty: the per-user "client.ini".
    QString settingsPath;
};
