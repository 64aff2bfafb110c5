#pragma once

#include <QString>

// Per-user protection of saved secrets (password, token) in the settings file.
//
// AES-256-GCM under a random 32-byte key kept in a key file only the member can read (0600, in
// the per-user data folder). A protected value is "enc1:" + base64(nonce | ciphertext | tag), so
// it sits in a JSON string as is; each protection uses a fresh random nonce.
//
// A value without the prefix is a plain value from an older file and is read unchanged. A value
// with the prefix that does not decrypt (altered, cut, another member's key, broken base64)
// reads as empty: the member types the secret again, and the stored text is never taken for it.
//
// A key file that exists but cannot be read (no right to it, not a regular file, a read error)
// is left alone: protecting fails and unprotecting reads as empty, with `keyUnreadable` set, so
// that the caller can keep the stored value as it is until the key can be read again.
//
// The key is loaded once per process and kept in memory; all functions are thread-safe.
class SecretProtector {
public:
    static QString protect(const QString& plain, bool* keyUnreadable = nullptr);
    static QString unprotect(const QString& stored, bool* keyUnreadable = nullptr);
    static bool isProtected(const QString& stored);

    // The key file; defaults to the per-user data folder + "/.keystore". Setting a path (empty
    // = the default) also forgets the key held in memory.
    static QString keyFilePath();
    static void setKeyFilePath(const QString& path);

    // Forgets the key held in memory, as a new process would start (for tests).
    static void resetForTesting();
};
