#include "LocalBotRelay.h"

#include "BGGnubgId.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QQueue>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>
#include <vector>

Q_LOGGING_CATEGORY(lcRelay, "qvl.localsite.relay")

namespace
{
const int kMaxCube = 4096;
// The client's largest cube: a match's cube ends there, and nobody is offered a double past it.
const int kLastCube = 64;
const int kMaxMatchLength = 64; // gnubg's longest match
// gnubg processes answering at once: a few tables' bots; each holds about 75 MB.
const int kMaxProcesses = 3;
// Longer lines than this are none of the script's.
const int kMaxLine = 4096;
// gnubg's side: one request a line on its input, one answer a line after it. The request: its number,
// "cube" or "move", the Position ID (the side on roll as gnubg's player 1), the dice, the plies, then
// the match length (0 money), the scores of player 0 and player 1, Crawford, the cube value, its owner
// (-1 centred) and Jacoby. Each request starts a new match or session and sets every setting again,
// so nothing of one request is left for the next. The answer, after the request's number: "CUBE",
// gnubg's evaluation time in ms, player 1's cubeful equities when the other side takes or passes a
// double, the five cubeless probabilities and gnubg's cube advice in words; or "MOVE", the time, the
// Position ID after the rank-1 play and that play's five probabilities; or "ERROR <what>". Then
// "<number> END" marks its end. gnubg's own messages go to /dev/null: the answers have the pipe.
const char* const kScript = R"PY(
import gnubg, os, sys, time
C = gnubg.command
out = os.fdopen(os.dup(1), 'w')
os.dup2(os.open(os.devnull, os.O_WRONLY), 1)

def answer(f):
    if len(f) != 12 or f[0] not in ('cube', 'move'):
        return 'ERROR request'
    mode, pid = f[0], f[1]
    d1, d2, plies, length, score0, score1, crawford, cube, owner, jacoby = [int(x) for x in f[2:12]]
    for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
              'set automatic bearoff off', 'set automatic doubles 0', 'set display off', 'set beavers 0',
              'set confirm new off', 'set jacoby ' + ('on' if jacoby else 'off'),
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
        return 'ERROR board'
    if any(ci[k] != v for k, v in want.items()):
        return 'ERROR context'
    if mode == 'cube':
        start = time.perf_counter()
        ec = gnubg.evalcontext(1, plies, 0, 1, 0.0)
        r = gnubg.cfevaluate(gnubg.board(), ci, ec)
        p = gnubg.evaluate(gnubg.board(), ci, ec)
        ms = (time.perf_counter() - start) * 1000
        return 'CUBE %.3f %.6f %.6f %s %s' % (ms, r[2], r[3], ' '.join('%.6f' % v for v in p[:5]), r[5])
    b0, b1 = [list(x) for x in gnubg.board()]
    start = time.perf_counter()
    C('set dice %d %d' % (d1, d2))
    hints = gnubg.hint(1)['hint']
    ms = (time.perf_counter() - start) * 1000
    if not hints:
        return 'ERROR no-move'
    for fr, to in gnubg.parsemove(hints[0]['move']):
        b1[fr - 1] -= 1
        if to > 0:
            b1[to - 1] += 1
            if b0[24 - to] == 1:
                b0[24 - to] = 0
                b0[24] += 1
    p = hints[0]['details']['probs']
    return 'MOVE %.3f %s %s' % (ms, gnubg.positionid((b0, b1)), ' '.join('%.6f' % v for v in p[:5]))

for line in iter(sys.stdin.readline, ''):
    f = line.split()
    number = f[0] if f else '-'
    try:
        a = answer(f[1:])
    except Exception as e:
        a = 'ERROR ' + type(e).__name__
    out.write('%s %s\n%s END\n' % (number, a, number))
    out.flush()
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

// gnubg's processes live in a thread of their own, where their output, their ends and their time
// limits arrive as events; callers on any thread hand a request over and wait for its reply. Each
// process has one request at a time. The pool grows with the requests asked at once and shrinks
// again when they stop: a process idle for a while is ended while another one runs, and one that has
// answered many requests is ended and replaced, so that its memory cannot creep.
class LocalBotRelay::Gnubg
{
public:
    struct Reply {
        QByteArray line; // gnubg's answer without its number; empty when there is none
        QByteArray why;  // then what went wrong
    };

    Gnubg(QString program, Runs runs);
    ~Gnubg();
    // The request line without its number; the time limit counts from here, the wait for a free
    // process included.
    Reply ask(const QByteArray& request, int timeoutMs);
    int starts() const { return m_Starts; }
    QList<qint64> pids();

    std::atomic<int> idleMs{120000};
    std::atomic<int> requestsPerProcess{500};

private:
    struct Job {
        QByteArray request;
        int timeoutMs = 0;
        QDeadlineTimer deadline;
        bool retried = false; // already asked again after its process died
        std::promise<Reply> reply;
    };
    struct Process {
        QProcess* process = nullptr;
        QTimer* limit = nullptr;
        QTimer* idle = nullptr;
        std::shared_ptr<Job> job; // the request in hand
        QByteArray number;        // its number
        QByteArray answer;        // its answer line, once read
        QByteArray partial;       // output after the last line end
        int requests = 0;         // requests answered
        bool used = false;        // has had a request
        bool answered = false;    // has answered one
    };

    // The rest runs in the thread. A Process is looked up again after anything that may remove it.
    Process* find(const QProcess* process) const;
    Process* start();
    void dispatch();
    void expire(); // answers the waiting requests whose time is up
    void send(Process* p, std::shared_ptr<Job> job);
    bool read(Process* p); // false when p is gone
    void ended(Process* p, int code, QProcess::ExitStatus status);
    // died: the process ended or did not start, rather than failing the request itself.
    void fail(Process* p, const QByteArray& why, bool died = false);
    void retire(Process* p, const char* why);
    void remove(Process* p);

    const QString m_Program;
    const Runs m_Runs;
    QTemporaryDir m_Dir; // the script, and the home where gnubg keeps its settings
    QByteArray m_Broken; // why gnubg cannot be run at all
    QThread m_Thread;
    std::unique_ptr<QObject> m_Home; // in m_Thread: the processes' parent
    QTimer* m_QueueLimit;            // the first time limit of a waiting request
    std::vector<std::unique_ptr<Process>> m_Processes;
    QQueue<std::shared_ptr<Job>> m_Waiting;
    quint64 m_Numbers = 0;
    bool m_Dispatching = false;
    std::atomic<int> m_Starts{0};
};

LocalBotRelay::Gnubg::Gnubg(QString program, Runs runs)
    : m_Program(std::move(program)), m_Runs(runs), m_Home(new QObject), m_QueueLimit(new QTimer(m_Home.get()))
{
    QFile script(m_Dir.filePath(QStringLiteral("relay.py")));
    const qint64 size = qint64(qstrlen(kScript));
    if (!m_Dir.isValid())
        m_Broken = "has no temporary folder";
    else if (!QDir().mkpath(m_Dir.filePath(QStringLiteral("home"))) || !script.open(QIODevice::WriteOnly) ||
             script.write(kScript, size) != size)
        m_Broken = "cannot write its script";
    script.close();
    m_QueueLimit->setSingleShot(true);
    QObject::connect(m_QueueLimit, &QTimer::timeout, m_Home.get(), [this] { dispatch(); });
    m_Home->moveToThread(&m_Thread);
    m_Thread.start();
    if (m_Runs == Runs::KeptRunning && m_Broken.isEmpty())
        QMetaObject::invokeMethod(
            m_Home.get(), [this] { start(); }, Qt::QueuedConnection);
}

LocalBotRelay::Gnubg::~Gnubg()
{
    QMetaObject::invokeMethod(
        m_Home.get(),
        [this] {
            m_QueueLimit->stop();
            const Reply closed{QByteArray(), "closed with the relay"};
            while (!m_Waiting.isEmpty())
                m_Waiting.dequeue()->reply.set_value(closed);
            while (!m_Processes.empty()) {
                Process* p = m_Processes.back().get();
                if (p->job)
                    std::exchange(p->job, nullptr)->reply.set_value(closed);
                remove(p);
            }
        },
        Qt::BlockingQueuedConnection);
    m_Thread.quit();
    m_Thread.wait();
}

LocalBotRelay::Gnubg::Reply LocalBotRelay::Gnubg::ask(const QByteArray& request, int timeoutMs)
{
    if (!m_Broken.isEmpty())
        return {QByteArray(), m_Broken};
    auto job = std::make_shared<Job>();
    job->request = request;
    job->timeoutMs = timeoutMs;
    job->deadline.setRemainingTime(qMax(timeoutMs, 1));
    std::future<Reply> reply = job->reply.get_future();
    QMetaObject::invokeMethod(
        m_Home.get(),
        [this, job] {
            m_Waiting.enqueue(job);
            dispatch();
        },
        Qt::QueuedConnection);
    return reply.get(); // every job is answered: by gnubg, by its time limit or by the relay's end
}

QList<qint64> LocalBotRelay::Gnubg::pids()
{
    QList<qint64> out;
    QMetaObject::invokeMethod(
        m_Home.get(),
        [this, &out] {
            for (const std::unique_ptr<Process>& p : m_Processes)
                if (p->process->state() == QProcess::Running)
                    out << p->process->processId();
        },
        Qt::BlockingQueuedConnection);
    return out;
}

LocalBotRelay::Gnubg::Process* LocalBotRelay::Gnubg::find(const QProcess* process) const
{
    for (const std::unique_ptr<Process>& p : m_Processes)
        if (p->process == process)
            return p.get();
    return nullptr;
}

// Null when it failed at once.
LocalBotRelay::Gnubg::Process* LocalBotRelay::Gnubg::start()
{
    auto owned = std::make_unique<Process>();
    QProcess* process = new QProcess(m_Home.get());
    owned->process = process;
    owned->limit = new QTimer(process);
    owned->limit->setSingleShot(true);
    owned->idle = new QTimer(process);
    owned->idle->setSingleShot(true);
    m_Processes.push_back(std::move(owned));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_Dir.filePath(QStringLiteral("home")));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_Dir.path());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this, process] {
        if (Process* p = find(process); p && read(p))
            dispatch();
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     [this, process](int code, QProcess::ExitStatus status) {
                         if (Process* p = find(process))
                             ended(p, code, status);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
        Process* p = find(process);
        if (p && error == QProcess::FailedToStart)
            fail(p, "did not start", true);
    });
    QObject::connect(find(process)->limit, &QTimer::timeout, process, [this, process] {
        if (Process* p = find(process))
            fail(p, "timed out after " + QByteArray::number(p->job ? p->job->timeoutMs : 0) + " ms");
    });
    QObject::connect(find(process)->idle, &QTimer::timeout, process, [this, process] {
        // The pool keeps one process, so that the next request finds gnubg started.
        if (Process* p = find(process); p && !p->job && m_Processes.size() > 1)
            retire(p, "was idle");
    });
    ++m_Starts;
    process->start(m_Program, {QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"),
                               m_Dir.filePath(QStringLiteral("relay.py"))});
    Process* p = find(process);
    if (p && m_Runs == Runs::KeptRunning)
        p->idle->start(idleMs);
    return p;
}

void LocalBotRelay::Gnubg::dispatch()
{
    if (m_Dispatching)
        return;
    m_Dispatching = true;
    expire();
    while (!m_Waiting.isEmpty()) {
        Process* idle = nullptr;
        for (const std::unique_ptr<Process>& p : m_Processes)
            if (!p->job && (m_Runs == Runs::KeptRunning || !p->used))
                idle = p.get();
        if (!idle && int(m_Processes.size()) < kMaxProcesses) {
            idle = start();
            if (!idle) {
                m_Waiting.dequeue()->reply.set_value({QByteArray(), "did not start"});
                continue;
            }
        }
        if (!idle)
            break; // the next free process takes it
        send(idle, m_Waiting.dequeue());
    }
    qint64 first = -1;
    for (const std::shared_ptr<Job>& job : m_Waiting)
        first = first < 0 ? job->deadline.remainingTime() : qMin(first, job->deadline.remainingTime());
    if (first >= 0)
        m_QueueLimit->start(int(first) + 1);
    else
        m_QueueLimit->stop();
    m_Dispatching = false;
}

void LocalBotRelay::Gnubg::expire()
{
    for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
        if ((*it)->deadline.hasExpired()) {
            (*it)->reply.set_value(
                {QByteArray(), "timed out after " + QByteArray::number((*it)->timeoutMs) + " ms in the queue"});
            it = m_Waiting.erase(it);
        } else {
            ++it;
        }
    }
}

void LocalBotRelay::Gnubg::send(Process* p, std::shared_ptr<Job> job)
{
    p->used = true;
    p->idle->stop();
    p->number = QByteArray::number(++m_Numbers);
    p->answer.clear();
    p->process->write(p->number + ' ' + job->request);
    p->limit->start(int(qMax<qint64>(1, job->deadline.remainingTime())));
    p->job = std::move(job);
}

bool LocalBotRelay::Gnubg::read(Process* p)
{
    p->partial += p->process->readAllStandardOutput();
    for (int end = p->partial.indexOf('\n'); end >= 0; end = p->partial.indexOf('\n')) {
        const QByteArray line = p->partial.left(end);
        p->partial.remove(0, end + 1);
        // gnubg's greeting comes first; a line of another number is none of this request's.
        if (!p->job || !line.startsWith(p->number + ' '))
            continue;
        const QByteArray rest = line.mid(p->number.size() + 1);
        if (rest != "END") {
            p->answer = rest;
            continue;
        }
        p->answered = true;
        ++p->requests;
        if (m_Runs == Runs::OnePerRequest) {
            p->process->closeWriteChannel(); // the script ends, then gnubg; its end answers
            continue;
        }
        p->limit->stop();
        std::exchange(p->job, nullptr)
            ->reply.set_value({p->answer, p->answer.isEmpty() ? QByteArray("gave no answer") : QByteArray()});
        if (p->requests >= requestsPerProcess) {
            retire(p, "had answered its share of requests");
            return false;
        }
        p->idle->start(idleMs);
    }
    if (p->partial.size() > kMaxLine) {
        fail(p, "wrote an overlong line");
        return false;
    }
    return true;
}

void LocalBotRelay::Gnubg::ended(Process* p, int code, QProcess::ExitStatus status)
{
    if (!read(p))
        return;
    if (m_Runs == Runs::OnePerRequest && p->job && p->answered) {
        std::exchange(p->job, nullptr)->reply.set_value({p->answer, QByteArray()});
        remove(p);
        dispatch();
        return;
    }
    fail(p,
         status == QProcess::CrashExit ? QByteArray("crashed") : "ended (exit code " + QByteArray::number(code) + ")",
         true);
}

// A process that fails a request, or ends after it has answered one, is replaced at once; one that
// ends before answering anything is not, so a gnubg that cannot run is not started over and over. A
// request whose process died (one that died while idle is only seen when it is handed a request) is
// asked once more of a process started for it.
void LocalBotRelay::Gnubg::fail(Process* p, const QByteArray& why, bool died)
{
    std::shared_ptr<Job> job = std::exchange(p->job, nullptr);
    const bool replace = m_Runs == Runs::KeptRunning && (job || p->answered);
    const bool again = job && died && !job->retried && !job->deadline.hasExpired();
    if (again)
        qCInfo(lcRelay, "[bot relay] gnubg %s; asking a fresh one", why.constData());
    else if (job)
        job->reply.set_value({QByteArray(), why});
    else
        qCInfo(lcRelay, "[bot relay] an idle gnubg %s", why.constData());
    remove(p);
    if (again) {
        job->retried = true;
        if (Process* fresh = start())
            send(fresh, std::move(job));
        else
            job->reply.set_value({QByteArray(), "did not start"});
    } else if (replace) {
        start();
    }
    dispatch();
}

// Ends a process that is not needed, or not wanted, any more; the pool keeps one.
void LocalBotRelay::Gnubg::retire(Process* p, const char* why)
{
    qCInfo(lcRelay, "[bot relay] ended a gnubg that %s (%d answered)", why, p->requests);
    remove(p);
    if (m_Processes.empty())
        start();
    dispatch();
}

void LocalBotRelay::Gnubg::remove(Process* p)
{
    QProcess* process = p->process;
    process->disconnect();
    p->limit->stop();
    p->idle->stop();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(); // a killed process ends at once
    }
    process->deleteLater(); // it may be the sender of the signal being handled
    m_Processes.erase(std::find_if(m_Processes.begin(), m_Processes.end(),
                                   [p](const std::unique_ptr<Process>& q) { return q.get() == p; }));
}

LocalBotRelay::LocalBotRelay(QString gnubgPath, Runs runs) : m_Gnubg(std::move(gnubgPath))
{
    if (usesGnubg())
        m_Processes.reset(new Gnubg(m_Gnubg, runs));
}

LocalBotRelay::~LocalBotRelay() = default;

int LocalBotRelay::gnubgStarts() const
{
    return m_Processes ? m_Processes->starts() : 0;
}

QList<qint64> LocalBotRelay::gnubgPids() const
{
    return m_Processes ? m_Processes->pids() : QList<qint64>();
}

void LocalBotRelay::setIdleMs(int ms)
{
    if (m_Processes)
        m_Processes->idleMs = qMax(ms, 1);
}

void LocalBotRelay::setRequestsPerProcess(int n)
{
    if (m_Processes)
        m_Processes->requestsPerProcess = qMax(n, 1);
}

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
    bool lengthNumber = false;
    r.matchLength = attrText(text, "matchLength", &ok).toInt(&lengthNumber);
    if (!lengthNumber)
        return false;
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
    // Past 64 gnubg crashes in a match, even over a move.
    if (r.matchLength > 0 && r.cube > kLastCube)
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

QByteArray LocalBotRelay::askGnubg(const QByteArray& input, QByteArray* why) const
{
    const Gnubg::Reply reply = m_Processes->ask(input, m_TimeoutMs);
    *why = reply.why;
    if (reply.line.startsWith("ERROR")) {
        *why = "refused the request: " + reply.line.mid(6);
        return QByteArray();
    }
    return reply.line;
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

QByteArray LocalBotRelay::gnubgMove(const BGPosition& pos, const Request& r, Evaluation* eval, double* ms) const
{
    QByteArray why;
    const QByteArray result = askGnubg(gnubgInput("move", pos, r), &why);
    const QList<QByteArray> f = result.split(' ');
    if (f.size() != 8 || f[0] != "MOVE") {
        qCWarning(lcRelay, "[bot relay] gnubg %s; answering with the rules core's first legal play",
                  why.isEmpty() ? "gave an unreadable move" : why.constData());
        return QByteArray();
    }
    *ms = f[1].toDouble();
    eval->ok = true;
    eval->win = f[3].toDouble();
    eval->winGammon = f[4].toDouble();
    eval->loseGammon = f[6].toDouble();
    return f[2];
}

bool LocalBotRelay::gnubgCube(const BGPosition& pos, const Request& r, Cube* cube, double* ms) const
{
    QByteArray why;
    const QByteArray result = askGnubg(gnubgInput("cube", pos, r), &why);
    const QList<QByteArray> f = result.split(' ');
    if (f.size() < 10 || f[0] != "CUBE") {
        qCWarning(lcRelay, "[bot relay] gnubg %s; answering no double and take",
                  why.isEmpty() ? "gave an unreadable cube decision" : why.constData());
        return false;
    }
    *ms = f[1].toDouble();
    cube->take = f[2].toDouble();
    cube->pass = f[3].toDouble();
    cube->eval.ok = true;
    cube->eval.win = f[4].toDouble();
    cube->eval.winGammon = f[5].toDouble();
    cube->eval.loseGammon = f[7].toDouble();
    cube->advice = f.mid(9).join(' ');
    return true;
}

QByteArray LocalBotRelay::answer(const Request& r, double* gnubgMs) const
{
    double ignored = 0;
    double& ms = gnubgMs ? *gnubgMs : ignored;
    ms = 0;
    BGPosition pos;
    std::copy(std::begin(r.green), std::end(r.green), pos.own);
    std::copy(std::begin(r.red), std::end(r.red), pos.opp);
    if (!r.greenOnRoll)
        std::swap(pos.own, pos.opp);

    if (r.diceRed <= 0 || r.diceGreen <= 0) {
        // No roll yet: the cube. "owner" is the action of the side on roll, "other" the answer of the
        // other side to a double.
        // gnubg 1.07's cube evaluation crashes at a cube of 64 in a match (in long matches, when both
        // sides need more than a point; a resignation is answered from the same request). That cube
        // wins any match of 64 points or less, so it is dead: nobody doubles it and a double would be
        // taken, as gnubg advises for any dead cube. Only the probabilities are wanted, and they are
        // taken from the same position at a cube of 32, which gnubg evaluates safely.
        const bool deadAt64 = r.matchLength > 0 && r.cube >= kLastCube;
        Request asked = r;
        if (deadAt64)
            asked.cube = kLastCube / 2;
        Cube c;
        const bool ok = usesGnubg() && gnubgCube(pos, asked, &c, &ms);
        const QByteArray& advice = c.advice;
        // Never a cube the side on roll may not turn: in the Crawford game, held by the other side or
        // at its last value.
        const int mover = r.greenOnRoll ? 1 : 0;
        const bool mayDouble = !crawfordGame(r) && (r.cubeOwner < 0 || r.cubeOwner == mover) && r.cube < kLastCube;
        const bool tooGood = ok && mayDouble && advice.startsWith("Too good");
        const bool doubles = ok && mayDouble &&
                             (advice.startsWith("Double") || advice.startsWith("Redouble") ||
                              advice.startsWith("Optional double") || advice.startsWith("Optional redouble"));
        const bool take = !ok || deadAt64 || c.take <= c.pass;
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
        const QByteArray target = gnubgMove(pos, r, &e, &ms);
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
