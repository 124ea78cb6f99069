// The password in the real platform credential store: a private D-Bus session with its own
// gnome-keyring-daemon, unlocked with a throw-away password, on a temporary XDG tree. The test
// runs itself again inside dbus-run-session (--keyring-child); the child exits 0 on success,
// 77 when the keyring cannot be used in this headless session, anything else on a failure.
#include "PasswordVault.h"
#include "QVLSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace
{

// Known to both processes: the child returns it as its exit code, and the parent turns it into a
// skipped test instead of a failed one.
const int kSkipCode = 77;
// The accented letters take one byte in Latin-1 but two in UTF-8, and the euro sign takes three,
// so a mix-up of encodings on the way would change the text that comes back.
const QString kPassword = QStringLiteral("Kéyring-Pässwort-€-17");

// Waits in an event loop rather than sleeping, so that events of this process are still served
// meanwhile.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads the setting with its own QSettings object, past the code under test, to see the stored
// form itself and not the revealed password. A missing entry gives an empty string.
QString storedValue()
{
    QSettings raw{QLatin1String(QVLSettings::kOrganisation), QLatin1String(QVLSettings::kApplication)};
    return raw.value("LoginPassword").toString();
}

// The flush gets the line out before the process ends; the parent shows it as the reason for a
// skip or failure.
int report(int code, const char* message)
{
    std::printf("%s\n", message);
    std::fflush(stdout);
    return code;
}

// Owns the daemon process. As a local of keyringChild() it is destroyed on every return there, so
// no early exit leaves a daemon running. It asks politely first and kills only after 5 seconds.
class Keyring
{
public:
    ~Keyring()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    bool start()
    {
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!m_daemon.waitForStarted(10000))
            return false;
        // The daemon reads the unlock password from its standard input up to the end of input, so
        // the channel must be closed after the write or it would go on waiting.
        m_daemon.write("qvl-throw-away-unlock");
        m_daemon.closeWriteChannel();
        return true;
    }

private:
    QProcess m_daemon;
};

int keyringChild()
{
    Keyring keyring;
    if (!keyring.start())
        return report(kSkipCode, "gnome-keyring-daemon did not start");
    PasswordVault::setCredentialStoreEnabled(true);
    PasswordVault::setCredentialStoreTimeout(5000);

    // The daemon needs a moment to claim its bus name; until then the store falls back to the
    // key file, so keep asking against a deadline.
    QElapsedTimer waited;
    waited.start();
    // Each round writes the password again and looks at the form it was stored in. The time is
    // checked before the write, so the last attempt may run past the 30 seconds.
    while (PasswordVault::formOf(storedValue()) != PasswordVault::Form::CredentialStore) {
        if (waited.elapsed() > 30000)
            return report(kSkipCode, "the Secret Service did not accept the password within 30 s "
                                     "(keyring locked or unavailable in this headless session)");
        settings.setPassword(kPassword);
        if (PasswordVault::formOf(storedValue()) != PasswordVault::Form::CredentialStore)
            pause(250);
    }

    // From here on the key file must not be needed.
    QFile::remove(PasswordVault::keyFilePath());
    settings.setPassword(kPassword);
    // Kept for two later checks: a changed password must leave this value as it is, and once
    // saving is off it must reveal nothing.
    const QString stored = storedValue();
    if (PasswordVault::formOf(stored) != PasswordVault::Form::CredentialStore)
        return report(1, "the second write did not go to the credential store");
    if (QFile::exists(PasswordVault::keyFilePath()))
        return report(1, "the credential-store form created a key file");
    QFile file(QVLSettings::storePath());
    if (!file.open(QIODevice::ReadOnly))
        return report(1, "no settings file");
    const QByteArray bytes = file.readAll();
    // Searches the raw bytes of the whole file, whatever the key, for the password in four easily
    // readable encodings.
    for (const QByteArray& form :
         {kPassword.toUtf8(), kPassword.toLatin1(), kPassword.toUtf8().toBase64(), kPassword.toUtf8().toHex()}) {
        if (bytes.contains(form))
            return report(1, "the settings file holds the password in a plain form");
    }
    if (settings.password() != kPassword)
        return report(1, "the password did not come back from the credential store");

    settings.setPassword("changed");
    // The setting refers to the entry and does not depend on the password, so it must be the same
    // string after the change; a different one would mean a second entry.
    if (storedValue() != stored)
        return report(1, "a new password did not reuse the credential entry");
    if (settings.password() != QLatin1String("changed"))
        return report(1, "the changed password did not come back");

    settings.setSaveUserOption(false);
    if (!settings.password().isEmpty() || !storedValue().isEmpty())
        return report(1, "switching saving off left a password");
    // An empty setting is not enough: the old reference is tried directly, because the entry
    // itself must be gone from the keyring too.
    if (!PasswordVault::reveal(stored).isEmpty())
        return report(1, "switching saving off left the credential store entry");
    return report(0, "credential store round trip passed");
}

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void passwordLivesInTheSecretService();
};

void TestCredentialStore::passwordLivesInTheSecretService()
{
    const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
    if (runSession.isEmpty() || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        QSKIP("dbus-run-session or gnome-keyring-daemon is not installed "
              "(scripts/install-deps.sh --tests installs dbus and gnome-keyring)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QDir root(home.path());
    for (const char* sub : {"config", "data", "runtime", "home"})
        QVERIFY(root.mkpath(sub));
    // The runtime directory must belong to its user alone, with no access for others, as the XDG
    // rules require.
    QVERIFY(QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    env.insert("HOME", root.filePath("home"));
    // These would tie the child to the desktop session the test was started from, above all the
    // bus address, which leads to that session's own bus.
    for (const char* var : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "DESKTOP_SESSION",
                            "GNOME_KEYRING_CONTROL", "QT_NO_GLIB"})
        env.remove(var);

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends the options of dbus-run-session; what follows is this same program, which
    // main() sends to keyringChild().
    run.start(runSession, {"--", QCoreApplication::applicationFilePath(), "--keyring-child"});
    QVERIFY(run.waitForStarted(10000));
    if (!run.waitForFinished(120000)) {
        run.kill();
        run.waitForFinished(5000);
        QFAIL("the credential-store run did not end within 120 s");
    }
    const QByteArray output = run.readAll();
    // The exit code means something only after a normal exit, so a crash must not be taken for a
    // skip.
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == kSkipCode)
        QSKIP(output.trimmed().constData());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
}

int main(int argc, char** argv)
{
    // The switch is handled before QTest sees the arguments, since it is not one of QTest's own
    // options.
    if (argc > 1 && qstrcmp(argv[1], "--keyring-child") == 0) {
        QCoreApplication app(argc, argv);
        return keyringChild();
    }
    QCoreApplication app(argc, argv);
    TestCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentialstore.moc"
