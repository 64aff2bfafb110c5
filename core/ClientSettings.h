#pragma once

#include <QString>
#include <QStringList>

// Settings that live outside "LocalData": where the service is and what to trust. Read from the
// member's INI file "client.ini" in the config folder ("Kelvaro"); command-line options override
// the file:
//   --host=NAME  --https-port=N  --xmpp-port=N  --ca-file=PATH  --update-key=BASE64
// (also "--option VALUE"). INI keys: Service/Host, Service/HttpsPort, Service/XmppPort,
// Service/CaFile, Service/ContactText, Update/PublicKey.
//
// The built-in host is "localhost" (or TOVAN_DEFAULT_HOST when the build defines it): a build
// that has not been told the service's name then talks to nobody else's machine, and a local
// test service is reachable at once. A bad value is reported in `problems` and the default kept.
class ClientSettings {
public:
    static constexpr int DefaultHttpsPort = 443;
    static constexpr int DefaultXmppPort = 5222;
    static QString defaultHost();

    QString host = defaultHost();
    int httpsPort = DefaultHttpsPort;
    int xmppPort = DefaultXmppPort;
    QString caFile;              // trusted in addition to the system's roots; empty = none
    QString updatePublicKey;     // base64 of the 32-byte Ed25519 key that signs updates
    QString serviceContactText;  // empty = the built-in customer-service line
    QStringList problems;        // what was rejected while reading, for the log

    // The INI file in the member's config folder.
    static QString defaultIniPath();
    // Reads `iniPath` (missing file = defaults), then the options among `arguments` (the first
    // element is the program and is skipped; unknown arguments are left alone).
    static ClientSettings load(const QString& iniPath, const QStringList& arguments = {});

    // A host name or an IP address, without scheme, port, path or user part.
    static bool isValidHost(const QString& host);
    static bool isValidPort(int port);

    // The host as it goes into an https address: IPv6 literals in brackets, and the port when it
    // is not 443.
    QString httpsAuthority() const;

private:
    void setHost(const QString& value, const QString& origin);
    void setPort(int* target, const QString& value, const QString& origin);
};
