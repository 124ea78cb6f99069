// The bot relay: requests written with the bot's own template, answers read with the bot's reading
// rules (substrings, values at fixed offsets after their names, one die per move part, bar 25 and
// off 0), GNU Backgammon's choice for fixture positions, the rules core's first legal play without
// it, and refusals of texts that are not positions.
#include "BGBotRequest.h"
#include "BGGnubgId.h"
#include "BGGnubgRun.h"
#include "BGMoveGenerator.h"
#include "LocalBotRelay.h"
#include "LocalSiteTestKit.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <cmath>
#include <memory>
#include <signal.h>
#include <thread>

namespace
{
const char* const kTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TutorRequest><attr name='noise' value='%.2f'/><attr name='cubeful' "
    "value='%s'/>\t\t<attr name='gammons' value='on'/><attr name='backgammons' value='on'/><attr name='noOfMoves' "
    "value='%d'/><attr name='ply' value='%d'/>\t\t<position><dice red='%d' green='%d'/><score red='%d' "
    "green='%d'/><attr name='matchLength' value='%d'/><attr name='whosOn' value='%s'/>\t\t<attr name='crawford' "
    "value='%s'/><attr name='usecube' value='%s'/><attr name='jacoby' value='false'/><attr name='beaver' "
    "value='false'/>\t\t<attr name='board'><board cube='%d' cubeowner='%s'><points>%s</points><bar red='%d' "
    "green='%d'/><off red='%d' green='%d'/></board></attr></position></TutorRequest>";

struct Side {
    int points[25] = {}; // own numbering, [1..24]
    int bar = 0, off = 0;
};

Side opening()
{
    Side s;
    s.points[24] = 2;
    s.points[13] = 5;
    s.points[8] = 3;
    s.points[6] = 5;
    return s;
}

Side side(std::initializer_list<std::pair<int, int>> points, int bar = 0)
{
    Side s;
    int on = bar;
    for (const auto& [point, count] : points) {
        s.points[point] = count;
        on += count;
    }
    s.bar = bar;
    s.off = 15 - on;
    return s;
}

// The match around a request: length (0 money), scores, Crawford game, cube and its owner.
struct Context {
    int length = 5;
    int scoreRed = 0, scoreGreen = 0;
    bool crawford = false;
    int cube = 1;
    const char* owner = "none";
};

QByteArray request(const Side& red, const Side& green, int d1, int d2, const char* whosOn = "green",
                   const Context& c = Context())
{
    QStringList points;
    for (int p = 24; p >= 1; --p)
        points << QString::number(red.points[p] > 0 ? red.points[p] : -green.points[25 - p]);
    return QByteArray(qPrintable(QString::asprintf(
        kTemplate, 0.0, "true", 3, 2, d1, d2, c.scoreRed, c.scoreGreen, c.length, whosOn, c.crawford ? "true" : "false",
        "true", c.cube, c.owner, qPrintable(points.join(',')), red.bar, green.bar, red.off, green.off)));
}

void board(const Side& s, int* out)
{
    std::fill(out, out + 26, 0);
    std::copy(s.points + 1, s.points + 25, out + 1);
    out[25] = s.bar;
}

// GNU Backgammon on its own: the match context from a Match ID, the board from a Position ID, then
// its cube advice (cubeful equities if taken and passed, the advice in words) without dice, or its
// rank-1 play (the Position ID after it and its probabilities) with them.
const char* const kReference = R"PY(
import gnubg, os
C = gnubg.command
out = open(os.environ['QVL_GNUBG_OUT'], 'w')
for c in ['set player 0 human', 'set player 1 human', 'set automatic move off', 'set automatic roll off',
          'set automatic bearoff off', 'set display off', 'new session']:
    C(c)
for line in open(os.environ['QVL_GNUBG_IN']):
    name, mid, pid, plies, rolled = line.split()
    C('set evaluation chequerplay evaluation plies ' + plies)
    C('set evaluation chequerplay evaluation cubeful on')
    C('set matchid ' + mid)
    C('set board ' + pid)
    same = gnubg.positionid(gnubg.board()) == pid and gnubg.matchid() == mid
    C('set jacoby off')
    if not same or gnubg.cubeinfo()['jacoby']:
        out.write('%s ERROR %s %s\n' % (name, gnubg.positionid(gnubg.board()), gnubg.matchid()))
        continue
    b = gnubg.board()
    if rolled == '0':
        r = gnubg.cfevaluate(b, gnubg.cubeinfo(), gnubg.evalcontext(1, int(plies), 0, 1, 0.0))
        out.write('%s CUBE %.6f %.6f %s\n' % (name, r[2], r[3], r[5]))
        continue
    h = gnubg.hint(1)['hint'][0]
    b0, b1 = [list(x) for x in b]
    for f, t in gnubg.parsemove(h['move']):
        b1[f - 1] -= 1
        if t > 0:
            b1[t - 1] += 1
            if b0[24 - t] == 1:
                b0[24 - t] = 0
                b0[24] += 1
    out.write('%s MOVE %s %.6f %.6f\n' % (name, gnubg.positionid((b0, b1)), h['details']['probs'][0],
                                          h['details']['probs'][1]))
out.close()
)PY";

// The bot's reading of a move answer: "from to" per part.
QStringList moveParts(const QByteArray& answer)
{
    QStringList parts;
    const int rank = answer.indexOf("move rank=\"1\"");
    const int end = answer.indexOf("probabilities", rank);
    int at = answer.indexOf("movePart", rank);
    while (rank >= 0 && at >= 0 && at < end) {
        const int q1 = answer.indexOf('"', at), q2 = answer.indexOf('"', q1 + 1);
        const int q3 = answer.indexOf('"', q2 + 1), q4 = answer.indexOf('"', q3 + 1);
        parts << QString::fromLatin1(answer.mid(q1 + 1, q2 - q1 - 1) + ' ' + answer.mid(q3 + 1, q4 - q3 - 1));
        at = answer.indexOf("movePart", at + 8);
    }
    return parts;
}

// A value read as the bot reads it: from `skip` characters after the name to the next double quote.
QByteArray valueAfter(const QByteArray& answer, const char* name, int skip)
{
    const int at = answer.indexOf(name);
    if (at < 0)
        return QByteArray();
    const int start = at + int(qstrlen(name)) + skip - int(qstrlen(name));
    return answer.mid(start, answer.indexOf('"', start) - start);
}

LocalBotRelay::Request parsed(const QByteArray& text)
{
    LocalBotRelay::Request r;
    if (!LocalBotRelay::parse(text, &r))
        qWarning("request not parsed");
    return r;
}

// The position after the move parts of an answer, as a Position ID of the side that moved (empty
// when the parts are no legal play).
QByteArray afterAnswer(const LocalBotRelay::Request& r, const QByteArray& answer)
{
    BGPosition pos;
    std::copy(std::begin(r.green), std::end(r.green), pos.own);
    std::copy(std::begin(r.red), std::end(r.red), pos.opp);
    if (!r.greenOnRoll)
        std::swap(pos.own, pos.opp);
    const QStringList parts = moveParts(answer);
    for (const QList<LocalBotRelay::Step>& play : LocalBotRelay::legalPlays(pos, r.diceRed, r.diceGreen)) {
        QStringList text;
        BGPosition after = pos;
        for (const LocalBotRelay::Step& s : play) {
            text << QStringLiteral("%1 %2").arg(s.first == 25 ? QStringLiteral("bar") : QString::number(s.first),
                                                s.second == 0 ? QStringLiteral("off") : QString::number(s.second));
            BGMoveGenerator::step(after, s.first, s.first - s.second > 0 ? s.first - s.second : s.first);
        }
        if (text == parts)
            return BGGnubgId::positionId(after.opp, after.own);
    }
    return QByteArray();
}

// What gnubg's cube advice means for the bot's answer: the action of the side on roll.
QByteArray ownerOf(const QByteArray& advice)
{
    if (advice.startsWith("Too good"))
        return "toogood";
    for (const char* yes : {"Double", "Redouble", "Optional double", "Optional redouble"})
        if (advice.startsWith(yes))
            return "double";
    return "nodbl";
}
} // namespace

class TestLocalSiteRelay : public QObject
{
    Q_OBJECT

    // The table of gnubg's decisions goes through this one relay, row after row.
    std::unique_ptr<LocalBotRelay> m_Warm;

private slots:
    void parseReadsTheBotsTemplate()
    {
        Side red = opening(), green = opening();
        red.bar = 1;
        red.points[24] = 1;
        green.off = 0;
        LocalBotRelay::Request r;
        QVERIFY(LocalBotRelay::parse(request(red, green, 3, 1), &r));
        QCOMPARE(r.diceRed, 3);
        QCOMPARE(r.diceGreen, 1);
        QVERIFY(r.greenOnRoll);
        QCOMPARE(r.matchLength, 5);
        QCOMPARE(r.red[25], 1);
        QCOMPARE(r.red[24], 1);
        QCOMPARE(r.green[13], 5);
        QCOMPARE(r.green[6], 5);
    }

    // The bot's own request texts: the fixtures of its byte-exact test and one from its builder.
    void parsesTheBotsOwnRequests()
    {
        const QDir fixtures(
            QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath(QStringLiteral("backgammon/tests/fixtures")));
        QFile move(fixtures.filePath(QStringLiteral("bot-request-move.xml")));
        QFile resign(fixtures.filePath(QStringLiteral("bot-request-resign.xml")));
        QVERIFY(move.open(QIODevice::ReadOnly) && resign.open(QIODevice::ReadOnly));
        LocalBotRelay::Request r;
        QVERIFY(LocalBotRelay::parse(move.readAll(), &r));
        QCOMPARE(r.diceRed, 6);
        QCOMPARE(r.diceGreen, 3);
        QVERIFY(r.greenOnRoll);
        QCOMPARE(r.cube, 2);
        QCOMPARE(r.cubeOwner, 1);
        QCOMPARE(r.noise, 0.25);
        QCOMPARE(r.red[25], 1);
        QCOMPARE(r.green[0], 1);
        QCOMPARE(r.green[6], 5);
        QCOMPARE(r.red[24], 2);
        QVERIFY(LocalBotRelay::parse(resign.readAll(), &r));
        QCOMPARE(r.diceRed, 0);
        QVERIFY(!r.greenOnRoll);
        QVERIFY(r.crawford);
        QCOMPARE(r.matchLength, 0);
        QCOMPARE(r.cubeOwner, -1);

        BGBotRequest b;
        b.diceRed = 4;
        b.diceGreen = 4;
        b.scoreGreen = 3;
        b.matchLength = 7;
        const int own[26] = {0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
        b.points = BGBotRequest::pointsText(own, own);
        QVERIFY(LocalBotRelay::parse(b.text(), &r));
        QCOMPARE(r.diceGreen, 4);
        QCOMPARE(r.scoreGreen, 3);
        QCOMPARE(r.matchLength, 7);
        QCOMPARE(r.green[24], 2);
        QCOMPARE(r.red[13], 5);
        QCOMPARE(r.cubeOwner, -1);
    }

    void refusesWhatIsNoPosition_data()
    {
        QTest::addColumn<QByteArray>("text");
        Side many = opening();
        many.points[1] = 3; // sixteen checkers
        QTest::newRow("sixteen checkers") << request(many, opening(), 3, 1);
        QTest::newRow("die of seven") << request(opening(), opening(), 7, 1);
        // Counts that would overflow a sum of ints.
        const QByteArray base = request(opening(), opening(), 3, 1);
        auto changed = [&base](const char* from, const char* to) { return QByteArray(base).replace(from, to); };
        QTest::newRow("2147483647 on a point") << changed("<points>2,", "<points>2147483647,");
        QTest::newRow("-2147483648 on a point") << changed("<points>2,", "<points>-2147483648,");
        QTest::newRow("2147483647 on the bar") << changed("<bar red='0'", "<bar red='2147483647'");
        QTest::newRow("16 off") << changed("<off red='0'", "<off red='16'");
        QTest::newRow("beyond an int") << changed("<bar red='0'", "<bar red='99999999999'");
        QTest::newRow("cube of three") << changed("cube='1'", "cube='3'");
        QTest::newRow("match already won") << changed("<score red='0'", "<score red='5'");
        QTest::newRow("match length past an int")
            << changed("matchLength' value='5'", "matchLength' value='2147483648'");
        QTest::newRow("match of 65 points") << changed("matchLength' value='5'", "matchLength' value='65'");
        QTest::newRow("match cube of 128") << changed("cube='1' cubeowner='none'", "cube='128' cubeowner='green'");
        QTest::newRow("points missing") << changed("<points>", "<pts>");
        QTest::newRow("not a request") << QByteArray("<TutorRequest></TutorRequest>");
        QTest::newRow("empty") << QByteArray();
    }
    void refusesWhatIsNoPosition()
    {
        QFETCH(QByteArray, text);
        LocalBotRelay::Request r;
        QVERIFY(!LocalBotRelay::parse(text, &r));
    }

    void rulesCoreAnswers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("parts");
        // The first legal play of the search: highest point first, one die per part.
        QTest::newRow("opening 3-1") << request(opening(), opening(), 3, 1) << QStringList{"24 21", "24 23"};
        Side home;
        home.points[2] = 1;
        home.points[1] = 1;
        home.off = 13;
        Side redHome;
        redHome.points[6] = redHome.points[5] = redHome.points[4] = 5;
        QTest::newRow("bear off with larger dice") << request(redHome, home, 6, 5) << QStringList{"2 off", "1 off"};
        Side closed;
        for (int p = 1; p <= 6; ++p)
            closed.points[p] = 2;
        Side onBar;
        onBar.bar = 1;
        onBar.points[6] = 14;
        QTest::newRow("no move from the bar") << request(closed, onBar, 6, 6) << QStringList();
        Side entering;
        entering.bar = 1;
        entering.points[6] = 14;
        QTest::newRow("entering") << request(opening(), entering, 4, 4)
                                  << QStringList{"bar 21", "6 2", "6 2", "6 2"}; // 21 to 17 is red's 8 point
    }
    void rulesCoreAnswers()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, parts);
        LocalBotRelay relay{QString()};
        const QByteArray answer = relay.answer(parsed(text));
        QVERIFY(answer.contains("<TutorResult>"));
        QVERIFY(!answer.contains("cubeDecision"));
        QCOMPARE(moveParts(answer), parts);
        if (parts.isEmpty())
            QCOMPARE(answer, QByteArray("<TutorResult></TutorResult>"));
    }

    void cubeAnswerReadsAsTheBotReadsIt()
    {
        for (const QString& gnubg : {QString(), LocalBotRelay::findGnubg()}) {
            if (gnubg.isEmpty() && !QString(gnubg).isNull())
                continue;
            LocalBotRelay relay(gnubg);
            const QByteArray answer = relay.answer(parsed(request(opening(), opening(), 0, 0)));
            QVERIFY2(answer.contains("<TutorResult>") && answer.contains("cubeDecision"), answer.constData());
            const QByteArray owner = valueAfter(answer, "owner", 7);
            const QByteArray other = valueAfter(answer, "other", 7);
            QVERIFY2(owner == "double" || owner == "nodbl" || owner == "toogood", owner.constData());
            QVERIFY2(other == "accept" || other == "resign", other.constData());
            // At the opening nobody doubles, and a double would be taken.
            QCOMPARE(owner, QByteArray("nodbl"));
            QCOMPARE(other, QByteArray("accept"));
            const QRegularExpression plain(QStringLiteral("^[01]\\.\\d{4}$"));
            QVERIFY(plain.match(QString::fromLatin1(valueAfter(answer, "MWP green", 11))).hasMatch());
            QVERIFY(plain.match(QString::fromLatin1(valueAfter(answer, "greenWinG", 11))).hasMatch());
        }
    }

    // Each request of the table against gnubg run on its own with the same position and the match
    // context given as a Match ID; the expected column says what the row is there to show.
    void decidesAsGnubgInTheMatch_data()
    {
        const QString gnubg = BGGnubgRun::path();
        if (gnubg.isEmpty())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected"); // "owner other" of a cube answer; move parts, or empty
        QTest::addColumn<QByteArray>("reference");
        m_Warm.reset(new LocalBotRelay(gnubg));

        const Side race = side({{6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}});
        const Side raceBehind = side({{7, 2}, {6, 4}, {5, 3}, {4, 3}, {3, 3}});
        const Side raceFarBehind = side({{8, 1}, {7, 2}, {6, 4}, {5, 3}, {4, 3}, {3, 2}});
        const Side blitz = side({{8, 2}, {6, 3}, {5, 3}, {4, 3}, {3, 2}, {2, 2}});
        const Side blitzed = side({{24, 2}, {13, 5}, {8, 3}, {6, 3}}, 2);
        const Side onBar = side({{24, 1}, {13, 5}, {8, 3}, {6, 5}}, 1);
        const Side bearing = side({{6, 2}, {5, 3}, {4, 2}, {3, 3}, {2, 2}, {1, 1}});
        const Side raceAhead = side({{6, 4}, {5, 4}, {4, 3}, {3, 2}, {2, 1}});
        const Side raceFarAhead = side({{6, 3}, {5, 3}, {4, 3}, {3, 2}, {2, 1}});
        struct Row {
            const char* name;
            Side red, green;
            const char* whosOn;
            int d1, d2;
            Context context;
            QByteArray expected;
        };
        Context moneyGame;
        moneyGame.length = 0;
        Context crawford{5, 4, 2, true};
        Context postCrawford{5, 4, 2, false};
        Context onePoint{1, 0, 0, false};
        Context deadForLeader{7, 0, 5, false, 2, "green"};
        Context humansCube = moneyGame;
        humansCube.cube = 2;
        humansCube.owner = "red";
        const QVector<Row> rows = {
            {"money, opening: no double, take", opening(), opening(), "green", 0, 0, moneyGame, "nodbl accept"},
            {"money: double, take", raceBehind, race, "green", 0, 0, moneyGame, "double accept"},
            {"money: too good", blitzed, blitz, "green", 0, 0, moneyGame, "toogood resign"},
            {"money: the human doubles, the bot passes", race, raceFarBehind, "red", 0, 0, moneyGame, "double resign"},
            {"money: the human holds the cube", raceBehind, race, "green", 0, 0, humansCube, "nodbl accept"},
            {"match: Crawford game", raceBehind, race, "green", 0, 0, crawford, "nodbl accept"},
            {"match: post-Crawford trailer", opening(), opening(), "green", 0, 0, postCrawford, "double accept"},
            {"match: one point, dead cube", raceBehind, race, "green", 0, 0, onePoint, "nodbl accept"},
            {"match: dead cube of the leader", raceBehind, race, "green", 0, 0, deadForLeader, "nodbl accept"},
            {"match: bar entry", opening(), onBar, "green", 6, 4, Context{7, 3, 2}, ""},
            {"money: bear-off", raceBehind, bearing, "green", 6, 3, moneyGame, ""},
            {"match: Crawford opening 3-1", opening(), opening(), "green", 3, 1, crawford, ""},
            // For money gnubg makes its two point; the leader after the Crawford game, who fears no
            // gammon and needs no double, runs.
            {"match: post-Crawford leader's 6-4", opening(), opening(), "green", 6, 4, Context{5, 0, 4},
             "24 18, 18 14"},
            // The same gnubg process answers both: the money game's split, then the Crawford trailer's
            // builder, nothing of the money game left over.
            {"money: opening 2-1", opening(), opening(), "green", 2, 1, moneyGame, "13 11, 24 23"},
            {"match: Crawford trailer's 2-1 after money", opening(), opening(), "green", 2, 1, crawford, "13 11, 6 5"},
            // The human redoubles to 64 in a long match; the bot answers as gnubg, which evaluates
            // that double safely.
            {"match: take of a double to 64", raceAhead, raceBehind, "red", 0, 0, Context{64, 0, 0, false, 32, "red"},
             "double accept"},
            {"match: pass of a double to 64", raceFarAhead, raceFarBehind, "red", 0, 0,
             Context{64, 0, 0, false, 32, "red"}, "double resign"},
            {"match: move at cube 64", opening(), opening(), "green", 3, 1, Context{64, 0, 0, false, 64, "green"},
             "8 5, 6 5"},
        };
        QByteArray input;
        for (int i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const bool green = QByteArray(row.whosOn) == "green";
            const Side& mover = green ? row.green : row.red;
            const Side& other = green ? row.red : row.green;
            int onRoll[26], notOnRoll[26];
            board(mover, onRoll);
            board(other, notOnRoll);
            // gnubg's player 1 is on roll.
            BGGnubgId::MatchFields f;
            f.cubeLog2 = int(std::log2(row.context.cube));
            const QByteArray owner = row.context.owner;
            f.cubeOwner = owner == "none" ? 3 : (owner == "green") == green ? 1 : 0;
            f.diceOwner = f.turn = 1;
            f.crawford = row.context.crawford ? 1 : 0;
            f.die1 = row.d1;
            f.die2 = row.d2;
            f.matchLength = row.context.length;
            f.score1 = green ? row.context.scoreGreen : row.context.scoreRed;
            f.score0 = green ? row.context.scoreRed : row.context.scoreGreen;
            input += QByteArray::number(i) + ' ' + BGGnubgId::matchId(f) + ' ' +
                     BGGnubgId::positionId(notOnRoll, onRoll) + " 2 " + (row.d1 > 0 ? "1" : "0") + '\n';
        }
        QTemporaryDir dir;
        QStringList lines;
        QByteArray console;
        QVERIFY2(BGGnubgRun::run(dir.path(), input, &lines, &console, kReference), console.constData());
        QCOMPARE(lines.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            QTest::newRow(row.name) << request(row.red, row.green, row.d1, row.d2, row.whosOn, row.context)
                                    << row.expected << lines[i].section(QLatin1Char(' '), 1).toLatin1();
        }
    }
    void decidesAsGnubgInTheMatch()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, reference);
        const LocalBotRelay::Request r = parsed(text);
        const QByteArray answer = m_Warm->answer(r);
        QCOMPARE(m_Warm->gnubgStarts(), 1); // every row through the process kept running
        const QList<QByteArray> ref = reference.split(' ');
        QVERIFY2(ref.size() >= 4 && ref[0] != "ERROR", reference.constData());
        if (ref[0] == "CUBE") {
            const QByteArray advice = ref.mid(3).join(' ');
            const QByteArray gnubg =
                ownerOf(advice) + ' ' + (ref[1].toDouble() <= ref[2].toDouble() ? "accept" : "resign");
            const QByteArray relay = valueAfter(answer, "owner", 7) + ' ' + valueAfter(answer, "other", 7);
            QVERIFY2(relay == gnubg, qPrintable(QStringLiteral("relay %1, gnubg %2 (%3)")
                                                    .arg(QString::fromLatin1(relay), QString::fromLatin1(gnubg),
                                                         QString::fromLatin1(advice))));
            QCOMPARE(relay, expected);
        } else {
            QCOMPARE(afterAnswer(r, answer), ref[1]);
            if (!expected.isEmpty())
                QCOMPARE(moveParts(answer).join(QStringLiteral(", ")).toLatin1(), expected);
            // gnubg's own probabilities of that play, green on roll.
            QVERIFY2(qAbs(valueAfter(answer, "greenWin", 10).toDouble() - ref[2].toDouble()) < 0.00006,
                     answer.constData());
            QVERIFY2(qAbs(valueAfter(answer, "greenWinG", 11).toDouble() - ref[3].toDouble()) < 0.00006,
                     answer.constData());
        }
    }

    // gnubg that fails or does not finish, at once or after it has answered a request: the rules core
    // answers and the log says so; a process that answered before is ended and another one answers
    // the next request. A request whose process ended is asked once more of a fresh one, which here
    // ends too.
    void gnubgFailureIsLogged_data()
    {
        QTest::addColumn<bool>("answersFirst");
        QTest::addColumn<QByteArray>("failure"); // what the stand-in does instead of answering
        QTest::addColumn<QByteArray>("failing"); // the requests it does it to, when it answers first
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("starts"); // gnubg's starts, when it answers first
        const QByteArray move = request(opening(), opening(), 3, 1);
        const QByteArray cube = request(opening(), opening(), 0, 0);
        const QByteArray dies = "exit 3", hangs = "exec sleep 600";
        // A line longer than any answer, without its end, and then nothing.
        const QByteArray overlong = "head -c 5000 /dev/zero | tr '\\0' x; exec sleep 600";
        QTest::newRow("fails, move") << false << dies << QByteArray() << 60000 << move
                                     << QStringLiteral("first legal play") << 0;
        QTest::newRow("fails, cube") << false << dies << QByteArray() << 60000 << cube
                                     << QStringLiteral("no double and take") << 0;
        QTest::newRow("hangs, move") << false << hangs << QByteArray() << 300 << move
                                     << QStringLiteral("timed out.*first legal play") << 0;
        QTest::newRow("hangs, cube") << false << hangs << QByteArray() << 300 << cube
                                     << QStringLiteral("timed out.*no double and take") << 0;
        // The request, then the same request on a fresh process: both end it; a third process answers.
        QTest::newRow("running, dies, move") << true << dies << QByteArray("2|3") << 60000 << move
                                             << QStringLiteral("ended \\(exit code 3\\).*first legal play") << 3;
        QTest::newRow("running, dies, cube") << true << dies << QByteArray("2|3") << 60000 << cube
                                             << QStringLiteral("ended \\(exit code 3\\).*no double and take") << 3;
        QTest::newRow("running, hangs, move")
            << true << hangs << QByteArray("2") << 300 << move << QStringLiteral("timed out.*first legal play") << 2;
        QTest::newRow("running, hangs, cube")
            << true << hangs << QByteArray("2") << 300 << cube << QStringLiteral("timed out.*no double and take") << 2;
        QTest::newRow("running, overlong line, move")
            << true << overlong << QByteArray("2") << 60000 << move
            << QStringLiteral("wrote an overlong line.*first legal play") << 2;
        QTest::newRow("running, overlong line, cube")
            << true << overlong << QByteArray("2") << 60000 << cube
            << QStringLiteral("wrote an overlong line.*no double and take") << 2;
    }
    void gnubgFailureIsLogged()
    {
        QFETCH(bool, answersFirst);
        QFETCH(QByteArray, failure);
        QFETCH(QByteArray, failing);
        QFETCH(int, timeoutMs);
        QFETCH(QByteArray, text);
        QFETCH(QString, log);
        QFETCH(int, starts);
        // A stand-in for gnubg; one that answers says "double, pass" to a cube request, which the rules
        // core never does. The requests are counted over all its processes.
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("gnubg"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        if (answersFirst) {
            script.write("count='" + dir.filePath(QStringLiteral("count")).toUtf8() + "'\n");
            script.write("while read number rest; do\n"
                         "  n=$(( $(cat \"$count\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$count\"\n");
            script.write("  case $n in " + failing + ") " + failure + ";; esac\n");
            script.write("  echo \"$number CUBE 0.1 1.5 1.0 0.9 0.5 0.0 0.0 0.0 Double, pass\"\n"
                         "  echo \"$number END\"\n"
                         "done\n");
        } else {
            script.write(failure + '\n');
        }
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray cube = request(opening(), opening(), 0, 0);
        auto standInAnswers = [&cube](LocalBotRelay& relay) {
            const QByteArray answer = relay.answer(parsed(cube));
            return valueAfter(answer, "owner", 7) + ' ' + valueAfter(answer, "other", 7) == "double resign";
        };
        LocalBotRelay relay(fake);
        if (answersFirst)
            QVERIFY(standInAnswers(relay));
        relay.setTimeoutMs(timeoutMs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[bot relay\\] gnubg .*") + log));
        const QByteArray answer = relay.answer(parsed(text));
        if (answer.contains("cubeDecision")) {
            QCOMPARE(valueAfter(answer, "owner", 7), QByteArray("nodbl"));
            QCOMPARE(valueAfter(answer, "other", 7), QByteArray("accept"));
        } else {
            QCOMPARE(moveParts(answer), (QStringList{"24 21", "24 23"}));
        }
        if (answersFirst) {
            relay.setTimeoutMs(60000);
            QVERIFY(standInAnswers(relay));
            QCOMPARE(relay.gnubgStarts(), starts);
        }
    }

    // A request that waits for a free process spends its time limit waiting: with every process held
    // by a request, one asked with a limit of a second is answered by the rules core after that
    // second, not after the others.
    void waitForAProcessCountsAgainstTheLimit()
    {
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("gnubg"));
        const QByteArray asked = dir.filePath(QStringLiteral("asked.")).toUtf8();
        const QByteArray letGoFile = dir.filePath(QStringLiteral("go")).toUtf8();
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each request is noted, then held until the test lets it go.
        script.write("#!/bin/sh\nwhile read number rest; do\n");
        script.write("  touch '" + asked + "'$$\n");
        script.write("  while [ ! -e '" + letGoFile + "' ]; do sleep 0.05; done\n");
        script.write("  echo \"$number CUBE 0.1 1.5 1.0 0.9 0.5 0.0 0.0 0.0 Double, pass\"\n"
                     "  echo \"$number END\"\n"
                     "done\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const LocalBotRelay::Request cube = parsed(request(opening(), opening(), 0, 0));
        LocalBotRelay relay(fake);
        std::vector<std::thread> held;
        QByteArray heldAnswers[3];
        std::atomic<bool> waitedDone{false};
        QByteArray waited;
        std::thread waiting;
        bool letGo = false;
        auto release = [&] {
            if (std::exchange(letGo, true))
                return;
            QFile go(QString::fromUtf8(letGoFile));
            go.open(QIODevice::WriteOnly);
            go.close();
            for (std::thread& t : held)
                t.join();
            if (waiting.joinable())
                waiting.join();
        };
        auto releaseOnFailure = qScopeGuard(release);
        for (int i = 0; i < 3; ++i)
            held.emplace_back([&relay, &cube, &heldAnswers, i] { heldAnswers[i] = relay.answer(cube); });
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList({QStringLiteral("asked.*")}, QDir::Files).size(), 3,
                                  120000);
        relay.setTimeoutMs(1000);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[bot relay\\] gnubg timed out after 1000 ms in "
                                                               "the queue; answering no double and take")));
        waiting = std::thread([&] {
            waited = relay.answer(cube);
            waitedDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(waitedDone, 60000);
        QCOMPARE(valueAfter(waited, "owner", 7) + ' ' + valueAfter(waited, "other", 7), QByteArray("nodbl accept"));
        release();
        for (const QByteArray& a : heldAnswers)
            QCOMPARE(valueAfter(a, "owner", 7) + ' ' + valueAfter(a, "other", 7), QByteArray("double resign"));
    }

    // Tables asking at once, from threads of their own as the web server's workers: each gets
    // gnubg's answer to its own request.
    void tablesAskAtOnce()
    {
        LocalBotRelay relay;
        if (!relay.usesGnubg())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        const int rolls[][2] = {{0, 0}, {3, 1}, {6, 5}, {4, 2}, {0, 0}, {6, 4}, {5, 3}, {2, 1}};
        const int n = int(std::size(rolls));
        QVector<LocalBotRelay::Request> requests;
        QVector<QByteArray> alone(n), together(2 * n);
        Context owned;
        owned.cube = 2;
        owned.owner = "green";
        for (int i = 0; i < n; ++i) {
            requests << parsed(
                request(opening(), opening(), rolls[i][0], rolls[i][1], "green", i == 4 ? owned : Context()));
            alone[i] = relay.answer(requests[i]);
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < 2 * n; ++i)
            threads.emplace_back(
                [&relay, &requests, &together, i] { together[i] = relay.answer(requests[i % requests.size()]); });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < 2 * n; ++i)
            QCOMPARE(together[i], alone[i % n]);
    }

    // A gnubg that died while idle is found dead by the next request: that request is asked again of
    // a fresh process, and none of six asked at once gets the rules core's answer. Killed while idle,
    // its death may be seen before the requests come or after; stopped first and killed once it holds
    // one of them, it is always seen after.
    void deadGnubgIsReplacedForTheRequest_data()
    {
        QTest::addColumn<bool>("holdsARequest");
        QTest::newRow("killed while idle") << false;
        QTest::newRow("killed with a request in hand") << true;
    }
    void deadGnubgIsReplacedForTheRequest()
    {
        QFETCH(bool, holdsARequest);
        LocalBotRelay relay;
        if (!relay.usesGnubg())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        const LocalBotRelay::Request move = parsed(request(opening(), opening(), 3, 1));
        const QStringList gnubgsPlay{"8 5", "6 5"}; // the rules core plays 24 21, 24 23
        QCOMPARE(moveParts(relay.answer(move)), gnubgsPlay);
        const QList<qint64> pids = relay.gnubgPids();
        QCOMPARE(pids.size(), 1);
        const pid_t idle = pid_t(pids[0]);
        QCOMPARE(::kill(idle, holdsARequest ? SIGSTOP : SIGKILL), 0);
        QVector<QByteArray> answers(6);
        std::vector<std::thread> threads;
        for (int i = 0; i < answers.size(); ++i)
            threads.emplace_back([&relay, &move, &answers, i] { answers[i] = relay.answer(move); });
        if (holdsARequest) {
            // The stopped process took the first request, two more were started for the next ones.
            QTRY_COMPARE_WITH_TIMEOUT(relay.gnubgStarts(), 3, 60000);
            QCOMPARE(::kill(idle, SIGKILL), 0);
        }
        for (std::thread& t : threads)
            t.join();
        for (const QByteArray& answer : answers)
            QCOMPARE(moveParts(answer), gnubgsPlay);
        QVERIFY(!relay.gnubgPids().contains(idle));
    }

    // gnubg 1.07 crashes evaluating the cube at 64 in a long match. Neither the bot's cube decision
    // there (nor a resignation, which is asked the same way) nor its take of a double to 64 nor its move
    // at 64 restarts gnubg; nobody doubles past 64, in a money game either.
    void cubeOf64KeepsGnubgRunning_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected"); // "owner other", or the move parts
        const Side race = side({{6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}});
        const Side raceBehind = side({{7, 2}, {6, 4}, {5, 3}, {4, 3}, {3, 3}});
        const Side raceAhead = side({{6, 4}, {5, 4}, {4, 3}, {3, 2}, {2, 1}});
        // A 64-point match: at 64 the cube is dead, at 32 a double to 64 ends the match.
        Context botsCube{64, 0, 0, false, 64, "green"};
        Context humansCube{64, 0, 0, false, 64, "red"};
        Context humanRedoubles{64, 0, 0, false, 32, "red"};
        QTest::newRow("cube request at 64, the bot on roll")
            << request(raceBehind, race, 0, 0, "green", botsCube) << QByteArray("nodbl accept");
        QTest::newRow("cube request at 64, the human on roll")
            << request(race, raceBehind, 0, 0, "red", humansCube) << QByteArray("nodbl accept");
        QTest::newRow("take of a double to 64")
            << request(raceAhead, raceBehind, 0, 0, "red", humanRedoubles) << QByteArray("double accept");
        QTest::newRow("move at 64") << request(opening(), opening(), 3, 1, "green", botsCube) << QByteArray("8 5, 6 5");
        // gnubg would redouble to 128 here.
        Context money{0, 0, 0, false, 64, "green"};
        QTest::newRow("money, no redouble past 64")
            << request(raceBehind, raceAhead, 0, 0, "green", money) << QByteArray("nodbl resign");
    }
    void cubeOf64KeepsGnubgRunning()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        if (BGGnubgRun::path().isEmpty())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        if (!m_Warm)
            m_Warm.reset(new LocalBotRelay(BGGnubgRun::path()));
        QTRY_COMPARE_WITH_TIMEOUT(m_Warm->gnubgPids().size(), 1, 60000);
        const qint64 pid = m_Warm->gnubgPids().value(0);
        const int starts = m_Warm->gnubgStarts();
        const LocalBotRelay::Request r = parsed(text);
        const QByteArray answer = m_Warm->answer(r);
        if (answer.contains("cubeDecision")) {
            QCOMPARE(valueAfter(answer, "owner", 7) + ' ' + valueAfter(answer, "other", 7), expected);
            // gnubg's probabilities, not the rules core's even chances.
            QVERIFY2(valueAfter(answer, "MWP green", 11) != "0.5000", answer.constData());
        } else {
            QCOMPARE(moveParts(answer).join(QStringLiteral(", ")).toLatin1(), expected);
        }
        QCOMPARE(m_Warm->gnubgStarts(), starts);
        QCOMPARE(m_Warm->gnubgPids(), QList<qint64>{pid});
        // The cube at 64 is answered from the position at 32.
        if (r.cube == 64 && answer.contains("cubeDecision")) {
            LocalBotRelay::Request at32 = r;
            at32.cube = 32;
            const QByteArray reference = m_Warm->answer(at32);
            QCOMPARE(valueAfter(answer, "MWP green", 11), valueAfter(reference, "MWP green", 11));
            QCOMPARE(valueAfter(answer, "greenWinG", 11), valueAfter(reference, "greenWinG", 11));
        }
    }

    // A process that has answered its share of requests is ended and another one takes the next.
    void gnubgIsRenewedAfterItsShareOfRequests()
    {
        LocalBotRelay relay;
        if (!relay.usesGnubg())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        relay.setRequestsPerProcess(2);
        const LocalBotRelay::Request move = parsed(request(opening(), opening(), 3, 1));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(moveParts(relay.answer(move)), (QStringList{"8 5", "6 5"}));
        QCOMPARE(relay.gnubgStarts(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(relay.gnubgPids().size(), 1, 60000);
    }

    // The site after a burst of bot requests: three gnubg processes at most answer it, and once they
    // have been idle for the site's idle time one is left and the memory is given back. A match length
    // past an int is refused, not read as a money game.
    void botPoolShrinksAfterABurst()
    {
        if (BGGnubgRun::path().isEmpty())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        QTemporaryDir dir;
        LocalSiteConfig config = LocalTestConfig(dir.path(), true);
        config.gnubgPath = BGGnubgRun::path();
        config.botIdleMs = 1000;
        LocalSite site(config);
        QString error;
        QVERIFY2(site.Start(&error), qPrintable(error));
        QNetworkAccessManager web;
        auto get = [&](const QByteArray& text) {
            QUrl url(site.SiteUrl() + QStringLiteral("games/getBGBlitz.php"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
            query.addQueryItem(QStringLiteral("timer"), QStringLiteral("2"));
            url.setQuery(query);
            return web.get(QNetworkRequest(url));
        };
        auto finished = [](QNetworkReply* reply) {
            QSignalSpy done(reply, &QNetworkReply::finished);
            if (!reply->isFinished() && !done.wait(120000))
                return QPair<int, QByteArray>(-1, QByteArray());
            reply->deleteLater();
            return qMakePair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        };
        // The resident memory of the site and of its gnubg processes.
        auto memory = [&site] {
            qint64 bytes = residentBytes();
            for (qint64 pid : site.Relay().gnubgPids()) {
                QFile status(QStringLiteral("/proc/%1/status").arg(pid));
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        bytes += line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
            return bytes;
        };
        const QByteArray move = request(opening(), opening(), 3, 1);
        const QPair<int, QByteArray> first = finished(get(move));
        QCOMPARE(first.first, 200);
        QCOMPARE(moveParts(first.second), (QStringList{"8 5", "6 5"}));
        QCOMPARE(site.Relay().gnubgPids().size(), 1);
        const qint64 atStart = memory();

        QList<QNetworkReply*> burst;
        for (int i = 0; i < 6; ++i)
            burst << get(move);
        for (QNetworkReply* reply : burst)
            QCOMPARE(finished(reply), first);
        const int afterBurst = site.Relay().gnubgPids().size();
        const qint64 memoryAfterBurst = memory();
        QVERIFY(afterBurst >= 1 && afterBurst <= 3);
        QTRY_COMPARE_WITH_TIMEOUT(site.Relay().gnubgPids().size(), 1, 60000);
        const qint64 afterIdle = memory();
        qInfo("bot pool: %d process(es), %.1f MB at the start; %d, %.1f MB after a burst of 6; 1, %.1f MB after "
              "the idle time",
              1, atStart / 1048576.0, afterBurst, memoryAfterBurst / 1048576.0, afterIdle / 1048576.0);
        QVERIFY2(afterIdle < atStart + 10 * 1048576, qPrintable(QString::number(afterIdle - atStart)));

        const QByteArray tooLong =
            QByteArray(move).replace("matchLength' value='5'", "matchLength' value='2147483648'");
        QVERIFY(tooLong != move);
        QCOMPARE(finished(get(tooLong)).first, 400);
    }

    void gnubgChoosesTheMove_data()
    {
        QTest::addColumn<int>("d1");
        QTest::addColumn<int>("d2");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("3-1 makes the five point") << 3 << 1 << QStringList{"8 5", "6 5"};
        QTest::newRow("6-5 runs a back checker") << 6 << 5 << QStringList{"24 18", "18 13"};
    }
    void gnubgChoosesTheMove()
    {
        QFETCH(int, d1);
        QFETCH(int, d2);
        QFETCH(QStringList, parts);
        LocalBotRelay relay;
        if (!relay.usesGnubg())
            QSKIP("gnubg is not installed (scripts/install-deps.sh --tests installs it)");
        QCOMPARE(moveParts(relay.answer(parsed(request(opening(), opening(), d1, d2)))), parts);
    }
};

QTEST_GUILESS_MAIN(TestLocalSiteRelay)
#include "tst_localsite_relay.moc"
