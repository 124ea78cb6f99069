// The match files: names in the match folder, the autosave and its checks, the text export
// against fixtures, the score reports, the board line, and the game object's use of them.
#include "BGAutosave.h"
#include "BGBoardExport.h"
#include "BGMatExport.h"
#include "BGMatchFileNames.h"
#include "BGMatchRecords.h"
#include "BGMessageCodes.h"
#include "BGScoreReport.h"
#include "QVLGame.h"
#include "support/BGFakeTable.h"
#include "support/BGRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <limits>
#include <sys/resource.h>

// QFETCH and addColumn carry values through QVariant, so this struct has to be a registered
// metatype before the score report table can hold it in a column.
Q_DECLARE_METATYPE(BGScoreReport::Side)

namespace
{

// A move table with no checker moved. Doubles, takes, drops and forfeits pass it because the call
// needs a table, and some rolls pass it to log dice without a play.
const int kNone[4][3] = {};

// The source root comes from the environment, so the tests can run from a separate build folder.
// With QVL_SOURCE_DIR unset the path is relative and resolves against the current directory.
QString fixturePath(const QString& file)
{
    return QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath(QStringLiteral("backgammon/tests/fixtures/") + file);
}

// Two matches: a double and take, a win for 2, a drop, a match won with a 1-point game; then a
// 5-point match lost on time by the own side at 0-0.
void twoMatches(BGMatchRecords& log)
{
    // Each row of a move table is the start point, the index of the die used and a hit flag. With
    // roll 61, {8, 0, 0} plays the 6 from point 8 to 2, and {6, 1, 1} plays the 1 from 6 to 5 and
    // hits, which the export prints as "8/2 6/5*". The fixtures and the column checks depend on
    // this exact sequence, so a change here changes them too.
    log.newMatch(3);
    log.newGame(0, 0);
    const int own61[4][3] = {{8, 0, 0}, {6, 1, 1}, {}, {}};
    log.addMove(0, MovRoll, 61, own61);
    const int opp42[4][3] = {{8, 0, 0}, {6, 1, 0}, {}, {}};
    log.addMove(1, MovRoll, 42, opp42);
    log.addMove(0, MovDouble, 2, kNone);
    log.addMove(1, MovTake, 2, kNone);
    const int opp31[4][3] = {{25, 0, 0}, {6, 1, 0}, {}, {}};
    // Side 1 rolls straight after its own take, so side 0 has nothing in this row. That gives the
    // export a row with an empty left column, which matColumns looks for.
    log.addMove(1, MovRoll, 31, opp31);
    const int own55[4][3] = {{6, 0, 0}, {6, 1, 0}, {5, 2, 0}, {3, 3, 0}};
    log.addMove(0, MovRoll, 55, own55);
    log.endEntry(0, 2, _bgstore::EntryWinsGame);
    log.newGame(2, 0);
    log.addMove(1, MovDouble, 2, kNone);
    log.addMove(0, MovDrop, 1, kNone);
    log.endEntry(1, 1, _bgstore::EntryWinsGame);
    log.newGame(2, 1);
    const int own63[4][3] = {{24, 0, 0}, {13, 1, 1}, {}, {}};
    log.addMove(0, MovRoll, 63, own63);
    log.endEntry(0, 1, _bgstore::EntryWinsMatch);

    log.newMatch(5);
    log.newGame(0, 0);
    const int opp21[4][3] = {{13, 0, 0}, {6, 1, 0}, {}, {}};
    log.addMove(1, MovRoll, 21, opp21);
    log.addMove(0, MovForfeit, 5, kNone);
    log.endEntry(1, 5, _bgstore::EntryWinsMatch);
}

// A file that can't be opened yields "<missing>" rather than empty bytes, so a comparison with an
// empty expected text can't pass by accident.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Overwrites four bytes in place, little-endian on any host, to damage one header field. The
// offset isn't checked, so it must leave four bytes inside the image. Calling data() detaches the
// array, so a copy made by plain assignment can be changed without touching the good image it came
// from.
void put32(QByteArray& image, int offset, qint32 v)
{
    qToLittleEndian<qint32>(v, image.data() + offset);
}

// A seated game at a test table whose match folder is dir.
QVLGame* seated(BGFakeTable& t, const QTemporaryDir& dir, int userId, const char* nick, int seat)
{
    QVLGame* g = t.place(userId, nick, seat);
    g->matchFolder = g->matchFolderSlash = dir.path() + QLatin1Char('/');
    g->lobbyName = QStringLiteral("Lobby 2");
    return g;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestBGMatchFiles : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void autosaveRoundTrip();
    void damagedAutosave_data();
    void damagedAutosave();
    void failedWriteKeepsPrevious();
    void matFixtures();
    void matColumns();
    void scoreReports_data();
    void scoreReports();
    void boardLine();
    void gameAutosave();
    void gameExport();
    void chatCommands();
    void databaseAnswer();
    void gameReports();
};

// The expected names show the rules: leading dots go, while slashes, backslashes and control
// characters become '_'. So "../x" loses its two dots and turns into "_x", but the inner dots of
// "a/../../etc" stay, harmless once the slashes are gone. A part made only of dots becomes empty,
// yet its separators remain, as in "__L".
void TestBGMatchFiles::names_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("lobby");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain, space kept") << "ann"
                                       << "bob"
                                       << "Lobby 2"
                                       << "ann_bob_Lobby 2";
    QTest::newRow("no second name") << "ann"
                                    << ""
                                    << "Lobby 2"
                                    << "ann__Lobby 2";
    QTest::newRow("parent folder") << "../x"
                                   << "bob"
                                   << "L"
                                   << "_x_bob_L";
    QTest::newRow("slash in lobby") << "ann"
                                    << "bob"
                                    << "a/../../etc"
                                    << "ann_bob_a_.._.._etc";
    QTest::newRow("dots only") << ".."
                               << "."
                               << "L"
                               << "__L";
    // The explicit length 3 keeps the NUL inside the string; without it the conversion would stop
    // after "c" and the row would not test an embedded NUL.
    QTest::newRow("backslash, NUL, controls") << QStringLiteral("a\\b") << QString::fromLatin1("c\0d", 3) << "e\nf\x7fg"
                                              << "a_b_c_d_e_f_g";
    // A part of 100 characters is cut to 64, so a long nick can't make the whole file name too
    // long.
    QTest::newRow("cut") << QString(100, QLatin1Char('n')) << "b"
                         << "L" << QString(64, QLatin1Char('n')) + "_b_L";
}

void TestBGMatchFiles::names()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, lobby);
    QFETCH(QString, expected);
    const QString folder = QStringLiteral("/home/u/MatchFiles/");
    const QString base = BGMatchFileNames::baseName(folder, first, second, lobby);
    QCOMPARE(base, folder + expected);
    // Checks each kind of derived name against the folder, with the lobby text also serving as a
    // typed conversion name. The null date stands for an export without a time stamp, and the
    // negative check proves that insideFolder can say no.
    QVERIFY(BGMatchFileNames::insideFolder(folder, BGMatchFileNames::autosave(base)));
    QVERIFY(BGMatchFileNames::insideFolder(folder, BGMatchFileNames::exportName(base, QDateTime(), 1)));
    QVERIFY(BGMatchFileNames::insideFolder(folder, BGMatchFileNames::conversionInput(folder, lobby)));
    QVERIFY(!BGMatchFileNames::insideFolder(folder, folder + QStringLiteral("../x.mlx")));
    QCOMPARE(BGMatchFileNames::exportName(folder + "a", QDateTime(QDate(2024, 3, 5), QTime(7, 9)), 1),
             folder + "a_202403050709_01.mat");
}

void TestBGMatchFiles::autosaveRoundTrip()
{
    QTemporaryDir dir;
    BGMatchRecords log;
    log.addPlayers("ann", "bob");
    twoMatches(log);
    // Into a second block.
    for (int i = log.logRecordIndex; i < BGMatchRecords::BlockRecords + 5; ++i)
        log.addMove(1, MovDouble, 2, kNone);
    // All the added doubles come from the same side, so they can't share a record as the two
    // sides' moves do. This confirms the loop really crossed into the second block before the
    // image is measured.
    QCOMPARE(log.logBlockIndex, 1);
    const QByteArray image = BGAutosave::bytes(log);
    // The header takes 66 bytes: two names of 25 bytes each, then four 32-bit integers at offsets
    // 50, 54, 58 and 62. Each block adds 152000 bytes, so two blocks make 304066. The integer at
    // 62 is the index of the last block, so 1 means that two follow.
    QCOMPARE(image.size(), 66 + 2 * 152000);
    QCOMPARE(image.left(4), QByteArray("ann\0", 4));
    QCOMPARE(qFromLittleEndian<qint32>(image.constData() + 62), 1);

    const QString path = dir.filePath(QStringLiteral("a.mlx"));
    QVERIFY(BGAutosave::write(path, log));
    QCOMPARE(readAll(path), image);
    BGMatchRecords back;
    QVERIFY(BGAutosave::read(path, back));
    // Comparing the re-serialised log covers header and blocks at once; the checks after it name
    // the field when only one counter is lost.
    QCOMPARE(BGAutosave::bytes(back), image);
    QCOMPARE(QByteArray(back.logOppName), QByteArray("bob"));
    QCOMPARE(back.logRecordIndex, log.logRecordIndex);
    QCOMPARE(back.logTurnCounter, log.logTurnCounter);
    QCOMPARE(back.logGameNumber, log.logGameNumber);
}

void TestBGMatchFiles::damagedAutosave_data()
{
    BGMatchRecords log;
    log.addPlayers("ann", "bob");
    twoMatches(log);
    const QByteArray good = BGAutosave::bytes(log);
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("why");
    // Each row damages one thing and expects the reader to name that reason. The array is reset
    // from the good image before another field is attacked, because a leftover bad value could be
    // refused first and hide the check under test.
    QTest::newRow("header cut") << good.left(65) << "shorter than its header";
    QTest::newRow("block cut") << good.left(good.size() - 1) << "bytes where its blocks need";
    QByteArray b = good;
    put32(b, 62, 20);
    QTest::newRow("block index 20") << b << "block index 20";
    put32(b, 62, -1);
    QTest::newRow("block index -1") << b << "block index -1";
    // An index of 1 is valid by itself but promises two blocks, while the image holds one. Only
    // the comparison of the size with the index catches this.
    put32(b, 62, 1);
    QTest::newRow("says two blocks, holds one") << b << "bytes where its blocks need";
    b = good;
    put32(b, 54, 2000);
    QTest::newRow("record 2000") << b << "record index 2000";
    put32(b, 54, -2);
    QTest::newRow("record -2") << b << "record index -2";
    b = good;
    put32(b, 50, -2);
    QTest::newRow("game -2") << b << "game number -2";
    put32(b, 50, 40000);
    QTest::newRow("game 40000") << b << "game number 40000";
    b = good;
    put32(b, 58, -1);
    QTest::newRow("turn -1") << b << "turn counter -1";
    put32(b, 58, 40001);
    QTest::newRow("turn 40001") << b << "turn counter 40001";
    b = good;
    // Filling all 25 bytes leaves no room for the terminating NUL, and reading the name as a C
    // string would run on into the next field.
    b.replace(0, 25, QByteArray(25, 'x'));
    QTest::newRow("own name unterminated") << b << "a name without its terminator";
    b = good;
    b.replace(25, 25, QByteArray(25, 'y'));
    QTest::newRow("other name unterminated") << b << "a name without its terminator";
}

void TestBGMatchFiles::damagedAutosave()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.mlx"));
    QVERIFY(writeAll(path, image));
    BGMatchRecords log;
    // The log starts with contents of its own, so the comparison at the end can show that a
    // refused file changes nothing. A reader that copied the header before checking the rest would
    // fail here.
    log.addPlayers("keep", "this");
    log.newMatch(5);
    const QByteArray before = BGAutosave::bytes(log);
    QString reason;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused: .*" + QRegularExpression::escape(why)));
    QVERIFY(!BGAutosave::read(path, log, &reason));
    QVERIFY2(reason.contains(why), qPrintable(reason));
    QCOMPARE(BGAutosave::bytes(log), before);
    // No second block may have been allocated, even for the image whose index claims two.
    QVERIFY(!log.logBlocks[1]);
}

void TestBGMatchFiles::failedWriteKeepsPrevious()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ann_bob_L.mlx"));
    BGMatchRecords first;
    first.addPlayers("ann", "bob");
    first.newMatch(3);
    QVERIFY(BGAutosave::write(path, first));
    const QByteArray previous = readAll(path);

    // A full disk, as the file-size limit makes it: the new image cannot be written whole.
    BGMatchRecords second;
    twoMatches(second);
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignoring it makes
    // the write return an error instead, which is how a full disk would look to the code.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes is far below the smallest image of 66 + 152000 bytes, so the write is bound to
    // fail partway.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = BGAutosave::write(path, second);
    // The limit and the handler are restored before the result is checked, because a failing
    // QVERIFY returns at once and would leave the small limit in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QCOMPARE(readAll(path), previous);
    // Only the old autosave may remain, so a partly written temporary file left behind would fail
    // here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ann_bob_L.mlx"});
}

void TestBGMatchFiles::matFixtures()
{
    BGMatchRecords log;
    twoMatches(log);
    const QList<QByteArray> texts = BGMatExport::render(log, QStringLiteral("ann"), QStringLiteral("bo:b"));
    QCOMPARE(texts.size(), 2);
    for (int i = 0; i < texts.size(); ++i) {
        const QString file = fixturePath(QStringLiteral("two-matches_%1.mat").arg(i, 2, 10, QLatin1Char('0')));
        // With this variable set the fixture is rewritten from the current output and then
        // compared with itself, so such a run detects no change. Inspect the differences in the
        // fixtures afterwards.
        if (qEnvironmentVariableIsSet("QVL_UPDATE_GOLDEN"))
            QVERIFY(writeAll(file, texts[i]));
        QCOMPARE(texts[i], readAll(file));
    }
}

void TestBGMatchFiles::matColumns()
{
    BGMatchRecords log;
    twoMatches(log);
    const QList<QByteArray> texts = BGMatExport::render(log, QStringLiteral("ann"), QStringLiteral("bo:b"));
    const QList<QByteArray> lines = texts[0].split('\n');
    QCOMPARE(lines[0], QByteArray(" 3 point match"));
    // The score line: the first part padded to 59 characters, the name's ':' written as '_'.
    QCOMPARE(lines[3], QByteArray(" ann : 0").leftJustified(59, ' ') + "bo_b : 0");
    QCOMPARE(lines[4], QByteArray("    1)     61: 8/2 6/5*").leftJustified(60, ' ') + "42: 8/4 6/4");
    // An empty own column: the other side's column still starts at character 61.
    QCOMPARE(lines[6], QByteArray("    3)     ").leftJustified(60, ' ') + "31: 25/22 6/5");
    // The side that wins decides the column. Side 0's win stands on the left and is padded, hence
    // the trailing spaces, while side 1's win ends the line, hence the newline in the next check.
    QVERIFY(texts[0].contains(" Wins 2 points  "));
    QVERIFY(texts[0].contains(" Wins 1 point\n"));
    QVERIFY(texts[0].contains(" Wins 1 point and the match"));
    // A time-out's points, beyond three times the cube, are the file's own line.
    QVERIFY(texts[1].startsWith("\n 5 point match\n"));
    QVERIFY(texts[1].endsWith(QByteArray("    2)     ").leftJustified(60, ' ') + " Wins 5 points and the match\n"));

    // An empty log still gives one empty text; rolls before any match line are left out.
    BGMatchRecords empty;
    QCOMPARE(BGMatExport::render(empty, "a", "b"), QList<QByteArray>{QByteArray()});
    empty.addMove(0, MovRoll, 31, kNone);
    empty.addMove(1, MovRoll, 31, kNone);
    QCOMPARE(BGMatExport::render(empty, "a", "b")[0], QByteArray("    1)     ").leftJustified(60, ' ') + '\n');
    // A damaged slot with no 32-bit magnitude prints as it is.
    BGMatchRecords odd;
    odd.newMatch(1);
    odd.newGame(0, 0);
    odd.addMove(0, MovRoll, 11, kNone);
    odd.record(0, 2)->ownSlots[0] = std::numeric_limits<qint32>::min();
    // The slot holds start times 100 plus target, negative for a hit. The minimum -2147483648 has
    // no positive 32-bit counterpart, so a plain negation would overflow. Its magnitude splits
    // into 21474836 and 48, and the sign gives the star.
    QVERIFY(BGMatExport::render(odd, "a", "b")[0].contains("11: 21474836/48*"));
}

// A Side is name, score and pip count. The columns a and b change meaning with the first column:
// for a current score they are the cube exponent and its owner, for a final result the reason and
// the clock.
void TestBGMatchFiles::scoreReports_data()
{
    using S = BGScoreReport::Side;
    QTest::addColumn<bool>("current");
    QTest::addColumn<S>("own");
    QTest::addColumn<S>("other");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("a"); // cube exponent, or the reason
    QTest::addColumn<int>("b"); // cube owner, or the clock
    QTest::addColumn<QByteArray>("text");
    // The shorter name is padded to the longer one so that the colons line up. With exponent 0 the
    // cube counts as not turned, and the owner given in b is ignored.
    QTest::newRow("score, cube in the middle")
        << true << S{"ann", 2, 167} << S{"harriett", 1, 150} << 7 << 0 << 1
        << QByteArray("Match Length = 7\nann     :   Pips: 167   Score: 2\nharriett:   Pips: 150   Score: 1\n"
                      "Cube not turned");
    // The cube is shown as a power of two, so exponent 2 prints as 4. Owner 1 is the other side,
    // and owner 0 the own side.
    QTest::newRow("score, other's cube at 4")
        << true << S{"ann", 0, 100} << S{"bob", 3, 90} << 5 << 2 << 1
        << QByteArray("Match Length = 5\nann:   Pips: 100   Score: 0\nbob:   Pips: 90   Score: 3\nbob's Cube = 4");
    QTest::newRow("score, own cube at 2")
        << true << S{"ann", 0, 100} << S{"bob", 3, 90} << 5 << 1 << 0
        << QByteArray("Match Length = 5\nann:   Pips: 100   Score: 0\nbob:   Pips: 90   Score: 3\nann's Cube = 2");
    // Reason 2 is a resignation and 1 a time-out, and the sentence names the loser. A length of 1
    // also switches the wording from "pts" to "pt".
    QTest::newRow("1-point match resigned")
        << false << S{"ann", 1, 10} << S{"bob", 0, 99} << 1 << 2 << 0
        << QByteArray("Match Finished (1 pt): ann {1} over bob {0} because bob resigned");
    QTest::newRow("time-out on the match clock")
        << false << S{"ann", 4, 10} << S{"bob", 5, 99} << 5 << 1 << 1
        << QByteArray("Match Finished (5 pts): bob {5} over ann {4} because ann timed out the Match Clock.");
    QTest::newRow("time-out on the timer")
        << false << S{"ann", 4, 10} << S{"bob", 5, 99} << 5 << 1 << 0
        << QByteArray("Match Finished (5 pts): bob {5} over ann {4} because ann timed out the Timer.");
    QTest::newRow("finished, winner's own score") << false << S{"ann", 8, 10} << S{"bob", 6, 99} << 7 << 0 << 0
                                                  << QByteArray("Match Finished (7 pts): ann {8} over bob {6}");
    // Neither side has reached the length of 7, so the match is incomplete and the leader comes
    // first with both pip counts. At 2-2 the own side doesn't lead, so the other side takes the
    // first place.
    QTest::newRow("incomplete, equal: the other leads")
        << false << S{"ann", 2, 10} << S{"bob", 2, 99} << 7 << 0 << 0
        << QByteArray("Match Incomplete (7 pts) : bob {2, Pipcount: 99} over ann {2, Pipcount: 10}");
    QTest::newRow("incomplete 1-point")
        << false << S{"ann", 0, 10} << S{"bob", 0, 99} << 1 << 0 << 0
        << QByteArray("Match Incomplete (1 pt) : bob {0, Pipcount: 99} over ann {0, Pipcount: 10}");
}

void TestBGMatchFiles::scoreReports()
{
    QFETCH(bool, current);
    QFETCH(BGScoreReport::Side, own);
    QFETCH(BGScoreReport::Side, other);
    QFETCH(int, length);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QByteArray, text);
    if (current)
        QCOMPARE(BGScoreReport::currentScore(own, other, length, a, b), text);
    else
        QCOMPARE(BGScoreReport::finalResult(own, other, length, a, b != 0, true), text);
    // Nothing before the first game has got past its opening roll.
    if (!current && own.score == 0 && other.score == 0)
        QVERIFY(BGScoreReport::finalResult(own, other, length, a, b != 0, false).isEmpty());
}

void TestBGMatchFiles::boardLine()
{
    BGRulesFixture f;
    f.rules.SetNewBoard();
    f.rules.setrealmatchlength(5);
    f.rules.setrealscore(0, 1);
    f.rules.setrealscore(1, 2);
    f.rules.setrealdice(0, 6);
    // The negative die appears in the line as plain 3, so the export uses its magnitude.
    f.rules.setrealdice(1, -3);
    f.rules.oppDice[0] = 2;
    f.rules.oppDice[1] = 1;
    f.rules.cubeExponent = 1;
    // Fields count from 0: names at 1 and 2, match length and scores at 3 to 5, the board at 6 to
    // 31, then the turn, four dice and the cube. Own checkers are positive and the other side's
    // negative, so the opening position shows 5 at field 12, own point 6. Exponent 1 gives cube
    // value 2.
    QCOMPARE(BGBoardExport::boardLine(f.rules, "ann", "b:ob"),
             QByteArray("GNUBG:ann:b_ob:5:1:2:0:-2:0:0:0:0:5:0:3:0:0:0:-5:5:0:0:0:-3:0:-5:0:0:0:0:2:0:1:6:3:2:1:2:1:"
                        "1:0:1:-1:1:0:0:0:0:0:0:0:0:0:GNUBG:"));
    // The other side's bar at board place 0, the own bar at 25.
    f.rules.ownBoard[25] = 2;
    f.rules.oppBoard[25] = 1;
    const QList<QByteArray> fields = BGBoardExport::boardLine(f.rules, "a", "b").split(':');
    QCOMPARE(fields[6], QByteArray("1"));
    QCOMPARE(fields[31], QByteArray("2"));
    // Crawford game: neither may double nor is it match point.
    f.rules.setrealscore(0, 4);
    // At 4 of 5 points after winning the last game, the own side is one point from the match,
    // which makes this the Crawford game. The phase of answering a double sets the doubled flag at
    // field 40, while field 43 drops from 1 to 0.
    f.rules.lastGameWinner = 0;
    f.rules.ownPhase = PhaseAnswerDouble;
    const QList<QByteArray> crawford = BGBoardExport::boardLine(f.rules, "a", "b").split(':');
    // May-double flags, doubled, colour, direction, then may double and match point.
    QCOMPARE(crawford.mid(38, 7), (QList<QByteArray>{"1", "1", "1", "1", "-1", "0", "0"}));
    QVERIFY(BGBoardExport::evaluationLine(f.rules, "a", "b").startsWith("EVALUATION FIBSBOARD board:a:b:5:4:2:1:"));
    QVERIFY(BGBoardExport::evaluationLine(f.rules, "a", "b").endsWith(":0:0:0:0:0:0:0:0 PLIES 2 CUBEFUL"));
}

void TestBGMatchFiles::gameAutosave()
{
    QTemporaryDir dir;
    BGFakeTable t;
    QVLGame* a = seated(t, dir, 1, "ann", 0);
    a->playerNames[1] = qstrdup("bob");
    a->ML_AddPlayers("ann", "bob");
    twoMatches(a->matchLog);
    const QString path = dir.filePath(QStringLiteral("ann_bob_Lobby 2.mlx"));
    // The path comes without an extension, and the callers add .mlx or .mat themselves.
    QCOMPARE(a->GetFilePath(1), dir.path() + QStringLiteral("/ann_bob_Lobby 2"));
    a->ML_WriteFile();
    const QByteArray image = readAll(path);
    QCOMPARE(image, BGAutosave::bytes(a->matchLog));

    // Restoring at another game: a new-match line first, then the file's counters and blocks.
    QVLGame* b = seated(t, dir, 2, "ann", 0);
    b->playerNames[1] = qstrdup("bob");
    b->setrealmatchlength(3);
    QVERIFY(b->ML_ReadFile());
    QCOMPARE(BGAutosave::bytes(b->matchLog), image);
    // A successful restore consumes the autosave, so the second attempt finds nothing and returns
    // false.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!b->ML_ReadFile());

    // A watcher names the watched seats; names from peers stay inside the folder.
    QVLGame* w = seated(t, dir, 3, "carl", -1);
    w->playerNames[0] = qstrdup("../../etc");
    w->playerNames[1] = qstrdup("x/y");
    w->lobbyName = QStringLiteral("..");
    w->ML_WriteFile();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("_.._etc_x_y_.mlx"))));
    w->DeleteMLXFile();
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A damaged autosave is refused and kept; the log stays as it was.
    QVERIFY(writeAll(path, image.left(100)));
    // The 100 bytes left in the file contain a whole header but almost none of its block, so the
    // reader gets past the header size before it refuses.
    const QByteArray before = BGAutosave::bytes(b->matchLog);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
    QVERIFY(!b->ML_ReadFile());
    QCOMPARE(BGAutosave::bytes(b->matchLog), before);

    // The other player's remove-saved-file message removes it; anyone else's does not.
    b->seatUserIds[1] = 5;
    QVERIFY(QFile::exists(path));
    b->GetGameMsg(6, MSG_REMOVESAVEDFILE, 0, nullptr, 0);
    QVERIFY(QFile::exists(path));
    b->GetGameMsg(5, MSG_REMOVESAVEDFILE, 0, nullptr, 0);
    QVERIFY(!QFile::exists(path));

    // Without the options step's folder nothing is written anywhere.
    QVLGame* none = t.place(4, "dan", 0);
    none->ML_WriteFile();
    QVERIFY(none->GetFilePath(1).isEmpty());
}

void TestBGMatchFiles::gameExport()
{
    QTemporaryDir dir;
    BGFakeTable t;
    // The clock is fixed in local time, because the export stamps its file names with this minute,
    // 202403052107.
    t.now = QDateTime(QDate(2024, 3, 5), QTime(21, 7)).toMSecsSinceEpoch();
    QVLGame* a = seated(t, dir, 1, "ann", 0);
    a->playerNames[1] = qstrdup("<b>bob</b>");
    twoMatches(a->matchLog);
    const QString base = dir.filePath(QStringLiteral("ann_<b>bob<_b>_Lobby 2"));
    // An older export without a time stamp is put in place, and saving must remove it as well as
    // write the stamped files.
    QVERIFY(writeAll(base + ".mat", "old"));
    a->ML_SaveMatFile(1);
    QVERIFY(!QFile::exists(base + ".mat"));
    const QString first = base + "_202403052107_00.mat";
    const QString second = base + "_202403052107_01.mat";
    const QList<QByteArray> texts = BGMatExport::render(a->matchLog, "ann", "<b>bob</b>");
    QCOMPARE(readAll(first), texts[0]);
    QCOMPARE(readAll(second), texts[1]);
    // Announced on this client only, through the chat that escapes (the nick stays raw here).
    QCOMPARE(t.seat(1)->chat,
             (QStringList{"Server*BG|MatchLog saved to " + first, "Server*BG|MatchLog saved to " + second}));
    QVERIFY(t.wire.isEmpty());
}

void TestBGMatchFiles::chatCommands()
{
    QTemporaryDir dir;
    BGFakeTable t("CL");
    QVLGame* a = seated(t, dir, 1, "ann", 0);
    a->ownUserId = 1;
    a->playerNames[0] = qstrdup("ann");
    a->playerNames[1] = qstrdup("bob");
    QVERIFY(a->chatCommandsOn);
    BGMatchRecords log;
    log.addPlayers("amy", "ben");
    twoMatches(log);
    // The saved file carries other names than the seated players, so the converted text shows
    // which of the two sources was used.
    QVERIFY(BGAutosave::write(dir.filePath(QStringLiteral("saved.mlx")), log));
    QByteArray line = "/create saved";

    // Another player's line does nothing.
    QVERIFY(a->NewChatFrom(2, line.data()));
    // A line that arrives without a sender can't be matched to the own user id, so it is treated
    // like another player's and converts nothing.
    QVERIFY(a->NewChat(line.data()));
    QCOMPARE(QDir(dir.path()).entryList({"*.mat"}, QDir::Files), QStringList());
    QVERIFY(t.seat(1)->chat.isEmpty());

    // The own line converts inside the match folder, with the file's names.
    QVERIFY(a->NewChatFrom(1, line.data()));
    QCOMPARE(QDir(dir.path()).entryList({"*.mat"}, QDir::Files), (QStringList{"saved_00.mat", "saved_01.mat"}));
    QCOMPARE(readAll(dir.filePath("saved_00.mat")), BGMatExport::render(log, "amy", "ben")[0]);
    QCOMPARE(t.seat(1)->chat.size(), 2);

    // A name that leads out of the folder stays inside it.
    QVERIFY(writeAll(dir.filePath("../outside.mlx"), BGAutosave::bytes(log)));
    line = "/create ../outside";
    QVERIFY(a->NewChatFrom(1, line.data()));
    // A log really exists one level above the match folder, so following the ".." would succeed
    // and leave this file behind. Its absence shows that the typed name was reduced first.
    QVERIFY(!QFile::exists(dir.filePath("../outside_00.mat")));
    QFile::remove(dir.filePath("../outside.mlx"));

    // "/getboard" only once the other side enabled it, and only on the own line.
    line = "/getboard";
    a->SetNewBoard();
    QVERIFY(a->NewChatFrom(1, line.data()));
    QCOMPARE(a->boardLineText[0], '\0');
    a->getBoardCommandOn = true;
    QVERIFY(a->NewChatFrom(2, line.data()));
    QCOMPARE(a->boardLineText[0], '\0');
    // False means that the command consumed the line; the refused attempts above returned true and
    // left the text empty.
    QVERIFY(!a->NewChatFrom(1, line.data()));
    QVERIFY(QByteArray(a->boardLineText).startsWith("GNUBG:ann:bob:"));
    // Fourteen characters, one separator and twelve more, which are the lengths of GNU
    // Backgammon's position ID and match ID.
    QCOMPARE(qstrlen(a->gnubgEvalText), size_t(14 + 1 + 12));

    // Without the "CL" option no command runs.
    BGFakeTable plain;
    QVLGame* p = seated(plain, dir, 1, "ann", 0);
    p->ownUserId = 1;
    p->getBoardCommandOn = true;
    line = "/getboard";
    QVERIFY(p->NewChatFrom(1, line.data()));
    QCOMPARE(p->boardLineText[0], '\0');
}

void TestBGMatchFiles::databaseAnswer()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "ann", 0);
    QByteArray query = "Select protected_rooms.index from protected_rooms where userid = 1 and Roomkey = 'BGS'";
    QByteArray other = "Select x from y";
    // The third argument is what sets or clears the flag, and only for this query with a second
    // argument of 0. An unrelated query, a nonzero second argument or a null query leaves the flag
    // as it was, so each step below starts from the value the previous one left.
    a->OnDatabaseCalled(query.data(), 0, 1, nullptr);
    QVERIFY(a->protectedRoom);
    a->OnDatabaseCalled(other.data(), 0, 0, nullptr);
    QVERIFY(a->protectedRoom);
    a->OnDatabaseCalled(query.data(), 1, 0, nullptr);
    QVERIFY(a->protectedRoom);
    a->OnDatabaseCalled(query.data(), 0, 0, nullptr);
    QVERIFY(!a->protectedRoom);
    a->OnDatabaseCalled(nullptr, 0, 1, nullptr);
    QVERIFY(!a->protectedRoom);
}

void TestBGMatchFiles::gameReports()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "ann", 1);
    a->playerNames[0] = qstrdup("ann");
    a->playerNames[1] = qstrdup("bob");
    a->SetNewBoard();
    a->setrealmatchlength(5);
    a->setrealscore(0, 5);
    a->setrealscore(1, 3);
    a->ReportCurrentScore();
    // The 167 pips are those of the opening position: 2 checkers on 24, 5 on 13, 3 on 8 and 5 on 6
    // give 48 + 65 + 24 + 30.
    QCOMPARE(t.seat(1)->scores, QByteArrayList{"Match Length = 5\nann:   Pips: 167   Score: 5\n"
                                               "bob:   Pips: 167   Score: 3\nCube not turned"});
    a->ReportFinalResults(2);
    QCOMPARE(t.seat(1)->results, QByteArrayList{"Match Finished (5 pts): ann {5} over bob {3} because bob resigned"});
    // A watcher reports nothing.
    QVLGame* w = t.place(2, "carl", -1);
    w->ReportCurrentScore();
    w->ReportFinalResults(0);
    QVERIFY(t.seat(2)->scores.isEmpty() && t.seat(2)->results.isEmpty());
    // Every field has to end with the separator: "a,b," gives two fields, while "ab" has no
    // separator and gives none.
    QVERIFY(QVLGame::ParseToArray("a,b,", ',') == (QByteArrayList{"a", "b"}));
    QVERIFY(QVLGame::ParseToArray("ab", ',').isEmpty());
}

// The .moc include after this line has to stay, because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestBGMatchFiles)
#include "tst_bgmatchfiles.moc"
