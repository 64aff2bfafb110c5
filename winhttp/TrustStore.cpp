#include "winhttp/TrustStore.h"

#include "platform/DebugOutput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <mutex>

namespace {

// A CA file is a few kilobytes, a system bundle a few hundred; anything far larger is not one.
constexpr qint64 kCaFileLimit = 16 * 1024 * 1024;

struct TrustState {
    std::mutex mutex;  // a std::mutex, so the thread sanitizer sees it
    QString extraFile;
    QString systemBundle;  // bundle file or hashed directory; empty: libcurl's own
    X509_STORE* roots = nullptr;
};

TrustState& trustState() {
    static TrustState state;
    return state;
}

// The certificates of a PEM text, added to the store; the count added (duplicates count too).
int addCertificates(X509_STORE* roots, const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio)
        return 0;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(roots, cert) == 1)
            ++added;
        X509_free(cert);
    }
    // The loop ends on the first block that is no certificate; that leaves an error queued.
    ERR_clear_error();
    BIO_free(bio);
    return added;
}

// The file's contents, at most kCaFileLimit bytes. Read in steps, so the buffer is as large as
// the file and not as the limit (a bundle is a few hundred kilobytes; the limit is 16 MB).
QByteArray readFileLimited(const QString& path) {
    QFile file(path);
    if (file.size() > kCaFileLimit || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    constexpr qint64 kStep = 64 * 1024;
    QByteArray contents;
    contents.reserve(qsizetype(std::min(file.size(), kCaFileLimit)));
    while (contents.size() < kCaFileLimit) {
        const QByteArray step = file.read(std::min(kStep, kCaFileLimit - contents.size()));
        if (step.isEmpty())
            break;
        contents += step;
    }
    return contents;
}

// One of libcurl's built-in trust locations: CURLINFO_CAINFO (the bundle file) or CURLINFO_CAPATH
// (the hashed directory).
QString libcurlCaLocation(CURLINFO which) {
    QString path;
    if (CURL* handle = curl_easy_init()) {
        char* value = nullptr;
        if (curl_easy_getinfo(handle, which, &value) == CURLE_OK && value)
            path = QFile::decodeName(value);
        curl_easy_cleanup(handle);
    }
    return path;
}

// A directory of trusted roots named by subject hash ("<hash>.0", as c_rehash and Debian's
// ca-certificates make them) lets a handshake load just the root its chain needs; parsing the
// whole bundle (a few hundred certificates) costs the first exchange tens of milliseconds. False,
// and nothing added, when `path` is no such directory.
bool addHashedDirectory(X509_STORE* roots, const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir() ||
        !QDirIterator(path, {QStringLiteral("????????.0")}, QDir::Files).hasNext())
        return false;
    X509_LOOKUP* byHash = X509_STORE_add_lookup(roots, X509_LOOKUP_hash_dir());
    const bool added = byHash && X509_LOOKUP_add_dir(byHash, QFile::encodeName(path).constData(),
                                                     X509_FILETYPE_PEM) == 1;
    ERR_clear_error();
    return added;
}

// The system's roots: the given bundle file or hashed directory, else libcurl's directory, else
// libcurl's bundle, else OpenSSL's own default locations.
void addSystemRoots(X509_STORE* roots, const QString& systemBundle) {
    const QString system =
        systemBundle.isEmpty() ? libcurlCaLocation(CURLINFO_CAPATH) : systemBundle;
    if (addHashedDirectory(roots, system))
        return;
    const QString bundle =
        system.isEmpty() || QFileInfo(system).isDir() ? libcurlCaLocation(CURLINFO_CAINFO) : system;
    if (bundle.isEmpty() || addCertificates(roots, readFileLimited(bundle)) == 0) {
        DebugOutput::write(QStringLiteral("System CA bundle not readable: ") + bundle);
        // OpenSSL's own default locations, looked up as needed.
        X509_STORE_set_default_paths(roots);
        ERR_clear_error();
    }
}

// Rebuilds the store from the system's roots and the extra CA file; called with the state's lock
// held. False when the extra file holds no readable certificate (the system roots alone are
// trusted then).
bool rebuildTrust(TrustState& state) {
    X509_STORE* roots = X509_STORE_new();
    if (!roots) {
        DebugOutput::write(QStringLiteral("Trust store could not be made"));
        return false;
    }
    // As libcurl sets up its own store: the trusted roots are tried first, and a certificate in
    // the store may end a chain.
    X509_STORE_set_flags(roots, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    addSystemRoots(roots, state.systemBundle);
    bool ok = true;
    if (!state.extraFile.isEmpty() &&
        addCertificates(roots, readFileLimited(state.extraFile)) == 0) {
        DebugOutput::write(QStringLiteral("CA file holds no readable certificate: ") +
                           state.extraFile);
        ok = false;
    }
    X509_STORE_free(state.roots);
    state.roots = roots;
    return ok;
}

// The current store with a reference of the caller's own (release with X509_STORE_free), or null
// when none could be built.
X509_STORE* sharedRoots() {
    TrustState& state = trustState();
    std::lock_guard lock(state.mutex);
    if (!state.roots)
        rebuildTrust(state);
    if (state.roots && X509_STORE_up_ref(state.roots) != 1)
        return nullptr;
    return state.roots;
}

// Hands the shared store to the TLS context libcurl made for this connection; the context takes
// its own reference. Peer and host checks stay libcurl's (VERIFYPEER, VERIFYHOST).
CURLcode onSslContext(CURL*, void* sslContext, void*) {
    X509_STORE* roots = sharedRoots();
    if (!roots)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), roots);
    X509_STORE_free(roots);
    return CURLE_OK;
}

// Drops the current store, so the next handshake builds one from the new settings.
void dropRoots(TrustState& state) {
    X509_STORE_free(state.roots);
    state.roots = nullptr;
}

}  // namespace

bool TrustStore::setExtraFile(const QString& path) {
    // Only the extra file is read here; the whole trust list (the system bundle is large) is
    // built by the first handshake, off the thread that starts the program.
    bool ok = true;
    if (!path.isEmpty()) {
        X509_STORE* probe = X509_STORE_new();
        ok = probe && addCertificates(probe, readFileLimited(path)) > 0;
        X509_STORE_free(probe);
    }
    TrustState& state = trustState();
    std::lock_guard lock(state.mutex);
    state.extraFile = path;
    dropRoots(state);
    return ok;
}

QString TrustStore::extraFile() {
    TrustState& state = trustState();
    std::lock_guard lock(state.mutex);
    return state.extraFile;
}

void TrustStore::setSystemBundle(const QString& path) {
    TrustState& state = trustState();
    std::lock_guard lock(state.mutex);
    state.systemBundle = path;
    dropRoots(state);
}

void TrustStore::applyTo(CURL* handle) {
    // The roots come from the shared store alone: libcurl reads no bundle or folder of its own.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
}
