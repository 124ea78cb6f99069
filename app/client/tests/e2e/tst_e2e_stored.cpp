// Matches played to their end by two real clients on the local site leave nothing stored: in the
// plain and in the rated room, by bearing off (several matches in a row: the two sides' last
// messages reach the site in either order) and by an accepted resignation. The same pair sits
// down again and gets the match-start panel, with no restore question and no match restored.
#include "E2EClients.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Long enough for a busy two-core machine.
constexpr int kStepMs = 60000;
constexpr int kMatchMs = 240000;

int count(const E2EClient& c, const QString& prefix)
{
    int n = 0;
    for (const QString& l : c.lines)
        n += l.startsWith(prefix);
    return n;
}

} // namespace

class TestE2EStored : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void finishedMatchesLeaveNothingStored_data();
    void finishedMatchesLeaveNothingStored();

private:
    QProcessEnvironment siteEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QVL_SITE_URL", site->SiteUrl());
        env.insert("QVL_FRIENDS_PORT", QString::number(site->FriendsPort()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }
    E2EClient* client(const QString& nick, const QString& room, const QStringList& steps)
    {
        auto* c = new E2EClient(nick + QString::number(clients.size()), *homes);
        clients.push_back(std::unique_ptr<E2EClient>(c));
        c->start(QStringLiteral(QVL_E2E_CLIENT),
                 QStringList{"--nick", nick, "--password", nick + "-Pw-9", "--room", room, "--step-seconds", "40"} +
                     steps,
                 siteEnv());
        return c;
    }
    QString transcripts() const
    {
        QString out;
        for (const auto& c : clients)
            out += c->transcript() + "\n";
        return out;
    }
    // Until the client has printed n lines starting with prefix; every transcript on failure.
    bool expect(E2EClient* c, const QString& prefix, int n = 1, int ms = kStepMs)
    {
        (void)QTest::qWaitFor([&] { return count(*c, prefix) >= n || c->failed(); }, ms);
        if (count(*c, prefix) >= n && !c->failed())
            return true;
        qWarning().noquote() << transcripts();
        return false;
    }
    QStringList stored() const { return QDir(data->filePath("matches")).entryList(QDir::Files); }

    QTemporaryDir* data = nullptr;
    QTemporaryDir* homes = nullptr;
    LocalSite* site = nullptr;
    std::vector<std::unique_ptr<E2EClient>> clients;
};

void TestE2EStored::init()
{
    data = new QTemporaryDir;
    homes = new QTemporaryDir;
    QVERIFY(data->isValid() && homes->isValid());
    site = new LocalSite(LocalTestConfig(data->path()));
    QString error;
    QVERIFY2(site->Start(&error), qPrintable(error));
}

void TestE2EStored::cleanup()
{
    clients.clear();
    delete site;
    site = nullptr;
    delete homes;
    delete data;
    homes = data = nullptr;
}

void TestE2EStored::finishedMatchesLeaveNothingStored_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("byResign");
    QTest::addColumn<int>("matches");
    QTest::newRow("plain room, borne off") << "Social" << false << 3;
    QTest::newRow("rated room, borne off") << "Rated" << false << 3;
    QTest::newRow("plain room, resigned") << "Social" << true << 1;
    QTest::newRow("rated room, resigned") << "Rated" << true << 1;
}

// One-point matches in a row, each by the pair seated anew (new clients), and then once more
// seated: the panel, no question, nothing restored, nothing stored.
void TestE2EStored::finishedMatchesLeaveNothingStored()
{
    QFETCH(QString, room);
    QFETCH(bool, byResign);
    QFETCH(int, matches);
    for (int i = 0; i <= matches; ++i) {
        const bool last = i == matches;
        QStringList aliceSteps{"see:Bob", "sit:1:1", "taken:1:2", "start", "panel"};
        if (!last) {
            aliceSteps << "length:1"
                       << "ok";
            // Alice resigns the match at her first roll; Bob takes it.
            if (byResign)
                aliceSteps << "resign:1";
            aliceSteps << "play";
        }
        aliceSteps << "wait:bye"
                   << "quit";
        QStringList bobSteps{"see:Alice", "taken:1:1", "sit:1:2", "start"};
        if (!last)
            bobSteps << "play";
        bobSteps << "wait:bye"
                 << "quit";
        E2EClient* alice = client("Alice", room, aliceSteps);
        E2EClient* bob = client("Bob", room, bobSteps);
        QVERIFY(expect(alice, "OK game 1"));
        QVERIFY(expect(bob, "OK game 1"));
        // No stored match of the pair: the match-start panel, without a question.
        QVERIFY(expect(alice, "OK panel"));
        if (!last) {
            QVERIFY(expect(alice, "OK match started length=1"));
            if (byResign)
                QVERIFY(expect(alice, "OK resign accepted points=1 score=0-1"));
            QVERIFY(expect(alice, "OK match over", 1, kMatchMs));
            QVERIFY(expect(bob, "OK match over", 1, kMatchMs));
        }
        for (E2EClient* c : {alice, bob})
            c->say("bye");
        for (E2EClient* c : {alice, bob}) {
            QVERIFY2(waitForExit(*c, kStepMs), qPrintable(c->transcript()));
            QVERIFY2(c->process.exitCode() == 0 && !c->failed(), qPrintable(c->transcript()));
            for (const QString& l : c->lines)
                QVERIFY2(!l.startsWith("BOX Previous Match Found") && !l.startsWith("OK restored"),
                         qPrintable(transcripts()));
        }
        // Both sides have sent all they will: nothing of the match is stored.
        QVERIFY2(stored().isEmpty(), qPrintable(stored().join(' ') + "\n" + transcripts()));
        clients.clear();
    }
}

QTEST_GUILESS_MAIN(TestE2EStored)
#include "tst_e2e_stored.moc"
