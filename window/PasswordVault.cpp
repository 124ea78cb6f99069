/*
 * Turns a login password into a string that can be stored, and back again. Protecting tries the
 * system credential store first and falls back to AES-256-GCM with a key kept in a per-user file;
 * the prefix of the resulting string records which was used. Revealing and forgetting choose their
 * path from that prefix alone. The credential store calls are asynchronous and are made to look
 * synchronous by a nested event loop, governed by a shared on/off switch and timeout.
 */
#include "PasswordVault.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QVL_HAVE_QTKEYCHAIN
#include <qt5keychain/keychain.h>
#endif

// These prefixes are part of the stored format. If one is changed, values already stored under it
// are classified as Plain and returned unchanged by reveal.
const QString PasswordVault::kCredentialPrefix = QStringLiteral("{keychain}");
const QString PasswordVault::kEncryptedPrefix = QStringLiteral("{aes-256-gcm}");

namespace
{

const int kKeySize = 32;
// A sealed value is laid out as nonce, ciphertext, tag, so it is always 28 bytes longer than the
// password's UTF-8 form.
const int kNonceSize = 12;
const int kTagSize = 16;
// Authenticated along with the ciphertext but not stored in it. encrypt and decrypt must use the
// same bytes, or the tag check fails; both leave out the terminating zero.
const char kAssociatedData[] = "LoginPassword";
const char kCredentialService[] = "Quorvel Games";

bool g_credentialStoreEnabled = true;
int g_credentialStoreTimeoutMs = 15000;

QString credentialKey(const QString& entryId)
{
    return QStringLiteral("LoginPassword/") + entryId;
}

// ---- key file -------------------------------------------------------------------------------

// Runs ::read or ::write until the whole buffer has gone through.
template <typename Io, typename Buffer> bool transferAll(Io io, int fd, Buffer data, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = io(fd, data + done, size_t(size - done));
        // A signal that arrives before any byte has moved is not an error, so the call is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero from ::read means the file ended early, which counts as failure because the buffer
        // must be filled completely.
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

// The key, if the file exists, is ours and holds exactly one key.
bool readKeyFile(const QString& path, QByteArray* key)
{
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // The checks use the open descriptor rather than the path, so the file examined is the file
    // read, even if the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == kKeySize;
    // Access for group or others is taken away before the key is used: mode 0644 has 044 left
    // under the mask and is set to 0600. If that fails, the key is refused.
    if (ok && (st.st_mode & 077))
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (ok) {
        key->resize(kKeySize);
        ok = transferAll(::read, fd, key->data(), kKeySize);
    }
    ::close(fd);
    if (!ok)
        qWarning() << "PasswordVault: the key file" << path << "is not a private key file of this user";
    return ok;
}

// Writes a fresh key under a temporary name and links it into place, so a concurrent reader never
// sees half a key and two processes racing both end up with the one that won.
bool createKeyFile(const QString& path)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(dir).constData(), S_IRWXU);

    unsigned char key[kKeySize];
    if (RAND_bytes(key, kKeySize) != 1)
        return false;
    // The process id keeps two processes from writing to the same temporary file. The unlink that
    // follows clears a leftover of that name, which would otherwise make O_EXCL fail.
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // The data is flushed to disk before the link is made, so the final name does not appear ahead
    // of the key's contents.
    bool ok = transferAll(::write, fd, reinterpret_cast<const char*>(key), kKeySize) && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs even when writing has already
    // failed.
    ok = (::close(fd) == 0) && ok;
    OPENSSL_cleanse(key, sizeof key);
    // link never replaces an existing file, unlike rename. EEXIST means another process got there
    // first, and that counts as success because loadKey then reads the winner's key.
    if (ok && ::link(tmp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(tmp.constData());
    return ok;
}

bool loadKey(QByteArray* key, bool createIfMissing)
{
    const QString path = PasswordVault::keyFilePath();
    if (path.isEmpty())
        return false;
    // An existing file is only read, never replaced, even if readKeyFile rejects it: a new key
    // could not open values sealed with the old one.
    if (QFileInfo::exists(path) || !createIfMissing)
        return readKeyFile(path, key);
    if (!createKeyFile(path)) {
        qWarning() << "PasswordVault: cannot create the key file" << path;
        return false;
    }
    // The key is read back from disk rather than handed over by createKeyFile, since the file may
    // hold another process's key.
    return readKeyFile(path, key);
}

// ---- credential store -----------------------------------------------------------------------

#ifdef QVL_HAVE_QTKEYCHAIN
struct JobOutcome {
    // The defaults describe a request that never answered, so a timeout reads as a failure without
    // further handling.
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Runs one request in a nested event loop against a deadline. A request that misses it is left to
// finish (and delete itself) on its own.
JobOutcome runJob(QKeychain::Job* job)
{
    JobOutcome outcome;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends when this function returns. A request
    // that finishes after the deadline therefore cannot write to the outcome, which is gone by
    // then.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.text = read->textData();
        loop.quit();
    });
    // The job must not delete itself while this function may still use it. Ownership is settled
    // below: deleteLater after an answer, or auto-delete handed back after a timeout.
    job->setAutoDelete(false);
    // Without a secure backend the request fails instead of storing the password unprotected, and
    // protect moves on to the key file.
    job->setInsecureFallback(false);
    job->start();
    // If the job finished inside start(), quit() was called before the loop ran and has no effect.
    // Entering exec() then would wait for the whole timeout.
    if (!outcome.finished) {
        deadline.start(g_credentialStoreTimeoutMs);
        // User input is held back while waiting, but other events are still delivered, so
        // unrelated slots can run during this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (outcome.finished) {
        job->deleteLater();
    } else {
        job->setAutoDelete(true);
        outcome.errorString = QStringLiteral("no answer within %1 ms").arg(g_credentialStoreTimeoutMs);
    }
    return outcome;
}

bool credentialStoreUsable()
{
    // The nested event loop and its timer need an application object.
    return g_credentialStoreEnabled && QCoreApplication::instance() != nullptr;
}
#endif

QString newEntryId()
{
    // 12 random bytes become 24 hex digits. An empty id signals failure, and writeCredential
    // refuses it.
    unsigned char raw[12];
    if (RAND_bytes(raw, sizeof raw) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
}

bool writeCredential(const QString& entryId, const QString& password)
{
#ifdef QVL_HAVE_QTKEYCHAIN
    if (!credentialStoreUsable() || entryId.isEmpty())
        return false;
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(kCredentialService));
    job->setKey(credentialKey(entryId));
    job->setTextData(password);
    const JobOutcome outcome = runJob(job);
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return true;
    qDebug() << "PasswordVault: credential store unavailable:" << outcome.errorString;
    return false;
#else
    Q_UNUSED(entryId);
    Q_UNUSED(password);
    // Reporting failure in a build without the keychain library sends protect to the key file.
    return false;
#endif
}

bool readCredential(const QString& entryId, QString* password)
{
#ifdef QVL_HAVE_QTKEYCHAIN
    if (!credentialStoreUsable())
        return false;
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kCredentialService));
    job->setKey(credentialKey(entryId));
    const JobOutcome outcome = runJob(job);
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        *password = outcome.text;
        return true;
    }
    qDebug() << "PasswordVault: cannot read the credential store entry:" << outcome.errorString;
    return false;
#else
    Q_UNUSED(entryId);
    Q_UNUSED(password);
    return false;
#endif
}

void deleteCredential(const QString& entryId)
{
#ifdef QVL_HAVE_QTKEYCHAIN
    if (!credentialStoreUsable())
        return;
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(kCredentialService));
    job->setKey(credentialKey(entryId));
    const JobOutcome outcome = runJob(job);
    // An entry that is already gone counts as removed. Other failures are only logged, as the
    // caller gets no result.
    if (!outcome.finished || (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound))
        qDebug() << "PasswordVault: cannot remove the credential store entry:" << outcome.errorString;
#else
    Q_UNUSED(entryId);
#endif
}

} // namespace

// ---- AES-256-GCM ------------------------------------------------------------------------------

QByteArray PasswordVault::encrypt(const QByteArray& key, const QByteArray& plain)
{
    // An empty result means failure and cannot be mistaken for a sealed empty password, which is
    // 28 bytes long.
    if (key.size() != kKeySize)
        return QByteArray();
    QByteArray sealed(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // Each call needs a fresh nonce, since GCM loses its protection when a nonce repeats under the
    // same key. It is written directly to the front of the result, where decrypt looks for it.
    if (RAND_bytes(out, kNonceSize) != 1)
        return QByteArray();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The order matters: choose the cipher, set the nonce length, supply key and nonce, then add
    // the associated data, which is marked by a null output pointer. The chain stops at the first
    // failure, including a null context.
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), out) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kAssociatedData),
                          int(sizeof kAssociatedData - 1)) == 1;
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(ctx, out + kNonceSize, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                               plain.size()) == 1 &&
             n == plain.size();
    // The tag exists only after the final step, so it is fetched last and placed right behind the
    // ciphertext. For a 3-byte password that is offset 15 of 31 bytes.
    ok = ok && EVP_EncryptFinal_ex(ctx, out + kNonceSize + plain.size(), &n) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? sealed : QByteArray();
}

bool PasswordVault::decrypt(const QByteArray& key, const QByteArray& sealed, QByteArray* plain)
{
    // Anything shorter than nonce plus tag is rejected, which keeps the length below from going
    // negative. Exactly 28 bytes is a valid empty password.
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int length = sealed.size() - kNonceSize - kTagSize;
    QByteArray tag = sealed.right(kTagSize);
    QByteArray out(length, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), in) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kAssociatedData),
                          int(sizeof kAssociatedData - 1)) == 1;
    if (ok && length > 0)
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, in + kNonceSize, length) == 1 &&
             n == length;
    // The expected tag must be set before the final step, which compares it. Until that succeeds
    // the decrypted bytes are unverified, so *plain is assigned only afterwards.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // On failure the unverified output is wiped and *plain keeps its old value.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return false;
    }
    *plain = out;
    return true;
}

// ---- the vault --------------------------------------------------------------------------------

QString PasswordVault::keyFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    // Moving this path makes existing encrypted values unreadable, because their key would no
    // longer be found.
    return base + QStringLiteral("/QuorvelGames, LP/Quorvel Games/login.key");
}

void PasswordVault::setCredentialStoreEnabled(bool enabled)
{
    g_credentialStoreEnabled = enabled;
}

bool PasswordVault::credentialStoreEnabled()
{
    return g_credentialStoreEnabled;
}

void PasswordVault::setCredentialStoreTimeout(int milliseconds)
{
    // Zero and negative values become 1 ms.
    g_credentialStoreTimeoutMs = qMax(1, milliseconds);
}

PasswordVault::Form PasswordVault::formOf(const QString& stored)
{
    if (stored.startsWith(kCredentialPrefix))
        return Form::CredentialStore;
    if (stored.startsWith(kEncryptedPrefix))
        return Form::Encrypted;
    return Form::Plain;
}

QString PasswordVault::protect(const QString& password, const QString& previous)
{
    QString entryId;
    // Reusing the previous id overwrites the same store entry instead of leaving an orphan:
    // "{keychain}ab12" yields the id "ab12". Any other previous value gets a new id.
    if (formOf(previous) == Form::CredentialStore)
        entryId = previous.mid(kCredentialPrefix.size());
    if (entryId.isEmpty())
        entryId = newEntryId();
    if (writeCredential(entryId, password))
        return kCredentialPrefix + entryId;

    QByteArray key;
    // Reached when the credential store is switched off, missing, failing or too slow. The key
    // file is created on first use.
    if (loadKey(&key, true)) {
        QByteArray plain = password.toUtf8();
        const QByteArray sealed = encrypt(key, plain);
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        if (!sealed.isEmpty())
            return kEncryptedPrefix + QString::fromLatin1(sealed.toBase64());
    }
    // Neither method worked. The caller gets a null string, never the bare password, and has to
    // treat it as not protected.
    return QString();
}

QString PasswordVault::reveal(const QString& stored)
{
    switch (formOf(stored)) {
    case Form::Plain:
        // A value without a known prefix is taken to be the password itself.
        return stored;
    case Form::CredentialStore: {
        QString password;
        if (readCredential(stored.mid(kCredentialPrefix.size()), &password))
            return password;
        return QString(QLatin1String(""));
    }
    case Form::Encrypted: {
        QByteArray key;
        QByteArray plain;
        const QByteArray sealed = QByteArray::fromBase64(stored.mid(kEncryptedPrefix.size()).toLatin1());
        // No key is created here, as a new one could not open an existing value. Invalid Base64
        // needs no check of its own: whatever it decodes to fails the length or tag test in
        // decrypt.
        const bool ok = loadKey(&key, false) && decrypt(key, sealed, &plain);
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        if (!ok) {
            qDebug() << "PasswordVault: the stored password cannot be decrypted with this user's key";
            // An unreadable value gives the same result as a stored empty password, so callers
            // cannot tell the two apart.
            return QString(QLatin1String(""));
        }
        const QString password = QString::fromUtf8(plain);
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return password;
    }
    }
    return QString(QLatin1String(""));
}

void PasswordVault::forget(const QString& stored)
{
    // Only this form keeps data outside the string. The key file stays, since it is shared by all
    // encrypted values of the user.
    if (formOf(stored) == Form::CredentialStore)
        deleteCredential(stored.mid(kCredentialPrefix.size()));
}
