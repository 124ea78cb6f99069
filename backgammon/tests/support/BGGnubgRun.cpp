/*
 * Runs GNU Backgammon as a child process on a Python script and hands the lines it wrote back to
 * the caller. The script and its input are written into the working directory, and the script
 * learns its file names from two environment variables. The import script works in two passes: it
 * first writes out evaluations and match events while collecting the moves, then tests each
 * collected move against gnubg's hints. Results come through a file of their own, so console
 * chatter cannot mix with them.
 */
#include "BGGnubgRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// In play, b1 is the side to move and points count from 1, with index 24 as the bar. Moving 13 to
// 8 takes from b1[12], adds to b1[7] and sends a lone checker on b0[16] to b0[24]; a target of 0
// or less bears off. Legality is judged by the resulting position, so the order of the steps does
// not matter. With no hints, only an unchanged position passes. Lines are split at blanks, so a
// match file's path must contain none. The text must not contain the raw string's closing mark.
const char* const BGGnubgRun::importScript = R"PY(
import gnubg, os
C = gnubg.command
out = open(os.environ['QVL_GNUBG_OUT'], 'w')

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

checks = []
for line in open(os.environ['QVL_GNUBG_IN']):
    f = line.split()
    if not f:
        continue
    if f[0] == 'EVAL':
        ci = gnubg.cubeinfo(1, -1, 1, 0, (0, 0), 0, 0)
        p = gnubg.evaluate(gnubg.positionfromid(f[1]), ci, gnubg.evalcontext(0, 0, 0, 0, 0))
        out.write('EVAL %s %s\n' % (f[1], ' '.join('%.6f' % x for x in p[:5])))
        continue
    C('import mat ' + f[1])
    m = gnubg.match(0, 1, 0, 0)
    out.write('MATCH %d %s %s\n' % (m['match-info']['match-length'], m['match-info']['X']['name'],
                                    m['match-info']['O']['name']))
    for g in m['games']:
        i = g['info']
        out.write('GAME %s %d %d %d %d\n' % (i['winner'], i['points-won'], i['score-X'], i['score-O'],
                                             1 if i['resigned'] else 0))
        for a in g['game']:
            act = a['action']
            if act == 'move':
                b0, b1 = gnubg.positionfromid(a['board'])
                after = play(b0, b1, a['move'])
                d = a['dice']
                out.write('MOVE %s %d %d %s %s\n' % (a['player'], max(d), min(d), a['board'], after))
                checks.append((a['board'], max(d), min(d), after))
            elif act == 'resign':
                out.write('RESIGN %s %d\n' % (a['player'], a['points']))
            else:
                out.write('%s %s\n' % (act.upper(), a['player']))

for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
          'set automatic bearoff off', 'set evaluation chequerplay evaluation plies 0',
          'set evaluation chequerplay evaluation cubeful off', 'new session', 'new game', 'set turn 1']:
    C(c)
illegal = 0
for pid, d1, d2, after in checks:
    C('set board ' + pid)
    if gnubg.positionid(gnubg.board()) != pid:
        C('new game')
        C('set turn 1')
        C('set board ' + pid)
    C('set dice %d %d' % (d1, d2))
    b0, b1 = gnubg.board()
    finals = set(play(b0, b1, gnubg.parsemove(h['move'])) for h in gnubg.hint(100000)['hint'])
    if not finals:
        finals = {pid}
    if after not in finals:
        illegal += 1
        out.write('ILLEGAL %s %d %d %s\n' % (pid, d1, d2, after))
out.write('CHECKED %d ILLEGAL %d\n' % (len(checks), illegal))
out.write('END\n')
out.close()
)PY";

QString BGGnubgRun::path()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("gnubg"));
    // The second search looks only in the named directory, for systems where games are not on the
    // PATH.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("gnubg"), {QStringLiteral("/usr/games")});
    return path;
}

QProcessEnvironment BGGnubgRun::environment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(home);
    // Replaces the inherited HOME; the other variables stay as they are.
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

bool BGGnubgRun::run(const QString& dir, const QByteArray& input, QStringList* lines, QByteArray* console,
                     const char* scriptText)
{
    const QDir d(dir);
    const QString script = d.filePath(QStringLiteral("import.py"));
    const QString in = d.filePath(QStringLiteral("in.txt"));
    const QString out = d.filePath(QStringLiteral("out.txt"));
    const QString consolePath = d.filePath(QStringLiteral("console.txt"));
    // A short write counts as failure. Each QFile closes at the end of its pass, so both files are
    // complete before gnubg starts.
    for (const auto& [file, bytes] : {std::pair<QString, QByteArray>{script, scriptText}, {in, input}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    QProcess gnubg;
    QProcessEnvironment env = environment(d.filePath(QStringLiteral("home")));
    // These names must match the ones the script reads from os.environ.
    env.insert(QStringLiteral("QVL_GNUBG_IN"), in);
    env.insert(QStringLiteral("QVL_GNUBG_OUT"), out);
    gnubg.setProcessEnvironment(env);
    gnubg.setWorkingDirectory(dir);
    // Error output goes to the console file too, where a Python traceback can be read.
    gnubg.setProcessChannelMode(QProcess::MergedChannels);
    gnubg.setStandardOutputFile(consolePath);
    gnubg.start(path(), {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script});
    // With its input closed, gnubg cannot sit waiting for a typed command.
    gnubg.closeWriteChannel();
    // Allows five minutes. This also returns false when the program could not be started, as with
    // an empty path.
    if (!gnubg.waitForFinished(300000)) {
        gnubg.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        gnubg.waitForFinished();
        return false;
    }
    QFile c(consolePath);
    // A missing console file is no failure; the caller's console is then left unchanged.
    if (c.open(QIODevice::ReadOnly))
        *console = c.readAll();
    // The exit code is not looked at, so success means only that the result file could be opened.
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return false;
    *lines = QString::fromLatin1(result.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}
