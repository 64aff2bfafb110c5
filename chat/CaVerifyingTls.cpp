/*
 * Runs TLS for the chat connection entirely in memory: startSession builds the OpenSSL context on
 * first use (loading the CA files once per context) and then a session whose input and output are
 * two memory buffers. decrypt pushes received bytes into the input buffer and drives handshake
 * until it is secure; after that, readRecords passes the plaintext to the handler. encrypt writes
 * plaintext, and flushOutput hands whatever OpenSSL produced to the handler as ciphertext. Every
 * callback into the handler is bracketed by a copy of mSession, because cleanup increments it.
 * fail records the reason, cleans up and reports a failed handshake.
 */
#include "chat/CaVerifyingTls.h"

#include "core/Log.h"

#include <gloox/tlshandler.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <utility>

namespace {

void tlsLog(LogLevel level, const QByteArray& text) {
    writeLog(level, "LOG_GLOOX", text);
}

// The reason OpenSSL gives for its last failure on this thread, and the queue emptied.
QByteArray lastError() {
    QByteArray reasons;
    // Drains the whole queue, so one failure with two entries reads "first; second", and no
    // earlier entry is left to show up in a later failure.
    for (unsigned long code; (code = ERR_get_error()) != 0;) {
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        reasons += (reasons.isEmpty() ? "" : "; ") + QByteArray(text);
    }
    return reasons.isEmpty() ? QByteArray("no reason given") : reasons;
}

std::string oneLine(const X509_NAME* name) {
    // A missing name gives an empty string; longer names are cut to fit the buffer.
    if (!name)
        return {};
    char text[256];
    X509_NAME_oneline(name, text, sizeof(text));
    return text;
}

int unixTime(const ASN1_TIME* time) {
    struct tm parsed {};
    // -1 stands for a missing or unreadable time; timegm reads the parsed fields as UTC.
    if (!time || ASN1_TIME_to_tm(time, &parsed) != 1)
        return -1;
    return int(timegm(&parsed));
}

// One slot index for the whole process, made at the first call and shared by every instance;
// noteVerifyError uses it to find the object that owns an SSL.
int verifyIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

CaVerifyingTls::CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                               gloox::StringList caFiles)
    : gloox::TLSBase(handler, serverName) {
    // Valid at once because init does nothing; the CA list is only read when startSession builds a
    // context.
    m_cacerts = std::move(caFiles);
    m_valid = true;
}

CaVerifyingTls::~CaVerifyingTls() {
    // The session goes first and the context last, because the context outlives every session.
    cleanup();
    SSL_CTX_free(mContext);
}

// All setup happens lazily in startSession, so the arguments are ignored and success is reported.
bool CaVerifyingTls::init(const std::string&, const std::string&, const gloox::StringList&) {
    return true;
}

void CaVerifyingTls::setCACerts(const gloox::StringList& cacerts) {
    m_cacerts = cacerts;
    // Loaded into a fresh context at the next handshake.
    SSL_CTX_free(std::exchange(mContext, nullptr));
}

void CaVerifyingTls::setClientCert(const std::string& clientKey, const std::string& clientCerts) {
    m_clientKey = clientKey;
    m_clientCerts = clientCerts;
}

// SSL_free also frees both memory buffers because SSL_set_bio handed them over. That is why the
// pointers are only nulled here.
void CaVerifyingTls::cleanup() {
    if (mSsl) {
        SSL_free(mSsl);  // with its buffers
        mSsl = nullptr;
        mIn = mOut = nullptr;
        ERR_clear_error();
    }
    // Incremented even without a session, so any caller that saved the counter before a callback
    // sees that a clean-up happened.
    ++mSession;
    m_secure = false;
    m_certInfo = gloox::CertInfo();
}

bool CaVerifyingTls::startSession() {
    mFailure.clear();
    if (!mContext) {
        mContext = SSL_CTX_new(TLS_client_method());
        if (!mContext)
            return false;
        // Anything older than TLS 1.2 is refused.
        SSL_CTX_set_min_proto_version(mContext, TLS1_2_VERSION);
        for (const std::string& file : m_cacerts) {
            // A CA file that cannot be loaded is only logged; the handshake still runs, and the
            // missing root shows up as a verification error.
            if (SSL_CTX_load_verify_locations(mContext, file.c_str(), nullptr) != 1)
                tlsLog(LogLevel::Warn, "CA file not loaded: " + QByteArray::fromStdString(file) +
                                           " (" + lastError() + ")");
        }
    }
    mSsl = SSL_new(mContext);
    if (!mSsl)
        return false;
    mIn = BIO_new(BIO_s_mem());
    mOut = BIO_new(BIO_s_mem());
    SSL_set_bio(mSsl, mIn, mOut);
    SSL_set_connect_state(mSsl);
    // The verdict is the connection listener's: every error of the chain is noted and the
    // handshake goes on, so that the listener sees them all.
    SSL_set_ex_data(mSsl, verifyIndex(), this);
    SSL_set_verify(mSsl, SSL_VERIFY_PEER, &CaVerifyingTls::noteVerifyError);
    X509_VERIFY_PARAM* param = SSL_get0_param(mSsl);
    // A server given as a literal IP address is checked as an address, without SNI. For anything
    // else the address parse fails, its error is cleared so a later lastError does not report it,
    // and the name is checked without partial wildcards and sent as SNI.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, m_server.c_str()) != 1) {
        ERR_clear_error();
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, m_server.c_str(), 0);
        SSL_set_tlsext_host_name(mSsl, m_server.c_str());
    }
    // Verification bits start from zero for each session.
    mVerifyStatus = 0;
    ++mSession;
    return true;
}

// For example, an expired leaf whose name does not match collects CertInvalid | CertExpired |
// CertWrongPeer. Returning 1 keeps OpenSSL going past every error.
int CaVerifyingTls::noteVerifyError(int ok, x509_store_ctx_st* store) {
    if (!ok) {
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self =
            ssl ? static_cast<CaVerifyingTls*>(SSL_get_ex_data(ssl, verifyIndex())) : nullptr;
        if (self)
            self->mVerifyStatus |= certStatusFor(X509_STORE_CTX_get_error(store));
    }
    return 1;
}

int CaVerifyingTls::certStatusFor(long verifyError) {
    switch (verifyError) {
        case X509_V_OK:
            return gloox::CertOk;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return gloox::CertInvalid | gloox::CertSignerUnknown;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return gloox::CertInvalid | gloox::CertExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return gloox::CertInvalid | gloox::CertNotActive;
        case X509_V_ERR_CERT_REVOKED:
            return gloox::CertInvalid | gloox::CertRevoked;
        case X509_V_ERR_INVALID_CA:
            return gloox::CertInvalid | gloox::CertSignerNotCa;
        // A name mismatch alone does not set CertInvalid.
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return gloox::CertWrongPeer;
        // Any error not listed only marks the certificate invalid.
        default:
            return gloox::CertInvalid;
    }
}

bool CaVerifyingTls::flushOutput() {
    if (!mSsl)
        return false;
    std::string bytes;
    char buffer[16384];
    // Collects all pending ciphertext so the handler gets one call per flush.
    for (int got; (got = BIO_read(mOut, buffer, sizeof(buffer))) > 0;)
        bytes.append(buffer, std::size_t(got));
    // Nothing to send leaves the session as it was.
    if (bytes.empty() || !m_handler)
        return true;
    const std::uint64_t session = mSession;
    m_handler->handleEncryptedData(this, bytes);
    return session == mSession;
}

void CaVerifyingTls::fail(const char* what) {
    // The error text must be read before cleanup, which clears OpenSSL's error queue.
    const QByteArray text = QByteArray("failed ") + what + ": " + lastError();
    mFailure = text.toStdString();
    tlsLog(LogLevel::Warn, "TLS " + text);
    // Whatever the alert asks for has gone out already; nothing more is sent.
    cleanup();
    // The library ends the connection on a failed handshake; it has no other door for a failed
    // encryption.
    if (m_handler)
        m_handler->handleHandshakeResult(this, false, m_certInfo);
}

bool CaVerifyingTls::handshake() {
    if (!m_handler)
        return false;
    if (!mSsl && !startSession()) {
        fail("to start");
        return false;
    }
    ERR_clear_error();
    const int result = SSL_do_handshake(mSsl);
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(mSsl, result);
    // What the step wrote (an alert included) goes out before anything else happens.
    const bool sent = flushOutput();
    if (error != SSL_ERROR_NONE && error != SSL_ERROR_WANT_READ) {
        fail("in the handshake");
        return false;
    }
    // While waiting for the server's next bytes, the result is true unless the flush ended the
    // session.
    if (!sent || error == SSL_ERROR_WANT_READ)
        return sent;
    // Set before the handler is told, so an encrypt called from inside the callback sends data
    // instead of restarting the handshake.
    m_secure = true;
    describePeer();
    const std::uint64_t session = mSession;
    m_handler->handleHandshakeResult(this, true, m_certInfo);
    return session == mSession;
}

void CaVerifyingTls::describePeer() {
    m_certInfo = gloox::CertInfo();
    m_certInfo.status = mVerifyStatus;
    // Provisional; recomputed below once the final verify result is added.
    m_certInfo.chain = mVerifyStatus == gloox::CertOk;
    // The get1 variant takes a reference, which the X509_free below releases.
    X509* peer = SSL_get1_peer_certificate(mSsl);
    if (!peer) {
        m_certInfo.status |= gloox::CertInvalid;
    } else {
        m_certInfo.issuer = oneLine(X509_get_issuer_name(peer));
        m_certInfo.server = oneLine(X509_get_subject_name(peer));
        m_certInfo.date_from = unixTime(X509_get0_notBefore(peer));
        m_certInfo.date_to = unixTime(X509_get0_notAfter(peer));
        X509_free(peer);
    }
    // The verification ran inside the handshake; its last word counts too.
    m_certInfo.status |= certStatusFor(SSL_get_verify_result(mSsl));
    m_certInfo.chain = m_certInfo.status == gloox::CertOk;
    m_certInfo.protocol = SSL_get_version(mSsl);
    m_certInfo.cipher = SSL_get_cipher_name(mSsl);
    const SSL_CIPHER* cipher = SSL_get_current_cipher(mSsl);
    const int digest = cipher ? SSL_CIPHER_get_digest_nid(cipher) : NID_undef;
    // Cipher suites with built-in authentication have no separate digest, so they report as AEAD.
    m_certInfo.mac = digest == NID_undef ? "AEAD" : OBJ_nid2sn(digest);
    m_certInfo.compression = "NULL";
}

bool CaVerifyingTls::encrypt(const std::string& data) {
    if (!m_secure || !mSsl)
        return handshake();
    ERR_clear_error();
    std::size_t done = 0;
    // SSL_write_ex may accept only part of the data, so the loop continues until every byte is
    // taken.
    while (done < data.size()) {
        std::size_t written = 0;
        if (SSL_write_ex(mSsl, data.data() + done, data.size() - done, &written) != 1) {
            fail("while sending");
            return false;
        }
        done += written;
    }
    return flushOutput();
}

int CaVerifyingTls::decrypt(const std::string& data) {
    // Sets up a session when the server's bytes arrive before any handshake.
    if (!mSsl && !m_secure) {
        // Bytes before any handshake (a server that speaks early): the handshake starts now.
        if (!startSession()) {
            fail("to start");
            return 0;
        }
    }
    if (!mSsl)
        return 0;
    BIO_write(mIn, data.data(), int(data.size()));
    // The handshake may finish on these bytes; any application data that came with them is then
    // read in the same call.
    if (!m_secure && (!handshake() || !m_secure))
        return 0;  // on its way, failed, or refused by the listener
    int decrypted = 0;
    // The return value counts the plaintext bytes handed to the handler; it stays 0 while the
    // handshake is still running.
    readRecords(decrypted);
    return decrypted;
}

bool CaVerifyingTls::readRecords(int& decrypted) {
    for (;;) {
        if (!mSsl)
            return false;
        ERR_clear_error();
        char buffer[16384];
        std::size_t got = 0;
        if (SSL_read_ex(mSsl, buffer, sizeof(buffer), &got) == 1) {
            const std::uint64_t session = mSession;
            decrypted += int(got);
            m_handler->handleDecryptedData(this, std::string(buffer, got));
            if (session != mSession)
                return false;  // the data ended the connection
            continue;
        }
        // Reached for the want-read case as well as for real failures.
        const int error = SSL_get_error(mSsl, 0);
        // A session ticket or a key update may want an answer.
        if (!flushOutput())
            return false;
        // Every complete record has been read; the rest waits for more bytes.
        if (error == SSL_ERROR_WANT_READ)
            return true;
        // The server's close_notify ends the encryption: the connection ends with it.
        fail(error == SSL_ERROR_ZERO_RETURN ? "(closed by the server)" : "in the stream");
        return false;
    }
}
