#include "chat/CaVerifyingTls.h"

#include <utility>

CaVerifyingTls::CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                               gloox::StringList caFiles)
    : gloox::TLSDefault(handler, serverName, gloox::TLSDefault::VerifyingClient),
      m_caFiles(std::move(caFiles)) {
    init();
    setCACerts(m_caFiles);
}

void CaVerifyingTls::cleanup() {
    // The library's clean-up already builds fresh credentials (calling init() here again would
    // leak them); only the trust list is missing from them.
    gloox::TLSDefault::cleanup();
    setCACerts(m_caFiles);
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
