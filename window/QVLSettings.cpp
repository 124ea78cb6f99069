/*
 * Keeps login, room, game and window settings in a QSettings store that each operation opens
 * through a short-lived Store object. Apart from window geometry, reads synchronise first to pick
 * up other instances' changes; writes see to the file's permissions first and synchronise
 * afterwards. The password takes a path of its own: PasswordVault turns it into a protected form
 * before it is stored and reveals it on reading. If no protected form can be made, it stays in a
 * static string shared by all instances in this process.
 */
#include "QVLSettings.h"

#include "PasswordVault.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// These two names select the settings file, so changing either one leaves the existing settings
// behind.
const char QVLSettings::kOrganisation[] = "QuorvelGames, LP";
const char QVLSettings::kApplication[] = "Quorvel Games";

QVLSettings settings;

namespace
{

// The key texts are part of the stored data: a renamed key no longer finds the value saved under
// its old name.
const char kNick[] = "LoginNick";
const char kPassword[] = "LoginPassword";
const char kSaveUser[] = "NewSavePassword";
const char kAutoLogin[] = "AutoLogin";
const char kPort[] = "portToInit";
const char kAddress[] = "addressToInit";
const char kFriendsPath[] = "FriendsApplicationPath";
const char kSiteDomain[] = "quorvelgames.com";

// A password that no protected form could take: kept for this run only, never written.
QString& runOnlyPassword()
{
    static QString password;
    return password;
}

void forgetRunOnlyPassword()
{
    runOnlyPassword().fill(QLatin1Char('\0'));
    // clear() makes the string null, which is how password() sees that none is held.
    runOnlyPassword().clear();
}

// The settings file is created private before the store first writes it; the store then
// rewrites it keeping those permissions.
void makeStorePrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat does not follow a symbolic link, so a link is not a regular file here and is left as
    // it is.
    if (::lstat(native.constData(), &st) == 0) {
        // Mode 0644 & 077 gives 044, so the file is set to 0600; a file already at 0600 gives 0
        // and is not touched.
        if (S_ISREG(st.st_mode) && (st.st_mode & 077))
            ::chmod(native.constData(), S_IRUSR | S_IWUSR);
        return;
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return;
    // O_EXCL makes the call fail if another process created the file after the lstat; that file is
    // then kept.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

class Store
{
public:
    // The names are passed explicitly, so the store does not depend on the application-wide
    // organisation name, which is spelled differently.
    Store() : m_settings(QLatin1String(QVLSettings::kOrganisation), QLatin1String(QVLSettings::kApplication)) {}
    QSettings* operator->() { return &m_settings; }
    QSettings& get() { return m_settings; }

    // Reading: see what other instances wrote first.
    QVariant read(const char* key, const QVariant& defaultValue)
    {
        m_settings.sync();
        return m_settings.value(QLatin1String(key), defaultValue);
    }
    // Writing: the value reaches the file at once.
    void write(const QString& key, const QVariant& value)
    {
        makeStorePrivate(m_settings.fileName());
        m_settings.setValue(key, value);
        m_settings.sync();
    }

private:
    QSettings m_settings;
};

} // namespace

QVLSettings::QVLSettings() : QObject(nullptr)
{
    // These setters are static and work before an application object exists, as the global
    // instance above requires.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel Games, LP"));
    QCoreApplication::setOrganizationDomain(QLatin1String(kSiteDomain));
}

QString QVLSettings::storePath()
{
    return Store().get().fileName();
}

QString QVLSettings::username()
{
    Store store;
    qDebug() << "Debug return username filename" << store->fileName();
    store->sync();
    if (store->contains(QLatin1String(kNick))) {
        const QString nick = store->value(QLatin1String(kNick)).toString();
        qDebug() << "Debug return username " << nick;
        return nick;
    }
    qDebug() << "Debug return empty username";
    return QString(QLatin1String(""));
}

QString QVLSettings::password()
{
    Store store;
    // An invalid variant means the key is absent, which is how setPassword leaves it when
    // protection fails. An empty stored value is valid and does not fall back to the run-only
    // password.
    const QVariant stored = store.read(kPassword, QVariant());
    if (!stored.isValid())
        return runOnlyPassword().isNull() ? QString(QLatin1String("")) : runOnlyPassword();
    const QString value = stored.toString();
    if (!value.isEmpty() && PasswordVault::formOf(value) == PasswordVault::Form::Plain) {
        // An older version stored it in the clear: it is protected the first time it is read.
        setPassword(value);
        // The text already read is returned whether or not setPassword could protect it.
        return value;
    }
    return PasswordVault::reveal(value);
}

bool QVLSettings::saveUserOption()
{
    return Store().read(kSaveUser, false).toBool();
}

bool QVLSettings::autoLogin()
{
    return Store().read(kAutoLogin, false).toBool();
}

int QVLSettings::portToInit()
{
    return Store().read(kPort, 0).toInt();
}

QString QVLSettings::addressToInit()
{
    return Store().read(kAddress, QString(QLatin1String(""))).toString();
}

QString QVLSettings::friendsAppPath()
{
    return Store().read(kFriendsPath, QString(QLatin1String(""))).toString();
}

QVariant QVLSettings::anyValue(QString key, int defaultValue)
{
    Store store;
    store->sync();
    // The default serves only a missing key. QSettings may return a stored number as a string, so
    // the caller converts the variant.
    return store->value(key, QVariant(defaultValue));
}

void QVLSettings::setUsername(QString nick)
{
    Store store;
    qDebug() << "Debug setusername values" << kNick << nick;
    store.write(QLatin1String(kNick), nick);
    qDebug() << "Debug setusername save values" << store->value(QLatin1String(kNick)).toString();
    qDebug() << "Debug setusername filename" << store->fileName();
}

void QVLSettings::setPassword(QString password)
{
    Store store;
    store->sync();
    // The old form is read before anything is overwritten, because the vault needs it in order to
    // forget it.
    const QString previous = store->value(QLatin1String(kPassword)).toString();
    if (password.isEmpty()) {
        // An empty value is written instead of removing the key, so password() finds a valid
        // entry.
        store.write(QLatin1String(kPassword), QString(QLatin1String("")));
        PasswordVault::forget(previous);
        forgetRunOnlyPassword();
        return;
    }
    const QString protectedForm = PasswordVault::protect(password, previous);
    if (protectedForm.isNull()) {
        qWarning() << "QVLSettings: neither the credential store nor the key file can protect the password;"
                      " it is kept for this run only";
        makeStorePrivate(store->fileName());
        // With the key gone, password() falls through to the run-only copy and cannot return the
        // previous password.
        store->remove(QLatin1String(kPassword));
        store->sync();
        PasswordVault::forget(previous);
        runOnlyPassword() = password;
        return;
    }
    store.write(QLatin1String(kPassword), protectedForm);
    // The old form is dropped only after the new one is written. If both are equal, forgetting it
    // would discard the form just stored.
    if (PasswordVault::formOf(previous) == PasswordVault::Form::CredentialStore && previous != protectedForm)
        PasswordVault::forget(previous);
    forgetRunOnlyPassword();
}

void QVLSettings::setSaveUserOption(bool save)
{
    Store store;
    makeStorePrivate(store->fileName());
    store->setValue(QLatin1String(kSaveUser), save);
    // Switching saving off also erases the nick, the password and the auto-login switch; the room
    // and the other settings stay.
    if (!save) {
        const QString previous = store->value(QLatin1String(kPassword)).toString();
        store->remove(QLatin1String(kNick));
        store->remove(QLatin1String(kPassword));
        store->remove(QLatin1String(kAutoLogin));
        PasswordVault::forget(previous);
        forgetRunOnlyPassword();
    }
    store->sync();
}

void QVLSettings::setAutoLogin(bool autoLogin)
{
    Store().write(QLatin1String(kAutoLogin), autoLogin);
}

void QVLSettings::setPortToInit(int port)
{
    Store().write(QLatin1String(kPort), port);
}

void QVLSettings::setAddressToInit(QString address)
{
    Store().write(QLatin1String(kAddress), address);
}

void QVLSettings::setFriendsAppPath(QString path)
{
    Store().write(QLatin1String(kFriendsPath), path);
}

void QVLSettings::setAnyValue(QString key, QVariant value)
{
    // The key is used as given, so one equal to a key name above overwrites that setting.
    Store().write(key, value);
}

void QVLSettings::saveMainWindowSettings(QString group, QSize size, QPoint pos)
{
    Store store;
    makeStorePrivate(store->fileName());
    // The group becomes a key prefix: for group "lobby" the values are stored as "lobby/size" and
    // "lobby/pos". The restore functions must use the same group and names.
    store->beginGroup(group);
    store->setValue(QStringLiteral("size"), size);
    store->setValue(QStringLiteral("pos"), pos);
    store->endGroup();
    // One synchronisation covers both values, where Store::write would do one for each.
    store->sync();
}

// Geometry reads enter the group and do not synchronise first.
static QVariant readWindowValue(const QString& group, const char* key, const QVariant& defaultValue)
{
    Store store;
    store->beginGroup(group);
    const QVariant value = store->value(QLatin1String(key), defaultValue);
    store->endGroup();
    return value;
}

QSize QVLSettings::restoreMainWindowSize(QString group)
{
    return readWindowValue(group, "size", QSize(400, 400)).toSize();
}

QPoint QVLSettings::restoreMainWindowPos(QString group)
{
    return readWindowValue(group, "pos", QPoint(200, 200)).toPoint();
}
