#pragma once

#include <QByteArray>
#include <QString>

// Turns the member's password into the form the settings file may hold, and back.
//
// Preferred: the platform credential store (the Secret Service over D-Bus), where the settings
// file only names the entry. Otherwise AES-256-GCM under a random key in a file that only this
// user can read. A value without one of the two prefixes is a plain password from an older store.
// Nothing here writes a password, in any form, to a trace.
class PasswordVault
{
public:
    enum class Form { Plain, CredentialStore, Encrypted };

    static const QString kCredentialPrefix; // "{keychain}" + entry id
    static const QString kEncryptedPrefix;  // "{aes-256-gcm}" + base64(nonce | ciphertext | tag)

    static Form formOf(const QString& stored);

    // The value to store for `password`, reusing the credential entry named by `previous` when
    // there is one; a null string when neither form can be used.
    static QString protect(const QString& password, const QString& previous);
    // The plain password from a stored value; "" when it cannot be recovered.
    static QString reveal(const QString& stored);
    // Removes the credential store entry that a stored value names, if any.
    static void forget(const QString& stored);

    // Where the encryption key lives: the user's data location, mode 0600.
    static QString keyFilePath();

    // Whether the credential store is tried at all (on by default), and how long one request may
    // take before it counts as not answering.
    static void setCredentialStoreEnabled(bool enabled);
    static bool credentialStoreEnabled();
    static void setCredentialStoreTimeout(int milliseconds);

    // The AES-256-GCM form on its own, for the encrypted fallback; exposed for tests.
    static QByteArray encrypt(const QByteArray& key, const QByteArray& plain);
    static bool decrypt(const QByteArray& key, const QByteArray& sealed, QByteArray* plain);
};
