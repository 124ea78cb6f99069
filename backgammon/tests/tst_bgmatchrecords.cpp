// The match log's records and counters, the match recorder's text and the seat placement.
#include "BGMatchRecords.h"
#include "BGMatchSave.h"
#include "PlayerPlacement.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Stands in for the four-move argument where an entry moves no checkers. A zero starting point
// marks an unused move.
const int kNoMoves[4][3] = {};

} // namespace

// Every slot builds its own objects, so the tests share no state and none depends on another
// having run before it.
class TestBGMatchRecords : public QObject
{
    Q_OBJECT

private slots:
    void freshLog();
    void newMatchAndGame();
    void rollsAndHalves();
    void bearOffAndDoubles();
    void otherSideFirst();
    void endGameAfterOwnRoll();
    void endMatchOtherSide();
    void cubeEntries();
    void blockRollover();
    void fullLogStops();
    void recordBytes();
    void interpret_data();
    void interpret();
    void names();
    void recorderText();
    void recorderWritesIntoFolder();
    void placement();
};

void TestBGMatchRecords::freshLog()
{
    BGMatchRecords log;
    // The index starts one below the first slot, so the first entry has to step it to 0 before
    // writing. Only block 0 exists at this point.
    QCOMPARE(log.logRecordIndex, -1);
    QCOMPARE(log.logGameNumber, -1);
    QVERIFY(log.logBlocks[0]);
    QVERIFY(!log.logBlocks[1]);
    QVERIFY(log.record(0, 0)->isEmpty());
    QVERIFY(log.record(0, 1999)->isEmpty());
    // A block holds indexes 0 to 1999. An index past the end and a block that has not been
    // allocated both give null, so callers must check the pointer before reading.
    QVERIFY(!log.record(0, 2000));
    QVERIFY(!log.record(1, 0));
}

void TestBGMatchRecords::newMatchAndGame()
{
    BGMatchRecords log;
    log.newMatch(7);
    log.newGame(0, 0);
    // Negative kinds mark header records: -1 opens a match and keeps its length in ownCode, -2
    // opens a game. Turn records carry a count from 0 upwards instead.
    QCOMPARE(log.record(0, 0)->kind, -1);
    QCOMPARE(int(log.record(0, 0)->ownCode), 7);
    QCOMPARE(log.record(0, 1)->kind, -2);
    QCOMPARE(int(log.record(0, 1)->ownCode), 0);
    // The index already points at the next record to fill, so the first roll of the game lands in
    // record 2.
    QCOMPARE(log.logRecordIndex, 2);
    QCOMPARE(log.logGameNumber, 0);
}

void TestBGMatchRecords::rollsAndHalves()
{
    BGMatchRecords log;
    log.newMatch(7);
    log.newGame(0, 0);
    // Each row is starting point, die slot and hit flag. Slot 0 means the tens digit of the roll
    // and slot 1 the units digit, so with 63 the second row moves 3 points.
    const int own[4][3] = {{24, 0, 0}, {13, 1, 1}, {0, 0, 0}, {0, 0, 0}};
    log.addMove(0, MovRoll, 63, own);
    // The own half does not advance the index, because the other side's reply shares the same
    // record.
    QCOMPARE(log.logRecordIndex, 2);
    const int opp[4][3] = {{8, 0, 0}, {6, 1, 0}, {}, {}};
    log.addMove(1, MovRoll, 42, opp);
    const _bgstore* r = log.record(0, 2);
    QCOMPARE(r->kind, 0);
    QCOMPARE(int(r->ownCode), 63);
    // A move is packed as start * 100 + target. 24 with the 6 gives 18, hence 2418; 13 with the 3
    // gives 10, and the hit turns 1310 negative.
    QCOMPARE(r->ownSlots[0], 2418);
    QCOMPARE(r->ownSlots[1], -1310);
    QCOMPARE(r->ownSlots[2], 0);
    QCOMPARE(int(r->oppCode), 42);
    QCOMPARE(r->oppSlots[0], 804);
    QCOMPARE(r->oppSlots[1], 604);
    // The other side's entry completes the record, so both the index and the turn counter step
    // here.
    QCOMPARE(log.logRecordIndex, 3);
    QCOMPARE(log.logTurnCounter, 1);
}

void TestBGMatchRecords::bearOffAndDoubles()
{
    BGMatchRecords log;
    // With doubles there are four die slots of the same value. The last row goes from 6 to 2 with
    // a hit, giving -602, while 3 minus 4 falls below zero and is stored as target 0.
    const int moves[4][3] = {{3, 0, 0}, {10, 1, 0}, {8, 2, 0}, {6, 3, 1}};
    log.addMove(0, MovRoll, 44, moves);
    const _bgstore* r = log.record(0, 0);
    QCOMPARE(int(r->ownCode), 44);
    QCOMPARE(r->ownSlots[0], 300);
    QCOMPARE(r->ownSlots[1], 1006);
    QCOMPARE(r->ownSlots[2], 804);
    QCOMPARE(r->ownSlots[3], -602);
    BGMatchRecords high;
    // The overshoot is larger here, 3 minus 6, yet the target is still 0. Without that clamp the
    // packed value would be 297 and read as another move.
    const int six[4][3] = {{3, 0, 0}, {}, {}, {}};
    high.addMove(0, MovRoll, 61, six);
    QCOMPARE(high.record(0, 0)->ownSlots[0], 300);
}

void TestBGMatchRecords::otherSideFirst()
{
    BGMatchRecords log;
    log.newMatch(3);
    log.newGame(0, 0);
    // When the other side opens the game, its roll goes into the first turn record and the own
    // half stays zero. The index still advances, so the own reply starts a new record.
    const int opp[4][3] = {{13, 0, 0}, {}, {}, {}};
    log.addMove(1, MovRoll, 31, opp);
    const _bgstore* r = log.record(0, 2);
    QCOMPARE(int(r->ownCode), 0);
    QCOMPARE(int(r->oppCode), 31);
    QCOMPARE(log.logRecordIndex, 3);
}

void TestBGMatchRecords::endGameAfterOwnRoll()
{
    BGMatchRecords log;
    log.newMatch(5);
    log.newGame(0, 0);
    const int own[4][3] = {{6, 0, 0}, {}, {}, {}};
    log.addMove(0, MovRoll, 65, own);
    // The own half of record 2 already holds the roll, so the result must go to record 3 or it
    // would overwrite the move. Code 200 marks a won game and slot 0 holds the points.
    log.endEntry(0, 2, _bgstore::EntryWinsGame);
    const _bgstore* r = log.record(0, 3);
    QCOMPARE(r->kind, 1);
    QCOMPARE(int(r->ownCode), 200);
    QCOMPARE(r->ownSlots[0], 2);
    QCOMPARE(log.logRecordIndex, 4);
    // Ending the game also resets the turn counter, so the next game numbers its turns from the
    // start.
    QCOMPARE(log.logTurnCounter, 0);
}

void TestBGMatchRecords::endMatchOtherSide()
{
    BGMatchRecords log;
    // The winner's side selects the half that is written, and a won match gets code 201 instead of
    // 200.
    log.endEntry(1, 3, _bgstore::EntryWinsMatch);
    QCOMPARE(int(log.record(0, 1)->oppCode), 201);
    QCOMPARE(log.record(0, 1)->oppSlots[0], 3);
    QCOMPARE(log.logRecordIndex, 2);
}

void TestBGMatchRecords::cubeEntries()
{
    BGMatchRecords log;
    log.addMove(0, MovDouble, 2, kNoMoves);
    log.addMove(1, MovTake, 2, kNoMoves);
    // The move table is needed only for rolls, so null is accepted here. Codes 1, 2 and 4 for
    // double, take and forfeit stay below 11, the lowest two-digit roll.
    log.addMove(0, MovForfeit, 1, nullptr);
    log.addMove(1, 9, 5, nullptr); // no such kind: only the turn is counted
    QCOMPARE(int(log.record(0, 0)->ownCode), 1);
    QCOMPARE(log.record(0, 0)->ownSlots[0], 2);
    QCOMPARE(int(log.record(0, 0)->oppCode), 2);
    QCOMPARE(int(log.record(0, 1)->ownCode), 4);
    QCOMPARE(int(log.record(0, 1)->oppCode), 0);
    QCOMPARE(log.record(0, 1)->kind, 1);
}

void TestBGMatchRecords::blockRollover()
{
    BGMatchRecords log;
    // Counting from -1, 2000 steps end on index 1999, the last record of block 0. Only the
    // following step allocates block 1.
    for (int i = 0; i < 2000; ++i)
        log.incPointers();
    QCOMPARE(log.logRecordIndex, 1999);
    QCOMPARE(log.logBlockIndex, 0);
    log.incPointers();
    QCOMPARE(log.logRecordIndex, 0);
    QCOMPARE(log.logBlockIndex, 1);
    QVERIFY(log.logBlocks[1]);
    QVERIFY(log.record(1, 0)->isEmpty());
}

void TestBGMatchRecords::fullLogStops()
{
    BGMatchRecords log;
    // Twenty blocks of 2000 records make 40000, so this loop stops exactly on the last record.
    // That record is still usable, and the log counts as full only after one more step.
    for (int i = 0; i < 40000; ++i)
        log.incPointers();
    QVERIFY(!log.isFull());
    QCOMPARE(log.logBlockIndex, 19);
    QCOMPARE(log.logRecordIndex, 1999);
    log.incPointers();
    QVERIFY(log.isFull());
    QCOMPARE(log.logBlockIndex, 19);
    const int moves[4][3] = {{6, 0, 0}, {}, {}, {}};
    // A full log drops new entries. Otherwise each of these calls would write over the last
    // record.
    log.addMove(0, MovRoll, 61, moves);
    log.endEntry(0, 1, _bgstore::EntryWinsGame);
    log.newGame(1, 0);
    QVERIFY(log.record(19, 1999)->isEmpty());
}

void TestBGMatchRecords::recordBytes()
{
    _bgstore r;
    r.kind = 3;
    r.ownCode = 63;
    r.ownSlots[0] = 2418;
    r.ownSlots[1] = -1310;
    r.oppCode = 200;
    r.oppSlots[0] = 2;
    char bytes[76];
    r.toBytes(bytes);
    // The layout is fixed at 76 bytes: kind at 0, own code at 4, own slots from 8, other code at
    // 40 and other slots from 44. Integers are little-endian, so 2418, or 0x0972, becomes 72 09 00
    // 00. The bytes after each code are zero.
    QByteArray expected(76, '\0');
    expected.replace(0, 4, QByteArray::fromHex("03000000"));
    expected[4] = char(63);
    expected.replace(8, 8, QByteArray::fromHex("72090000e2faffff"));
    expected[40] = char(200);
    expected.replace(44, 4, QByteArray::fromHex("02000000"));
    QCOMPARE(QByteArray(bytes, 76).toHex(), expected.toHex());
    _bgstore back;
    // A buffer one byte short is refused as a whole, and the target record keeps its empty state.
    QVERIFY(!back.fromBytes(bytes, 75));
    QVERIFY(back.isEmpty());
    QVERIFY(back.fromBytes(bytes, 76));
    QCOMPARE(back.ownSlots[1], -1310);

    BGMatchRecords log;
    log.newMatch(7);
    // Kind -1 gives four ff bytes, then comes length 7 and 71 zero bytes, 76 in total. A full
    // block is 2000 * 76 = 152000 bytes, and a block that was never allocated gives an empty
    // array.
    QCOMPARE(log.blockBytes(0, 1).toHex(), QByteArray::fromHex("ffffffff07").append(QByteArray(71, '\0')).toHex());
    QCOMPARE(log.blockBytes(0, 2000).size(), 152000);
    QCOMPARE(log.blockBytes(3, 1), QByteArray());
}

void TestBGMatchRecords::interpret_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("line");
    QTest::newRow("new match") << 0 << " 7 point match";
    QTest::newRow("new game") << 1 << "  me : 0                              you : 0";
    // The printed turn number is the stored kind plus one, a negative slot is shown with an
    // asterisk, and the other side's result is padded across to the right column.
    QTest::newRow("roll with hit") << 2 << "    1    63 24-18, 13-10*    42 8-4, 6-4";
    QTest::newRow("win") << 3 << QString("    2") + QString(49, ' ') + "     Wins 1 point";
}

void TestBGMatchRecords::interpret()
{
    QFETCH(int, step);
    QFETCH(QString, line);
    BGMatchRecords log;
    log.newMatch(7);
    log.newGame(0, 0);
    const int own[4][3] = {{24, 0, 0}, {13, 1, 1}, {}, {}};
    const int opp[4][3] = {{8, 0, 0}, {6, 1, 0}, {}, {}};
    log.addMove(0, MovRoll, 63, own);
    log.addMove(1, MovRoll, 42, opp);
    // Both halves of record 2 are filled by now, so the result goes into record 3, which is the
    // step the last data row asks for.
    log.endEntry(1, 1, _bgstore::EntryWinsGame);
    QCOMPARE(log.interpretMove(step, 0, "me", "you"), line);
}

void TestBGMatchRecords::names()
{
    BGMatchRecords log;
    // Names are cut to 24 characters, and a null name becomes an empty one.
    log.addPlayers("abcdefghijklmnopqrstuvwxyz", nullptr);
    QCOMPARE(QByteArray(log.logOwnName), QByteArray("abcdefghijklmnopqrstuvwx"));
    QCOMPARE(QByteArray(log.logOppName), QByteArray());
}

void TestBGMatchRecords::recorderText()
{
    BGMatchSave save;
    save.init();
    save.newmatch("Alice", "Bob", 5);
    QCOMPARE(save.text(), QByteArray("M5|Alice|Bob|\n"));
    const unsigned char v37[2] = {3, 7};
    save.addmove('V', v37);
    QCOMPARE(save.text(), QByteArray("M5|Alice|Bob|\nV0307"));
    // These two calls together produce the single G line, so they belong in this order.
    save.newgamestart(1, 9);
    save.newgame(1, 2, 4);
    const unsigned char r[2] = {6, 5};
    save.addmove('R', r);
    // The letter decides how much of the pair is written: V gives both values as two digits each,
    // R both dice and a line end, D only the first value. The unknown letter Q leaves the text
    // unchanged.
    save.addmove('D', r);
    save.addmove('Q', r);
    QCOMPARE(save.text(), QByteArray("M5|Alice|Bob|\nV0307G1|9|2|4|\nR65\nD6"));
    // The recorder accepts moves up to a count of 20000 and then returns false, so the caller can
    // tell that nothing more is taken.
    for (int i = save.moveCount; i < 20000; ++i)
        QVERIFY(save.addmove('A', r));
    QVERIFY(!save.addmove('A', r));
}

void TestBGMatchRecords::recorderWritesIntoFolder()
{
    QTemporaryDir dir;
    BGMatchSave save;
    save.init();
    save.newmatch("A", "B", 1);
    QVERIFY(save.savematch(dir.path()));
    QFile f(dir.filePath("matchlog.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("M1|A|B|\n"));
    QVERIFY(!save.savematch(QString()));
    // A folder that does not exist makes the save fail and return false.
    QVERIFY(!save.savematch(dir.filePath("missing/deeper")));
}

void TestBGMatchRecords::placement()
{
    PlayerPlacement p;
    p.Initialize(10, "me", 1);
    p.Add(2, 20, "other");
    // A negative place means a watcher of that side. Watchers count towards the side's position,
    // as user 30 does for side 1, but they are not players. An unknown user gives -1.
    p.Add(-1, 30, "myWatcher");
    p.Add(-2, 40, "theirWatcher");
    QCOMPARE(p.GetPlayerPosition(10), 1);
    QCOMPARE(p.GetPlayerPosition(30), 1);
    QCOMPARE(p.GetPlayerPosition(20), 2);
    QCOMPARE(p.GetPlayerPosition(40), 2);
    QCOMPARE(p.GetPlayerPosition(99), -1);
    QVERIFY(p.AmPlayer());
    QVERIFY(p.IsPlayer(20));
    QVERIFY(!p.IsPlayer(30));
    QVERIFY(p.OnMySide(30));
    QCOMPARE(p.OwnSideUserId(), 10);
    QCOMPARE(p.OpponentSideUserId(), 20);
    QCOMPARE(QByteArray(p.sideTwoName), QByteArray("other"));

    char name[25] = "me";
    // The buffer is both input and output: the name in it is replaced by the next one on the own
    // side, and after the last the search wraps round to the first.
    p.GetNextReplacement(name, sizeof name);
    QCOMPARE(QByteArray(name), QByteArray("myWatcher"));
    p.GetNextReplacement(name, sizeof name);
    QCOMPARE(QByteArray(name), QByteArray("me"));

    // The watcher takes over the seat, so the former player no longer counts as one. An unknown
    // name is refused with false.
    QVERIFY(p.SetOwnSideReplacement("myWatcher"));
    QCOMPARE(p.OwnSideUserId(), 30);
    QCOMPARE(p.lastOwnSideUserId, 30);
    QVERIFY(!p.IsPlayer(10));
    QVERIFY(!p.SetOpponentSideReplacement("nobody"));
    QVERIFY(p.SetOpponentSideReplacement("theirWatcher"));
    QCOMPARE(p.OpponentSideUserId(), 40);

    p.Remove(20);
    QCOMPARE(p.GetPlayerPosition(20), -1);
    // Adding a known user again reuses the place.
    p.Add(2, 40, "renamed");
    QCOMPARE(QByteArray(p.sideTwoName), QByteArray("renamed"));

    PlayerPlacement watcher;
    // Positions are relative to the local user. This one watches seat 2, so the player added at
    // seat 2 is reported as position 1, the user's own side.
    watcher.Initialize(5, "w", -2);
    QVERIFY(!watcher.AmPlayer());
    watcher.Add(2, 6, "watched");
    QCOMPARE(watcher.GetPlayerPosition(6), 1);
    QCOMPARE(watcher.GetPlayerPosition(5), 1);
}

QTEST_APPLESS_MAIN(TestBGMatchRecords)
#include "tst_bgmatchrecords.moc"
