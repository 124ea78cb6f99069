// The one range check for peer, room, stored and settings values, and the least payload lengths.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGStates.h"
#include "GmPhs.h"

#include <QtTest>

// Checks that BGRangeCheck accepts each value at its limits and refuses it just past them, through
// Qt Test tables. Single values, text fields, payload lengths and whole game states each get a
// data slot that fills rows and a test slot that runs once for each row. The limits and lengths
// stand here as plain numbers, so a changed rule must be changed here too. Game states start from
// one valid position, take one row's change, and pass through BGGameMsgCodec to bytes and back
// before the check sees them.
class TestBGRangeCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it calls ranges_data() to build the table, then ranges()
    // once for each row. Renaming one of a pair without the other leaves the test without its
    // rows.
    void ranges_data();
    void ranges();
    void orZeroTraces();
    void texts_data();
    void texts();
    void payloads_data();
    void payloads();
    void gameStates_data();
    void gameStates();
};

void TestBGRangeCheck::ranges_data()
{
    // The kind is held as a plain int, so the table needs no registered enum type and can also
    // carry numbers outside the list of kinds.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inRange");

    // Both limits are inclusive: low and high themselves must be accepted.
    struct Row {
        const char* name;
        BGRangeCheck::Kind kind;
        int low;
        int high;
    };
    const Row rows[] = {
        {"board index", BGRangeCheck::BoardIndex, 0, 25},
        {"move from", BGRangeCheck::MoveFrom, 1, 25},
        {"move to", BGRangeCheck::MoveTo, 0, 24},
        {"die slot", BGRangeCheck::DieSlot, 0, 3},
        {"hit point", BGRangeCheck::HitPoint, 0, 24},
        {"die value", BGRangeCheck::DieValue, 1, 6},
        {"opening die", BGRangeCheck::OpeningDie, 0, 6},
        {"cube exponent", BGRangeCheck::CubeExponent, 0, 6},
        {"match length", BGRangeCheck::MatchLength, 1, 64},
        {"clock preset", BGRangeCheck::ClockPreset, 0, 3},
        {"phase depth", BGRangeCheck::PhaseDepth, 0, 11},
        {"stone", BGRangeCheck::StoneColour, 0, 5},
        {"flat stone", BGRangeCheck::FlatStoneColour, 0, 7},
        {"board colour", BGRangeCheck::BoardColour, 0, 2},
        {"stored die", BGRangeCheck::StoredDie, -6, 6},
        {"move record from", BGRangeCheck::MoveRecordFrom, 0, 25},
        {"phase", BGRangeCheck::Phase, 0, 23},
        {"cube owner", BGRangeCheck::CubeOwner, 0, 1},
    };
    // Each kind gives six rows. Die value, with limits 1 and 6, accepts 1 and 6 and refuses 0, 7
    // and both extremes of int.
    for (const Row& r : rows) {
        // The name becomes a QByteArray because two C strings can't be joined with +. Qt Test
        // copies the row name, so the joined temporary may go at the end of the line.
        const QByteArray n(r.name);
        QTest::newRow(n + " low") << int(r.kind) << r.low << true;
        QTest::newRow(n + " high") << int(r.kind) << r.high << true;
        QTest::newRow(n + " below") << int(r.kind) << r.low - 1 << false;
        QTest::newRow(n + " above") << int(r.kind) << r.high + 1 << false;
        QTest::newRow(n + " min int") << int(r.kind) << std::numeric_limits<int>::min() << false;
        QTest::newRow(n + " max int") << int(r.kind) << std::numeric_limits<int>::max() << false;
    }
    // 0 lies inside the limits of most kinds above, so here the refusal has to come from the kind
    // and not from the value.
    QTest::newRow("no such kind") << int(BGRangeCheck::KindCount) << 0 << false;
    QTest::newRow("negative kind") << -1 << 0 << false;
}

void TestBGRangeCheck::ranges()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(bool, inRange);
    const auto k = BGRangeCheck::Kind(kind);
    QCOMPARE(BGRangeCheck::inRange(k, value), inRange);
    // The expected warning must be announced before orZero() runs. Qt Test fails the row if an
    // announced message never comes, so this also proves that a refusal is logged.
    if (!inRange)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("out of range, ignored"));
    // A refused value becomes 0 even where 0 is itself outside the limits: match length 65 gives
    // 0, though the lowest length is 1. Callers can't take the result as being in range.
    QCOMPARE(BGRangeCheck::orZero(k, value, "test"), inRange ? value : 0);
}

void TestBGRangeCheck::orZeroTraces()
{
    // A plain string has to match the whole message, unlike the pattern used in ranges(), so this
    // pins the wording: the caller's context, the kind's name and the value. 3 is one above the
    // highest board colour.
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored options: board colour 3 out of range, ignored");
    QCOMPARE(BGRangeCheck::orZero(BGRangeCheck::BoardColour, 3, "stored options"), 0);
}

void TestBGRangeCheck::texts_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    // The length is passed because QByteArray would otherwise stop at the first zero byte and drop
    // what follows it.
    QTest::newRow("terminated early") << QByteArray("ab\0xx", 5) << 5 << true;
    QTest::newRow("terminator in last byte") << QByteArray("abcd\0", 5) << 5 << true;
    QTest::newRow("no terminator") << QByteArray("abcde", 5) << 5 << false;
    // The zero byte is at index 5, but a size of 5 covers only indexes 0 to 4, so it must not
    // count.
    QTest::newRow("terminator past size") << QByteArray("abcde\0", 6) << 5 << false;
    // A size of 0 leaves no byte to hold a terminator, so the field is refused although a zero
    // byte is there.
    QTest::newRow("empty field") << QByteArray("\0", 1) << 0 << false;
}

void TestBGRangeCheck::texts()
{
    QFETCH(QByteArray, field);
    QFETCH(int, size);
    QFETCH(bool, fits);
    QCOMPARE(BGRangeCheck::textFits(field.constData(), size), fits);
    // A null pointer must be refused even with a positive size. This doesn't depend on the row and
    // is repeated for each one.
    QVERIFY(!BGRangeCheck::textFits(nullptr, 5));
}

void TestBGRangeCheck::payloads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("minimum");
    QTest::newRow("game state") << int(MSG_GAMESTATE) << 82;
    QTest::newRow("rehash") << int(MSG_2REHASH) << 52;
    QTest::newRow("timer info") << int(MSG_TIMERINFO) << 48;
    QTest::newRow("stored block") << int(MSG_DORESTORE) << 2080;
    // The bit 0x100 is set on top of the code, and the minimum must still be the 52 of the plain
    // code.
    QTest::newRow("bot flag kept off the code") << (0x100 | MSG_2REHASH) << 52;
    // A code without a layout has minimum 0, so an empty payload fits.
    QTest::newRow("no layout") << int(MSG_ENDMOVE) << 0;
}

void TestBGRangeCheck::payloads()
{
    QFETCH(int, code);
    QFETCH(int, minimum);
    QCOMPARE(BGRangeCheck::payloadMinimum(code), minimum);
    QVERIFY(BGRangeCheck::payloadFits(code, minimum));
    // One byte less than the minimum must be refused with a warning. With minimum 0 that length
    // would be -1, so the step is left out.
    if (minimum > 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("needed, ignored"));
        QVERIFY(!BGRangeCheck::payloadFits(code, minimum - 1));
    }
}

namespace
{
// The starting position on both boards, a 5-point match in play.
BGGameStateData playing()
{
    // Each row changes a fresh copy of this state. It has to pass the check as it stands, or a
    // refused row would no longer show that its own change was the cause.
    BGGameStateData s = bgStartingState();
    s.matchLength = 5;
    // These phases mean a game is under way, so rows that leave them alone are judged by the
    // stricter score rules for play.
    s.ownPhase = PhaseMoving;
    s.oppPhase = PhaseOpponentTurn;
    return s;
}
} // namespace

void TestBGRangeCheck::gameStates_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<bool>("fits");
    struct Row {
        const char* name;
        bool fits;
        // A plain function pointer takes only lambdas that capture nothing, so a change can work
        // on nothing but the state it is given.
        void (*change)(BGGameStateData&);
    };
    static const Row rows[] = {
        {"the start of a match", true, [](BGGameStateData&) {}},
        {"before any match", true,
         [](BGGameStateData& s) {
             s.matchLength = 0;
             s.ownPhase = s.oppPhase = PhaseIdle;
         }},
        {"all off but one, one on the bar", true,
         [](BGGameStateData& s) {
             // The board is cleared first so that the side's total is exactly 14 + 1 = 15. Rows
             // below with totals of 14, 16 and 0 are refused.
             std::fill(s.ownBoard, s.ownBoard + 26, 0);
             s.ownBoard[0] = 14;
             s.ownBoard[25] = 1;
         }},
        {"4-4 in a 5-point match, cube 64 centred", true,
         [](BGGameStateData& s) {
             // 4 is the highest score allowed in play at length 5, since 5 is refused below.
             // Exponent 6 stands for the cube value 2^6 = 64.
             s.ownScore = s.oppScore = 4;
             s.cubeExponent = 6;
             s.cubeOwner = 1;
         }},
        {"played dice and every phase", true,
         [](BGGameStateData& s) {
             s.ownDice[0] = -6;
             s.ownDice[1] = 6;
             s.ownPhase = PhasePausedReady;
             s.oppPhase = PhaseIdle;
         }},
        // The winner's side after a match: length 0, its own final score stays.
        {"the winner after a 5-point match", true,
         [](BGGameStateData& s) {
             s.matchLength = 0;
             s.ownScore = 7;
             s.ownPhase = s.oppPhase = PhaseMatchOver;
         }},
        {"the winner at seat 1 after a 64-point match", true,
         [](BGGameStateData& s) {
             s.matchLength = 0;
             s.ownScore = 255;
             s.ownPhase = PhaseMatchStart;
             s.oppPhase = PhaseMatchOver;
         }},
        // The loser's side keeps the length and the winner's score past it.
        {"the loser after a gammon at 4-3", true,
         [](BGGameStateData& s) {
             // The winner had 4 and a gammon adds 2, so 6 stands against a length of 5.
             s.ownScore = 3;
             s.oppScore = 6;
             s.ownPhase = s.oppPhase = PhaseMatchOver;
         }},
        {"the loser after a time-out win at 4-4", true,
         [](BGGameStateData& s) {
             // 4 + 5 = 9 is accepted at length 5, while 11 is refused further down.
             s.ownScore = 4;
             s.oppScore = 9;
             s.ownPhase = s.oppPhase = PhaseMatchOver;
         }},
        // Only a side with no game under way may show a score past the length, by one game's points.
        {"2-250 with the sender at match start", false,
         [](BGGameStateData& s) {
             s.ownScore = 250;
             s.oppScore = 2;
             s.ownPhase = PhaseMatchStart;
             s.oppPhase = PhaseOpponentTurn;
         }},
        {"250-250 with both at match over", false,
         [](BGGameStateData& s) {
             s.ownScore = s.oppScore = 250;
             s.ownPhase = s.oppPhase = PhaseMatchOver;
         }},
        {"past the length by more than a game", false,
         [](BGGameStateData& s) {
             s.ownScore = 3;
             s.oppScore = 11;
             s.ownPhase = s.oppPhase = PhaseMatchOver;
         }},
        {"250-250 in play without a match length", false,
         [](BGGameStateData& s) {
             s.matchLength = 0;
             s.ownScore = s.oppScore = 250;
         }},
        {"a game in play without a match length", false, [](BGGameStateData& s) { s.matchLength = 0; }},
        {"250-250 after a match whose length is gone", false,
         [](BGGameStateData& s) {
             // Length and phases equal those of the accepted 255 row. What differs is that both
             // sides now have a high score, which a missing length doesn't excuse.
             s.matchLength = 0;
             s.ownScore = s.oppScore = 250;
             s.ownPhase = PhaseMatchStart;
             s.oppPhase = PhaseMatchOver;
         }},
        // Reaching the length ends the match: no side plays on with a score at it.
        {"a score at the match length in play", false, [](BGGameStateData& s) { s.oppScore = 5; }},
        {"both scores at the match length in play", false, [](BGGameStateData& s) { s.ownScore = s.oppScore = 5; }},
        {"a score past the match length in play", false, [](BGGameStateData& s) { s.oppScore = 6; }},
        {"250-250 in a 5-point match", false, [](BGGameStateData& s) { s.ownScore = s.oppScore = 250; }},
        {"a negative score", false, [](BGGameStateData& s) { s.ownScore = -1; }},
        {"-128 on a point", false, [](BGGameStateData& s) { s.ownBoard[6] = -128; }},
        {"127 on a point", false, [](BGGameStateData& s) { s.oppBoard[6] = 127; }},
        {"16 on a point", false,
         [](BGGameStateData& s) {
             // With the other points empty, 16 is both the stack and the side's total, one more
             // than the 15 a side has.
             std::fill(s.oppBoard, s.oppBoard + 26, 0);
             s.oppBoard[6] = 16;
         }},
        {"14 on a side", false, [](BGGameStateData& s) { s.ownBoard[24] = 1; }},
        {"16 on a side", false, [](BGGameStateData& s) { s.oppBoard[25] = 1; }},
        {"none on a side", false, [](BGGameStateData& s) { std::fill(s.oppBoard, s.oppBoard + 26, 0); }},
        {"cube owner -199", false, [](BGGameStateData& s) { s.cubeOwner = -199; }},
        {"cube owner 2", false, [](BGGameStateData& s) { s.cubeOwner = 2; }},
        {"cube exponent 7", false, [](BGGameStateData& s) { s.cubeExponent = 7; }},
        {"phase 200", false, [](BGGameStateData& s) { s.ownPhase = 200; }},
        {"phase 201", false, [](BGGameStateData& s) { s.oppPhase = 201; }},
        {"phase -1", false, [](BGGameStateData& s) { s.oppPhase = -1; }},
        {"die 7", false, [](BGGameStateData& s) { s.oppDice[3] = 7; }},
        {"die -7", false, [](BGGameStateData& s) { s.ownDice[0] = -7; }},
        {"match length 65", false, [](BGGameStateData& s) { s.matchLength = 65; }},
        {"clock preset 4", false, [](BGGameStateData& s) { s.clockIndex = 4; }},
    };
    for (int i = 0; i < int(sizeof rows / sizeof rows[0]); ++i) {
        // Starting afresh for each row keeps one row's change from reaching the next.
        BGGameStateData s = playing();
        rows[i].change(s);
        // The state goes on the wire: a receiver reads it back from the bytes.
        QTest::newRow(rows[i].name) << BGGameMsgCodec::gameState(s) << rows[i].fits;
    }
}

void TestBGRangeCheck::gameStates()
{
    QFETCH(QByteArray, state);
    QFETCH(bool, fits);
    BGGameStateData s;
    // Reading must succeed for refused states too, as the limits are judged separately afterwards.
    // On failure QVERIFY leaves the slot, so a state that wasn't read is never checked.
    QVERIFY(BGGameMsgCodec::readGameState(state.constData(), state.size(), &s));
    QCOMPARE(BGRangeCheck::gameStateFits(s, "game state"), fits);
}

// This main() creates no application object, which suits these tests because they need no event
// loop. The moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestBGRangeCheck)
#include "tst_bgrangecheck.moc"
