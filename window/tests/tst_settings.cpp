// The settings store on a private temporary XDG tree: defaults, the store's edge cases, and the
// password's protected form (here the encrypted key-file form; the credential store has its own
// suite). The binary doubles as the "second process": run with --read-password it compares the
// stored password with the one given on standard input.
#include "PasswordVault.h"
#include "QVLSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace
{

// The letters ä and ö exist in Latin-1, while € and Ω do not. The UTF-8, Latin-1 and UTF-16 forms
// therefore all differ, and a fault in any conversion shows up.
const QString kPassword = QStringLiteral("Pässwörd€-Ωmega-42");

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Records the text and passes it on, so QtTest still sees each message. g_previousHandler must be
// set before a message arrives, which is why callers assign it from qInstallMessageHandler()
// before they run the code under test.
void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_messages << message;
    g_previousHandler(type, context, message);
}

// Reads the file from disk, past any cached settings, and gives an empty array if it cannot be
// opened.
QByteArray storeBytes()
{
    QFile f(QVLSettings::storePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The caller owns the returned object; the tests hold it in a QScopedPointer. It reaches the same
// store as QVLSettings without its conversions, so a missing key can be told from an empty value.
QSettings* rawStore()
{
    return new QSettings(QLatin1String(QVLSettings::kOrganisation), QLatin1String(QVLSettings::kApplication));
}

// Every way the password could show up in a file if it were stored without protection.
QList<QByteArray> plainForms(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    QList<QByteArray> forms{utf8,
                            password.toLatin1(),
                            utf8.toBase64(),
                            utf8.toHex(),
                            utf8.toHex().toUpper(),
                            QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)};
    // The settings file's own escaping of a plain string value.
    QTemporaryDir dir;
    {
        // The inner scope matters: the QSettings destructor writes the file, which must be on disk
        // before the probe is read.
        QSettings ini(dir.filePath("probe.ini"), QSettings::IniFormat);
        ini.setValue("LoginPassword", password);
    }
    QFile probe(dir.filePath("probe.ini"));
    if (probe.open(QIODevice::ReadOnly)) {
        const QByteArray line = probe.readAll();
        const int eq = line.indexOf("LoginPassword=");
        // 14 is the length of "LoginPassword=". The probe holds just this one key, so the rest of
        // the file is the value, and trimmed() drops the line end.
        forms << line.mid(eq + 14).trimmed();
    }
    return forms;
}

// Returns the nine permission bits, or 07777 if stat() fails. A masked result never exceeds 0777,
// so the failure value cannot pass for a real mode, and its group and other bits fail the privacy
// checks.
mode_t fileMode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 07777;
}

} // namespace

// The tests share one store on disk and the global settings object, so init() resets both before
// each test function. Most of them write through QVLSettings and then look at the result from
// another side: a raw QSettings, the bytes of the file, its mode, the captured traces or a second
// process.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshStoreDefaults();
    void anyValueKeepsTheStoredType();
    void saveSwitchOffRemovesTheLogin();
    void saveSwitchOnKeepsTheLogin();
    void windowGroupsStaySeparate();
    void twoInstancesSeeEachOther();
    void passwordIsNeverStoredInTheClear();
    void anotherProcessReadsThePassword();
    void legacyPlainPasswordIsReadAndReplaced();
    void storeAndKeyFilesArePrivate();
    void withoutAnyProtectedFormThePasswordLastsOneRun();
    void tamperedCiphertextGivesNoPassword();
    void nickTraces();
};

void TestSettings::init()
{
    QScopedPointer<QSettings> raw(rawStore());
    raw->clear();
    raw->sync();
    QFile::remove(PasswordVault::keyFilePath());
    settings.setPassword(QString()); // drops a password kept for the run by an earlier test
    // Cleared again because setPassword() above may itself have touched the store; the test then
    // starts with no keys at all.
    raw->clear();
    raw->sync();
}

void TestSettings::freshStoreDefaults()
{
    QVLSettings store;
    QCOMPARE(store.username(), QString(""));
    // A separate check is needed because QCOMPARE treats a null and an empty QString as equal.
    QVERIFY(!store.username().isNull());
    QCOMPARE(store.password(), QString(""));
    QCOMPARE(store.saveUserOption(), false);
    QCOMPARE(store.autoLogin(), false);
    QCOMPARE(store.portToInit(), 0);
    QCOMPARE(store.addressToInit(), QString(""));
    QCOMPARE(store.friendsAppPath(), QString(""));
    QCOMPARE(store.restoreMainWindowSize("LobbyWindow"), QSize(400, 400));
    QCOMPARE(store.restoreMainWindowPos("FriendsWindow"), QPoint(200, 200));
    QCOMPARE(store.anyValue("OriginalID", 0).toInt(), 0);
    // The application's organisation name contains a space that the name in the store path does
    // not have. The two strings are separate, and changing the one in the path would move the
    // store.
    QCOMPARE(QCoreApplication::organizationName(), QString("Quorvel Games, LP"));
    QVERIFY(QVLSettings::storePath().contains("QuorvelGames, LP"));
}

void TestSettings::anyValueKeepsTheStoredType()
{
    QVLSettings store;
    // With nothing stored the default comes back with its own type, an int here.
    const QVariant board = store.anyValue("OPTIONBOARD", 0);
    QCOMPARE(board.userType(), int(QMetaType::Int));
    QCOMPARE(board.toInt(), 0);
    store.setAnyValue("OPTIONFLAT", true);
    const QVariant flat = store.anyValue("OPTIONFLAT", 0);
    // The stored bool wins over the int type of the default; the value is not converted to match
    // it.
    QCOMPARE(flat.userType(), int(QMetaType::Bool));
    QCOMPARE(flat.toBool(), true);
    store.setAnyValue("OPTIONSTONE1", 3);
    QCOMPARE(store.anyValue("OPTIONSTONE1", 0).toInt(), 3);
    // A port that is no number reads as 0, as the ordinary conversions say.
    store.setAnyValue("portToInit", QString("not a port"));
    QCOMPARE(store.portToInit(), 0);
}

void TestSettings::saveSwitchOffRemovesTheLogin()
{
    QVLSettings store;
    store.setUsername("Tarquel");
    store.setPassword(kPassword);
    store.setAutoLogin(true);
    QCOMPARE(store.password(), kPassword);

    // Switching the option off deletes the nick, the password and the auto-login flag from the
    // store, even though they were saved just before.
    store.setSaveUserOption(false);
    QCOMPARE(store.username(), QString(""));
    QCOMPARE(store.password(), QString(""));
    QCOMPARE(store.autoLogin(), false);
    QCOMPARE(store.saveUserOption(), false);
    QScopedPointer<QSettings> raw(rawStore());
    // The option's own key stays and records the off state. The raw view is needed for the three
    // others, because the getters return empty values or false for a missing key as well.
    QVERIFY(raw->contains("NewSavePassword"));
    QVERIFY(!raw->contains("LoginNick"));
    QVERIFY(!raw->contains("LoginPassword"));
    QVERIFY(!raw->contains("AutoLogin"));

    // The login dialog writes nick and password right after: they are stored at once.
    store.setUsername("Tarquel");
    store.setPassword("second");
    // The switch deletes once and does not block later writes, so values set while it is off are
    // stored and read back.
    QCOMPARE(store.username(), QString("Tarquel"));
    QCOMPARE(store.password(), QString("second"));
}

void TestSettings::saveSwitchOnKeepsTheLogin()
{
    QVLSettings store;
    store.setUsername("Tarquel");
    store.setPassword(kPassword);
    store.setAutoLogin(true);
    // The login is written before the switch is turned on, so this checks that turning it on
    // leaves stored values alone.
    store.setSaveUserOption(true);
    QCOMPARE(store.saveUserOption(), true);
    QCOMPARE(store.username(), QString("Tarquel"));
    QCOMPARE(store.password(), kPassword);
    QCOMPARE(store.autoLogin(), true);
}

void TestSettings::windowGroupsStaySeparate()
{
    QVLSettings store;
    store.saveMainWindowSettings("LobbyWindow", QSize(800, 600), QPoint(10, 20));
    QCOMPARE(store.restoreMainWindowSize("LobbyWindow"), QSize(800, 600));
    QCOMPARE(store.restoreMainWindowPos("LobbyWindow"), QPoint(10, 20));
    // Each window name has its own group, so FriendsWindow still reports the defaults after
    // LobbyWindow was saved.
    QCOMPARE(store.restoreMainWindowSize("FriendsWindow"), QSize(400, 400));
    QCOMPARE(store.restoreMainWindowPos("FriendsWindow"), QPoint(200, 200));
    store.saveMainWindowSettings("FriendsWindow", QSize(300, 500), QPoint(-5, 7));
    QCOMPARE(store.restoreMainWindowSize("LobbyWindow"), QSize(800, 600));
    // A negative coordinate must survive the round trip.
    QCOMPARE(store.restoreMainWindowPos("FriendsWindow"), QPoint(-5, 7));
}

// The two local objects and the global one work on the same store, so a value set through one is
// visible through the others at once, with no sync() by the caller. That includes the password.
void TestSettings::twoInstancesSeeEachOther()
{
    QVLSettings a;
    QVLSettings b;
    a.setPortToInit(4123);
    QCOMPARE(b.portToInit(), 4123);
    b.setAddressToInit("10.0.0.7");
    QCOMPARE(a.addressToInit(), QString("10.0.0.7"));
    a.setUsername("first");
    QCOMPARE(settings.username(), QString("first"));
    settings.setSaveUserOption(true);
    QCOMPARE(a.saveUserOption(), true);
    b.setPassword(kPassword);
    QCOMPARE(a.password(), kPassword);
}

void TestSettings::passwordIsNeverStoredInTheClear()
{
    g_messages.clear();
    g_previousHandler = qInstallMessageHandler(captureMessages);
    settings.setUsername("Tarquel");
    settings.setPassword(kPassword);
    // Read while the handler is still installed, so the traces of reading the password are
    // searched as well as those of writing it.
    const QString back = settings.password();
    settings.setSaveUserOption(true);
    // Restored before the checks, so that only messages from the calls above are examined.
    qInstallMessageHandler(g_previousHandler);

    QCOMPARE(back, kPassword);
    const QByteArray file = storeBytes();
    QVERIFY(file.contains("LoginPassword"));
    // main() turns the credential store off, so the password has to appear in its encrypted
    // key-file form.
    QVERIFY(file.contains(PasswordVault::kEncryptedPrefix.toLatin1()));
    for (const QByteArray& form : plainForms(kPassword)) {
        // An empty form would be found in any file, and the next check would then fail without a
        // useful message.
        QVERIFY2(!form.isEmpty(), "a plain form came out empty");
        QVERIFY2(!file.contains(form), form.constData());
    }
    // The traces name the store but never the password.
    QVERIFY(!g_messages.isEmpty());
    // The check above keeps this loop from passing merely because nothing was captured.
    for (const QString& line : qAsConst(g_messages))
        QVERIFY2(!line.contains(kPassword), qPrintable(line));

    // A new value gets a fresh nonce: the stored text changes even for the same password.
    QScopedPointer<QSettings> raw(rawStore());
    const QString first = raw->value("LoginPassword").toString();
    settings.setPassword(kPassword);
    // Brings this second QSettings up to date with what settings has just written.
    raw->sync();
    QVERIFY(raw->value("LoginPassword").toString() != first);
}

// Starts this same binary as the reader. It inherits the XDG variables, so it opens the same store
// and key file. The second pass with a wrong password shows that exit code 0 really depends on the
// comparison.
void TestSettings::anotherProcessReadsThePassword()
{
    settings.setPassword(kPassword);
    for (const QString& expected : {kPassword, QString("wrong")}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--read-password"});
        QVERIFY(child.waitForStarted(10000));
        child.write(expected.toUtf8());
        // The child reads standard input to its end, so it would wait until the timeout if the
        // channel stayed open.
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(30000));
        // Checked before the exit code, which means nothing if the child crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), expected == kPassword ? 0 : 1);
    }
}

void TestSettings::legacyPlainPasswordIsReadAndReplaced()
{
    {
        // Writes the password past PasswordVault, as a plain string. The scope ends before the
        // read below, so the value is already in the store by then.
        QScopedPointer<QSettings> raw(rawStore());
        raw->setValue("LoginPassword", "legacy-Ünïcode");
        raw->sync();
    }
    QCOMPARE(settings.password(), QString("legacy-Ünïcode"));
    // Protected by that first read, before any new password is set.
    const QString storedNow = QScopedPointer<QSettings>(rawStore())->value("LoginPassword").toString();
    // Reading has a side effect here: password() returns the plain value and also replaces it in
    // the store with a protected form.
    QVERIFY(PasswordVault::formOf(storedNow) != PasswordVault::Form::Plain);
    for (const QByteArray& form : plainForms("legacy-Ünïcode"))
        QVERIFY2(!storeBytes().contains(form), form.constData());
    QCOMPARE(settings.password(), QString("legacy-Ünïcode"));
    settings.setPassword("newer-secret");
    QCOMPARE(settings.password(), QString("newer-secret"));
    const QByteArray file = storeBytes();
    // Neither password may be left in the file, so replacing the value must not leave the earlier
    // one behind.
    for (const QString& pw : {QString("legacy-Ünïcode"), QString("newer-secret")}) {
        for (const QByteArray& form : plainForms(pw))
            QVERIFY2(!file.contains(form), form.constData());
    }
}

void TestSettings::storeAndKeyFilesArePrivate()
{
    settings.setUsername("Tarquel");
    settings.setPassword(kPassword);
    settings.saveMainWindowSettings("LobbyWindow", QSize(1, 2), QPoint(3, 4));
    // Masking with 077 keeps the group and other bits only; the owner's bits are not prescribed
    // for the store, unlike the exact 0600 of the key file.
    QCOMPARE(fileMode(QVLSettings::storePath()) & 077, mode_t(0));
    QVERIFY(QFile::exists(PasswordVault::keyFilePath()));
    QCOMPARE(fileMode(PasswordVault::keyFilePath()), mode_t(0600));
    QCOMPARE(QFileInfo(PasswordVault::keyFilePath()).size(), qint64(32));

    // A store file that was left readable by others is made private at the next write.
    QVERIFY(::chmod(QFile::encodeName(QVLSettings::storePath()).constData(), 0644) == 0);
    settings.setAutoLogin(true);
    // 0644 & 077 is 044, so this passes only if the write above removed the read bits of group and
    // others.
    QCOMPARE(fileMode(QVLSettings::storePath()) & 077, mode_t(0));
}

void TestSettings::withoutAnyProtectedFormThePasswordLastsOneRun()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Stored while the key file can still be made, so that there is a stale value which the
    // failing write has to remove.
    settings.setPassword("stored-first");
    // /dev/null is not a directory, so nothing can be created below it and making the key file
    // fails whatever rights the user has.
    qputenv("XDG_DATA_HOME", "/dev/null/no-such-place");
    // QtTest reports a failure if an announced message does not come, so these two lines also
    // demand that both warnings are given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept for this run only"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the key file"));
    settings.setPassword(kPassword);
    // The store holds no password at this point, as the raw check below proves, so this value
    // comes from memory.
    QCOMPARE(settings.password(), kPassword);
    QScopedPointer<QSettings> raw(rawStore());
    QVERIFY(!raw->contains("LoginPassword")); // neither the new nor the stale value
    for (const QByteArray& form : plainForms(kPassword))
        QVERIFY(!storeBytes().contains(form));
    // Turning the save option off must also forget the password that was kept for this run.
    settings.setSaveUserOption(false);
    QCOMPARE(settings.password(), QString(""));
    // Puts the data tree back for the tests that follow, which need a place for the key file.
    qputenv("XDG_DATA_HOME", dataHome);
}

void TestSettings::tamperedCiphertextGivesNoPassword()
{
    settings.setPassword(kPassword);
    QScopedPointer<QSettings> raw(rawStore());
    QString stored = raw->value("LoginPassword").toString();
    QByteArray sealed = QByteArray::fromBase64(stored.mid(PasswordVault::kEncryptedPrefix.size()).toLatin1());
    // Strips the prefix, decodes the Base64 text and flips the lowest bit of the middle byte. With
    // 40 bytes that would be index 20. The length stays the same, so only a check of the content
    // can notice the change.
    sealed[sealed.size() / 2] = char(sealed.at(sealed.size() / 2) ^ 0x01);
    raw->setValue("LoginPassword", PasswordVault::kEncryptedPrefix + QString::fromLatin1(sealed.toBase64()));
    raw->sync();
    // The result must be an empty password, not a garbled one.
    QCOMPARE(settings.password(), QString(""));
    // A lost key file cannot be replaced by a fresh one that would "decrypt" to something else.
    settings.setPassword(kPassword);
    QFile::remove(PasswordVault::keyFilePath());
    QCOMPARE(settings.password(), QString(""));
    // Reading must not create a key file; only the lost key could open the stored text.
    QVERIFY(!QFile::exists(PasswordVault::keyFilePath()));
}

void TestSettings::nickTraces()
{
    const QString path = QVLSettings::storePath();
    // Runs one operation with the capturing handler installed and returns its messages. The list
    // is cleared first, so the counts below belong to that operation alone.
    auto traced = [](const std::function<void()>& operation) {
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(captureMessages);
        operation();
        qInstallMessageHandler(g_previousHandler);
        return g_messages;
    };
    QStringList lines = traced([] { settings.username(); });
    // The number, order and opening words of the traces are fixed here, so adding or rewording one
    // in username() or setUsername() breaks this test.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith("Debug return username filename") && lines.at(0).contains(path));
    QCOMPARE(lines.at(1), QString("Debug return empty username"));

    lines = traced([] { settings.setUsername("Tarquel"); });
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("Debug setusername values") && lines.at(0).contains("LoginNick") &&
            lines.at(0).contains("Tarquel"));
    QVERIFY(lines.at(1).startsWith("Debug setusername save values") && lines.at(1).contains("Tarquel"));
    QVERIFY(lines.at(2).startsWith("Debug setusername filename") && lines.at(2).contains(path));

    lines = traced([] { settings.username(); });
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).startsWith("Debug return username "));
}

int main(int argc, char** argv)
{
    // The whole run uses a private configuration and data tree; the child inherits it.
    const bool child = argc > 1 && qstrcmp(argv[1], "--read-password") == 0;
    // Declared outside the if so that the directory lives until main() returns; its destructor
    // then removes the whole tree.
    QScopedPointer<QTemporaryDir> home;
    // The child must not make a tree of its own, or it would look for the password in an empty
    // store.
    if (!child) {
        home.reset(new QTemporaryDir);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath("data")));
    }
    QCoreApplication app(argc, argv);
    // Applies to parent and child alike, so both use the key-file form and the child can read what
    // the parent stored.
    PasswordVault::setCredentialStoreEnabled(false);
    if (child) {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        // Exit code 0 means that the stored password equals the text on standard input and 1 that
        // it differs; anotherProcessReadsThePassword() relies on these two values.
        return settings.password() == QString::fromUtf8(in.readAll()) ? 0 : 1;
    }
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
