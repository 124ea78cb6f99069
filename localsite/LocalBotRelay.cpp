#include "LocalBotRelay.h"

#include "BGGnubgId.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRelay, "qvl.localsite.relay")

namespace
{
const int kMaxCube = 4096;
const int kMaxMatchLength = 64; // gnubg's longest match
// Reads one request file and writes one answer file. The request: "cube" or "move", the Position ID
// (the side on roll as gnubg's player 1), the dice, the plies, then the match length (0 money), the
// scores of player 0 and player 1, Crawford, the cube value, its owner (-1 centred) and Jacoby. The
// answer: "CUBE take drop" (player 1's cubeful equities when the other side takes or passes a double),
// the five cubeless probabilities and gnubg's cube advice in words; or "MOVE <Position ID after the
// rank-1 play>" and that play's five probabilities; or "ERROR <what>".
const char* const kScript = R"PY(
import gnubg, os
C = gnubg.command
f = open(os.environ['QVL_RELAY_IN']).read().split()
out = open(os.environ['QVL_RELAY_OUT'], 'w')
mode, pid = f[0], f[1]
d1, d2, plies, length, score0, score1, crawford, cube, owner, jacoby = [int(x) for x in f[2:12]]
for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
          'set automatic bearoff off', 'set automatic doubles 0', 'set display off', 'set beavers 0',
          'set jacoby ' + ('on' if jacoby else 'off'),
          'set evaluation chequerplay evaluation plies %d' % plies,
          'set evaluation chequerplay evaluation cubeful on']:
    C(c)
C('new match %d' % length if length else 'new session')
if length:
    C('set score %d %d' % (score0, score1))
    C('set crawford ' + ('on' if crawford else 'off'))
C('set turn 1')
C('set cube value %d' % cube)
C('set cube owner %d' % owner if owner >= 0 else 'set cube centre')
C('set board ' + pid)
ci = gnubg.cubeinfo()
want = {'cube': cube, 'cubeowner': owner, 'move': 1, 'matchto': length, 'crawford': crawford}
if length:
    want['score'] = (score0, score1)
else:
    want['jacoby'] = jacoby
if gnubg.positionid(gnubg.board()) != pid:
    out.write('ERROR board\n')
elif any(ci[k] != v for k, v in want.items()):
    out.write('ERROR context\n')
elif mode == 'cube':
    ec = gnubg.evalcontext(1, plies, 0, 1, 0.0)
    r = gnubg.cfevaluate(gnubg.board(), ci, ec)
    p = gnubg.evaluate(gnubg.board(), ci, ec)
    out.write('CUBE %.6f %.6f %s %s\n' % (r[2], r[3], ' '.join('%.6f' % v for v in p[:5]), r[5]))
else:
    C('set dice %d %d' % (d1, d2))
    b0, b1 = [list(x) for x in gnubg.board()]
    hints = gnubg.hint(1)['hint']
    if not hints:
        out.write('ERROR no-move\n')
    else:
        for fr, to in gnubg.parsemove(hints[0]['move']):
            b1[fr - 1] -= 1
            if to > 0:
                b1[to - 1] += 1
                if b0[24 - to] == 1:
                    b0[24 - to] = 0
                    b0[24] += 1
        p = hints[0]['details']['probs']
        out.write('MOVE %s %s\n' % (gnubg.positionid((b0, b1)), ' '.join('%.6f' % v for v in p[:5])))
out.close()
)PY";

int attrInt(const QByteArray& text, const char* pattern, bool* ok)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    if (!m.hasMatch()) {
        *ok = false;
        return 0;
    }
    bool number = false;
    const int v = m.captured(1).toInt(&number);
    if (!number)
        *ok = false;
    return v;
}

QString attrText(const QByteArray& text, const char* name, bool* ok)
{
    const QRegularExpression re(QStringLiteral("<attr name='%1' value='([^']*)'/>").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    if (!m.hasMatch()) {
        *ok = false;
        return QString();
    }
    return m.captured(1);
}

QByteArray decimal(double v)
{
    return QByteArray::number(qBound(0.0, v, 1.0), 'f', 4);
}

void search(const BGPosition& pos, QVector<int> dice, QList<LocalBotRelay::Step>& steps,
            QList<QList<LocalBotRelay::Step>>& plays)
{
    bool moved = false;
    for (int i = 0; i < dice.size(); ++i) {
        const int die = dice[i];
        if (i > 0 && dice.indexOf(die) < i)
            continue; // the same die value again
        for (int from = 25; from >= 1; --from) {
            if (!BGMoveGenerator::startsLegalPlay(pos, dice.constData(), dice.size(), from, die))
                continue;
            moved = true;
            BGPosition next = pos;
            BGMoveGenerator::step(next, from, die);
            QVector<int> rest = dice;
            rest.remove(i);
            steps.append({from, std::max(from - die, 0)});
            search(next, rest, steps, plays);
            steps.removeLast();
        }
    }
    if (!moved && !steps.isEmpty())
        plays.append(steps);
}

// A Crawford game is one of a match with a side one point away.
bool crawfordGame(const LocalBotRelay::Request& r)
{
    return r.matchLength > 0 && r.crawford && (r.matchLength - r.scoreRed == 1 || r.matchLength - r.scoreGreen == 1);
}

BGPosition afterPlay(BGPosition pos, const QList<LocalBotRelay::Step>& play)
{
    for (const LocalBotRelay::Step& s : play)
        BGMoveGenerator::step(pos, s.first, s.first - s.second > 0 ? s.first - s.second : s.first);
    return pos;
}
} // namespace

LocalBotRelay::LocalBotRelay(QString gnubgPath) : m_Gnubg(std::move(gnubgPath)) {}

QString LocalBotRelay::findGnubg()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("gnubg"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("gnubg"), {QStringLiteral("/usr/games")});
    return path;
}

bool LocalBotRelay::parse(const QByteArray& text, Request* out)
{
    if (!text.contains("<TutorRequest>") || !text.contains("</TutorRequest>") || text.size() > 8192)
        return false;
    bool ok = true;
    Request r;
    r.diceRed = attrInt(text, "<dice red='(-?\\d+)'", &ok);
    r.diceGreen = attrInt(text, "<dice red='-?\\d+' green='(-?\\d+)'", &ok);
    r.scoreRed = attrInt(text, "<score red='(\\d+)'", &ok);
    r.scoreGreen = attrInt(text, "<score red='\\d+' green='(\\d+)'", &ok);
    r.matchLength = attrText(text, "matchLength", &ok).toInt();
    r.greenOnRoll = attrText(text, "whosOn", &ok) == QLatin1String("green");
    r.crawford = attrText(text, "crawford", &ok) == QLatin1String("true");
    bool hasJacoby = true;
    r.jacoby = attrText(text, "jacoby", &hasJacoby) == QLatin1String("true");
    r.ply = qBound(0, attrText(text, "ply", &ok).toInt(), 2);
    r.noise = attrText(text, "noise", &ok).toDouble();
    r.cube = attrInt(text, "<board cube='(\\d+)'", &ok);
    const QRegularExpression owner(QStringLiteral("cubeowner='(none|red|green)'"));
    const QRegularExpressionMatch om = owner.match(QString::fromLatin1(text));
    if (!om.hasMatch())
        return false;
    r.cubeOwner = om.captured(1) == QLatin1String("none") ? -1 : om.captured(1) == QLatin1String("red") ? 0 : 1;
    r.red[25] = attrInt(text, "<bar red='(\\d+)'", &ok);
    r.green[25] = attrInt(text, "<bar red='\\d+' green='(\\d+)'", &ok);
    r.red[0] = attrInt(text, "<off red='(\\d+)'", &ok);
    r.green[0] = attrInt(text, "<off red='\\d+' green='(\\d+)'", &ok);
    const QRegularExpression points(QStringLiteral("<points>([-0-9,]*)</points>"));
    const QRegularExpressionMatch pm = points.match(QString::fromLatin1(text));
    if (!ok || !pm.hasMatch())
        return false;
    const QStringList values = pm.captured(1).split(QLatin1Char(','));
    if (values.size() != 24)
        return false;
    // Fifteen checkers a side at most, on every point, the bar and off as in all.
    for (int* count : {&r.red[0], &r.red[25], &r.green[0], &r.green[25]})
        if (*count < 0 || *count > 15)
            return false;
    int redCount = r.red[0] + r.red[25], greenCount = r.green[0] + r.green[25];
    for (int i = 0; i < 24; ++i) {
        const int p = 24 - i; // red's points 24 down to 1
        bool number = false;
        const int v = values[i].toInt(&number);
        if (!number || v < -15 || v > 15)
            return false;
        if (v > 0)
            r.red[p] = v;
        else if (v < 0)
            r.green[25 - p] = -v;
        redCount += qMax(v, 0);
        greenCount += qMax(-v, 0);
    }
    if (redCount > 15 || greenCount > 15 || r.diceRed > 6 || r.diceGreen > 6 || r.diceRed < -6 || r.diceGreen < -6)
        return false;
    // A cube of a power of two, and a match that is not over.
    if (r.cube < 1 || r.cube > kMaxCube || (r.cube & (r.cube - 1)) != 0)
        return false;
    if (r.matchLength < 0 || r.matchLength > kMaxMatchLength)
        return false;
    if (r.matchLength > 0 && (r.scoreRed >= r.matchLength || r.scoreGreen >= r.matchLength))
        return false;
    *out = r;
    return true;
}

QList<QList<LocalBotRelay::Step>> LocalBotRelay::legalPlays(const BGPosition& pos, int die1, int die2)
{
    QList<QList<Step>> plays;
    if (die1 < 1 || die1 > 6 || die2 < 1 || die2 > 6)
        return plays;
    QVector<int> dice = die1 == die2 ? QVector<int>{die1, die1, die1, die1} : QVector<int>{die1, die2};
    QList<Step> steps;
    search(pos, dice, steps, plays);
    return plays;
}

QByteArray LocalBotRelay::positionId(const BGPosition& pos)
{
    return BGGnubgId::positionId(pos.opp, pos.own);
}

QByteArray LocalBotRelay::runGnubg(const QByteArray& input, QByteArray* why) const
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *why = "no temporary folder";
        return QByteArray();
    }
    QFile script(dir.filePath(QStringLiteral("relay.py"))), in(dir.filePath(QStringLiteral("in.txt")));
    if (!script.open(QIODevice::WriteOnly) || script.write(kScript) < 0 || !in.open(QIODevice::WriteOnly) ||
        in.write(input) != input.size()) {
        *why = "cannot write its script";
        return QByteArray();
    }
    script.close();
    in.close();
    QProcess gnubg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVL_RELAY_IN"), in.fileName());
    env.insert(QStringLiteral("QVL_RELAY_OUT"), dir.filePath(QStringLiteral("out.txt")));
    env.insert(QStringLiteral("HOME"), dir.path()); // gnubg keeps its settings there
    gnubg.setProcessEnvironment(env);
    gnubg.setWorkingDirectory(dir.path());
    gnubg.setStandardOutputFile(QProcess::nullDevice());
    gnubg.setStandardErrorFile(QProcess::nullDevice());
    gnubg.start(m_Gnubg, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script.fileName()});
    gnubg.closeWriteChannel();
    if (!gnubg.waitForFinished(m_TimeoutMs)) {
        *why = gnubg.state() == QProcess::NotRunning ? "did not start"
                                                     : "timed out after " + QByteArray::number(m_TimeoutMs) + " ms";
        gnubg.kill();
        gnubg.waitForFinished();
        return QByteArray();
    }
    QFile out(dir.filePath(QStringLiteral("out.txt")));
    if (!out.open(QIODevice::ReadOnly)) {
        *why = "gave no answer (exit code " + QByteArray::number(gnubg.exitCode()) + ")";
        return QByteArray();
    }
    const QByteArray result = out.readAll().trimmed();
    if (result.isEmpty() || result.startsWith("ERROR"))
        *why = result.isEmpty() ? QByteArray("gave an empty answer") : "refused the request: " + result.mid(6);
    return result.startsWith("ERROR") ? QByteArray() : result;
}

QByteArray LocalBotRelay::gnubgInput(const char* mode, const BGPosition& pos, const Request& r) const
{
    // gnubg's player 1 is the side on roll, player 0 the other side.
    const bool match = r.matchLength > 0;
    const int moverScore = r.greenOnRoll ? r.scoreGreen : r.scoreRed;
    const int otherScore = r.greenOnRoll ? r.scoreRed : r.scoreGreen;
    const bool crawford = crawfordGame(r);
    const int mover = r.greenOnRoll ? 1 : 0;
    const int owner = r.cubeOwner < 0 ? -1 : r.cubeOwner == mover ? 1 : 0;
    QByteArray line = QByteArray(mode) + ' ' + positionId(pos);
    for (int v : {qMax(r.diceRed, 0), qMax(r.diceGreen, 0), r.ply, r.matchLength, match ? otherScore : 0,
                  match ? moverScore : 0, crawford ? 1 : 0, r.cube, owner, r.jacoby ? 1 : 0})
        line += ' ' + QByteArray::number(v);
    return line + '\n';
}

QByteArray LocalBotRelay::gnubgMove(const BGPosition& pos, const Request& r, Evaluation* eval) const
{
    QByteArray why;
    const QByteArray result = runGnubg(gnubgInput("move", pos, r), &why);
    const QList<QByteArray> f = result.split(' ');
    if (f.size() != 7 || f[0] != "MOVE") {
        qCWarning(lcRelay, "[bot relay] gnubg %s; answering with the rules core's first legal play",
                  why.isEmpty() ? "gave an unreadable move" : why.constData());
        return QByteArray();
    }
    eval->ok = true;
    eval->win = f[2].toDouble();
    eval->winGammon = f[3].toDouble();
    eval->loseGammon = f[5].toDouble();
    return f[1];
}

bool LocalBotRelay::gnubgCube(const BGPosition& pos, const Request& r, Cube* cube) const
{
    QByteArray why;
    const QByteArray result = runGnubg(gnubgInput("cube", pos, r), &why);
    const QList<QByteArray> f = result.split(' ');
    if (f.size() < 9 || f[0] != "CUBE") {
        qCWarning(lcRelay, "[bot relay] gnubg %s; answering no double and take",
                  why.isEmpty() ? "gave an unreadable cube decision" : why.constData());
        return false;
    }
    cube->take = f[1].toDouble();
    cube->pass = f[2].toDouble();
    cube->eval.ok = true;
    cube->eval.win = f[3].toDouble();
    cube->eval.winGammon = f[4].toDouble();
    cube->eval.loseGammon = f[6].toDouble();
    cube->advice = f.mid(8).join(' ');
    return true;
}

QByteArray LocalBotRelay::answer(const Request& r) const
{
    BGPosition pos;
    std::copy(std::begin(r.green), std::end(r.green), pos.own);
    std::copy(std::begin(r.red), std::end(r.red), pos.opp);
    if (!r.greenOnRoll)
        std::swap(pos.own, pos.opp);

    if (r.diceRed <= 0 || r.diceGreen <= 0) {
        // No roll yet: the cube. "owner" is the action of the side on roll, "other" the answer of the
        // other side to a double.
        Cube c;
        const bool ok = usesGnubg() && gnubgCube(pos, r, &c);
        const QByteArray& advice = c.advice;
        // Never a cube the side on roll may not turn: in the Crawford game or held by the other side.
        const int mover = r.greenOnRoll ? 1 : 0;
        const bool mayDouble = !crawfordGame(r) && (r.cubeOwner < 0 || r.cubeOwner == mover);
        const bool tooGood = ok && mayDouble && advice.startsWith("Too good");
        const bool doubles = ok && mayDouble &&
                             (advice.startsWith("Double") || advice.startsWith("Redouble") ||
                              advice.startsWith("Optional double") || advice.startsWith("Optional redouble"));
        const bool take = !ok || c.take <= c.pass;
        const double win = c.eval.win;
        const double greenWin = r.greenOnRoll ? win : 1.0 - win;
        const double greenGammon = r.greenOnRoll ? c.eval.winGammon : c.eval.loseGammon;
        QByteArray out = "<TutorResult><cubeDecision owner=\"";
        out += tooGood ? "toogood" : doubles ? "double" : "nodbl";
        out += "\" other=\"";
        out += take ? "accept" : "resign";
        out += "\"/><MWP green=\"" + decimal(greenWin) + "\" red=\"" + decimal(1.0 - greenWin) + "\"/>";
        out += "<probabilities greenWin=\"" + decimal(greenWin) + "\" greenWinG=\"" + decimal(greenGammon) + "\"/>";
        out += "</TutorResult>";
        return out;
    }

    const QList<QList<Step>> plays = legalPlays(pos, r.diceRed, r.diceGreen);
    if (plays.isEmpty())
        return "<TutorResult></TutorResult>"; // no move
    int chosen = 0;
    Evaluation e;
    if (usesGnubg()) {
        const QByteArray target = gnubgMove(pos, r, &e);
        bool found = target.isEmpty();
        for (int i = 0; !target.isEmpty() && i < plays.size(); ++i) {
            if (positionId(afterPlay(pos, plays[i])) == target) {
                chosen = i;
                found = true;
                break;
            }
        }
        if (!found) {
            qCWarning(lcRelay, "[bot relay] gnubg's play %s is none of the legal plays; answering with the first",
                      target.constData());
            e = Evaluation();
        }
    }
    // The probabilities of the side on roll after its play, turned to green's.
    const double greenWin = r.greenOnRoll ? e.win : 1.0 - e.win;
    const double greenGammon = r.greenOnRoll ? e.winGammon : e.loseGammon;
    QByteArray out = "<TutorResult><move rank=\"1\">";
    for (const Step& s : plays[chosen]) {
        const QByteArray from = s.first == 25 ? QByteArray("bar") : QByteArray::number(s.first);
        const QByteArray to = s.second == 0 ? QByteArray("off") : QByteArray::number(s.second);
        out += "<movePart from=\"" + from + "\" to=\"" + to + "\"/>";
    }
    out += "<probabilities greenWin=\"" + decimal(greenWin) + "\" greenWinG=\"" + decimal(greenGammon) +
           "\"/></move></TutorResult>";
    return out;
}
