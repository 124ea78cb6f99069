// The bot relay: requests written with the bot's own template, answers read with the bot's reading
// rules (substrings, values at fixed offsets after their names, one die per move part, bar 25 and
// off 0), GNU Backgammon's choice for fixture positions, the rules core's first legal play without
// it, and refusals of texts that are not positions.
#include "BGBotRequest.h"
#include "LocalBotRelay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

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

QByteArray request(const Side& red, const Side& green, int d1, int d2, const char* whosOn = "green")
{
    QStringList points;
    for (int p = 24; p >= 1; --p)
        points << QString::number(red.points[p] > 0 ? red.points[p] : -green.points[25 - p]);
    return QByteArray(
        qPrintable(QString::asprintf(kTemplate, 0.0, "true", 3, 2, d1, d2, 0, 0, 5, whosOn, "false", "true", 1, "none",
                                     qPrintable(points.join(',')), red.bar, green.bar, red.off, green.off)));
}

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
} // namespace

class TestLocalSiteRelay : public QObject
{
    Q_OBJECT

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
        const QDir fixtures(QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath(QStringLiteral("backgammon/tests/fixtures")));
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
        QTest::newRow("points missing") << request(opening(), opening(), 3, 1).replace("<points>", "<pts>");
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
