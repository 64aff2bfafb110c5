#include "chat/CaVerifyingTls.h"

#include <utility>

CaVerifyingTls::CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                               gloox::StringList caFiles)
    : gloox::TLSDefault(handler, serverName, gloox::TLSDefault::VerifyingClient),
      m_caFiles(std::move(caFiles)) {
    init();
}

bool CaVerifyingTls::handshake() {
    // The peer is checked against the credentials' trust list once the handshake is done; the
    // list is in place before its first step.
    if (!m_trustLoaded) {
        setCACerts(m_caFiles);
        m_trustLoaded = true;
    }
    return gloox::TLSDefault::handshake();
}

void CaVerifyingTls::cleanup() {
    // The library's clean-up already builds fresh credentials (calling init() here again would
    // leak them); the trust list goes into them at the next handshake.
    gloox::TLSDefault::cleanup();
    m_trustLoaded = false;
}

int CaVerifyingTls::decrypt(const std::string& data) {
    int decrypted = gloox::TLSDefault::decrypt(data);
    // Only once the handshake is through: before, an empty call would step the handshake again.
    while (isSecure()) {
        const int more = gloox::TLSDefault::decrypt(std::string());
        if (more <= 0)
            break;
        decrypted += more;
    }
    return decrypted;
}
