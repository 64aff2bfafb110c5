// tovan-demo-profile: prepares a member's profile for running the client unattended (the demo's
// screenshot, the test of the real program): a saved account with auto-login (or, with
// --manual, without) in "LocalData" and the consent already given; with --history, texts the member
// published before (the publish dialog's history). Works on the folders the XDG variables name,
// like the client.
#include "core/LocalDataStore.h"
#include "platform/RegistrySettings.h"
#include "platform/UserFolders.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves an account with auto-login."));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User name."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Password."),
                                            QStringLiteral("TEXT"));
    const QCommandLineOption manualOption(
        QStringLiteral("manual"),
        QStringLiteral("No auto-login: the login dialog waits, filled in, for the member."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral(
            "A text the member published before (kind 拼箱); each one given is newer than "
            "the one before it."),
        QStringLiteral("TEXT"));
    parser.addOptions({userOption, passwordOption, manualOption, historyOption});
    parser.process(app);
    if (!parser.isSet(userOption) || !parser.isSet(passwordOption)) {
        std::fprintf(stderr, "tovan-demo-profile: --user and --password are required\n");
        return 2;
    }
    const QString dataDir = UserFolders::dataDir();
    if (dataDir.isEmpty()) {
        std::fprintf(stderr, "tovan-demo-profile: no data folder\n");
        return 1;
    }
    LocalDataStore store(dataDir + QStringLiteral("/LocalData"));
    store.LoadLocalData();
    store.SaveUser = true;
    store.AutoLogin = !parser.isSet(manualOption);
    store.SetUserName(parser.value(userOption));
    store.SetPassword(parser.value(passwordOption));
    for (const QString& text : parser.values(historyOption))
        store.AddSelfPost(text, 1);
    if (!store.SaveLocalData() ||
        !RegistrySettings::writeBool(QStringLiteral("HaveRegUser"), true)) {
        std::fprintf(stderr, "tovan-demo-profile: cannot write the profile\n");
        return 1;
    }
    return 0;
}
