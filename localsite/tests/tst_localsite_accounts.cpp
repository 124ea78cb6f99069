// Accounts of the local site: first login registers, later logins must match, PBKDF2 against the
// RFC 7914 vector, nick rules, and a store that cannot be read is never overwritten.
#include "LocalAccounts.h"
#include "LocalMatchStore.h"
#include "LocalSiteTestKit.h"

#include <QDirIterator>
#include <QProcess>

// Checks account storage at three levels: LocalAccounts on its own, a whole LocalSite inside this
// process, and the built program as a child process. The tests that store anything make their own
// temporary folder, so no slot depends on another having run first. What was written is judged
// from outside, through a second store object or from the files themselves. A slot ending in _data
// fills a table, and Qt Test then runs the slot of the same name once per row.
class TestLocalSiteAccounts : public QObject
{
    Q_OBJECT

private slots:
    void pbkdf2MatchesTheReferenceVector()
    {
        // RFC 7914, section 11: PBKDF2-HMAC-SHA256, "passwd" / "salt", 1 iteration, first 32 bytes.
        QCOMPARE(LocalAccounts::hashPassword("passwd", "salt", 1).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    }

    // Nicks are matched without regard to case while passwords are not: "alice" opens the account
    // of "Alice", but "S3cret" does not match "s3cret".
    void registerThenCheck()
    {
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1000);
        QVERIFY(accounts.load());
        uint32_t first = 0, again = 0, other = 0;
        QCOMPARE(accounts.login("Alice", "s3cret", &first), LocalAccounts::Result::Registered);
        QCOMPARE(accounts.login("alice", "s3cret", &again), LocalAccounts::Result::Granted);
        QCOMPARE(again, first);
        QCOMPARE(accounts.login("ALICE", "S3cret"), LocalAccounts::Result::WrongPassword);
        QCOMPARE(accounts.login("bob", "x", &other), LocalAccounts::Result::Registered);
        QVERIFY(other != first);

        // A second store over the same folder sees only what login() has already put on disk,
        // since the test never asks for a save. The count of 2 also shows that the refused "ALICE"
        // login added no account.
        LocalAccounts reloaded(dir.path(), 1000);
        QVERIFY(reloaded.load());
        QCOMPARE(reloaded.count(), 2);
        QCOMPARE(reloaded.login("alice", "s3cret", &again), LocalAccounts::Result::Granted);
        QCOMPARE(again, first);
        // The spelling used at registration is kept, though later logins wrote the nick in lower
        // case.
        QCOMPARE(reloaded.nickOf(first), QStringLiteral("Alice"));
        QFile file(dir.filePath("accounts.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3cret"));
    }

    void nickRules_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Zoe_2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("pipe splits listing fields") << "a|b" << false;
        QTest::newRow("leading blank") << " zoe" << false;
        QTest::newRow("control") << "zo\ne" << false;
        // 24 characters is the limit: this row is one over it and the next row sits exactly on it.
        QTest::newRow("too long for a stored match") << QString(25, 'x') << false;
        QTest::newRow("longest") << QString(24, 'x') << true;
        QTest::newRow("markup") << "<b>x</b>" << false;
        QTest::newRow("a lone less-than") << "a<b" << false;
        QTest::newRow("a greater-than") << "a>b" << false;
        QTest::newRow("an ampersand") << "a&amp;b" << false;
    }
    void nickRules()
    {
        QFETCH(QString, nick);
        QFETCH(bool, valid);
        QCOMPARE(LocalAccounts::validNick(nick), valid);
    }

    void unreadableStoreIsNeverOverwritten()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("accounts.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        // Closing flushes the text to disk before load() reads it, and lets the same QFile be
        // opened again for reading below.
        file.close();
        LocalAccounts accounts(dir.path(), 1000);
        QVERIFY(!accounts.load());
        QCOMPARE(accounts.login("alice", "pw"), LocalAccounts::Result::StoreFailed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{ not json"));
        // The site refuses to start on it rather than losing the accounts.
        LocalSite site(LocalTestConfig(dir.path()));
        QString error;
        QVERIFY(!site.Start(&error));
        QVERIFY(error.contains("accounts"));
    }

    // Accounts and stored matches are for the user alone: the data folder 0700, its files 0600, a
    // folder left open by an older run closed at start.
    void dataFolderIsTheUsersOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new folder") << false;
        QTest::newRow("open folder of an older run") << true;
    }
    void dataFolderIsTheUsersOnly()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        // Two levels that do not exist yet, so in the first row the site has to create the path
        // itself. The temporary folder would prove little, as Qt already creates it for the owner
        // alone.
        const QString data = dir.filePath(QStringLiteral("site/data"));
        if (existing) {
            QVERIFY(QDir().mkpath(data));
            // This is mode 0755: everyone may list and enter the folder until the site starts.
            QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther));
        }
        LocalSite site(LocalTestConfig(data));
        QString error;
        QVERIFY2(site.Start(&error), qPrintable(error));
        // The login and the saved match each leave a file behind, which gives the walk below
        // something to check.
        QCOMPARE(site.Accounts().login("alice", "pw"), LocalAccounts::Result::Registered);
        QVERIFY(site.Matches().save(LocalMatchStore::Match{{1001, 1002}, 0, 0, QByteArray("match")}));
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFileDevice::Permissions user = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Qt also reports what the current user may do as separate flags, so a plain comparison
        // with the owner's bits would fail. The mask keeps only owner, group and other.
        QCOMPARE(QFileInfo(data).permissions() & (others | user), user);
        QDirIterator it(data, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            QVERIFY2(!(entry.permissions() & others), qPrintable(entry.filePath()));
            // Subfolders are held to the same rule as files but are not counted, so the minimum of
            // two below cannot be met by folders alone.
            files += entry.isFile();
        }
        QVERIFY(files >= 2); // accounts.json and the stored match
        QCOMPARE(QFileInfo(QDir(data).filePath(QStringLiteral("accounts.json"))).permissions() & (others | user),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    void programPrintsThePortsItTook()
    {
        QTemporaryDir dir;
        QProcess site;
        site.setProgram(QStringLiteral(QVL_LOCALSITE_EXE));
        site.setArguments({"--data", dir.path(), "--web-port", "0", "--friends-port", "0", "--bots-port", "0",
                           "--social-port", "0", "--rated-port", "0", "--no-gnubg"});
        site.start();
        QVERIFY(site.waitForStarted());
        QByteArray out;
        // The macro evaluates its expression again on each try, so out grows by whatever has
        // arrived since. The port lines parsed below are expected to be there once the URL marker
        // is.
        QTRY_VERIFY_WITH_TIMEOUT((out += site.readAllStandardOutput()).contains("QVL_SITE_URL="), 20000);
        const QRegularExpression web(QStringLiteral("web 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpressionMatch m = web.match(QString::fromLatin1(out));
        QVERIFY2(m.hasMatch(), out.constData());
        QVERIFY(m.captured(1).toInt() > 0);
        // One line for each of the bots, social and rated ports given as arguments.
        QCOMPARE(out.count("room "), 3);
        QVERIFY(out.contains("friends 127.0.0.1:"));
        // On Unix this sends SIGTERM, so the exit code of 0 asks the program to handle the signal
        // and end by itself.
        site.terminate();
        QVERIFY(site.waitForFinished(10000));
        QCOMPARE(site.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLocalSiteAccounts)
#include "tst_localsite_accounts.moc"
