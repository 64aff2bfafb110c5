#pragma once

#include <QString>

#include <curl/curl.h>

// The trusted roots every exchange of the process verifies servers against: the system's roots
// plus an optional extra CA file. They are read and parsed once into one OpenSSL store, and every
// handshake takes a reference to that same store; a new store is built only when a setting
// changes, and handshakes already under way keep the store they started with. Safe from any
// thread. Used by THTTP only.
class TrustStore {
public:
    // See THTTP::setExtraCaFile: false (and the system roots alone) when the file holds no
    // readable certificate.
    static bool setExtraFile(const QString& path);
    static QString extraFile();
    // A bundle file or a hashed directory of roots; empty: libcurl's own.
    static void setSystemBundle(const QString& path);
    // Makes the handle's handshakes verify against the shared store alone.
    static void applyTo(CURL* handle);
};
