/*
 * Builds the settings from the defaults, then the INI file, then the command line, each later
 * value replacing an earlier one only when it passes the host or port check; a rejected value
 * keeps the one before and adds a line to `problems`. The host check accepts an IPv6 literal or a
 * dotted DNS name, and httpsAuthority() turns host and port back into the authority of an https
 * address.
 */
#include "core/ClientSettings.h"

#include "platform/UserFolders.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#ifndef TOVAN_DEFAULT_HOST
#define TOVAN_DEFAULT_HOST "localhost"
#endif

QString ClientSettings::defaultHost() {
    return QStringLiteral(TOVAN_DEFAULT_HOST);
}

QString ClientSettings::defaultIniPath() {
    const QString dir = UserFolders::configDir();
    // An empty config folder gives an empty path, which load() treats as no file.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/client.ini");
}

bool ClientSettings::isValidPort(int port) {
    return port > 0 && port <= 65535;
}

bool ClientSettings::isValidHost(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    // A colon means an IPv6 literal: the character check turns away brackets and anything else,
    // e.g. "[::1]", before QUrl's strict parsing checks the address itself.
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 address (without brackets).
        for (QChar c : host) {
            const char16_t u = c.unicode();
            const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') ||
                            (u >= 'A' && u <= 'F') || u == ':' || u == '.';
            if (!ok)
                return false;
        }
        QUrl url;
        url.setHost(host, QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty();
    }
    // A DNS name: labels of letters, digits and hyphens, not starting or ending with a hyphen.
    const QStringList labels = host.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString& label = labels[i];
        // An empty label passes only as the last of two or more: "example.com." passes, while
        // ".com" and "a..b" fail.
        if (label.isEmpty())
            return i == labels.size() - 1 && i > 0;  // one trailing dot is allowed
        if (label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                            (u >= '0' && u <= '9') || u == '-';
            if (!ok)
                return false;
        }
    }
    return true;
}

void ClientSettings::setHost(const QString& value, const QString& origin) {
    const QString trimmed = value.trimmed();
    // The value is checked after trimming; the message quotes it as given and names the host that
    // is kept.
    if (isValidHost(trimmed))
        host = trimmed;
    else
        problems << QStringLiteral("%1: host \"%2\" is not a host name or address; keeping %3")
                        .arg(origin, value, host);
}

void ClientSettings::setPort(int* target, const QString& value, const QString& origin) {
    bool ok = false;
    // "0", "65536" and "abc" all fail here and leave *target as it was.
    const int port = value.trimmed().toInt(&ok);
    if (ok && isValidPort(port))
        *target = port;
    else
        problems << QStringLiteral("%1: port \"%2\" is not a port number; keeping %3")
                        .arg(origin, value)
                        .arg(*target);
}

ClientSettings ClientSettings::load(const QString& iniPath, const QStringList& arguments) {
    ClientSettings settings;
    // A missing file is no problem; a file that cannot be read is reported, and its keys are still
    // looked up.
    if (!iniPath.isEmpty() && QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            settings.problems << QStringLiteral("%1: cannot be read").arg(iniPath);
        const QString origin = iniPath;
        if (ini.contains(QStringLiteral("Service/Host")))
            settings.setHost(ini.value(QStringLiteral("Service/Host")).toString(), origin);
        if (ini.contains(QStringLiteral("Service/HttpsPort")))
            settings.setPort(&settings.httpsPort,
                             ini.value(QStringLiteral("Service/HttpsPort")).toString(), origin);
        if (ini.contains(QStringLiteral("Service/XmppPort")))
            settings.setPort(&settings.xmppPort,
                             ini.value(QStringLiteral("Service/XmppPort")).toString(), origin);
        // These three are taken without checks; an absent key gives an empty string.
        settings.caFile = ini.value(QStringLiteral("Service/CaFile")).toString();
        settings.serviceContactText = ini.value(QStringLiteral("Service/ContactText")).toString();
        settings.updatePublicKey = ini.value(QStringLiteral("Update/PublicKey")).toString();
    }

    const QString origin = QStringLiteral("command line");
    // Index 0 is the program; an argument without a leading dash, such as the value after an
    // unknown option, is passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        // One dash or two: the command line's check takes "-host" as "--host" too.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        static const QStringList known = {QStringLiteral("host"), QStringLiteral("https-port"),
                                          QStringLiteral("xmpp-port"), QStringLiteral("ca-file"),
                                          QStringLiteral("update-key")};
        if (!known.contains(name))
            continue;
        if (eq < 0) {
            if (i + 1 >= arguments.size()) {
                settings.problems << QStringLiteral("%1: --%2 needs a value").arg(origin, name);
                continue;
            }
            // The next argument is taken even when it starts with a dash: "--host --https-port"
            // makes "--https-port" the host, which the host check then rejects.
            value = arguments[++i];
        }
        // Command-line values pass the same checks as the INI ones; a later copy of an option
        // overrides an earlier one.
        if (name == QLatin1String("host"))
            settings.setHost(value, origin);
        else if (name == QLatin1String("https-port"))
            settings.setPort(&settings.httpsPort, value, origin);
        else if (name == QLatin1String("xmpp-port"))
            settings.setPort(&settings.xmppPort, value, origin);
        else if (name == QLatin1String("ca-file"))
            settings.caFile = value;
        else if (name == QLatin1String("update-key"))
            settings.updatePublicKey = value;
    }
    return settings;
}

QString ClientSettings::httpsAuthority() const {
    QString authority = host;
    // Host "::1" with port 8443 gives "[::1]:8443"; "example.org" with 443 gives just
    // "example.org".
    if (host.contains(QLatin1Char(':')))
        authority = QLatin1Char('[') + host + QLatin1Char(']');
    if (httpsPort != DefaultHttpsPort)
        authority += QLatin1Char(':') + QString::number(httpsPort);
    return authority;
}
