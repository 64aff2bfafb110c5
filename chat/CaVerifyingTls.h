#pragma once

#include <gloox/gloox.h>
#include <gloox/tlsbase.h>

#include <cstdint>
#include <string>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;
struct x509_store_ctx_st;

// The XMPP client's encryption: TLS over OpenSSL, fed and drained through memory buffers by the
// library's connection. It trusts the CA files it is given (the library's own TLS never loads its
// CA setting) and checks the certificate against the server name; the verdict goes to the
// library as CertInfo (status CertOk only when the chain reaches a trusted root and the name
// matches), and the connection listener decides.
//
// Any failure of the encryption ends the connection: a fatal alert or a broken record during the
// handshake or in the middle of the stream is reported to the library as a failed handshake,
// which disconnects (ConnTlsFailed). The library's GnuTLS wrapper is not used: it frees its
// session when a handshake fails and then frees it again in the disconnect that follows, and it
// drops a failure in the middle of the stream without a word, leaving a connection that hears
// nothing.
//
// Re-entrant as the library needs: a callback into the library (decrypted data, the handshake's
// result) may disconnect, and so clean this object up, before it returns; nothing is touched
// after such a call unless the session is still the same. Every connection gets a session of its
// own; the trust list is loaded once, at the first handshake. One thread (the client's).
class CaVerifyingTls : public gloox::TLSBase {
public:
    CaVerifyingTls(gloox::TLSHandler* handler, const std::string& serverName,
                   gloox::StringList caFiles);
    ~CaVerifyingTls() override;
    CaVerifyingTls(const CaVerifyingTls&) = delete;
    CaVerifyingTls& operator=(const CaVerifyingTls&) = delete;

    bool init(const std::string& clientKey = gloox::EmptyString,
              const std::string& clientCerts = gloox::EmptyString,
              const gloox::StringList& cacerts = gloox::StringList()) override;
    bool encrypt(const std::string& data) override;
    int decrypt(const std::string& data) override;
    void cleanup() override;
    bool handshake() override;
    void setCACerts(const gloox::StringList& cacerts) override;
    void setClientCert(const std::string& clientKey, const std::string& clientCerts) override;

    // How the encryption of the current or last connection failed, in words for the log ("failed
    // in the handshake: ..."); empty while it has not.
    const std::string& failure() const { return mFailure; }
    // A new connection starts: no failure of its encryption yet.
    void forgetFailure() { mFailure.clear(); }

    // The CertStatus bits for one OpenSSL verification error.
    static int certStatusFor(long verifyError);

private:
    bool startSession();
    // Hands what OpenSSL wrote to the connection; false when that ended the session.
    bool flushOutput();
    // Reads every record that is complete; false when the session ended meanwhile.
    bool readRecords(int& decrypted);
    // Ends the connection after a failure of the encryption (`what`: for the log).
    void fail(const char* what);
    void describePeer();
    static int noteVerifyError(int ok, x509_store_ctx_st* store);

    ssl_ctx_st* mContext = nullptr;
    ssl_st* mSsl = nullptr;
    bio_st* mIn = nullptr;       // owned by mSsl
    bio_st* mOut = nullptr;      // owned by mSsl
    int mVerifyStatus = 0;       // CertStatus bits seen while verifying the peer
    std::uint64_t mSession = 0;  // counts sessions: a callback that cleaned up changes it
    std::string mFailure;        // kept past the clean-up, until the next session starts
};
