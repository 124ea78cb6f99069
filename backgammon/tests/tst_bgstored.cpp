// Server-stored matches at a test table: the seat-2 player stores the match, both clients restore
// it (seat 2 directly, seat 1 with the sides exchanged), a decided match ends at once, a damaged
// block is refused, and the prompt's No abandons the stored match on both sides.
#include "BGMatchFileNames.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGClicks.h"
#include "support/BGFakeTable.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>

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
    QVLGame* game(int seat) const { return seat == 1 ? a : b; }
    QVLGame* other(QVLGame* g) const { return g == a ? b : a; }
    // The panel through the empty query answer, then its Ok: both sides in the opening roll.
    void start(int length)
    {
        a->OnMatchQuery(0, 0, nullptr);
        a->chosenMatchLength = length;
        const QPoint ok = okPoint(a);
        click(a, ok.x(), ok.y());
        t.deliver();
    }
};

const QPoint kCube(680, 170);
const QPoint kResign(250, 425);
const QPoint kAccept(500, 200);

// What a side can do now: roll, move or finish its move, or answer an offer.
bool canAct(QVLGame* g)
{
    switch (g->ownPhase) {
    case PhaseOpeningRoll:
    case PhaseBeforeRoll:
        return g->ownButtons & 0x08;
    case PhaseMoving:
        return (g->ownButtons & 0x08) || g->FinishedMove_own() || g->getrealdice(0) > 0 || g->getrealdice(1) > 0;
    case PhaseAnswerDouble:
    case PhaseAnswerResign:
        return true;
    default:
        return false;
    }
}

QString state(QVLGame* g)
{
    return QStringLiteral("seat %1: phases %2/%3 buttons 0x%4 dice %5,%6 score %7-%8 of %9")
        .arg(g->ownSeat)
        .arg(g->ownPhase)
        .arg(g->oppPhase)
        .arg(quint8(g->ownButtons), 0, 16)
        .arg(g->getrealdice(0))
        .arg(g->getrealdice(1))
        .arg(g->getrealscore(0))
        .arg(g->getrealscore(1))
        .arg(g->getrealmatchlength());
}

bool matchOver(QVLGame* g)
{
    return g->ownPhase == PhaseMatchOver || g->ownPhase == PhaseMatchStart;
}

// One step of play at the table: an offer taken, else a roll, a checker or Done, else the clock
// moves on half a second. False once both sides have ended the match.
bool playStep(Table& m)
{
    if (matchOver(m.a) && matchOver(m.b))
        return false;
    for (QVLGame* g : {m.a, m.b}) {
        if (g->ownPhase == PhaseAnswerDouble || g->ownPhase == PhaseAnswerResign) {
            click(g, kAccept.x(), kAccept.y());
            m.t.deliver();
            return true;
        }
    }
    if (!actOnce(m.t, {m.a, m.b}, false))
        m.t.advance(500);
    return true;
}

// Plays until pred holds; false when it never does.
bool playUntil(Table& m, const std::function<bool()>& pred)
{
    for (int step = 0; step < 5000; ++step) {
        if (pred())
            return true;
        if (!playStep(m))
            return pred();
    }
    return false;
}

// The side on roll before its roll, with a checker already moved in this game (not the opening).
QVLGame* onRoll(Table& m)
{
    for (QVLGame* g : {m.a, m.b})
        if (g->ownPhase == PhaseBeforeRoll && (g->ownButtons & 0x08))
            return g;
    return nullptr;
}

// The winner two checkers from the end, the loser's checkers on its point 1 but those borne off.
void nearTheEnd(Table& m, QVLGame* winner, int loserOff)
{
    QVLGame* loser = m.other(winner);
    for (int i = 0; i < 26; ++i)
        winner->ownBoard[i] = loser->oppBoard[i] = loser->ownBoard[i] = winner->oppBoard[i] = 0;
    winner->ownBoard[0] = loser->oppBoard[0] = 13;
    winner->ownBoard[6] = loser->oppBoard[6] = 2;
    loser->ownBoard[1] = winner->oppBoard[1] = 15 - loserOff;
    loser->ownBoard[0] = winner->oppBoard[0] = loserOff;
}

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
    void damagedBlockRefused_data();
    void damagedBlockRefused();
    void finishReport_data();
    void finishReport();
    void nothingStoredOnceTheMatchIsOver_data();
    void nothingStoredOnceTheMatchIsOver();
    void restoredPhasesPlayOn_data();
    void restoredPhasesPlayOn();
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
    // A decided match is no longer stored; a block that an older client stored says 5 of 5.
    QByteArray block = bobStores(4);
    qToLittleEndian<qint32>(5, block.data() + 772);
    Table m;
    restore(m.a, block);
    // The end of the match ran (then, at seat 1, perhaps the panel for a new match).
    QVERIFY(m.a->ownPhase == PhaseMatchOver || m.a->ownPhase == PhaseMatchStart);
    QCOMPARE(m.a->getrealscore(1), 5);
}

void TestBGStored::damagedBlockRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QTest::newRow("cube exponent 9") << 784 << QByteArray("\x09\0\0\0", 4) << "cube exponent 9";
    QTest::newRow("match length 0") << 780 << QByteArray("\0\0", 2) << "match length 0";
}

// The member said Yes to the question; the block that comes is refused: the panel opens and the
// table chat says why the match did not come back.
void TestBGStored::damagedBlockRefused()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QByteArray block = bobStores();
    block.replace(offset, bytes.size(), bytes);
    Table m;
    int ours[2] = {1, 2};
    m.a->OnMatchQuery(0, 2, ours);
    m.t.queueAnswers({true});
    m.t.advance(1000);
    QVERIFY(m.t.seat(1)->services.contains("MatchRestore(1,2)"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(why));
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored block refused");
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: the stored match is not restored");
    restore(m.a, block);
    QVERIFY(!m.a->restoredMatch);
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->getrealscore(1), 0);
    QVERIFY(m.t.seat(1)->chat.contains(BGServer + "|The saved match could not be restored."));
}

void TestBGStored::finishReport_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("other");
    QTest::addColumn<QString>("places"); // Alice's (id 1), then Bob's; empty: no report
    QTest::addColumn<int>("roll");
    QTest::newRow("won") << 5 << 5 << 3 << "1,2" << 5;
    QTest::newRow("lost") << 5 << 2 << 6 << "2,1" << 5;
    QTest::newRow("equal scores: the reporting side second") << 3 << 3 << 3 << "2,1" << 3;
    QTest::newRow("37 points: the statistics line's roll 0") << 37 << 37 << 1 << "1,2" << 0;
    QTest::newRow("not decided") << 5 << 4 << 4 << "" << 0;
}

// Seat 1's report of a decided match: the ids ascending with their places and the length, the
// completion, and the match-length statistics line.
void TestBGStored::finishReport()
{
    QFETCH(int, length);
    QFETCH(int, own);
    QFETCH(int, other);
    QFETCH(QString, places);
    QFETCH(int, roll);
    Table m;
    m.a->setrealmatchlength(length);
    m.a->setrealscore(0, own);
    m.a->setrealscore(1, other);
    m.a->Do_RatedMatchFinish();
    const QStringList reports = m.t.seat(1)->services.filter(QRegularExpression("^Match(Finished|Complete)"));
    if (places.isEmpty()) {
        QVERIFY(reports.isEmpty());
        QVERIFY(m.t.seat(1)->database.isEmpty());
        return;
    }
    QCOMPARE(reports, QStringList({QStringLiteral("MatchFinished(1,2|%1|%2)").arg(places).arg(length),
                                   QStringLiteral("MatchComplete(1,2|%1|0)").arg(places)}));
    QCOMPARE(m.t.seat(1)->database,
             QStringList{QStringLiteral("update dicecount set count = count + 1 where gamename='BackgammonGame' and "
                                        "roll =%1 ")
                             .arg(roll)});
}

// Once the match is over nothing of it is stored: the site has dropped its copy, and a block
// stored now would be offered again at the pair's next meeting.
void TestBGStored::nothingStoredOnceTheMatchIsOver_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("other");
    QTest::addColumn<bool>("stored");
    QTest::newRow("under way") << 5 << 4 << 4 << true;
    QTest::newRow("won: the length is 0") << 0 << 5 << 0 << false;
    QTest::newRow("own score at the length") << 5 << 5 << 2 << false;
    QTest::newRow("other score past the length") << 5 << 1 << 6 << false;
}

void TestBGStored::nothingStoredOnceTheMatchIsOver()
{
    QFETCH(int, length);
    QFETCH(int, own);
    QFETCH(int, other);
    QFETCH(bool, stored);
    Table m;
    m.b->setrealmatchlength(length);
    m.b->setrealscore(0, own);
    m.b->setrealscore(1, other);
    m.b->Do_RatedMatchSave(false);
    QCOMPARE(m.t.seat(2)->storedBlocks.size(), stored ? 1 : 0);
    QCOMPARE(m.t.seat(2)->services.filter("MatchSave").size(), stored ? 1 : 0);
}

void TestBGStored::restoredPhasesPlayOn_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("byActor");
    // The actor: the side that moves, doubles, resigns, won the last game, moves in the Crawford game.
    for (const char* phase : {"mid-move", "cube offered", "resign offered", "between games", "Crawford"}) {
        QTest::addRow("%s, stored by the actor", phase) << QString::fromLatin1(phase) << true;
        QTest::addRow("%s, stored by the other side", phase) << QString::fromLatin1(phase) << false;
    }
}

// A match stored in one phase and restored at a new table: exactly one side may act (or both
// roll for the opening), and the match plays on to its end.
void TestBGStored::restoredPhasesPlayOn()
{
    QFETCH(QString, phase);
    QFETCH(bool, byActor);
    Table old;
    old.start(3);
    auto midMove = [&]() -> QVLGame* {
        for (QVLGame* g : {old.a, old.b}) {
            const bool played = g->getrealdice(0) < 0 || g->getrealdice(1) < 0;
            if (g->ownPhase == PhaseMoving && played && !g->FinishedMove_own())
                return g;
        }
        return nullptr;
    };
    QVLGame* actor = nullptr;
    if (phase == "between games" || phase == "Crawford") {
        // The first game ends: the side on roll bears off its last two checkers, a single game
        // or (for the Crawford game next) a gammon.
        QVERIFY(playUntil(old, [&] { return onRoll(old) != nullptr; }));
        QVLGame* w = onRoll(old);
        nearTheEnd(old, w, phase == "Crawford" ? 0 : 1);
        script(w, 6, 6);
        click(w, rollPoint(false).x(), rollPoint(false).y());
        old.t.deliver();
        for (int i = 0; i < 2; ++i) {
            click(w, placePoint(6, false).x(), placePoint(6, false).y());
            old.t.deliver();
        }
        QCOMPARE(w->ownPhase, int(PhaseOpeningRoll));
        QCOMPARE(old.other(w)->ownPhase, int(PhaseLocked));
        actor = w;
        if (phase == "Crawford") {
            old.t.advance(2000);
            QVERIFY(playUntil(old, [&] { return midMove() != nullptr; }));
            actor = midMove();
            QVERIFY(old.a->TestCrawfordRule() && old.b->TestCrawfordRule());
        }
    } else if (phase == "mid-move") {
        QVERIFY(playUntil(old, [&] { return midMove() != nullptr; }));
        actor = midMove();
    } else {
        QVERIFY(playUntil(old, [&] { return onRoll(old) != nullptr; }));
        actor = onRoll(old);
        const bool cube = phase == "cube offered";
        if (cube) {
            old.t.queueAnswers({true});
            click(actor, kCube.x(), kCube.y());
        } else {
            old.t.queueChoices({0});
            click(actor, kResign.x(), kResign.y());
        }
        old.t.deliver();
        QCOMPARE(old.other(actor)->ownPhase, int(cube ? PhaseAnswerDouble : PhaseAnswerResign));
    }
    QVLGame* storer = byActor ? actor : old.other(actor);
    storer->Do_RatedMatchSave(false);
    QVERIFY(!old.t.seat(storer->ownUserId)->storedBlocks.isEmpty());
    const QByteArray block = old.t.seat(storer->ownUserId)->storedBlocks.last();

    Table fresh;
    restore(fresh.a, block);
    restore(fresh.b, block);
    fresh.t.deliver();
    const QString both = state(fresh.a) + " / " + state(fresh.b);
    QVERIFY2(fresh.a->restoredMatch && fresh.b->restoredMatch, qPrintable(both));
    QCOMPARE(fresh.a->getrealscore(0), old.a->getrealscore(0));
    QCOMPARE(fresh.a->getrealscore(1), old.a->getrealscore(1));
    QCOMPARE(fresh.b->getrealscore(0), old.b->getrealscore(0));
    const bool opening = fresh.a->ownPhase == PhaseOpeningRoll && fresh.b->ownPhase == PhaseOpeningRoll;
    const int acting = int(canAct(fresh.a)) + int(canAct(fresh.b));
    QVERIFY2(opening ? acting == 2 : acting == 1, qPrintable(both));
    if (phase == "between games")
        QVERIFY2(opening, qPrintable(both));
    if (phase == "Crawford")
        QVERIFY(fresh.a->TestCrawfordRule() && fresh.b->TestCrawfordRule());

    QVERIFY2(playUntil(fresh, [&] { return matchOver(fresh.a) && matchOver(fresh.b); }),
             qPrintable(state(fresh.a) + " / " + state(fresh.b)));
    // The loser's side keeps the winner's score, at the match length.
    QVERIFY(qMax(fresh.a->getrealscore(1), fresh.b->getrealscore(1)) >= 3);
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
        QCOMPARE(m.t.seat(1)->services, QStringList{"MatchQuery(1)"});
    }
}

void TestBGStored::ratedLobbyRestoresWithoutPrompt()
{
    const QByteArray block = bobStores();
    // Seat 1 asks for the stored match as soon as seat 2 is ready, without the query.
    Table m(0x100);
    QVERIFY(m.t.seat(1)->services.contains("MatchRestore(1,2)"));
    QVERIFY(!m.t.seat(1)->services.join(' ').contains("MatchQuery"));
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
    QVERIFY(u.t.seat(1)->services.contains("MatchQuery(1)"));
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
