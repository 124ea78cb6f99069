// Two clients at one test table play by clicks: the match-start panel, the opening roll, whole
// games to the last checker, the ends of games and of a match. Clicks go through the lobby's
// hot-spot test and then to the game, as the game page sends them.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGClicks.h"
#include "support/BGFakeTable.h"
#include "support/BGTestHome.h"

#include "FakeHost.h"
#include "LobbySession.h"
#include "TraceRecorder.h"

#include "QVLImageProvider.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

QList<int> codes(const BGFakeTable& t, int from, int first = 0)
{
    QList<int> out;
    for (int i = first; i < t.wire.size(); ++i)
        if (t.wire[i].from == from)
            out << t.wire[i].code;
    return out;
}

int countSent(const BGFakeTable& t, int from, int code)
{
    return int(std::count_if(t.wire.begin(), t.wire.end(),
                             [&](const BGFakeTable::Wire& w) { return w.from == from && w.code == code; }));
}

bool sameBoards(const QVLGame* a, const QVLGame* b)
{
    for (int i = 0; i < 26; ++i)
        if (a->ownBoard[i] != b->oppBoard[i] || a->oppBoard[i] != b->ownBoard[i])
            return false;
    return true;
}

// Alice (1) at seat 1 and Bob (2) at seat 2, seated as the lobby reports them.
struct Table {
    BGFakeTable t;
    QVLGame* a = nullptr;
    QVLGame* b = nullptr;

    explicit Table(const char* options) : t(options)
    {
        a = t.join(1, "Alice", 1, 1);
        a->UserEnter(1, const_cast<char*>("Alice"), 1);
        t.deliver();
        b = t.join(2, "Bob", 2, 2);
        a->UserEnter(2, const_cast<char*>("Bob"), 2);
        b->UserEnter(1, const_cast<char*>("Alice"), 1);
        b->UserEnter(2, const_cast<char*>("Bob"), 2);
        t.deliver();
    }
    QVLGame* game(int seat) const { return seat == 1 ? a : b; }
    QVLGame* other(QVLGame* g) const { return g == a ? b : a; }
    void setFlat(bool flat) { a->flatBoard = b->flatBoard = flat; }
    // From the panel to both sides in the opening roll.
    void start()
    {
        const QPoint ok = okPoint(a);
        click(a, ok.x(), ok.y());
        t.deliver();
    }
    // Both boards from the seat-1 side's view: own and other side's checkers, each side in its own numbering.
    void setBoards(const int* aOwn, const int* bOwn)
    {
        for (int i = 0; i < 26; ++i) {
            a->ownBoard[i] = b->oppBoard[i] = aOwn[i];
            b->ownBoard[i] = a->oppBoard[i] = bOwn[i];
        }
    }
    // The given side is to roll, the other waits.
    void toRoll(QVLGame* g)
    {
        QVLGame* o = other(g);
        g->ownPhase = PhaseBeforeRoll;
        g->oppPhase = PhaseOpponentTurn;
        g->ownTurn = true;
        g->ownButtons = qint8(quint8(g->ownButtons) | 0x08);
        o->ownPhase = PhaseOpponentTurn;
        o->oppPhase = PhaseBeforeRoll;
        o->ownTurn = false;
    }
};

// The games draw on canvases of their own while the scope lives.
struct ProviderScope {
    ProviderScope() { qvlImageProvider = &provider; }
    ~ProviderScope() { qvlImageProvider = previous; }
    QVLImageProvider* previous = qvlImageProvider;
    QVLImageProvider provider;
};

// One action by whichever side can act; false when neither can.
bool act(Table& m, bool flat)
{
    return actOnce(m.t, {m.a, m.b}, flat);
}

// Visible differences against a golden picture: fonts differ between machines in thin strokes,
// a misplaced checker or die in solid blocks.
struct Difference {
    int pixels = 0;
    int densestBlock = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    const int block = 16;
    const int across = (a.width() + block - 1) / block;
    QVector<int> blocks(across * ((a.height() + block - 1) / block));
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qRed(la[x]) - qRed(lb[x])) > 48 || qAbs(qGreen(la[x]) - qGreen(lb[x])) > 48 ||
                qAbs(qBlue(la[x]) - qBlue(lb[x])) > 48) {
                ++d.pixels;
                d.densestBlock = qMax(d.densestBlock, ++blocks[(y / block) * across + x / block]);
            }
        }
    }
    return d;
}

} // namespace

class TestBGPlay : public QObject
{
    Q_OBJECT

public:
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void panelAndStart_data();
    void panelAndStart();
    void panelThroughEmptyQuery();
    void clockMatchStart();
    void opening_data();
    void opening();
    void wholeGameByClicks_data();
    void wholeGameByClicks();
    void endings_data();
    void endings();
    void fivePointMatch_data();
    void fivePointMatch();
    void endStatesHandedOver_data();
    void endStatesHandedOver();
    void honestMatchesTaken_data();
    void honestMatchesTaken();
    void screenshots_data();
    void screenshots();
};

void TestBGPlay::panelAndStart_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("length");
    QTest::newRow("bot play") << QByteArray("BP") << 3;
    QTest::newRow("bot play, no hit") << QByteArray("BP,NH") << 1;
}

void TestBGPlay::panelAndStart()
{
    QFETCH(QByteArray, options);
    QFETCH(int, length);
    Table m(options.constData());
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->chosenMatchLength, length);
    QCOMPARE(countSent(m.t, 1, MSG_READYTOSTART), 1);
    QCOMPARE(countSent(m.t, 2, MSG_READYTOSTART), 1);
    QVERIFY(m.t.seat(1)->services.contains("MatchQuery(1)"));

    const int first = m.t.wire.size();
    m.start();
    const QList<int> sent = codes(m.t, 1, first);
    const int newMatch = sent.indexOf(MSG_NEWMATCH);
    const int matchLength = sent.indexOf(MSG_MATCHLENGTH);
    QVERIFY(newMatch >= 0 && matchLength > newMatch);
    for (const auto& w : m.t.wire)
        if (w.code == MSG_MATCHLENGTH)
            QCOMPARE(w.value, length);
    for (QVLGame* g : {m.a, m.b}) {
        QCOMPARE(g->ownPhase, int(PhaseOpeningRoll));
        QCOMPARE(g->oppPhase, int(PhaseOpeningRoll));
        QCOMPARE(g->getrealmatchlength(), length);
        QVERIFY(g->ownButtons & 0x08);
    }
    // The no-hit room names its rule in the options line on both sides.
    if (options.contains("NH"))
        QVERIFY(m.t.seat(2)->chat.contains("Match Options|No Hit"));
    else
        QVERIFY(!m.t.seat(2)->chat.join('\n').contains("Match Options"));
}

void TestBGPlay::panelThroughEmptyQuery()
{
    Table m("");
    QCOMPARE(m.a->ownPhase, int(PhaseIdle));
    QVERIFY(m.t.seat(1)->services.contains("MatchQuery(1)"));
    m.a->OnMatchQuery(0, 0, nullptr);
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->chosenMatchLength, 3);
    // The seat-2 client never shows the panel.
    m.b->OnMatchQuery(0, 0, nullptr);
    QCOMPARE(m.b->ownPhase, int(PhaseIdle));
    m.start();
    QCOMPARE(m.b->ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(m.b->getrealmatchlength(), 3);
}

void TestBGPlay::clockMatchStart()
{
    Table m("MC");
    m.a->OnMatchQuery(0, 0, nullptr);
    click(m.a, 400, 130); // the clock row
    QVERIFY(m.a->matchClockOn);
    click(m.a, 480, 180); // preset 2, "Casual"
    QCOMPARE(defaultClockIndex, 2);
    for (int i = 0; i < 4; ++i)
        click(m.a, 495, 80); // up arrow
    QCOMPARE(m.a->chosenMatchLength, 7);
    m.start();
    int value = 0;
    for (const auto& w : m.t.wire)
        if (w.code == MSG_MATCHLENGTH)
            value = w.value;
    QCOMPARE(value, 0x02000107);
    QVERIFY(m.b->matchClockOn);
    QCOMPARE(m.b->getrealmatchlength(), 7);
    QCOMPARE(m.a->gameHeight, 514);
    QCOMPARE(m.b->gameHeight, 514);
    QVERIFY(m.t.seat(1)->chat.contains("Match Options|Match Clock On"));
    QVERIFY(m.t.seat(2)->chat.contains("Match Options|Match Clock On"));
}

void TestBGPlay::opening_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("aliceDie");
    QTest::addColumn<int>("bobDie");
    QTest::newRow("3D 6 against 1") << false << 6 << 1;
    QTest::newRow("flat 6 against 1") << true << 6 << 1;
    QTest::newRow("3D 1 against 6") << false << 1 << 6;
    QTest::newRow("3D 3 against 3") << false << 3 << 3;
    QTest::newRow("flat 3 against 3") << true << 3 << 3;
}

void TestBGPlay::opening()
{
    QFETCH(bool, flat);
    QFETCH(int, aliceDie);
    QFETCH(int, bobDie);
    Table m("BP");
    m.start();
    m.setFlat(flat);
    script(m.a, aliceDie, 5);
    script(m.b, bobDie, 5);
    const QPoint roll = rollPoint(flat);
    click(m.a, roll.x(), roll.y());
    m.t.deliver();
    QCOMPARE(m.a->ownPhase, int(PhaseOpeningRolled));
    QCOMPARE(m.b->oppPhase, int(PhaseOpeningRolled));
    // A second click on the Roll button does nothing.
    click(m.a, roll.x(), roll.y());
    click(m.b, roll.x(), roll.y());
    m.t.deliver();
    if (aliceDie == bobDie) {
        for (QVLGame* g : {m.a, m.b}) {
            QCOMPARE(g->ownPhase, int(PhaseOpeningRoll));
            QVERIFY(g->ownButtons & 0x08);
            QCOMPARE(g->getrealdice(0), 0);
            QVERIFY(m.t.timerRunning(g->ownUserId, 100));
        }
        m.t.advance(2000);
        QVERIFY(!m.t.timerRunning(1, 100));
        return;
    }
    QVLGame* winner = aliceDie > bobDie ? m.a : m.b;
    QVLGame* loser = m.other(winner);
    QCOMPARE(winner->ownPhase, int(PhaseMoving));
    QCOMPARE(winner->getrealdice(0), qMax(aliceDie, bobDie));
    QCOMPARE(winner->getrealdice(1), qMin(aliceDie, bobDie));
    QCOMPARE(loser->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(loser->oppPhase, int(PhaseMoving));
    // Only the winner acts: the loser's Roll button does nothing now.
    click(loser, roll.x(), roll.y());
    QCOMPARE(loser->ownPhase, int(PhaseOpponentTurn));
}

void TestBGPlay::wholeGameByClicks_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("3D") << false;
    QTest::newRow("flat") << true;
}

void TestBGPlay::wholeGameByClicks()
{
    QFETCH(bool, flat);
    Table m("BP");
    m.setFlat(flat);
    m.a->chosenMatchLength = 5;
    m.start();
    int steps = 0;
    int rehashes = 0;
    while (m.a->getrealscore(0) == 0 && m.a->getrealscore(1) == 0) {
        QVERIFY2(++steps < 3000, "the game did not end");
        const int before = m.t.wire.size();
        if (!act(m, flat)) {
            QVERIFY(m.a->ownPhase != PhaseMoving && m.b->ownPhase != PhaseMoving);
            m.t.advance(500);
            continue;
        }
        for (int i = before; i < m.t.wire.size(); ++i)
            rehashes += m.t.wire[i].code == MSG_2REHASH;
        QVERIFY2(sameBoards(m.a, m.b), qPrintable(QStringLiteral("boards differ after step %1").arg(steps)));
    }
    QVERIFY(rehashes > 10);
    QVERIFY(countSent(m.t, 1, MSG_ENDMOVE) > 5);
    QVERIFY(countSent(m.t, 2, MSG_ENDMOVE) > 5);
    // Both sides agree on the score and start the next game by their timers.
    QCOMPARE(m.a->getrealscore(0), m.b->getrealscore(1));
    QCOMPARE(m.a->getrealscore(1), m.b->getrealscore(0));
    const int points = m.a->getrealscore(0) + m.a->getrealscore(1);
    QVERIFY(points >= 1 && points <= 3);
    QVLGame* winner = m.a->getrealscore(0) > 0 ? m.a : m.b;
    QVLGame* loser = m.other(winner);
    QCOMPARE(m.t.timerPeriod(winner->ownUserId, 103), 1500);
    QCOMPARE(m.t.timerPeriod(loser->ownUserId, 103), 2000);
    QCOMPARE(winner->ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(loser->ownPhase, int(PhaseLocked));
    m.t.advance(2000);
    for (QVLGame* g : {m.a, m.b}) {
        QCOMPARE(g->ownPhase, int(PhaseOpeningRoll));
        QVERIFY(g->ownButtons & 0x08);
        QCOMPARE(g->ownBoard[6], 5);
        QCOMPARE(g->ownBoard[0], 0);
    }
    QVERIFY(!m.t.timerRunning(1, 103));
    QVERIFY(!m.t.timerRunning(2, 103));
}

namespace
{

// Boards from the side that bears off: two checkers on its point 6 and 13 off; the loser's
// checkers as the row gives them.
struct Ending {
    int loserOff;
    int loserOnBar;
    int loserInWinnersHome; // on the loser's point 20
};

} // namespace

void TestBGPlay::endings_data()
{
    QTest::addColumn<int>("winnerSeat");
    QTest::addColumn<int>("off");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("home");
    QTest::addColumn<int>("cube");
    QTest::addColumn<int>("points");
    QTest::newRow("single") << 1 << 1 << 0 << 0 << 0 << 1;
    QTest::newRow("single, loser on the bar") << 1 << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("gammon") << 1 << 0 << 0 << 0 << 0 << 2;
    QTest::newRow("backgammon, bar") << 1 << 0 << 1 << 0 << 0 << 3;
    QTest::newRow("backgammon, home board") << 1 << 0 << 0 << 1 << 0 << 3;
    QTest::newRow("gammon, cube 2") << 1 << 0 << 0 << 0 << 1 << 4;
    QTest::newRow("seat 2 wins a gammon") << 2 << 0 << 0 << 0 << 0 << 2;
    QTest::newRow("seat 2 wins a backgammon") << 2 << 0 << 0 << 1 << 0 << 3;
}

void TestBGPlay::endings()
{
    QFETCH(int, winnerSeat);
    QFETCH(int, off);
    QFETCH(int, bar);
    QFETCH(int, home);
    QFETCH(int, cube);
    QFETCH(int, points);
    for (bool flat : {false, true}) {
        Table m("BP");
        m.a->chosenMatchLength = 7;
        m.start();
        m.setFlat(flat);
        QVLGame* w = m.game(winnerSeat);
        QVLGame* l = m.other(w);
        int wb[26] = {}, lb[26] = {};
        wb[0] = 13;
        wb[6] = 2;
        lb[0] = off;
        lb[25] = bar;
        lb[20] = home;
        lb[1] = 15 - off - bar - home;
        if (winnerSeat == 1)
            m.setBoards(wb, lb);
        else
            m.setBoards(lb, wb);
        w->cubeExponent = l->cubeExponent = cube;
        m.toRoll(w);
        script(w, 6, 6);
        const QPoint roll = rollPoint(flat);
        click(w, roll.x(), roll.y());
        m.t.deliver();
        QCOMPARE(w->ownPhase, int(PhaseMoving));
        for (int i = 0; i < 2; ++i) {
            const QPoint p = placePoint(6, flat);
            click(w, p.x(), p.y());
            m.t.deliver();
        }
        QCOMPARE(w->getrealscore(0), points);
        QCOMPARE(l->getrealscore(1), points);
        QCOMPARE(w->ownPhase, int(PhaseOpeningRoll));
        QCOMPARE(l->ownPhase, int(PhaseLocked));
        QCOMPARE(w->ownBoard[6], 5);
        QCOMPARE(l->ownBoard[6], 5);
        QCOMPARE(w->cubeExponent, 0);
        QCOMPARE(l->lastGameWinner, 1);
        QCOMPARE(w->lastGameWinner, 0);
        QVERIFY(m.t.seat(w->ownUserId)->notes.filter("ReportFinalResults").isEmpty());
    }
}

// The winner rolls 6-6 and bears off the two checkers left on the 6 point.
static void bearOffLastTwo(Table& m, QVLGame* w)
{
    m.toRoll(w);
    script(w, 6, 6);
    const QPoint roll = rollPoint(false);
    click(w, roll.x(), roll.y());
    m.t.deliver();
    const QPoint p = placePoint(6, false);
    click(w, p.x(), p.y());
    click(w, p.x(), p.y());
    m.t.deliver();
}

void TestBGPlay::fivePointMatch_data()
{
    QTest::addColumn<int>("winnerSeat");
    QTest::addColumn<bool>("byResign");
    QTest::newRow("seat 1 bears off") << 1 << false;
    QTest::newRow("seat 2 bears off") << 2 << false;
    QTest::newRow("seat 1 takes a resignation") << 1 << true;
    QTest::newRow("seat 2 takes a resignation") << 2 << true;
}

// A gammon, a gammon and a single game (borne off, or resigned by the loser): 2, 4 and then 5
// points. The last game's stored-match traffic goes through the games' own host services to a
// lobby connection, and the test server says what came.
void TestBGPlay::fivePointMatch()
{
    QFETCH(int, winnerSeat);
    QFETCH(bool, byResign);
    ProviderScope provider;
    LobbySession lobby;
    QVERIFY(lobby.ok);
    QVERIFY(lobby.setPermissions(0xFFFFFFFFu));
    FakeHost host;
    host.comm = &lobby.comm;

    Table m("BP");
    m.a->chosenMatchLength = 5;
    m.start();
    QVLGame* w = m.game(winnerSeat);
    QVLGame* l = m.other(w);
    const int loserOff[3] = {0, 0, 1};
    QStringList wire;
    for (int game = 0; game < 3; ++game) {
        int wb[26] = {}, lb[26] = {};
        wb[0] = 13;
        wb[6] = 2;
        lb[0] = loserOff[game];
        lb[1] = 15 - loserOff[game];
        if (winnerSeat == 1)
            m.setBoards(wb, lb);
        else
            m.setBoards(lb, wb);
        if (game < 2) {
            bearOffLastTwo(m, w);
            QCOMPARE(m.t.timerPeriod(w->ownUserId, 103), 1500);
            QCOMPARE(m.t.timerPeriod(l->ownUserId, 103), 2000);
            m.t.advance(1500);
            QCOMPARE(w->ownPhase, int(PhaseOpeningRoll));
            QCOMPARE(l->ownPhase, int(PhaseLocked));
            m.t.advance(500);
            QCOMPARE(l->ownPhase, int(PhaseOpeningRoll));
            continue;
        }
        m.t.viaHost = true;
        m.a->tableNumber = m.b->tableNumber = m.t.tableNumber;
        wire = lobby.received([&] {
            if (byResign) {
                m.toRoll(l);
                l->ownButtons = qint8(l->ownButtons | 0x40);
                m.t.queueChoices({0});
                click(l, 250, 425);
                m.t.deliver();
                QCOMPARE(w->ownPhase, int(PhaseAnswerResign));
                click(w, 500, 200);
                m.t.deliver();
                return;
            }
            bearOffLastTwo(m, w);
        });
        // A stored block as its size only.
        for (QString& line : wire)
            if (line.startsWith("CM_MATCH_SAVE"))
                line = "CM_MATCH_SAVE" + line.mid(line.lastIndexOf(" |"));
    }
    QCOMPARE(w->getrealscore(0), 5); // the winner's own score stays
    QCOMPARE(w->getrealscore(1), 0);
    QCOMPARE(w->getrealmatchlength(), 0);
    QCOMPARE(l->getrealscore(1), 5);
    QVERIFY(!m.t.timerRunning(1, 103) && !m.t.timerRunning(2, 103));
    // Only the winner reports.
    QCOMPARE(m.t.seat(w->ownUserId)->notes.filter("ReportFinalResults").size(), 1);
    QVERIFY(m.t.seat(l->ownUserId)->notes.filter("ReportFinalResults").isEmpty());

    // On the wire: the winner's places (ids ascending, 1 for the winner) with the match length,
    // the completion and the statistics line; the loser drops the stored copy after its own last
    // store; nothing is stored once the match is over.
    const QString places = winnerSeat == 1 ? QStringLiteral("1,2") : QStringLiteral("2,1");
    const QStringList end = lobby.expand({
        QStringLiteral("CM_MATCH_FINISHED longs=1,2 shorts=7,5,%1 to=%S kind=0x0").arg(places),
        QStringLiteral("CM_MATCH_COMPLETE longs=1,2 shorts=7,0,%1 to=%S kind=0x0").arg(places),
        QStringLiteral("CM_CALL_DATABASE strings=\"update dicecount set count = count + 1 where "
                       "gamename='BackgammonGame' and roll =5 \" longs=7,1001 shorts=0 to=%S kind=0x0 |84"),
        QStringLiteral("CM_MATCH_CANCELLED longs=1,2 shorts=7 to=%S kind=0x0"),
    });
    const int finished = wire.indexOf(QRegularExpression("^CM_MATCH_FINISHED.*"));
    QVERIFY2(finished >= 0 && wire.mid(finished) == end,
             qPrintable(QStringLiteral("got\n%1\nwant from the finish\n%2").arg(wire.join('\n'), end.join('\n'))));

    // The panel returns to seat 1 whoever won, on the click that ends the result box; seat 2 waits.
    QCOMPARE(m.a->ownPhase, int(PhaseMatchOver));
    click(m.a, 400, 300);
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(m.a->chosenMatchLength, 5);
    QCOMPARE(m.b->ownPhase, int(PhaseMatchOver));
    // A new match from the panel starts both sides again.
    m.t.viaHost = false;
    m.start();
    QCOMPARE(m.b->ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(m.b->getrealscore(0), 0);
    QCOMPARE(m.b->getrealscore(1), 0);
}

void TestBGPlay::endStatesHandedOver_data()
{
    QTest::addColumn<int>("winnerSeat");
    QTest::newRow("seat 1 wins") << 1;
    QTest::newRow("seat 2 wins") << 2;
}

// A 3-point match ended by a gammon on a cube of 2, 4-0. Each side hands its end state to a
// watcher who comes afterwards: the winner's without the match length, the loser's with the
// winner's score past it. Both pass the state check, and the watcher takes each.
void TestBGPlay::endStatesHandedOver()
{
    QFETCH(int, winnerSeat);
    Table m("BP");
    m.a->chosenMatchLength = 3;
    m.start();
    QVLGame* w = m.game(winnerSeat);
    QVLGame* l = m.other(w);
    int wb[26] = {}, lb[26] = {};
    wb[0] = 13;
    wb[6] = 2;
    lb[1] = 15;
    if (winnerSeat == 1)
        m.setBoards(wb, lb);
    else
        m.setBoards(lb, wb);
    w->cubeExponent = l->cubeExponent = 1;
    bearOffLastTwo(m, w);
    QCOMPARE(w->ownPhase, int(PhaseMatchOver));
    QCOMPARE(l->ownPhase, int(PhaseMatchOver));
    QCOMPARE(w->getrealmatchlength(), 0);
    QCOMPARE(l->getrealscore(1), 4);

    for (QVLGame* g : {w, l}) {
        const int watcherId = 10 + g->ownSeat;
        QVLGame* watcher = m.t.join(watcherId, "Walt", -g->ownSeat, 2);
        watcher->UserEnter(1, const_cast<char*>("Alice"), 1);
        watcher->UserEnter(2, const_cast<char*>("Bob"), 2);
        const int sentBefore = m.t.wire.size();
        g->UserEnter(watcherId, const_cast<char*>("Walt"), -g->ownSeat);
        QByteArray state;
        for (int i = sentBefore; i < m.t.wire.size(); ++i)
            if (m.t.wire[i].from == g->ownUserId && m.t.wire[i].code == MSG_GAMESTATE)
                state = m.t.wire[i].data;
        BGGameStateData s;
        QVERIFY(BGGameMsgCodec::readGameState(state.constData(), state.size(), &s));
        QVERIFY(BGRangeCheck::gameStateFits(s, "end state"));
        m.t.deliver();
        QCOMPARE(watcher->getrealmatchlength(), g->getrealmatchlength());
        QCOMPARE(watcher->getrealscore(0), g->getrealscore(0));
        QCOMPARE(watcher->getrealscore(1), g->getrealscore(1));
        QCOMPARE(watcher->ownPhase, g->ownPhase);
    }
}

namespace
{

enum HonestEnd { LastChecker, TimeOutWin, ClockTimeOut };

// What a run of honest matches showed: the states seen after every step on both players and the
// watcher, the hand-overs taken, and the states in play with one score at the match length.
struct Tally {
    int steps = 0;
    int states = 0;
    int handOvers = 0;
    int singleAtLength = 0;
};

bool atRest(int phase)
{
    return phase == PhaseIdle || phase == PhaseMatchOver || phase == PhaseMatchStart;
}

// The game's state as it stands passes the rule for a side in play.
QString playFault(const QVLGame* g, Tally* tally)
{
    if (atRest(g->ownPhase) && atRest(g->oppPhase))
        return QString();
    const int length = g->getrealmatchlength();
    const int own = g->getrealscore(0);
    const int opp = g->getrealscore(1);
    if ((own == length) != (opp == length))
        ++tally->singleAtLength;
    if (length <= 0 || own < 0 || opp < 0 || own > length || opp > length || (own == length && opp == length))
        return QStringLiteral("user %1 in play at %2-%3 of %4, phases %5/%6")
            .arg(g->ownUserId)
            .arg(own)
            .arg(opp)
            .arg(length)
            .arg(g->ownPhase)
            .arg(g->oppPhase);
    return QString();
}

// Newcomers at a table of their own, whose options are the match table's (they set the room's
// globals): for each seat a player who sits down at the other seat and one who comes to watch it.
struct Newcomers {
    explicit Newcomers(const QByteArray& options) : side(options.constData())
    {
        for (int seat : {1, 2}) {
            players[seat] = side.place(100 + seat, "Newcomer", 3 - seat);
            watchers[seat] = side.place(110 + seat, "Wes", -seat);
        }
    }
    BGFakeTable side;
    QVLGame* players[3] = {};
    QVLGame* watchers[3] = {};
};

// The player's state goes to a newcomer at the other seat and to one who watches the sender's
// seat, each a game made fresh: both take it as it stands.
QString handOver(BGFakeTable& table, Newcomers& n, QVLGame* from, int otherId)
{
    const int seat = from->ownSeat;
    QVLGame* p = n.players[seat];
    QVLGame* w = n.watchers[seat];
    for (QVLGame* g : {p, w})
        g->Do_Initialize(g->ownUserId, g->ownNick, g->ownSeat);
    p->gameStateTaken = false;
    p->seatUserIds[1] = from->ownUserId;
    w->seatUserIds[0] = from->ownUserId;
    w->seatUserIds[1] = otherId;
    const int newPlayer = p->ownUserId, newWatcher = w->ownUserId;
    const int first = table.wire.size();
    from->SendCurrentGameStats(newPlayer);
    from->SendCurrentGameStats(newWatcher);
    for (int i = first; i < table.wire.size(); ++i) {
        const BGFakeTable::Wire& m = table.wire[i];
        QVLGame* to = m.to == newPlayer ? p : m.to == newWatcher ? w : nullptr;
        QByteArray data = m.data;
        if (to)
            to->GetGameMsg(m.from, m.code, m.value, data.isEmpty() ? nullptr : data.data(), data.size());
    }
    table.pending.clear(); // none of the newcomers sits at the match's table
    n.side.wire.clear();
    n.side.pending.clear();
    const bool playerTook = p->gameStateTaken && p->getrealmatchlength() == from->getrealmatchlength() &&
                            p->getrealscore(0) == from->getrealscore(1) &&
                            p->getrealscore(1) == from->getrealscore(0) && p->ownPhase == from->oppPhase &&
                            p->oppPhase == from->ownPhase;
    const bool watcherTook =
        w->getrealmatchlength() == from->getrealmatchlength() && w->getrealscore(0) == from->getrealscore(0) &&
        w->getrealscore(1) == from->getrealscore(1) && w->ownPhase == from->ownPhase && w->oppPhase == from->oppPhase;
    if (playerTook && watcherTook)
        return QString();
    return QStringLiteral("hand-over from user %1 at %2-%3 of %4, phases %5/%6: player %7, watcher %8")
        .arg(from->ownUserId)
        .arg(from->getrealscore(0))
        .arg(from->getrealscore(1))
        .arg(from->getrealmatchlength())
        .arg(from->ownPhase)
        .arg(from->oppPhase)
        .arg(playerTook ? "took it" : "did not")
        .arg(watcherTook ? "took it" : "did not");
}

} // namespace

void TestBGPlay::honestMatchesTaken_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cubeTo");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("matches");
    QTest::newRow("1 point, two matches") << 1 << 0 << int(LastChecker) << 2;
    QTest::newRow("5 points, the cube to 2") << 5 << 1 << int(LastChecker) << 1;
    QTest::newRow("64 points, the cube to 64") << 64 << 6 << int(LastChecker) << 1;
    QTest::newRow("5 points, a time-out win") << 5 << 0 << int(TimeOutWin) << 1;
    QTest::newRow("3 points, a clock time-out") << 3 << 0 << int(ClockTimeOut) << 1;
}

// Whole matches between two clients by their own actions, with a watcher of seat 2 following
// the table: after every step each side's state passes the rule for a side in play and is
// handed over to a newcomer and a new watcher, who take it; no message is refused.
void TestBGPlay::honestMatchesTaken()
{
    QFETCH(int, length);
    QFETCH(int, cubeTo);
    QFETCH(int, end);
    QFETCH(int, matches);
    Table m("BP");
    m.setFlat(false);
    QVLGame* w = m.t.join(9, "Walt", -2, 2);
    w->UserEnter(1, const_cast<char*>("Alice"), 1);
    w->UserEnter(2, const_cast<char*>("Bob"), 2);
    for (QVLGame* g : {m.a, m.b})
        g->UserEnter(9, const_cast<char*>("Walt"), -2);
    m.t.deliver();
    // Made before the match's options are chosen: a new game reads the room's defaults.
    Newcomers newcomers(m.t.options);
    // The clock preset index is the room's, shared by every game: the next test finds it as it was.
    const auto restorePreset = qScopeGuard([before = defaultClockIndex] { defaultClockIndex = before; });
    if (end == TimeOutWin) {
        m.a->moveTimerOn = true;
        for (QVLGame* g : {m.a, m.b}) {
            g->moveTimerBase = 5000;
            g->moveTimerRandom = 0;
        }
    } else if (end == ClockTimeOut) {
        m.a->matchClockOn = true;
        defaultClockIndex = 1;
        for (QVLGame* g : {m.a, m.b, w}) {
            g->clockPresets[1][0] = 2;
            g->clockPresets[1][1] = 2;
        }
    }

    TraceRecorder traces;
    Tally tally;
    for (int match = 0; match < matches; ++match) {
        if (match > 0) {
            click(m.a, 400, 300); // the result box ends, the panel returns
            QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
        }
        m.a->chosenMatchLength = length;
        m.start();
        for (QVLGame* g : {m.a, m.b, w}) {
            QCOMPARE(g->getrealmatchlength(), length);
            QCOMPARE(g->ownPhase, int(PhaseOpeningRoll));
        }
        int idle = 0;
        int highestCube = 0;
        while (m.a->ownPhase != PhaseMatchOver || m.b->ownPhase != PhaseMatchOver) {
            QVERIFY2(++tally.steps < 20000, "the match did not end");
            QVERIFY2(idle < 400, "nobody could act");
            QVLGame* answering = nullptr;
            QVLGame* roller = nullptr;
            for (QVLGame* g : {m.a, m.b}) {
                if (g->ownPhase == PhaseAnswerDouble || g->ownPhase == PhaseAnswerTimeout)
                    answering = g;
                if (g->ownPhase == PhaseBeforeRoll)
                    roller = g;
            }
            // A time-out falls only when the side on roll waits for its move timer or clock.
            const bool waitOut = end != LastChecker && tally.steps > 60 && roller;
            if (answering) {
                if (answering->ownPhase == PhaseAnswerDouble)
                    answering->AnswerDouble(true);
                else
                    answering->AnswerTimeout(true);
                m.t.deliver();
            } else if (roller && roller->cubeExponent < cubeTo &&
                       (roller->cubeExponent == 0 || roller->cubeOwner == 0) &&
                       roller->doubleBar(0) == QVLGame::DoubleAllowed) {
                m.t.queueAnswers({true});
                roller->DoACube();
                m.t.deliver();
            } else if (waitOut || !act(m, false)) {
                m.t.advance(500);
                ++idle;
            } else {
                idle = 0;
            }
            for (QVLGame* g : {m.a, m.b, w}) {
                ++tally.states;
                const QString fault = playFault(g, &tally);
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
            }
            for (QVLGame* g : {m.a, m.b}) {
                const QString fault = handOver(m.t, newcomers, g, m.other(g)->ownUserId);
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
                ++tally.handOvers;
            }
            QCOMPARE(traces.linesContaining("ignored"), QStringList());
            highestCube = qMax(highestCube, m.a->cubeExponent);
        }
        QVLGame* winner = m.a->getrealmatchlength() == 0 ? m.a : m.b;
        QVERIFY(winner->getrealscore(0) >= length);
        QCOMPARE(m.other(winner)->getrealscore(1), winner->getrealscore(0));
        QCOMPARE(highestCube, cubeTo);
        QCOMPARE(w->ownPhase, int(PhaseMatchOver));
        QCOMPARE(w->getrealscore(winner == m.b ? 0 : 1), winner->getrealscore(0));
    }
    const int endCode = end == TimeOutWin ? MSG_ACCEPT_TIMEOUT_RESIGN : end == ClockTimeOut ? MSG_MATCH_OVER : 0;
    if (endCode)
        QCOMPARE(countSent(m.t, 1, endCode) + countSent(m.t, 2, endCode), 1);
    qInfo("%d steps, %d states, %d hand-overs taken, %d in play with one score at the length", tally.steps,
          tally.states, tally.handOvers, tally.singleAtLength);
    QCOMPARE(tally.singleAtLength, 0);
}

void TestBGPlay::screenshots_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("3D") << false;
    QTest::newRow("flat") << true;
}

// A game in progress, reached by clicks, as each player's page shows it.
void TestBGPlay::screenshots()
{
    QFETCH(bool, flat);
    QVLImageProvider provider;
    QVLImageProvider* previous = qvlImageProvider;
    qvlImageProvider = &provider;
    {
        Table m("BP");
        m.setFlat(flat);
        m.a->chosenMatchLength = 5;
        m.start();
        for (QVLGame* g : {m.a, m.b}) {
            g->tableNumber = m.t.tableNumber;
            g->SetGameSize(flat ? 793 : 788, flat ? 468 : 479);
            g->soundOn = false;
            // Each side's own checkers in the first colour, the other side's in the second.
            g->stone1 = g->flatStone1 = 0;
            g->stone2 = g->flatStone2 = 1;
        }
        script(m.a, 6, 3);
        script(m.b, 2, 3);
        for (int step = 0; step < 14; ++step) {
            if (!act(m, flat))
                m.t.advance(500);
        }
        // Stop while Alice is in the middle of a move, so that her page shows dice and buttons.
        for (int guard = 0; guard < 40 && !(m.a->ownPhase == PhaseMoving && m.a->turnMoves[0].from != 0); ++guard) {
            if (!act(m, flat))
                m.t.advance(500);
        }
        QCOMPARE(m.a->ownPhase, int(PhaseMoving));
        for (QVLGame* g : {m.a, m.b}) {
            g->MainDraw();
            QSize size;
            const QImage drawn = provider.requestPixmap(QStringLiteral("red/%1").arg(m.t.tableNumber), &size, QSize())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            QCOMPARE(drawn.size(), QSize(flat ? 793 : 788, flat ? 468 : 479));
            const QString file = QDir(qEnvironmentVariable("QVL_SOURCE_DIR"))
                                     .filePath(QStringLiteral("backgammon/tests/golden/play-%1-seat%2.png")
                                                   .arg(flat ? "flat" : "3d")
                                                   .arg(g->ownSeat));
            if (qEnvironmentVariableIntValue("QVL_UPDATE_GOLDEN"))
                QVERIFY(drawn.save(file, "PNG"));
            const QImage golden = QImage(file).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!golden.isNull(), qPrintable(file));
            QCOMPARE(golden.size(), drawn.size());
            const Difference d = compare(drawn, golden);
            const QString what = QStringLiteral("%1 pixels differ from %2, up to %3 in one block")
                                     .arg(d.pixels)
                                     .arg(file)
                                     .arg(d.densestBlock);
            QVERIFY2(d.pixels < drawn.width() * drawn.height() / 50, qPrintable(what));
            QVERIFY2(d.densestBlock < 16 * 16 * 7 / 10, qPrintable(what));
        }
    }
    qvlImageProvider = previous;
}

QTEST_MAIN(TestBGPlay)
#include "tst_bgplay.moc"
