/*
 * Checks argv before any application object exists: it builds a QCommandLineParser with the
 * program's own options plus Qt's hidden ones, parses the list, and turns the result into an
 * Outcome. Help and version fill `output` and end the run. A parse error, a positional argument, a
 * bad host or a bad port fills `error` through refuse, with exit code 2. Help is checked before
 * version, and both before validation, so "--help --host=bad" still prints the help. Values are
 * only validated here, never stored; a valid line returns the default Outcome, with run still
 * true.
 */
#include "app/CommandLine.h"

#include "core/ClientSettings.h"
#include "platform/AppVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Qt's own options (handled by QApplication), accepted here so that "-platform xcb" and the
// like keep working; not listed in the help.
void addQtOptions(QCommandLineParser& parser) {
    // These take a value, so "-platform xcb" consumes "xcb" instead of leaving it as a positional
    // argument, which the check further down would refuse.
    static const char* const withValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",       "display",
        "geometry", "qwindowgeometry",    "qwindowicon",   "qwindowtitle", "session",
        "style",    "stylesheet"};
    // Qt flags without a value.
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Every refusal ends with exit code 2 and points to the help. For example, program "tovan" and
// text "unexpected argument 'x'" give "tovan: unexpected argument 'x'" and then "Try 'tovan
// --help'." on the next line.
CommandLine::Outcome refuse(const QString& program, const QString& text) {
    CommandLine::Outcome outcome;
    outcome.run = false;
    outcome.exitCode = 2;
    outcome.error = QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, text);
    return outcome;
}

}  // namespace

CommandLine::Outcome CommandLine::check(const QStringList& arguments) {
    // Only the base name of argv[0] is shown: "/usr/bin/tovan" becomes "tovan". An empty list
    // falls back to the fixed name.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("tovan") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // Single-dash words are read as long options, so "-platform" is Qt's option rather than a
    // cluster of one-letter flags, and "-help" works like "--help".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Tovan, the freight-board client. Options override the settings file "
                       "(client.ini in the per-user config folder Kelvaro)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("The service's host name or address."),
                                  QStringLiteral("name"));
    const QCommandLineOption httpsPort(QStringLiteral("https-port"),
                                       QStringLiteral("The service's HTTPS port (default 443)."),
                                       QStringLiteral("port"));
    const QCommandLineOption xmppPort(QStringLiteral("xmpp-port"),
                                      QStringLiteral("The chat server's port (default 5222)."),
                                      QStringLiteral("port"));
    const QCommandLineOption caFile(
        QStringLiteral("ca-file"),
        QStringLiteral("A CA certificate file trusted in addition to the system's."),
        QStringLiteral("path"));
    const QCommandLineOption updateKey(QStringLiteral("update-key"),
                                       QStringLiteral("The base64 public key that signs updates."),
                                       QStringLiteral("base64"));
    parser.addOptions({help, version, host, httpsPort, xmppPort, caFile, updateKey});
    addQtOptions(parser);

    // Unknown options fail here, because every accepted name, Qt's included, has been added above.
    if (!parser.parse(arguments))
        return refuse(program, parser.errorText());

    Outcome outcome;
    if (parser.isSet(help)) {
        outcome.run = false;
        QString text = parser.helpText();
        // Qt names the program only once an application object exists; there is none yet.
        const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
        // Replaces the first line of the help text (everything before its first newline) with a
        // usage line naming the program.
        text.replace(0, firstLineEnd, QStringLiteral("Usage: %1 [options]").arg(program));
        outcome.output = text;
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.run = false;
        outcome.output = QStringLiteral("Tovan %1\n").arg(AppVersion::text());
        return outcome;
    }
    // Positional arguments are not accepted; only the first one is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            program,
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // The host is validated after trimming, but the message quotes the value as it was typed.
    if (parser.isSet(host) && !ClientSettings::isValidHost(parser.value(host).trimmed()))
        return refuse(
            program,
            QStringLiteral("--host: '%1' is not a host name or address").arg(parser.value(host)));
    // Both ports share one check. The option's first name gives the message prefix, for example
    // "--xmpp-port". " 8443 " passes the trim and toInt; "84x" fails with ok false; out-of-range
    // numbers are left to isValidPort.
    for (const QCommandLineOption* port : {&httpsPort, &xmppPort}) {
        if (!parser.isSet(*port))
            continue;
        bool ok = false;
        const int value = parser.value(*port).trimmed().toInt(&ok);
        if (!ok || !ClientSettings::isValidPort(value))
            return refuse(program, QStringLiteral("--%1: '%2' is not a port number")
                                       .arg(port->names().first(), parser.value(*port)));
    }
    // Nothing refused, so run stays true and the caller starts the program.
    return outcome;
}
