// Server-stored matches at a test table: the seat-2 player stores the match, both clients restore
// it (seat 2 directly, seat 1 with the sides exchanged), a decided match ends at once, a damaged
// block is refused, and the prompt's No abandons the stored match on both sides.
#include "BGMatchFileNames.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGFakeTable.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace
{

QTemporaryDir* home = nullptr;

struct Table {
    BGFakeTable t;
    QVLGame* a = nullptr;
    QVLGame* b = nullptr;
    // lobbyType: as the lobby reports it (0x100: a rated lobby).
    explicit Table(unsigned int lobbyType = 0)
    {
        t.lobbyType = lobbyType;
        a = t.join(1, "Alice", 1, 1);
        b = t.join(2, "Bob", 2, 2);
        for (QVLGame* g : {a, b}) {
            g->UserEnter(1, const_cast<char*>("Alice"), 1);
            g->UserEnter(2, const_cast<char*>("Bob"), 2);
        }
        t.deliver();
    }
};

// Bob (seat 2) on roll in a 5-point match at 2-1, Alice owning the cube at 2, the clock on.
QByteArray bobStores(int ownScore = 2)
{
    Table m;
    QVLGame* b = m.b;
    b->ownPhase = PhaseBeforeRoll;
    b->oppPhase = PhaseOpponentTurn;
    b->ownTurn = true;
    std::fill(std::begin(b->ownBoard), std::end(b->ownBoard), 0);
    std::fill(std::begin(b->oppBoard), std::end(b->oppBoard), 0);
    b->ownBoard[6] = 10;
    b->ownBoard[0] = 5;
    b->oppBoard[13] = 14;
    b->oppBoard[25] = 1;
    b->setrealscore(0, ownScore);
    b->setrealscore(1, 1);
    b->setrealmatchlength(5);
    b->cubeExponent = 1;
    b->cubeOwner = 1;
    b->matchClockOn = true;
    b->matchClock.Initialize(9, 375);
    b->matchClock.oppReserveLeft = 200;
    defaultClockIndex = 2;
    b->Do_RatedMatchSave(false);
    defaultClockIndex = 0;
    const auto& blocks = m.t.seat(2)->storedBlocks;
    return blocks.isEmpty() ? QByteArray() : blocks.last();
}

void restore(QVLGame* g, QByteArray block)
{
    g->OnMatchRestore(0, nullptr, 0, 0, block.size(), block.data());
}

QString autosave(QVLGame* g)
{
    return BGMatchFileNames::autosave(g->GetFilePath(1));
}

bool sentTo(const BGFakeTable& t, int from, int to, int code)
{
    return std::any_of(t.wire.begin(), t.wire.end(),
                       [&](const BGFakeTable::Wire& w) { return w.from == from && w.to == to && w.code == code; });
}

} // namespace

class TestBGStored : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedBySeat2RestoredOnBoth();
    void decidedMatchEndsAtOnce();
    void damagedBlockRefused();
    void emptyAnswerOpensPanel();
    void promptNoAbandonsBoth();
    void keyMismatchGivesNoPrompt_data();
    void keyMismatchGivesNoPrompt();
    void ratedLobbyRestoresWithoutPrompt();
    void playerInfoFromOpponentOnly();
    void doRestoreMessageFromOpponentOnly();
};

void TestBGStored::initTestCase()
{
    home = new QTemporaryDir;
    QVERIFY(home->isValid());
    qputenv("HOME", home->path().toUtf8());
}

void TestBGStored::cleanupTestCase()
{
    delete home;
    home = nullptr;
}

void TestBGStored::storedBySeat2RestoredOnBoth()
{
    const QByteArray block = bobStores();
    QCOMPARE(block.size(), 2080);
    QCOMPARE(QByteArray(block.constData() + 936), QByteArray("Bob"));
    QCOMPARE(qFromLittleEndian<qint32>(block.constData() + 456), 2);

    Table m;
    restore(m.b, block);
    restore(m.a, block);
    m.t.deliver();
    QVERIFY(m.a->restoredMatch && m.b->restoredMatch);
    // Seat 2 directly.
    QCOMPARE(m.b->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.b->getrealscore(0), 2);
    QCOMPARE(m.b->getrealscore(1), 1);
    QCOMPARE(m.b->cubeOwner, 1);
    QVERIFY(m.b->ownButtons & 0x48);
    QVERIFY(!(m.b->ownButtons & 0x20));
    QVERIFY(m.t.timerRunning(2, 107));
    // Seat 1 with the sides exchanged: the same position from its side.
    QCOMPARE(m.a->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.a->oppPhase, int(PhaseBeforeRoll));
    QVERIFY(!m.a->ownTurn);
    QCOMPARE(m.a->getrealscore(0), 1);
    QCOMPARE(m.a->getrealscore(1), 2);
    QCOMPARE(m.a->getrealmatchlength(), 5);
    QCOMPARE(m.a->cubeExponent, 1);
    QCOMPARE(m.a->cubeOwner, 0);
    for (int i = 0; i < 26; ++i) {
        QCOMPARE(m.a->ownBoard[i], m.b->oppBoard[i]);
        QCOMPARE(m.a->oppBoard[i], m.b->ownBoard[i]);
    }
    QVERIFY(!(m.a->ownButtons & (0x08 | 0x20 | 0x04)));
    QVERIFY(m.t.timerRunning(1, 110));
    // The clock swapped.
    QCOMPARE(m.b->matchClock.oppReserveLeft, 200);
    QCOMPARE(m.a->matchClock.ownReserveLeft, 200);
    QCOMPARE(m.a->matchClock.oppReserveLeft, 375);
    QCOMPARE(defaultClockIndex, 2);
    defaultClockIndex = 0;
    for (int seat : {1, 2})
        QVERIFY(m.t.seat(seat)->chat.contains(BGServer + "|Your match has automatically been restored."));
    // A restored match is never reported as started again.
    m.a->Do_RatedMatchStart();
    QVERIFY(m.t.seat(1)->services.filter("MatchStart").isEmpty());
}

void TestBGStored::decidedMatchEndsAtOnce()
{
    const QByteArray block = bobStores(5);
    Table m;
    restore(m.a, block);
    // The end of the match ran (then, at seat 1, perhaps the panel for a new match).
    QVERIFY(m.a->ownPhase == PhaseMatchOver || m.a->ownPhase == PhaseMatchStart);
    QCOMPARE(m.a->getrealscore(1), 5);
}

void TestBGStored::damagedBlockRefused()
{
    QByteArray block = bobStores();
    block.replace(784, 4, QByteArray("\x09\0\0\0", 4));
    Table m;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cube exponent 9"));
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored block refused");
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: the stored match is not restored");
    restore(m.a, block);
    QVERIFY(!m.a->restoredMatch);
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->getrealscore(1), 0);
}

void TestBGStored::emptyAnswerOpensPanel()
{
    Table m;
    m.a->OnMatchRestore(0, nullptr, 0, 0, 0, nullptr);
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    m.b->OnMatchRestore(0, nullptr, 0, 0, 0, nullptr);
    QCOMPARE(m.b->ownPhase, int(PhaseIdle));
}

void TestBGStored::promptNoAbandonsBoth()
{
    Table m;
    // Both clients keep an autosave of the stored match.
    for (QVLGame* g : {m.a, m.b}) {
        g->ML_WriteFile();
        QVERIFY2(QFile::exists(autosave(g)), qPrintable(autosave(g)));
    }
    QVERIFY(autosave(m.a) != autosave(m.b));
    int ours[2] = {1, 2};
    m.a->OnMatchQuery(0, 2, ours);
    QVERIFY(m.t.timerRunning(1, 109));
    m.t.queueAnswers({false});
    m.t.advance(1000);
    QVERIFY(m.t.seat(1)->services.contains("MatchCancel(1,2)"));
    QVERIFY(sentTo(m.t, 1, 2, MSG_REMOVESAVEDFILE));
    m.t.deliver();
    QVERIFY(!QFile::exists(autosave(m.a)));
    QVERIFY(!QFile::exists(autosave(m.b)));
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->chosenMatchLength, 3);

    // Yes asks the server for the block.
    Table y;
    y.a->OnMatchQuery(0, 2, ours);
    y.t.queueAnswers({true});
    y.t.advance(1000);
    QVERIFY(y.t.seat(1)->services.contains("MatchRestore(1,2)"));
}

void TestBGStored::keyMismatchGivesNoPrompt_data()
{
    QTest::addColumn<int>("multiTable");
    QTest::addColumn<QVector<int>>("stored");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("another pair") << 0 << QVector<int>{1, 3} << false;
    QTest::newRow("one of us with another") << 0 << QVector<int>{2, 5} << false;
    QTest::newRow("ours among others") << 0 << QVector<int>{1, 3, 1, 2} << true;
    QTest::newRow("ours at another table") << 1 << QVector<int>{1, 2, -8} << false;
    QTest::newRow("ours at this table") << 1 << QVector<int>{1, 2, -7} << true;
    QTest::newRow("a count that splits a key") << 0 << QVector<int>{1} << false;
}

void TestBGStored::keyMismatchGivesNoPrompt()
{
    QFETCH(int, multiTable);
    QFETCH(QVector<int>, stored);
    QFETCH(bool, prompt);
    Table m;
    m.a->multiTableOn = multiTable;
    m.a->OnMatchQuery(0, stored.size(), stored.data());
    QCOMPARE(m.t.timerRunning(1, 109), prompt);
    m.t.advance(1000);
    QCOMPARE(m.t.seat(1)->boxes.filter("Previous Match Found").size(), prompt ? 1 : 0);
    if (!prompt) {
        QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
        QVERIFY(m.t.seat(1)->services.isEmpty());
    }
}

void TestBGStored::ratedLobbyRestoresWithoutPrompt()
{
    const QByteArray block = bobStores();
    // Seat 1 asks for the stored match as soon as seat 2 is ready, without the query.
    Table m(0x100);
    QVERIFY(m.t.seat(1)->services.contains("MatchRestore(1,2)"));
    QVERIFY(!m.t.seat(1)->notes.join(' ').contains("MatchQuery"));
    restore(m.a, block);
    restore(m.b, block);
    m.t.advance(2000);
    QVERIFY(m.a->restoredMatch && m.b->restoredMatch);
    QCOMPARE(m.a->getrealscore(1), 2);
    QCOMPARE(m.b->getrealscore(0), 2);
    QVERIFY(m.t.seat(1)->boxes.isEmpty());
    QVERIFY(m.t.seat(2)->boxes.isEmpty());
    // An unrated lobby asks the server which matches are stored.
    Table u;
    QVERIFY(u.t.seat(1)->notes.contains("MatchQuery(1,0)"));
    QVERIFY(u.t.seat(1)->services.filter("MatchRestore").isEmpty());
}

void TestBGStored::playerInfoFromOpponentOnly()
{
    Table m;
    m.a->ML_WriteFile();
    QVERIFY(QFile::exists(autosave(m.a)));
    QByteArray info("Server maintenance at noon");
    // A watcher's (user 9) text is not shown.
    m.a->GetGameMsg(9, MSG_PLAYER_INFO, 0, info.data(), info.size());
    QVERIFY(m.t.seat(1)->boxes.isEmpty());
    m.a->GetGameMsg(2, MSG_PLAYER_INFO, 0, info.data(), info.size());
    QCOMPARE(m.t.seat(1)->boxes, QStringList{"0|Server maintenance at noon|Game Alert"});
    QVERIFY(QFile::exists(autosave(m.a)));
    // The cancel text deletes the own autosave too, only from the other player.
    QByteArray cancelled("Your opponent cancelled a previously saved Match");
    m.a->GetGameMsg(9, MSG_PLAYER_INFO, 0, cancelled.data(), cancelled.size() + 1);
    QVERIFY(QFile::exists(autosave(m.a)));
    m.a->GetGameMsg(2, MSG_PLAYER_INFO, 0, cancelled.data(), cancelled.size() + 1);
    QCOMPARE(m.t.seat(1)->boxes.size(), 2);
    QVERIFY(!QFile::exists(autosave(m.a)));
}

void TestBGStored::doRestoreMessageFromOpponentOnly()
{
    QByteArray block = bobStores();
    Table m;
    // From a watcher (user 9): ignored.
    m.a->Do_Receive_Player(9, MSG_DORESTORE, 0, block.data(), block.size());
    QCOMPARE(m.a->getrealscore(1), 0);
    m.a->Do_Receive_Player(2, MSG_DORESTORE, 0, block.data(), block.size());
    QCOMPARE(m.a->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.a->getrealscore(1), 2);
    QCOMPARE(m.a->getrealscore(0), 1);
    // A damaged one from the opponent changes nothing.
    Table d;
    block.replace(460, 4, QByteArray("\x28\0\0\0", 4));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("phase depth 40"));
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored block refused");
    d.a->Do_Receive_Player(2, MSG_DORESTORE, 0, block.data(), block.size());
    QCOMPARE(d.a->getrealscore(1), 0);
}

QTEST_MAIN(TestBGStored)
#include "tst_bgstored.moc"
