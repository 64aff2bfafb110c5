#pragma once

#include <gloox/gloox.h>
#include <gloox/tlsdefault.h>

#include <string>

// A verifying TLS client that trusts the CA files it is given. gloox's own CA setting is never
// loaded into the TLS credentials, and the credentials are rebuilt on every disconnect, so the
// list is loaded here into the fresh credentials. It is loaded when a handshake starts, not when
// the credentials are made: parsing a system bundle takes a few megabytes at its peak, and a
// client that cannot reach its server rebuilds the credentials at every retry.
class CaVerifyingTls : public gloox::TLSDefault {
public:
    CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                   gloox::StringList caFiles);

    bool handshake() override;
    void cleanup() override;

private:
    gloox::StringList m_caFiles;
    bool m_trustLoaded = false;  // the CA files are in the present credentials
};
