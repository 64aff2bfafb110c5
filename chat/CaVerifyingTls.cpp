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
