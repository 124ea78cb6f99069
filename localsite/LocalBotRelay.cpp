#include "LocalBotRelay.h"

#include "BGGnubgId.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace
{
const int kGnubgTimeoutMs = 60000;

// Reads one request file and writes one answer file: "MOVE <position id>" for a roll, or
// "EVAL win winG winBG loseG loseBG" for the side on roll.
const char* const kScript = R"PY(
import gnubg, os
C = gnubg.command
f = open(os.environ['QVL_RELAY_IN']).read().split()
out = open(os.environ['QVL_RELAY_OUT'], 'w')
for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
          'set automatic bearoff off', 'set display off', 'new game', 'set turn 1']:
    C(c)
mode, pid, d1, d2, plies = f[0], f[1], int(f[2]), int(f[3]), int(f[4])
C('set evaluation chequerplay evaluation plies %d' % plies)
ok = False
for attempt in range(2):
    C('set board ' + pid)
    if gnubg.positionid(gnubg.board()) == pid:
        ok = True
        break
    C('new game')
    C('set turn 1')
if not ok:
    out.write('ERROR set-board\n')
elif mode == 'move':
    C('set dice %d %d' % (d1, d2))
    b0, b1 = [list(x) for x in gnubg.board()]
    hints = gnubg.hint(1)['hint']
    if hints:
        for fr, to in gnubg.parsemove(hints[0]['move']):
            b1[fr - 1] -= 1
            if to > 0:
                b1[to - 1] += 1
                if b0[24 - to] == 1:
                    b0[24 - to] = 0
                    b0[24] += 1
    out.write('MOVE %s\n' % gnubg.positionid((b0, b1)))
else:
    p = gnubg.evaluate(gnubg.board())
    out.write('EVAL %s\n' % ' '.join('%.6f' % v for v in p[:5]))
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
    return m.captured(1).toInt();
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
    int redCount = r.red[0] + r.red[25], greenCount = r.green[0] + r.green[25];
    for (int i = 0; i < 24; ++i) {
        const int p = 24 - i; // red's points 24 down to 1
        const int v = values[i].toInt();
        if (v > 0)
            r.red[p] = v;
        else if (v < 0)
            r.green[25 - p] = -v;
        redCount += qMax(v, 0);
        greenCount += qMax(-v, 0);
    }
    // Fifteen checkers a side at most and dice of a die; anything else is not a position.
    if (redCount > 15 || greenCount > 15 || r.diceRed > 6 || r.diceGreen > 6 || r.diceRed < -6 || r.diceGreen < -6)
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

QByteArray LocalBotRelay::runGnubg(const QByteArray& input) const
{
    QTemporaryDir dir;
    if (m_Gnubg.isEmpty() || !dir.isValid())
        return QByteArray();
    QFile script(dir.filePath(QStringLiteral("relay.py"))), in(dir.filePath(QStringLiteral("in.txt")));
    if (!script.open(QIODevice::WriteOnly) || script.write(kScript) < 0 || !in.open(QIODevice::WriteOnly) ||
        in.write(input) != input.size())
        return QByteArray();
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
    if (!gnubg.waitForFinished(kGnubgTimeoutMs)) {
        gnubg.kill();
        gnubg.waitForFinished();
        return QByteArray();
    }
    QFile out(dir.filePath(QStringLiteral("out.txt")));
    if (!out.open(QIODevice::ReadOnly))
        return QByteArray();
    return out.readAll().trimmed();
}

QByteArray LocalBotRelay::gnubgMove(const BGPosition& pos, int die1, int die2, const Request& r) const
{
    const QByteArray line = "move " + positionId(pos) + ' ' + QByteArray::number(die1) + ' ' +
                            QByteArray::number(die2) + ' ' + QByteArray::number(r.ply) + '\n';
    const QByteArray result = runGnubg(line);
    return result.startsWith("MOVE ") ? result.mid(5).trimmed() : QByteArray();
}

LocalBotRelay::Evaluation LocalBotRelay::gnubgEvaluate(const BGPosition& pos, const Request& r) const
{
    Evaluation e;
    const QByteArray result = runGnubg("eval " + positionId(pos) + " 0 0 " + QByteArray::number(r.ply) + '\n');
    const QList<QByteArray> f = result.split(' ');
    if (f.size() != 6 || f[0] != "EVAL")
        return e;
    e.ok = true;
    e.win = f[1].toDouble();
    e.winGammon = f[2].toDouble();
    e.loseGammon = f[4].toDouble();
    return e;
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
        Evaluation e = usesGnubg() ? gnubgEvaluate(pos, r) : Evaluation();
        const double win = e.win;
        const bool tooGood = e.ok && win >= 0.85 && e.winGammon >= 0.35;
        const bool shouldDouble = e.ok && !tooGood && win >= 0.68;
        const bool take = !e.ok || win <= 0.77;
        const double greenWin = r.greenOnRoll ? win : 1.0 - win;
        const double greenGammon = r.greenOnRoll ? e.winGammon : e.loseGammon;
        QByteArray out = "<TutorResult><cubeDecision owner=\"";
        out += tooGood ? "toogood" : shouldDouble ? "double" : "nodbl";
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
    if (usesGnubg()) {
        const QByteArray target = gnubgMove(pos, r.diceRed, r.diceGreen, r);
        for (int i = 0; !target.isEmpty() && i < plays.size(); ++i) {
            if (positionId(afterPlay(pos, plays[i])) == target) {
                chosen = i;
                break;
            }
        }
    }
    QByteArray out = "<TutorResult><move rank=\"1\">";
    for (const Step& s : plays[chosen]) {
        const QByteArray from = s.first == 25 ? QByteArray("bar") : QByteArray::number(s.first);
        const QByteArray to = s.second == 0 ? QByteArray("off") : QByteArray::number(s.second);
        out += "<movePart from=\"" + from + "\" to=\"" + to + "\"/>";
    }
    out += "<probabilities greenWin=\"0.5000\" greenWinG=\"0.1000\"/></move></TutorResult>";
    return out;
}
