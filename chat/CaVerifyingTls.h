#pragma once

#include <gloox/gloox.h>
#include <gloox/tlsdefault.h>

#include <string>

// A verifying TLS client that trusts the CA files it is given. gloox's own CA setting is never
// loaded into the TLS credentials, and the credentials are rebuilt on every disconnect, so the
// list is loaded here, and again into the fresh credentials after each clean-up.
class CaVerifyingTls : public gloox::TLSDefault {
public:
    CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                   gloox::StringList caFiles);

    void cleanup() override;

private:
    gloox::StringList m_caFiles;
};
