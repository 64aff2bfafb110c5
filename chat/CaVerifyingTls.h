#pragma once

#include <gloox/gloox.h>
#include <gloox/tlsdefault.h>

#include <string>

// A verifying TLS client that trusts the CA files it is given. gloox's own CA setting is never
// loaded into the TLS credentials, and the credentials are rebuilt on every disconnect, so the
// list is loaded here into the fresh credentials. It is loaded when a handshake starts, not when
// the credentials are made: parsing a system bundle takes a few megabytes at its peak, and a
// client that cannot reach its server rebuilds the credentials at every retry.
//
// It also leaves no received record undecrypted: the library's decryption loop ends at the first
// call that yields no data, which GnuTLS may return after a post-handshake message (a session
// ticket) even when more records came in the same read. Those would wait for the server's next
// bytes, which a thread that sleeps until its socket is readable may not get for a long time.
class CaVerifyingTls : public gloox::TLSDefault {
public:
    CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                   gloox::StringList caFiles);

    bool handshake() override;
    void cleanup() override;
    int decrypt(const std::string& data) override;

private:
    gloox::StringList m_caFiles;
    bool m_trustLoaded = false;  // the CA files are in the present credentials
};
