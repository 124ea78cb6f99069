// Outside check of the move rules and of the GNU Backgammon ids against gnubg itself.
#include "support/BGGnubgRun.h"
#include "support/BGRecorder.h"

#include "BGGnubgId.h"
#include "BGMoveGenerator.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <random>

namespace
{

const char* const kGnubgScript = R"PY(
import gnubg, os
C = gnubg.command
out = open(os.environ['QVL_GNUBG_OUT'], 'w')
for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
          'set automatic bearoff off', 'set evaluation chequerplay evaluation plies 0',
          'set evaluation chequerplay evaluation cubeful off', 'set display off', 'new game', 'set turn 1']:
    C(c)

def setup(pid, d1, d2):
    for attempt in range(2):
        C('set board ' + pid)
        if gnubg.positionid(gnubg.board()) == pid:
            C('set dice %d %d' % (d1, d2))
            return True
        C('new game')
        C('set turn 1')
    return False

def play(b0, b1, move):
    b0 = list(b0)
    b1 = list(b1)
    for f, t in move:
        b1[f - 1] -= 1
        if t > 0:
            b1[t - 1] += 1
            if b0[24 - t] == 1:
                b0[24 - t] = 0
                b0[24] += 1
    return gnubg.positionid((b0, b1))

for line in open(os.environ['QVL_GNUBG_IN']):
    f = line.split()
    if not f:
        continue
    try:
        if f[0] == 'M':
            if not setup(f[2], int(f[3]), int(f[4])):
                out.write('M %s ERROR set-board\n' % f[1])
                continue
            b0, b1 = gnubg.board()
            finals = set(play(b0, b1, gnubg.parsemove(m['move'])) for m in gnubg.hint(100000)['hint'])
            if not finals:
                finals = {f[2]}
            out.write('M %s %s\n' % (f[1], ' '.join(sorted(finals))))
        elif f[0] == 'I':
            v = [int(x) for x in f[2:]]
            b0 = v[0:25]
            b1 = v[25:50]
            cube, owner, move, length, s0, s1, crawford, turn, doubled, d1, d2 = v[50:61]
            ci = gnubg.cubeinfo(cube, owner, move, length, (s0, s1), crawford, 0)
            pi = gnubg.posinfo(turn, 0, doubled, 1, (d1, d2))
            out.write('I %s %s %s\n' % (f[1], gnubg.positionid((b0, b1)), gnubg.matchid(ci, pi)))
    except Exception as e:
        out.write('%s %s ERROR %s\n' % (f[0], f[1], repr(e).replace(' ', '_')))
out.write('END\n')
out.close()
)PY";

// A random position seen from the side to move, of one of three kinds.
void randomPosition(std::mt19937& rng, int kind, int* own, int* opp)
{
    // Both bounds are inclusive. The distribution is made anew on each call, so rng holds all the
    // state, and adding or reordering a draw changes the positions that follow.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 26; ++i)
        own[i] = opp[i] = 0;
    // Opponent checkers are placed by own point; opp[25 - p] holds them.
    auto oppAt = [&](int ownPoint) -> int& { return opp[25 - ownPoint]; };
    // Own checkers one by one on free points of lo..hi; what finds no room goes off.
    auto scatterOwn = [&](int count, int lo, int hi) {
        // The guard ends the loop when the opponent occupies each point of the range, for example
        // lo = hi = 1 with an opponent checker there. Adding the rest to own[0] keeps the own
        // total at 15.
        for (int guard = 0; count > 0 && guard < 1000; ++guard) {
            const int p = pick(lo, hi);
            if (oppAt(p) == 0) {
                ++own[p];
                --count;
            }
        }
        own[0] += count;
    };
    // Opponent checkers in stacks of one to maxStack on points of lo..hi free of own checkers.
    auto scatterOpp = [&](int count, int lo, int hi, int maxStack) {
        // This loop has no guard and needs a point without own checkers in its range. The calls
        // below provide one: 15 own checkers can't cover 24 points, and in the bear-off kind the
        // own side stays below point 7. maxStack limits one draw, not a point, since repeated
        // draws add up.
        while (count > 0) {
            const int p = pick(lo, hi);
            const int n = std::min(count, pick(1, maxStack));
            if (own[p] == 0) {
                oppAt(p) += n;
                count -= n;
            }
        }
    };
    int oppLeft = 15;

    if (kind == 0) {
        // Ordinary: checkers spread over the whole board, now and then one on a bar or a few off;
        // the opponent builds points more often than it leaves blots.
        own[25] = pick(0, 5) == 0 ? pick(1, 2) : 0;
        opp[25] = pick(0, 5) == 0 ? pick(1, 2) : 0;
        own[0] = pick(0, 6) == 0 ? pick(1, 4) : 0;
        scatterOwn(15 - own[25] - own[0], 1, 24);
        scatterOpp(15 - opp[25], 1, 24, 3);
    } else if (kind == 1) {
        // Blocked points, now and then a prime of consecutive ones, mostly where the own side
        // enters, and own checkers on the bar.
        own[25] = pick(1, 4);
        const int points = pick(3, 6);
        // Zero means scattered points. A prime starts no later than 24 - points, so its last point
        // is 23 at most: six points from 18 cover 18 to 23.
        const int primeStart = pick(0, 1) == 0 ? pick(2, 24 - points) : 0;
        // Six points of three would need 18 checkers. Stopping below two left keeps each of these
        // additions at two or more and oppLeft from going negative.
        for (int i = 0; i < points && oppLeft >= 2; ++i) {
            const int p = primeStart ? primeStart + i : (pick(0, 2) == 0 ? pick(7, 18) : pick(19, 24));
            const int n = std::min(oppLeft, pick(2, 3));
            oppAt(p) += n;
            oppLeft -= n;
        }
        opp[25] = oppLeft > 0 && pick(0, 4) == 0 ? 1 : 0;
        scatterOwn(15 - own[25], 1, 24);
        scatterOpp(oppLeft - opp[25], 1, 24, 1);
    } else {
        // Bear-off with opponent checkers inside the own home board.
        own[0] = pick(0, 12);
        const int top = pick(1, 6);
        // At most five draws of two checkers take 10 of the 15, so oppLeft stays at 5 or more and
        // the bar checker below can always be paid for.
        const int oppHome = pick(1, 5);
        for (int i = 0; i < oppHome; ++i) {
            const int n = pick(1, 2);
            oppAt(pick(1, 6)) += n;
            oppLeft -= n;
        }
        opp[25] = pick(0, 3) == 0 ? 1 : 0;
        scatterOwn(15 - own[0], 1, top);
        scatterOpp(oppLeft - opp[25], 7, 24, 1);
    }
}

QByteArray moverKey(const BGGameRules& r)
{
    // The opponent's board goes first and the mover's second, the same order as in the ids sent to
    // gnubg and in those its script returns. Swapping them would make no key match.
    return BGGnubgId::positionId(r.oppBoard, r.ownBoard);
}

// Every complete play the engine accepts through its click moves, as final positions.
void enginePlays(BGGameRules& r, QSet<QByteArray>& finals, QSet<QByteArray>& visited, bool& stuck)
{
    // A branch ends when the engine calls the move finished, or when all 15 checkers are off even
    // though dice remain.
    if (r.FinishedMove_own() || r.ownBoard[0] == 15) {
        finals.insert(moverKey(r));
        return;
    }
    // The dice belong in the key because one position can come up with different dice left. Adding
    // 6 maps the slot values -6 to 6 onto 0 to 12, so played dice stay distinct from open ones.
    QByteArray state = moverKey(r);
    for (int s = 0; s < 4; ++s)
        state += char('0' + r.getrealdice(s) + 6);
    if (visited.contains(state))
        return;
    visited.insert(state);

    const bool doubles = r.getrealdice(2) != 0;
    bool moved = false;
    for (int from = 25; from >= 1; --from) {
        // With a double both buttons would play the same number, so one is enough.
        for (int button : {1, 0}) {
            if (doubles && button == 0)
                continue;
            if (r.ownBoard[from] <= 0)
                continue;
            // The click's result is read from turnMoves: a record in use has a nonzero from, so
            // one more of them means the engine accepted the step.
            int before = 0;
            for (const BGMoveRecord& m : r.turnMoves)
                before += m.from != 0;
            r.DoClickNMove(from, button);
            int after = 0;
            for (const BGMoveRecord& m : r.turnMoves)
                after += m.from != 0;
            if (after > before) {
                moved = true;
                enginePlays(r, finals, visited, stuck);
                // The deeper call has already taken back its own clicks, so this undo must remove
                // just the one made here. Otherwise the next from and button would be tried on a
                // changed board.
                r.UndoMove();
            }
        }
    }
    // The engine says the move is not finished, yet it accepted no click: a player would be left
    // unable to end the turn.
    if (!moved)
        stuck = true;
}

// Every position that some steps of the dice reach (a play cut short included), by Position ID.
void reachedEnds(const BGPosition& pos, const int* dice, int count, QHash<QByteArray, BGPosition>& ends,
                 QSet<QByteArray>& visited)
{
    const QByteArray id = BGGnubgId::positionId(pos.opp, pos.own);
    // The position is stored on entry, before any step, so the starting position and plays that
    // leave dice unused are among the ends too.
    ends.insert(id, pos);
    if (visited.contains(id + char('0' + count)))
        return;
    visited.insert(id + char('0' + count));
    for (int i = 0; i < count; ++i) {
        int rest[4];
        int restCount = 0;
        // The remaining dice are all but the i-th, which lets a 5-3 be tried as 5 then 3 and as 3
        // then 5.
        for (int j = 0; j < count; ++j)
            if (j != i)
                rest[restCount++] = dice[j];
        for (int from = 25; from >= 1; --from) {
            if (!BGMoveGenerator::canStep(pos, from, dice[i]))
                continue;
            // Each branch steps on its own copy, so nothing has to be undone here, unlike in
            // enginePlays.
            BGPosition next = pos;
            BGMoveGenerator::step(next, from, dice[i]);
            reachedEnds(next, rest, restCount, ends, visited);
        }
    }
}

// Each side is numbered from its own view: 0 holds the checkers borne off, 1 to 24 the points and
// 25 the bar. d1 is never the lower die.
struct MoveCase {
    int own[26];
    int opp[26];
    int d1;
    int d2;
};

// ours holds the position id and the match id joined by a colon; gnubgLine is kept so that a
// failure can show the state that was sent.
struct IdCase {
    QByteArray ours;
    QByteArray gnubgLine; // the fields given to gnubg
};

QString positionText(const int* own, const int* opp)
{
    QString text;
    for (int p = 25; p >= 0; --p) {
        if (own[p])
            text += QStringLiteral(" own%1:%2").arg(p).arg(own[p]);
        // Opponent checkers are shown at own points, so opp[6] = 5 prints as opp@19:5. The range
        // check leaves out its bar, which is printed once at the end.
        if (opp[25 - p] && p >= 1 && p <= 24)
            text += QStringLiteral(" opp@%1:%2").arg(p).arg(opp[25 - p]);
    }
    return text + QStringLiteral(" oppbar:%1").arg(opp[25]);
}

// The published fields of a Match ID (gnubg 1.07 adds a Jacoby bit after them). gnubg's scripting
// interface lists the dice higher first, so they compare as a pair.
QVector<int> matchFields(const QByteArray& id)
{
    QVector<int> fields = decodeMatchId(id);
    // The higher die is put first on both sides of the comparison, so 2-5 and 5-2 count as the
    // same roll. The empty check guards the indexing for an id that did not decode.
    if (!fields.isEmpty() && fields[Die1] < fields[Die2])
        std::swap(fields[Die1], fields[Die2]);
    return fields;
}

} // namespace

// Qt Test runs initTestCase before the other slots. It makes the move cases and runs gnubg once
// over them and the id cases, and the three comparison tests only read the stored answers. An
// answer belongs to a case by index, so neither list may be reordered after the run. The
// comparisons are skipped when gnubg is not installed and fail when it is there but did not
// finish; manualExamples needs no gnubg at all.
class TestBGGnubg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manualExamples();
    void legalPlaysMatchGnubg();
    void playEndsMatchGnubg();
    void idsMatchGnubg();

private:
    bool runGnubg();

    QVector<MoveCase> m_moveCases;
    QVector<IdCase> m_idCases;
    QHash<int, QStringList> m_gnubgPlays;
    QHash<int, QStringList> m_gnubgIds;
    QString m_gnubg;
    // True only after each batch has written its END line.
    bool m_ran = false;
};

void TestBGGnubg::initTestCase()
{
    // The fixed seed repeats the cases from run to run. The C++ standard defines the output of
    // mt19937 but not the method of uniform_int_distribution, so another standard library may
    // produce other positions.
    std::mt19937 rng(20240611);
    // 21 rolls times 500 positions, the three kinds in turn.
    for (int i = 0; i < 21 * 500; ++i) {
        MoveCase c;
        const int roll = i % 21;
        int d1 = 1, d2 = 1, n = 0;
        // The loops count the 21 unordered rolls and stop at the wanted one by its number, storing
        // the higher die in d1: number 0 is 1-1 and number 1 is 2-1.
        for (int a = 1; a <= 6; ++a)
            for (int b = a; b <= 6; ++b)
                if (n++ == roll) {
                    d1 = b;
                    d2 = a;
                }
        c.d1 = d1;
        c.d2 = d2;
        // The kind changes only after a full round of 21 rolls. With i % 3 each roll would always
        // meet the same kind, because 21 is a multiple of 3.
        randomPosition(rng, (i / 21) % 3, c.own, c.opp);
        m_moveCases.append(c);
    }

    m_gnubg = BGGnubgRun::path();
    if (!m_gnubg.isEmpty())
        m_ran = runGnubg();
}

void TestBGGnubg::manualExamples()
{
    // The starting position.
    BGRulesFixture f;
    f.rules.ownTurn = true;
    char out[BGGameRules::GnubgIdSize];
    f.rules.setrealmatchlength(7);
    f.rules.CreateGNUBGID(out, 1, 0, 0);
    // Only the first 14 characters, the position part, are compared here; the match part is
    // covered by the next example.
    QCOMPARE(QByteArray(out).left(14), QByteArray("4HPwATDgc/ABMA"));

    // Score 2-4 in a 9-point match, player 0 holds a 2-cube, player 1 has rolled 5-2.
    f.rules.setrealmatchlength(9);
    f.rules.setrealscore(1, 2); // player 0 is the other side
    f.rules.setrealscore(0, 4);
    // The cube is stored as an exponent, so 1 means a cube of 2, and owner 1 is the other side,
    // gnubg's player 0.
    f.rules.cubeExponent = 1;
    f.rules.cubeOwner = 1;
    f.rules.setrealdice(0, 5);
    f.rules.setrealdice(1, 2);
    f.rules.lastGameWinner = 0;
    f.rules.CreateGNUBGID(out, 1, 0, 0);
    QCOMPARE(QByteArray(out), QByteArray("4HPwATDgc/ABMA:QYkqASAAIAAA"));

    // Played dice count by their value.
    f.rules.setrealdice(0, -5);
    f.rules.CreateGNUBGID(out, 1, 0, 0);
    QCOMPARE(QByteArray(out), QByteArray("4HPwATDgc/ABMA:QYkqASAAIAAA"));
}

// Writes the script and the inputs to a temporary folder, runs one gnubg per batch and collects
// the answers. It also fills m_idCases, whose expected ids come from the engine. The folder is
// removed on return, so results have to be in the members by then.
bool TestBGGnubg::runGnubg()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString script = dir.filePath(QStringLiteral("check.py"));
    {
        // The inner block closes the file, so the script is fully on disk before any process reads
        // it.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(kGnubgScript);
    }
    // gnubg sleeps about 10 ms in each evaluation while its CPU stays idle, so the batch is split
    // over a few processes that wait side by side.
    const int batches = 6;
    QVector<QByteArray> inputs(batches);
    for (int i = 0; i < m_moveCases.size(); ++i) {
        const MoveCase& c = m_moveCases[i];
        // Cases are dealt out in turn, which gives each process a similar mix of rolls and kinds.
        // The index travels with the line, so the order in which answers arrive does not matter.
        inputs[i % batches] += "M " + QByteArray::number(i) + ' ' + BGGnubgId::positionId(c.opp, c.own) + ' ' +
                               QByteArray::number(c.d1) + ' ' + QByteArray::number(c.d2) + '\n';
    }

    // Random match states for the ids.
    std::mt19937 rng(777);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 1000; ++i) {
        BGRulesFixture f;
        randomPosition(rng, i % 3, f.rules.ownBoard, f.rules.oppBoard);
        const int length = pick(1, 25);
        f.rules.setrealmatchlength(length);
        // Scores stay below the match length, so no state describes a match that is already won.
        f.rules.setrealscore(0, pick(0, length - 1));
        f.rules.setrealscore(1, pick(0, length - 1));
        f.rules.lastGameWinner = pick(0, 1);
        f.rules.ownTurn = pick(0, 1) == 1;
        f.rules.cubeExponent = pick(0, 3) == 0 ? 0 : pick(1, 6);
        f.rules.cubeOwner = pick(0, 1);
        const bool doubled = pick(0, 3) == 0;
        // Both dice of a side are rolled or neither is; played dice are stored negated.
        const bool ownRolled = pick(0, 3) != 0, oppRolled = pick(0, 3) != 0;
        for (int s = 0; s < 2; ++s) {
            const int die = ownRolled ? pick(1, 6) : 0;
            // An unrolled die stays unrolled here, since negating 0 gives 0.
            f.rules.setrealdice(s, pick(0, 2) == 0 ? -die : die);
            const int oppDie = oppRolled ? pick(1, 6) : 0;
            f.rules.oppDice[s] = pick(0, 2) == 0 ? -oppDie : oppDie;
        }
        char out[BGGameRules::GnubgIdSize];
        f.rules.CreateGNUBGID(out, 1, 0, doubled ? 1 : 0);

        const BGGameRules& r = f.rules;
        const int own = r.getrealscore(0), other = r.getrealscore(1);
        // The Crawford game directly follows the win that brings a side to one point from the
        // match. At 6-3 to 7 it is on if the leader won the last game. If the trailing side won
        // it, the Crawford game has already been played, and at 6-6 the flag is off.
        const bool crawford = (r.lastGameWinner == 0 && length - own == 1 && own != other) ||
                              (r.lastGameWinner == 1 && length - other == 1 && own != other);
        const int* notOnRoll = r.ownTurn ? r.oppBoard : r.ownBoard;
        const int* onRoll = r.ownTurn ? r.ownBoard : r.oppBoard;
        QByteArray line = "I " + QByteArray::number(i);
        // Each board is sent as points 1 to 24 and then the bar. Checkers borne off are left out,
        // because gnubg's boards have 25 entries.
        for (const int* board : {notOnRoll, onRoll})
            for (int p = 1; p <= 25; ++p)
                line += ' ' + QByteArray::number(board[p]);
        const int d1 = r.ownTurn ? std::abs(r.getrealdice(0)) : std::abs(r.oppDice[0]);
        const int d2 = r.ownTurn ? std::abs(r.getrealdice(1)) : std::abs(r.oppDice[1]);
        // gnubg uses -1 for a centred cube, whatever cubeOwner says. The own side is gnubg's
        // player 1 and the other side player 0, which is also why the other score is sent first
        // below.
        const int owner = r.cubeExponent == 0 ? -1 : (r.cubeOwner == 1 ? 0 : 1);
        const int onRollPlayer = r.ownTurn ? 1 : 0;
        // The order must match the names the script unpacks from v[50:61]. After a double the turn
        // passes to the side that has to answer, while the player on roll stays the same.
        for (int v : {1 << r.cubeExponent, owner, onRollPlayer, length, other, own, crawford ? 1 : 0,
                      doubled ? 1 - onRollPlayer : onRollPlayer, doubled ? 1 : 0, d1, d2})
            line += ' ' + QByteArray::number(v);
        inputs[i % batches] += line + '\n';
        m_idCases.append(IdCase{QByteArray(out), line});
    }

    QVector<QProcess*> processes;
    QStringList outputs;
    for (int b = 0; b < batches; ++b) {
        const QString input = dir.filePath(QStringLiteral("in%1.txt").arg(b));
        outputs << dir.filePath(QStringLiteral("out%1.txt").arg(b));
        QFile in(input);
        if (!in.open(QIODevice::WriteOnly) || in.write(inputs[b]) != inputs[b].size())
            return false;
        // Closing flushes the input before the process that reads it is started.
        in.close();
        auto* gnubg = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVL_GNUBG_IN"), input);
        env.insert(QStringLiteral("QVL_GNUBG_OUT"), outputs.last());
        // gnubg keeps its settings in ~/.gnubg: a home of its own in the run's folder, not the
        // tester's, one per process so that their first starts do not race on it.
        const QString home = dir.filePath(QStringLiteral("home%1").arg(b));
        if (!QDir().mkpath(home))
            return false;
        env.insert(QStringLiteral("HOME"), home);
        gnubg->setProcessEnvironment(env);
        gnubg->setWorkingDirectory(dir.path());
        gnubg->setStandardOutputFile(QProcess::nullDevice());
        gnubg->setStandardErrorFile(QProcess::nullDevice());
        gnubg->start(m_gnubg, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script});
        // With its standard input closed, gnubg finds end of input after the script and does not
        // wait for typed commands.
        gnubg->closeWriteChannel();
        processes << gnubg;
    }
    bool finished = true;
    // A timeout does not leave the loop: the remaining processes are still waited for and deleted,
    // so none is running when the folder is removed. The limit of 240 seconds counts from each
    // wait, while the other processes go on working.
    for (QProcess* gnubg : processes) {
        if (!gnubg->waitForFinished(240000)) {
            gnubg->kill();
            gnubg->waitForFinished();
            finished = false;
        }
        delete gnubg;
    }
    if (!finished)
        return false;

    // Only the END line proves that a batch got through its input, so the lines are counted and
    // compared with the number of processes.
    int ended = 0;
    for (const QString& output : outputs) {
        QFile result(output);
        if (!result.open(QIODevice::ReadOnly))
            return false;
        while (!result.atEnd()) {
            const QStringList fields =
                QString::fromLatin1(result.readLine()).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.isEmpty())
                continue;
            if (fields[0] == QLatin1String("END"))
                ++ended;
            else if (fields.size() >= 3 && fields[0] == QLatin1String("M"))
                m_gnubgPlays.insert(fields[1].toInt(), fields.mid(2));
            else if (fields.size() >= 4 && fields[0] == QLatin1String("I"))
                m_gnubgIds.insert(fields[1].toInt(), fields.mid(2));
        }
    }
    return ended == batches;
}

void TestBGGnubg::legalPlaysMatchGnubg()
{
    if (m_gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QVERIFY2(m_ran, "gnubg did not complete the batch");

    int compared = 0;
    QStringList failures;
    for (int i = 0; i < m_moveCases.size(); ++i) {
        const MoveCase& c = m_moveCases[i];
        const QStringList gnubgPlays = m_gnubgPlays.value(i);
        QVERIFY2(!gnubgPlays.isEmpty() && gnubgPlays[0] != QLatin1String("ERROR"),
                 qPrintable(QStringLiteral("gnubg gave no answer for case %1: %2 %3")
                                .arg(i)
                                .arg(gnubgPlays.join(QLatin1Char(' ')), positionText(c.own, c.opp))));

        BGRulesFixture f;
        f.rules.ownSeat = -1; // nothing to send
        std::copy(c.own, c.own + 26, f.rules.ownBoard);
        std::copy(c.opp, c.opp + 26, f.rules.oppBoard);
        f.setDice(c.d1, c.d2);
        QSet<QByteArray> finals, visited;
        bool stuck = false;
        enginePlays(f.rules, finals, visited, stuck);

        QSet<QByteArray> expected;
        for (const QString& id : gnubgPlays)
            expected.insert(id.toLatin1());
        // Comparing the sets finds both kinds of mistake, a play the engine accepts wrongly and a
        // legal one it refuses. Texts are kept for the first five cases only, to keep the report
        // readable.
        if (finals != expected || stuck) {
            if (failures.size() < 5) {
                QStringList onlyOurs, onlyGnubg;
                for (const QByteArray& k : finals - expected)
                    onlyOurs << QString::fromLatin1(k);
                for (const QByteArray& k : expected - finals)
                    onlyGnubg << QString::fromLatin1(k);
                failures << QStringLiteral("case %1 roll %2-%3%4 %5: engine only [%6], gnubg only [%7]")
                                .arg(i)
                                .arg(c.d1)
                                .arg(c.d2)
                                .arg(stuck ? QStringLiteral(" (engine stuck)") : QString())
                                .arg(positionText(c.own, c.opp), onlyOurs.join(QLatin1Char(' ')),
                                     onlyGnubg.join(QLatin1Char(' ')));
            }
            continue;
        }
        ++compared;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // Of 10500 cases at least 10000 must really have been compared, so a case list that shrinks by
    // accident does not pass.
    QVERIFY(compared >= 10000);
}

// The bot's play is taken when it ends where one of gnubg's legal plays ends, and only then.
void TestBGGnubg::playEndsMatchGnubg()
{
    if (m_gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QVERIFY2(m_ran, "gnubg did not complete the batch");
    int legal = 0, refused = 0;
    QStringList failures;
    for (int i = 0; i < m_moveCases.size() && i < 2000; ++i) {
        const MoveCase& c = m_moveCases[i];
        QSet<QByteArray> expected;
        for (const QString& id : m_gnubgPlays.value(i))
            expected.insert(id.toLatin1());
        BGPosition start;
        std::copy(c.own, c.own + 26, start.own);
        std::copy(c.opp, c.opp + 26, start.opp);
        // Entries 2 and 3 are read only when count is 4, and then d1 equals d2, so filling them
        // with d1 is right.
        const int dice[4] = {c.d1, c.d2, c.d1, c.d1};
        const int count = c.d1 == c.d2 ? 4 : 2;
        QHash<QByteArray, BGPosition> ends;
        QSet<QByteArray> visited;
        reachedEnds(start, dice, count, ends, visited);
        for (auto e = ends.cbegin(); e != ends.cend(); ++e) {
            // reachedEnds ignores the duty to use as many dice as possible, so it also offers ends
            // that endsLegalPlay has to refuse. An end counts as legal for gnubg when its id is
            // among the listed plays.
            const bool ours = BGMoveGenerator::endsLegalPlay(start, dice, count, e.value());
            (ours ? legal : refused) += 1;
            if (ours != expected.contains(e.key()) && failures.size() < 5)
                failures << QStringLiteral("case %1 roll %2-%3 %4: end %5 ours %6")
                                .arg(i)
                                .arg(c.d1)
                                .arg(c.d2)
                                .arg(positionText(c.own, c.opp), QString::fromLatin1(e.key()))
                                .arg(ours);
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // Both answers must occur often, otherwise a check that always says yes or always says no
    // could slip through.
    QVERIFY(legal >= 2000);
    QVERIFY(refused >= 2000);
}

void TestBGGnubg::idsMatchGnubg()
{
    if (m_gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QVERIFY2(m_ran, "gnubg did not complete the batch");
    QCOMPARE(m_idCases.size(), 1000);
    for (int i = 0; i < m_idCases.size(); ++i) {
        // A state without an answer gives an empty list here, which the size check turns into a
        // failure.
        const QStringList theirs = m_gnubgIds.value(i);
        QVERIFY2(theirs.size() == 2, qPrintable(QStringLiteral("gnubg gave no ids for state %1").arg(i)));
        const QList<QByteArray> ours = m_idCases[i].ours.split(':');
        QCOMPARE(ours.size(), 2);
        QVERIFY2(
            ours[0] == theirs[0].toLatin1(),
            qPrintable(QStringLiteral("position id %1: %2 vs %3").arg(i).arg(QString::fromLatin1(ours[0]), theirs[0])));
        // Match ids are compared field by field, not as text, because of the extra bit and the
        // order of the dice. The empty check is needed because two ids that both fail to decode
        // would compare as equal.
        QVERIFY2(
            !matchFields(ours[1]).isEmpty() && matchFields(ours[1]) == matchFields(theirs[1].toLatin1()),
            qPrintable(QStringLiteral("match id %1: %2 vs %3 for %4")
                           .arg(i)
                           .arg(QString::fromLatin1(ours[1]), theirs[1], QString::fromLatin1(m_idCases[i].gnubgLine))));
    }
}

QTEST_GUILESS_MAIN(TestBGGnubg)
#include "tst_bggnubg.moc"
