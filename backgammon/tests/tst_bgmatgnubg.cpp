// Outside check of the match export and the board line against GNU Backgammon: a scripted match
// is exported and imported into gnubg, and the board line is read by gnubg's external interface.
#include "support/BGGnubgRun.h"
#include "support/BGRecorder.h"

#include "BGBoardExport.h"
#include "BGGnubgId.h"
#include "BGMatExport.h"
#include "BGMatchRecords.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace
{

// Both tests run this same script; the commands in its input file, MAT or EVAL, decide what it
// does.
const char* const kImportScript = BGGnubgRun::importScript;

// An empty result means gnubg is not installed, and the tests then skip instead of failing.
QString gnubgPath()
{
    return BGGnubgRun::path();
}

// Each gnubg run is given a home directory of its own inside the test's temporary folder, so the
// runs do not share one.
QProcessEnvironment gnubgEnvironment(const QString& home)
{
    return BGGnubgRun::environment(home);
}

// How a scripted game goes: a double at a turn (taken or dropped), a resignation from a turn on
// (by the trailing side when asked), or the no-hit rule.
struct GameScript {
    // Turns count from 0, so -1 never matches and switches the double off.
    int doubleAt = -1;
    bool take = true;
    // A negative value switches resignation off. Otherwise this is the earliest turn, not the
    // exact one, since the side asked to resign may not be on roll yet.
    int resignAt = -1;
    bool trailerResigns = false;
    bool noHit = false;
};

// Two players, alice (X, the log's own side) and bob (O), play through the rules core with
// seeded dice and randomly chosen legal plays; the log gets what the game object would append
// and expected gets what gnubg should read back.
class MatchScript
{
public:
    // The same seed replays the same match. The generator's sequence is fixed by the C++ standard
    // and the code reduces it with a plain modulo, so no library-specific distribution comes into
    // it.
    explicit MatchScript(quint32 seed) : rng(seed) { f.rules.ownSeat = -1; }

    // Must run before playGame, which adds its lines to the last entry of expected. The log is not
    // cleared, so several matches can follow each other in it.
    void startMatch(int matchLength)
    {
        length = matchLength;
        score[0] = score[1] = 0;
        log.newMatch(length);
        log.newGame(0, 0);
        expected.append(QStringList{QStringLiteral("MATCH %1 alice bob").arg(length)});
    }

    // Plays one game; true when it ended the match.
    bool playGame(const GameScript& s)
    {
        f.rules.SetNewBoard();
        // Each side's board is kept in that side's own numbering: 0 counts checkers borne off, 1
        // to 24 are the points and 25 is the bar. The opening position looks the same from both
        // sides, so one board serves for both.
        std::copy(f.rules.ownBoard, f.rules.ownBoard + 26, board[0]);
        std::copy(f.rules.ownBoard, f.rules.ownBoard + 26, board[1]);
        cube = 1;
        actions.clear();
        int x = int(rng() % 2);
        // No doubling once either side is one point from winning. In a 9-point match that is from
        // a score of 8 on, and in a 1-point match from the start.
        const bool cubeAllowed = score[0] < length - 1 && score[1] < length - 1;
        for (int t = 0;; ++t, x = 1 - x) {
            if (t == s.doubleAt && cubeAllowed) {
                // The double is logged with the proposed value and the drop with the current one.
                // With the cube at 1 these are 2 and 1, and the doubler wins 1 point.
                log.addMove(x, MovDouble, cube * 2, kNone);
                actions << QStringLiteral("DOUBLE %1").arg(name(x));
                if (!s.take) {
                    log.addMove(1 - x, MovDrop, cube, kNone);
                    actions << QStringLiteral("DROP %1").arg(name(1 - x));
                    return endGame(x, cube, false);
                }
                log.addMove(1 - x, MovTake, cube * 2, kNone);
                actions << QStringLiteral("TAKE %1").arg(name(1 - x));
                // The cube is raised only after the take. The doubling side then goes on to roll
                // in the same turn.
                cube *= 2;
            }
            // Level scores count side 1 as the trailer, so side 0 gains the point when the trailer
            // has to resign.
            const int trailer = score[0] < score[1] ? 0 : 1;
            if (s.resignAt >= 0 && t >= s.resignAt && (!s.trailerResigns || x == trailer))
                return resign(x);
            int d1 = int(rng() % 6) + 1;
            int d2 = int(rng() % 6) + 1;
            // The opening roll cannot be a double, so the second die is thrown again until it
            // differs.
            while (t == 0 && d1 == d2)
                d2 = int(rng() % 6) + 1;
            if (!playTurn(x, d1, d2, s.noHit)) {
                ++noHitLosses;
                return resign(x);
            }
            if (board[x][0] == 15) {
                // ScoreModifier works on the rules object's own boards, so the winner must be
                // loaded as the own side, whichever player it is, before the cube is multiplied by
                // it.
                f.rules.setrealmatchlength(length);
                std::copy(board[x], board[x] + 26, f.rules.ownBoard);
                std::copy(board[1 - x], board[1 - x] + 26, f.rules.oppBoard);
                return endGame(x, cube * f.rules.ScoreModifier(0), false);
            }
        }
    }

    BGMatchRecords log;
    QList<QStringList> expected; // per match, the lines gnubg should give
    int score[2] = {};
    int length = 0;
    int noHitLosses = 0;
    // Counts only rolls that reached the log; the total is compared with the number of moves gnubg
    // says it checked.
    int moves = 0;

private:
    static constexpr int kNone[4][3] = {};
    static QString name(int side) { return side == 0 ? QStringLiteral("X") : QStringLiteral("O"); }

    struct Final {
        int own[26];
        int opp[26];
        int moves[4][3];
        int roll;
        bool hit;
    };

    // Every complete play the rules accept through their click moves.
    void collect(QVector<Final>& finals, QSet<QByteArray>& visited)
    {
        BGGameRules& r = f.rules;
        // A turn ends when the rules call it finished or when all 15 checkers are off, even with
        // dice left to play.
        if (r.FinishedMove_own() || r.ownBoard[0] == 15) {
            Final fin;
            std::copy(r.ownBoard, r.ownBoard + 26, fin.own);
            std::copy(r.oppBoard, r.oppBoard + 26, fin.opp);
            fin.hit = false;
            for (int i = 0; i < 4; ++i) {
                // The fields are copied in the order addMove expects: start, die slot, hit.
                fin.moves[i][0] = r.turnMoves[i].from;
                fin.moves[i][1] = r.turnMoves[i].dieSlot;
                fin.moves[i][2] = r.turnMoves[i].hitPoint;
                // An entry with start 0 is unused, so its hit field must not count.
                fin.hit = fin.hit || (r.turnMoves[i].from != 0 && r.turnMoves[i].hitPoint > 0);
            }
            // The roll is read back from the rules object, not from the dice thrown, so that its
            // digits agree with the die slots stored in the moves. abs drops the sign a die may
            // carry.
            fin.roll = std::abs(r.getrealdice(0)) * 10 + std::abs(r.getrealdice(1));
            finals.append(fin);
            return;
        }
        // The dice belong to the key because one position with different dice left allows
        // different plays. Adding 6 keeps negative values printable: -6 gives '0' and 6 gives '<'.
        // Two move orders that reach the same state are followed only once.
        QByteArray state = BGGnubgId::positionId(r.oppBoard, r.ownBoard);
        for (int s = 0; s < 4; ++s)
            state += char('0' + r.getrealdice(s) + 6);
        if (visited.contains(state))
            return;
        visited.insert(state);
        // The third die slot is filled only for doubles. All dice are then equal, so trying the
        // second button would repeat the same moves.
        const bool doubles = r.getrealdice(2) != 0;
        for (int from = 25; from >= 1; --from) {
            for (int button : {1, 0}) {
                if ((doubles && button == 0) || r.ownBoard[from] <= 0)
                    continue;
                // The click's effect is found by counting the used move entries before and after
                // it. An illegal click leaves the count as it was.
                int before = 0;
                for (const BGMoveRecord& m : r.turnMoves)
                    before += m.from != 0;
                r.DoClickNMove(from, button);
                int after = 0;
                for (const BGMoveRecord& m : r.turnMoves)
                    after += m.from != 0;
                if (after > before) {
                    collect(finals, visited);
                    // Takes back only the move made here, so the loop goes on from the position it
                    // started with. Undoing after a refused click would remove a move of the
                    // caller instead.
                    r.UndoMove();
                }
            }
        }
    }

    // False when the play hits under the no-hit rule.
    bool playTurn(int x, int d1, int d2, bool noHit)
    {
        BGGameRules& r = f.rules;
        // The rules object always plays the own side, so the player on turn is loaded there
        // whichever side it is. Old move entries are cleared because collect counts them.
        std::copy(board[x], board[x] + 26, r.ownBoard);
        std::copy(board[1 - x], board[1 - x] + 26, r.oppBoard);
        for (BGMoveRecord& m : r.turnMoves)
            m = BGMoveRecord();
        f.setDice(d1, d2);
        // Must be taken before collect starts moving checkers. The player on turn goes second here
        // and in the later call, so both IDs describe the position from the same side.
        const QByteArray before = BGGnubgId::positionId(r.oppBoard, r.ownBoard);
        QVector<Final> finals;
        QSet<QByteArray> visited;
        collect(finals, visited);
        // Needs at least one entry in finals. A roll that cannot be played must therefore come
        // back from collect as a finished turn without moves.
        const Final& fin = finals[int(rng() % unsigned(finals.size()))];
        // Under the no-hit rule a hitting play loses the game before it is logged.
        if (noHit && fin.hit)
            return false;
        // Only the chosen play is copied to the match's boards; whatever collect leaves in the
        // rules object is replaced at the next turn.
        std::copy(fin.own, fin.own + 26, board[x]);
        std::copy(fin.opp, fin.opp + 26, board[1 - x]);
        log.addMove(x, MovRoll, fin.roll, fin.moves);
        // The dice are listed higher first, while the log keeps the order the rules object used.
        actions << QStringLiteral("MOVE %1 %2 %3 %4 %5")
                       .arg(name(x))
                       .arg(qMax(d1, d2))
                       .arg(qMin(d1, d2))
                       .arg(QString::fromLatin1(before),
                            QString::fromLatin1(BGGnubgId::positionId(board[1 - x], board[x])));
        ++moves;
        return true;
    }

    bool resign(int x)
    {
        // A resignation costs the bare cube value. ScoreModifier plays no part, and the win goes
        // to the other side.
        log.addMove(x, MovForfeit, cube, kNone);
        actions << QStringLiteral("RESIGN %1 1").arg(name(x));
        return endGame(1 - x, cube, true);
    }

    bool endGame(int winner, int points, bool resigned)
    {
        // Worked out before the score changes, since the GAME line must show the score at the
        // start of the game. The actions were held back until now because that line comes first
        // and names the winner.
        const bool matchOver = score[winner] + points >= length;
        log.endEntry(winner, points, matchOver ? _bgstore::EntryWinsMatch : _bgstore::EntryWinsGame);
        expected.last() << QStringLiteral("GAME %1 %2 %3 %4 %5")
                               .arg(name(winner))
                               .arg(points)
                               .arg(score[0])
                               .arg(score[1])
                               .arg(resigned ? 1 : 0)
                        << actions;
        score[winner] += points;
        // A game header is logged only if the match goes on; after the last game the next header
        // comes from startMatch.
        if (!matchOver)
            log.newGame(score[0], score[1]);
        return matchOver;
    }

    BGRulesFixture f;
    std::mt19937 rng;
    // Indexed by side, each in its own numbering, so one side's point p is the other's 25 - p.
    int board[2][26] = {};
    int cube = 1;
    QStringList actions;
};

constexpr int MatchScript::kNone[4][3];

} // namespace

// Both tests compare the engine's output with gnubg's reading of it: one for an exported match,
// the other for the board line.
class TestBGMatGnubg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchImports();
    void boardLineReadsBack();

private:
    QString m_gnubg;
};

// Qt Test runs this before the other slots, so the path is known when they decide whether to skip.
void TestBGMatGnubg::initTestCase()
{
    m_gnubg = gnubgPath();
}

void TestBGMatGnubg::matchImports()
{
    if (m_gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The seed is part of the test: later checks need this course of play, such as a match still
    // open after three games and a hit in the no-hit game.
    MatchScript m(20240917);
    // A 9-point match: a plain game, a double taken and a resignation, a double dropped, then
    // resignations of the trailing side until the leader needs one point; the Crawford game is
    // played out, and after it the trailing side resigns until the match is over.
    m.startMatch(9);
    bool over = m.playGame({});
    if (!over)
        over = m.playGame({4, true, 10, false, false});
    if (!over)
        over = m.playGame({3, false, -1, false, false});
    // From turn 4 the trailing side resigns at a cube of 1, so the leader gains one point per game
    // and cannot jump past 8. The next game is then the Crawford game.
    while (!over && qMax(m.score[0], m.score[1]) < 8)
        over = m.playGame({-1, true, 4, true, false});
    QVERIFY(!over);
    // Kept so that the test can prove later that the score really stood at 8 before the Crawford
    // game.
    const QList<int> beforeCrawford{m.score[0], m.score[1]};
    over = m.playGame({});
    while (!over)
        over = m.playGame({-1, true, 4, true, false});
    // A 1-point no-hit match.
    m.startMatch(1);
    QVERIFY(m.playGame({-1, true, -1, false, true}));
    // Proves that the game was lost by a hit and not simply played to the end, which would leave
    // the no-hit path untested.
    QCOMPARE(m.noHitLosses, 1);
    QVERIFY(beforeCrawford.contains(8));
    const QString script0 = m.expected[0].join(QLatin1Char('\n'));
    // Makes sure the scripted match really contained each kind of action, as a game that ends
    // early could leave one out.
    for (const char* action : {"DOUBLE", "TAKE", "DROP", "RESIGN"})
        QVERIFY(script0.contains(QLatin1String(action)));

    const QList<QByteArray> texts = BGMatExport::render(m.log, QStringLiteral("alice"), QStringLiteral("bob"));
    QCOMPARE(texts.size(), 2);
    QByteArray input;
    for (int i = 0; i < texts.size(); ++i) {
        const QString file = dir.filePath(QStringLiteral("match_%1.mat").arg(i));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(texts[i]) == texts[i].size());
        // Every match goes into a file of its own, and the script receives one MAT command per
        // file in the order of expected.
        input += "MAT " + file.toUtf8() + '\n';
    }
    const QString script = dir.filePath(QStringLiteral("import.py"));
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    const QString console = dir.filePath(QStringLiteral("console.txt"));
    for (const auto& [path, bytes] : {std::pair<QString, QByteArray>{script, kImportScript}, {in, input}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }

    QProcess gnubg;
    QProcessEnvironment env = gnubgEnvironment(dir.filePath(QStringLiteral("home")));
    // The script learns its input and output paths through these two variables.
    env.insert(QStringLiteral("QVL_GNUBG_IN"), in);
    env.insert(QStringLiteral("QVL_GNUBG_OUT"), outPath);
    gnubg.setProcessEnvironment(env);
    gnubg.setWorkingDirectory(dir.path());
    // Error output is merged into the console file so that the search for warnings below covers
    // both streams.
    gnubg.setProcessChannelMode(QProcess::MergedChannels);
    gnubg.setStandardOutputFile(console);
    gnubg.start(m_gnubg, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script});
    // Closing the input lets gnubg see its end at once instead of waiting for someone to type.
    gnubg.closeWriteChannel();
    QVERIFY2(gnubg.waitForFinished(300000), "gnubg did not finish");

    QFile consoleFile(console);
    QVERIFY(consoleFile.open(QIODevice::ReadOnly));
    const QByteArray consoleText = consoleFile.readAll();
    // The shortened word matches both "Error" and "error".
    QVERIFY2(!consoleText.contains("WARNING") && !consoleText.contains("rror"), consoleText.constData());

    QFile result(outPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(result.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The END line shows that the script ran to completion; without it a cut-off result could pass
    // for a short one.
    QVERIFY2(!lines.isEmpty() && lines.last() == QLatin1String("END"), consoleText.right(3000).constData());
    lines.removeLast();
    const QString checked = lines.takeLast();
    // The count guards against moves that were skipped: gnubg must have checked as many as the
    // script logged and found none of them illegal.
    QCOMPARE(checked, QStringLiteral("CHECKED %1 ILLEGAL 0").arg(m.moves));

    QStringList expected;
    for (const QStringList& match : m.expected)
        expected << match;
    // Runs to the longer of the two lists so that missing and extra lines are reported too.
    // value() gives an empty string beyond the end, which keeps the message valid.
    for (int i = 0; i < qMax(expected.size(), lines.size()); ++i) {
        QVERIFY2(i < lines.size() && i < expected.size() && lines[i] == expected[i],
                 qPrintable(
                     QStringLiteral("line %1: gnubg [%2], engine [%3]").arg(i).arg(lines.value(i), expected.value(i))));
    }
}

void TestBGMatGnubg::boardLineReadsBack()
{
    if (m_gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Positions with checkers on both bars, the counts different so that swapped bars show.
    struct Position {
        int ownBar, oppBar;
        int ownFrom, oppFrom; // the points (own numbering) the bar checkers came from
        int d1, d2;
    };
    // The first row lifts two own checkers from 24 and one opposing checker from own point 1,
    // which is the opponent's 24. No row takes more checkers from a point than the opening
    // position has there.
    const Position positions[] = {{2, 1, 24, 1, 6, 2}, {1, 3, 24, 12, 3, 3}, {3, 2, 13, 17, 5, 1}, {1, 2, 6, 19, 4, 2}};
    QVector<QByteArray> ids, lines;
    for (const Position& p : positions) {
        BGRulesFixture f;
        f.rules.SetNewBoard();
        f.rules.ownBoard[p.ownFrom] -= p.ownBar;
        f.rules.ownBoard[25] = p.ownBar;
        // oppFrom is in own numbering while oppBoard uses the opponent's, hence the mirror: 17
        // becomes 25 - 17 = 8.
        f.rules.oppBoard[25 - p.oppFrom] -= p.oppBar;
        f.rules.oppBoard[25] = p.oppBar;
        f.rules.setrealmatchlength(7);
        f.setDice(p.d1, p.d2);
        f.rules.ownTurn = true;
        // The same position is encoded twice, as an ID and as a board line, so that gnubg's
        // evaluations of the two can be compared.
        ids << BGGnubgId::positionId(f.rules.oppBoard, f.rules.ownBoard);
        const QByteArray line = BGBoardExport::boardLine(f.rules, "alice", "bob");
        QVERIFY(line.startsWith("GNUBG:") && line.endsWith(":GNUBG:"));
        // Cuts the 6 characters of "GNUBG:" from the front and the 7 of ":GNUBG:" from the end, 13
        // in all, and puts the rest into an evaluation command.
        lines << "EVALUATION FIBSBOARD board:" + line.mid(6, line.size() - 13) + " PLIES 0 CUBELESS";
    }

    // gnubg's own evaluation of each Position ID.
    const QString script = dir.filePath(QStringLiteral("eval.py"));
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    QByteArray input;
    for (const QByteArray& id : ids)
        input += "EVAL " + id + '\n';
    for (const auto& [path, bytes] : {std::pair<QString, QByteArray>{script, kImportScript}, {in, input}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    QProcess evaluator;
    QProcessEnvironment env = gnubgEnvironment(dir.filePath(QStringLiteral("home1")));
    env.insert(QStringLiteral("QVL_GNUBG_IN"), in);
    env.insert(QStringLiteral("QVL_GNUBG_OUT"), outPath);
    evaluator.setProcessEnvironment(env);
    evaluator.setWorkingDirectory(dir.path());
    evaluator.setStandardOutputFile(QProcess::nullDevice());
    evaluator.setStandardErrorFile(QProcess::nullDevice());
    evaluator.start(m_gnubg, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script});
    QVERIFY(evaluator.waitForFinished(120000));
    QFile result(outPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QHash<QByteArray, QList<QByteArray>> byId;
    for (const QByteArray& l : result.readAll().split('\n')) {
        const QList<QByteArray> f = l.split(' ');
        // A usable line has seven fields: the word EVAL, the ID and five numbers. The numbers are
        // stored under the ID, so the order of the replies does not matter.
        if (f.size() == 7 && f[0] == "EVAL")
            byId.insert(f[1], f.mid(2));
    }
    // Holds only if every ID got a usable reply and no two positions share an ID.
    QCOMPARE(byId.size(), ids.size());

    // The board lines through gnubg's external interface on loopback.
    QTcpServer probe;
    // Listening without a port number makes the system pick a free one. The probe is closed again
    // so that gnubg can listen on that port itself.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString commands = dir.filePath(QStringLiteral("external.txt"));
    {
        QFile f(commands);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Checker play is set to 0 plies, the same depth the board line commands ask for.
        f.write("set evaluation chequerplay evaluation plies 0\nexternal localhost:" + QByteArray::number(port) + '\n');
    }
    QProcess external;
    external.setProcessEnvironment(gnubgEnvironment(dir.filePath(QStringLiteral("home2"))));
    external.setWorkingDirectory(dir.path());
    external.setProcessChannelMode(QProcess::MergedChannels);
    external.setStandardOutputFile(dir.filePath(QStringLiteral("external-console.txt")));
    external.start(m_gnubg, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-c"), commands});
    QVERIFY(external.waitForStarted(30000));
    // External mode waits for the next connection after each one: ended here on every path.
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            // Waiting after the kill makes sure the process has ended before the temporary folder
            // it works in is removed. The folder was declared earlier, so it is destroyed later.
            process.kill();
            process.waitForFinished(30000);
        }
    } stop{external};
    QTcpSocket socket;
    auto connected = [&] {
        // Drops whatever is left of the previous attempt, since a new connection has to start from
        // an unconnected socket.
        socket.abort();
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(1000);
    };
    // gnubg listens once its neural nets are loaded: retry until a generous deadline.
    QDeadlineTimer deadline(120000);
    bool up = connected();
    while (!up && !deadline.hasExpired()) {
        QTest::qWait(100);
        up = connected();
    }
    QVERIFY2(up, "gnubg's external interface did not answer");
    for (int i = 0; i < lines.size(); ++i) {
        socket.write(lines[i] + '\n');
        // The next line is sent only after this reply has been read, so each answer belongs to the
        // position with the same index.
        QTRY_VERIFY_WITH_TIMEOUT(socket.canReadLine(), 60000);
        const QList<QByteArray> theirs = socket.readLine().trimmed().split(' ');
        const QList<QByteArray> expected = byId.value(ids[i]);
        // Checked before the loop reads five fields, as a shorter reply would be indexed past its
        // end.
        QVERIFY2(theirs.size() >= 5, lines[i].constData());
        // Both results are decimal text, so the five values are compared within 2e-6 and not for
        // equality.
        for (int k = 0; k < 5; ++k)
            QVERIFY2(qAbs(theirs[k].toDouble() - expected[k].toDouble()) < 2e-6,
                     qPrintable(QStringLiteral("%1: external %2, position id %3")
                                    .arg(QString::fromLatin1(lines[i]), QString::fromLatin1(theirs.mid(0, 5).join(' ')),
                                         QString::fromLatin1(expected.join(' ')))));
    }
    socket.disconnectFromHost();
}

// The sockets, processes and timed waits need a core application with an event loop, but no
// windows.
QTEST_GUILESS_MAIN(TestBGMatGnubg)
#include "tst_bgmatgnubg.moc"
