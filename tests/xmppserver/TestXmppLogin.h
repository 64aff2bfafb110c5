#pragma once
// A test client logging in at a ProsodyServer as user@domain/VD, trusting the test CA; shared by
// the xmppserver tests so each names only who logs in.
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"

#include <QString>

#include <memory>

// Started (connecting in its own thread); the caller waits for the state it needs.
inline std::unique_ptr<TestXmppClient> connectTo(const ProsodyServer& server, const QString& user,
                                                 const QString& password) {
    TestXmppClient::Settings settings;
    settings.jid =
        (user + QLatin1Char('@') + server.domain() + QStringLiteral("/VD")).toStdString();
    settings.password = password.toStdString();
    settings.port = server.port();
    settings.caFile = TestSupport::certPath(QStringLiteral("ca.crt")).toStdString();
    auto client = std::make_unique<TestXmppClient>(settings);
    client->start();
    return client;
}
