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
    // Until the client has printed n lines starting with prefix; every transcript on failure.
    bool expect(E2EClient* c, const QString& prefix, int n = 1, int ms = kStepMs)
    {
        if (waitForLine(*c, prefix, ms, n) && !c->failed())
            return true;
        qWarning().noquote() << rig.transcripts();
        return false;
    }
    QStringList stored() const { return QDir(rig.data->filePath("matches")).entryList(QDir::Files); }

    E2ESiteRig rig;
};

void TestE2EStored::init()
{
    QVERIFY(rig.makeFolders());
    QString error;
    QVERIFY2(rig.startSite(&error), qPrintable(error));
}

void TestE2EStored::cleanup()
{
    rig.stop();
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
        E2EClient* alice = rig.client("Alice", room, aliceSteps);
        E2EClient* bob = rig.client("Bob", room, bobSteps);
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
                         qPrintable(rig.transcripts()));
        }
        // Both sides have sent all they will: nothing of the match is stored.
        QVERIFY2(stored().isEmpty(), qPrintable(stored().join(' ') + "\n" + rig.transcripts()));
        rig.clients.clear();
    }
}

QTEST_GUILESS_MAIN(TestE2EStored)
#include "tst_e2e_stored.moc"
