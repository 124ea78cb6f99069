// The bot client against a scripted relay on 127.0.0.1: the request text, the alive test and its
// switch to the second relay, the retries, canned engine answers for every decision, refused
// answers, and a whole match to its end with the export read back by GNU Backgammon.
#include "BGBotAnswer.h"
#include "BGBotRequest.h"
#include "BGMatExport.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGClicks.h"
#include "support/BGFakeTable.h"
#include "support/BGGnubgRun.h"
#include "support/BGTestHome.h"
#include "support/BGTestRelay.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace
{
// A box as the fake seat records it: fields parted by bars, with the text before the title. The
// tutor writes the same two texts to its chat line the other way round, so that row spells out its
// own string.
const QString kSystemError = QStringLiteral("0|BGBLITZ not available.   Please restart BGBLITZ|SYSTEM ERROR");

// Needs QVL_SOURCE_DIR to name the source tree. A file that does not open gives an empty array,
// not a failure, so the caller has to check for that, as requestText does before it compares.
QByteArray fixture(const char* name)
{
    QFile f(QDir(qEnvironmentVariable("QVL_SOURCE_DIR"))
                .filePath(QStringLiteral("backgammon/tests/fixtures/") + QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pipes the text through xmllint, so the tool must be on the path. The result is the tool's exit
// code; its error output goes to why, for the failure message of the caller.
bool wellFormed(const QByteArray& xml, QString* why)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
    if (!lint.waitForStarted(30000)) {
        *why = QStringLiteral("xmllint did not start");
        return false;
    }
    lint.write(xml);
    // xmllint reads its standard input to the end, and closing the channel is what gives it that
    // end. Left open, the process would go on waiting for more text.
    lint.closeWriteChannel();
    lint.waitForFinished(30000);
    *why = QString::fromLocal8Bit(lint.readAllStandardError());
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

// Boards have 26 places, counted from their owner's side: 0 is off, 1 to 24 are the points, 25 is
// the bar. The bot's point p is the human's point 25 - p. Places not listed become empty, so a
// call has to give the whole position; nothing here checks that it adds up to 15.
void setBoard(int* board, std::initializer_list<std::pair<int, int>> counts)
{
    std::fill(board, board + 26, 0);
    for (const auto& c : counts)
        board[c.first] = c.second;
}

void setName(QVLGame* g, int position, const char* name)
{
    // The game holds its names as arrays from new[], so the old one is released with delete[] and
    // the new one is allocated in the same way, with room for the closing zero. The old array goes
    // first, so name must not point into it.
    delete[] g->playerNames[position];
    g->playerNames[position] = new char[std::strlen(name) + 1];
    std::memcpy(g->playerNames[position], name, std::strlen(name) + 1);
}

// The state of the request fixture "bot-request-move.xml": the bot to move with 6 and 3, cube 2
// on its side, a checker of the user's on the bar and one of the bot's off.
void fixtureMoveState(QVLGame* g)
{
    setBoard(g->ownBoard, {{24, 2}, {13, 5}, {8, 3}, {6, 4}, {25, 1}});
    setBoard(g->oppBoard, {{24, 1}, {13, 5}, {8, 3}, {6, 5}, {0, 1}});
    g->botNoise = 0.25;
    g->botPly = 1;
    // The bot's state lives in the opp members: with ownTurn false, its dice are read from oppDice
    // and its checkers from oppBoard. The request and the record both depend on this split.
    g->ownTurn = false;
    g->oppDice[0] = 6;
    g->oppDice[1] = 3;
    g->setrealscore(0, 1);
    g->setrealscore(1, 2);
    g->setrealmatchlength(5);
    // The cube is kept as an exponent, so 1 is a cube of 2, 2 a cube of 4 and 6 a cube of 64.
    // Owner 1 is the bot.
    g->cubeExponent = 1;
    g->cubeOwner = 1;
    g->botStep = 2;
}

// Alice plays the bot at table 7; Walt watches.
struct BotTable {
    BGFakeTable t{"BP"};
    QVLGame* g = nullptr;
    QVLGame* watcher = nullptr;

    explicit BotTable(const BGTestRelay& relay, bool withWatcher = false)
    {
        // The table's web root is the test relay, so what Alice's client asks of the site ends up
        // in the relay's lists of targets and requests, where the tests read it.
        t.webRoot = relay.baseUrl();
        g = t.join(1, "Alice", 1, 1);
        g->UserEnter(1, const_cast<char*>("Alice"), 1);
        t.deliver();
        if (withWatcher) {
            // Place -1 makes Walt a watcher. Walt's client is told of Alice and Alice's of Walt,
            // and the deliver that follows lets both take this in before a test starts to look at
            // the wire.
            watcher = t.join(5, "Walt", -1, 1);
            watcher->UserEnter(1, const_cast<char*>("Alice"), 1);
            g->UserEnter(5, const_cast<char*>("Walt"), -1);
            t.deliver();
        }
    }
    // A running game against the bot, 5 points, the standard start, nobody's dice.
    void midGame(bool botOnRoll)
    {
        // Writes the state straight into Alice's client, so nothing of a match start is on the
        // wire. The two phases mirror each other: the side on roll is in PhaseBeforeRoll and the
        // other in PhaseOpponentTurn. A test that needs another length, score, cube or step sets
        // it after this call, because the length, the board and the step are overwritten here.
        g->botMatch = g->botOffered = true;
        setName(g, 1, "Bot");
        g->seatUserIds[1] = 0;
        g->setrealmatchlength(5);
        g->SetNewBoard();
        g->ownTurn = !botOnRoll;
        g->ownPhase = botOnRoll ? PhaseOpponentTurn : PhaseBeforeRoll;
        g->oppPhase = botOnRoll ? PhaseBeforeRoll : PhaseOpponentTurn;
        g->botStep = 2;
    }
    // Alice's client plays the bot, so the bot's messages leave under her user id 1. The flag
    // 0x100 on the code tells them from her own. Callers therefore compare with code | 0x100.
    QList<BGFakeTable::Wire> botMessages() const
    {
        QList<BGFakeTable::Wire> out;
        for (const auto& w : t.wire)
            if (w.from == 1 && (w.code & 0x100))
                out << w;
        return out;
    }
    BGFakeTable::Seat* seat() const { return t.seat(1); }
};

// %3 stands in two places, the match chance and the plain winning chance, so both get the same
// figure. The red value stays 0.1 whatever green is.
const QByteArray kCube = "<TutorResult><cubeDecision owner=\"%1\" other=\"%2\"/><MWP green=\"%3\" red=\"0.1\"/>"
                         "<probabilities greenWin=\"%3\" greenWinG=\"%4\"/></TutorResult>";

QByteArray cube(const char* owner, const char* other, const char* mwp = "0.5", const char* winG = "0.1")
{
    QByteArray a = kCube;
    // QByteArray's replace swaps every occurrence, which fills both places of %3. It works on the
    // local copy, so the template keeps its marks for the next call. cube("double", "resign")
    // gives owner="double", other="resign", green 0.5 and greenWinG 0.1.
    return a.replace("%1", owner).replace("%2", other).replace("%3", mwp).replace("%4", winG);
}

// Builds an answer with two ranked moves. The second, 1 to off, is a decoy: a reader that ran past
// the end of the first move would pick it up and send one part too many, which moveAnswers would
// see in its list of values.
QByteArray move(const QByteArray& parts)
{
    return "<TutorResult><move rank=\"1\">" + parts +
           "<probabilities greenWin=\"0.5\" greenWinG=\"0.1\"/></move><move rank=\"2\">"
           "<movePart from=\"1\" to=\"off\"/><probabilities/></move></TutorResult>";
}

} // namespace

// The relay is one object for the whole run, so its address stays the same while its answers and
// logs would carry over from row to row. Qt calls init before each data row, and that is where the
// carried state is cleared.
class TestBGBot : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this static function before it builds the application object, so the test's
    // home folder exists by the time Qt or the program looks for one. cleanupTestCase removes it
    // again.
    static void initMain() { BGTestHome::make(); }

private slots:
    void initTestCase();
    void cleanupTestCase() { BGTestHome::remove(); }
    void init();
    void requestText_data();
    void requestText();
    void requestInTheQuery();
    void blitzRecord();
    void tutor_data();
    void tutor();
    void aliveTest_data();
    void aliveTest();
    void retries_data();
    void retries();
    void cubeAnswers_data();
    void cubeAnswers();
    void doubleOnlyWhereTheMemberCould_data();
    void doubleOnlyWhereTheMemberCould();
    void moveAnswers_data();
    void moveAnswers();
    void answerReader_data();
    void answerReader();
    void matchStartPanel();
    void wholeMatch();

private:
    BGTestRelay relay;
};

void TestBGBot::initTestCase()
{
    // Qt runs no test function once a check in initTestCase has failed, so nothing goes on without
    // a relay.
    QVERIFY(relay.start());
    // A locale with a decimal comma, built into the run's folder (glibc reads LOCPATH).
    const QString locales = BGTestHome::get()->filePath(QStringLiteral("locales"));
    QDir().mkpath(locales);
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")});
    // LOCPATH is set only when the locale was really built. Otherwise the environment stays as it
    // is, and requestText finds out for itself whether setlocale can switch to German.
    if (localedef.waitForFinished(120000) && localedef.exitCode() == 0)
        qputenv("LOCPATH", QFile::encodeName(locales));
    qputenv("QVL_SITE_URL", relay.baseUrl().toUtf8());
}

void TestBGBot::init()
{
    // Answers that a row left unused would otherwise be served to the next one, and old targets
    // would spoil the counts of requests.
    relay.answers.clear();
    relay.targets.clear();
    relay.requests.clear();
    relay.alive.insert("games/testBGBlitza.php", "BGBlitz Server is alive!");
    relay.alive.insert("games/testBGBlitz2a.php", "BGBlitz Server is alive!");
    // With no canned answers queued, the engine function replies to the request. wholeMatch puts
    // its own function here, so the default has to come back before each row.
    relay.engine = BGTestRelay::rulesCoreAnswer;
    // serverChoice is a global that the alive test can move to 2. Left there, later rows would
    // send their engine requests to getBGBlitz2.php.
    serverChoice = 1;
}

void TestBGBot::requestText_data()
{
    QTest::addColumn<bool>("resignStep");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("bot to move, cube 2 on its side") << false << fixture("bot-request-move.xml");
    QTest::newRow("resignation, Crawford, cubeless money game") << true << fixture("bot-request-resign.xml");
}

void TestBGBot::requestText()
{
    QFETCH(bool, resignStep);
    QFETCH(QByteArray, expected);
    // An unreadable fixture comes back empty; this stops the row with a clear cause before the
    // long comparison.
    QVERIFY(!expected.isEmpty());
    BotTable b(relay);
    QVLGame* g = b.g;
    if (!resignStep) {
        fixtureMoveState(g);
    } else {
        g->SetNewBoard();
        g->botCubeless = true;
        g->botMoneyGame = 1;
        g->ownTurn = true;
        g->setRoll(5, 2); // not sent for a resignation
        g->setrealscore(0, 4);
        g->setrealscore(1, 2);
        g->setrealmatchlength(5);
        // With the member at 4 of 5, the last winner tells whether this is the Crawford game: 0
        // means the member has just reached match point, so it is. Had the bot won the last game,
        // the Crawford game would already be over.
        g->lastGameWinner = 0;
        g->botStep = 4;
    }
    char out[QVLGame::BotBufferSize];
    // The program's locale must not reach the numbers.
    QLocale::setDefault(QLocale(QLocale::German));
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale belongs to the C library and may be overwritten by the next call,
    // so the name is copied before the locale is switched.
    const QByteArray keep = old ? QByteArray(old) : QByteArray("C");
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    // The probe shows that printf was really writing commas at the moment the request was built.
    // Without it, a setlocale with no effect on numbers would let the comparison pass and prove
    // nothing.
    std::snprintf(probe, sizeof probe, "%.2f", 0.25);
    g->BOT_CalcBlitzRequest(out, false);
    // LC_NUMERIC goes back before the first check, because a failing QCOMPARE leaves the function
    // at once and would hand the German setting on to later tests.
    std::setlocale(LC_NUMERIC, keep.constData());
    if (german)
        QCOMPARE(QByteArray(probe), QByteArray("0,25"));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(QByteArray(out), expected);
    QString why;
    QVERIFY2(wellFormed(out, &why), qPrintable(why));
    if (!german)
        qInfo("no German locale could be built: the C-locale check ran with QLocale only");
}

void TestBGBot::requestInTheQuery()
{
    BotTable b(relay);
    b.midGame(true);
    b.g->oppDice[0] = 4;
    b.g->oppDice[1] = 2;
    relay.answers << move("<movePart from=\"13\" to=\"9\"/><movePart from=\"6\" to=\"4\"/>");
    char expected[QVLGame::BotBufferSize];
    // The expected text is built from the same state before the move is asked for, so it can be
    // compared byte for byte with what the relay decoded from the query.
    b.g->BOT_CalcBlitzRequest(expected, false);
    // 2 is the result when an answer was taken, be it a move or no move possible. After three
    // failed tries the call gives -1, as retries checks.
    QCOMPARE(b.g->BOT_CalcBOTMove(), 2);
    QCOMPARE(relay.targets.size(), 1);
    const QByteArray target = relay.targets.first();
    QVERIFY(target.startsWith("/games/getBGBlitz.php?query="));
    QVERIFY(target.endsWith("&timer=2"));
    // Nothing of the XML goes raw: it is one percent-encoded query value.
    const QByteArray query = target.mid(target.indexOf('=') + 1, target.lastIndexOf('&') - target.indexOf('=') - 1);
    // The value is cut from the first = to the last &, which is the one before timer. A raw & or =
    // inside the XML would therefore stay in the cut and be caught here.
    for (char c : QByteArray("<>\"' \t&=?#"))
        QVERIFY2(c == '\0' || !query.contains(c), query.constData());
    QCOMPARE(relay.requests.first(), QByteArray(expected));
    // The first die goes out as red and the second as green, in the order of oppDice. Both are 0
    // when the question is about the cube; wholeMatch relies on that to tell the two kinds of
    // request apart.
    QVERIFY(QByteArray(expected).contains("<dice red='4' green='2'/>"));
}

void TestBGBot::blitzRecord()
{
    BotTable b(relay);
    fixtureMoveState(b.g);
    b.g->Save_Blitz_Values();
    // The list of 24 counts runs over the bot's points 1 to 24, with the bot's checkers negative
    // and the human's positive. The sixth is -5, the bot's five on its 6 point. The twelfth is 5,
    // the human's five on 13, since 25 - 13 = 12, and the nineteenth is 4, from the human's 6
    // point.
    QCOMPARE(QByteArray(b.g->blitzRecordText),
             QByteArray("BGBLITZ|1|0|6|3|1|2|5|green|false|true|2|green|"
                        "2,0,0,0,0,-5,0,-3,0,0,0,5,-5,0,0,0,3,0,4,0,0,0,0,-1|1|0|0|1|0|0|0 "));
    // Once a die is played the record keeps its previous text.
    b.g->oppDice[0] = -6;
    b.g->setrealscore(0, 3);
    b.g->Save_Blitz_Values();
    QVERIFY(QByteArray(b.g->blitzRecordText).startsWith("BGBLITZ|1|0|6|3|1|2|"));
}

void TestBGBot::tutor_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QString>("line");
    // The board in tutor() is the standard start, with nobody on the bar, and the advice is still
    // expected to say bar to 20. The line is made from the answer's text and is not checked
    // against the position.
    QTest::newRow("move") << QByteArrayList{move("<movePart from=\"bar\" to=\"20\"/><movePart from=\"13\" to=\"10\"/>")}
                          << QStringLiteral("Suggested Move|bar to 20, 13 to 10");
    QTest::newRow("no move") << QByteArrayList{"<TutorResult />"} << QStringLiteral("Suggested Move|No Move Possible");
    QTest::newRow("double") << QByteArrayList{cube("double", "accept")} << QStringLiteral("Cube Decision|Double");
    QTest::newRow("too good") << QByteArrayList{cube("toogood", "resign")}
                              << QStringLiteral("Cube Decision|Too good to double");
    QTest::newRow("hold") << QByteArrayList{cube("nodbl", "accept")} << QStringLiteral("Cube Decision|Hold");
    // Three empty answers, one for each try. With fewer, the third request would be answered by
    // the relay's engine function and the row would not fail.
    QTest::newRow("no engine") << QByteArrayList{"", "", ""}
                               << QStringLiteral("SYSTEM ERROR|BGBLITZ not available.   Please restart BGBLITZ");
}

// Every row has the same position and the same roll of 5 and 3, so what the line says follows from
// the answer: a cubeDecision, a ranked move, or neither.
void TestBGBot::tutor()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QString, line);
    BotTable b(relay);
    b.midGame(false);
    b.g->setRoll(5, 3);
    relay.answers = answers;
    b.g->BOT_CalcTutorMove(true);
    QCOMPARE(b.seat()->chat.last(), line);
    // Advice stays on this client.
    QVERIFY(b.botMessages().isEmpty());
    // This holds for the row without an engine too: the tutor reports the failure in its chat line
    // and opens no box, unlike the bot's own requests.
    QVERIFY(b.seat()->boxes.isEmpty());
}

void TestBGBot::aliveTest_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("choiceAfter");
    const QString a = QStringLiteral("games/testBGBlitza.php?timer=1");
    const QString b = QStringLiteral("games/testBGBlitz2a.php?timer=1");
    QTest::newRow("first relay alive") << QByteArray("BGBlitz Server is alive!") << QByteArray() << true
                                       << QStringList{a} << 1;
    // An empty answer or a text that does not name BGBlitz sends the client on to the second
    // relay, and serverChoice stays at 2 from then on.
    QTest::newRow("first relay silent: the second")
        << QByteArray() << QByteArray("BGBlitz Server is alive!") << true << QStringList{a, b} << 2;
    QTest::newRow("first relay answers something else: the second")
        << QByteArray("<html>Not Found</html>") << QByteArray("BGBlitz Server is alive!") << true << QStringList{a, b}
        << 2;
    // A text that names BGBlitz without the alive sentence counts as an answer of that relay. The
    // result is false, but the second relay is not asked, although it would have said that it is
    // alive.
    QTest::newRow("first relay names BGBlitz but is not alive: no switch")
        << QByteArray("BGBlitz Server is starting") << QByteArray("BGBlitz Server is alive!") << false << QStringList{a}
        << 1;
    // The switch is kept even when the second relay gives nothing, so the choice ends at 2 with
    // the test failed.
    QTest::newRow("both silent") << QByteArray() << QByteArray() << false << QStringList{a, b} << 2;
}

void TestBGBot::aliveTest()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, alive);
    QFETCH(QStringList, paths);
    QFETCH(int, choiceAfter);
    relay.alive.insert("games/testBGBlitza.php", first);
    relay.alive.insert("games/testBGBlitz2a.php", second);
    BotTable b(relay);
    QCOMPARE(b.g->TestForBGBlitz(), alive);
    QCOMPARE(serverChoice, choiceAfter);
    QStringList asked;
    // The seat notes full addresses in the order they were asked. Cutting off the relay's base
    // leaves the path and the query that the rows list.
    for (const QString& url : b.seat()->urls)
        asked << url.mid(relay.baseUrl().size());
    QCOMPARE(asked, paths);
    // Later engine requests go to the relay that answered.
    if (alive) {
        b.midGame(true);
        relay.answers << "<TutorResult />";
        b.g->BOT_CalcBOTMove();
        QVERIFY(
            relay.targets.last().startsWith(choiceAfter == 2 ? "/games/getBGBlitz2.php?" : "/games/getBGBlitz.php?"));
    }
}

// A request is tried at most three times, and the timer value grows by 5 with each try: 2, 7, 12.
// A try counts as answered once the text holds a whole TutorResult tag, so "<Tutor" and "busy"
// both lead to the next one.
void TestBGBot::retries_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QList<int>>("timers");
    QTest::addColumn<bool>("box");
    QTest::newRow("three empty answers: the box") << QByteArrayList{"", "", ""} << QList<int>{2, 7, 12} << true;
    QTest::newRow("cut before the result")
        << QByteArrayList{"<?xml", "<Tutor", "error"} << QList<int>{2, 7, 12} << true;
    QTest::newRow("answered at the third try")
        << QByteArrayList{"", "busy", "<TutorResult />"} << QList<int>{2, 7, 12} << false;
    QTest::newRow("answered at once") << QByteArrayList{"<TutorResult></TutorResult>"} << QList<int>{2} << false;
}

void TestBGBot::retries()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QList<int>, timers);
    QFETCH(bool, box);
    BotTable b(relay);
    b.midGame(true);
    b.g->oppDice[0] = 3;
    b.g->oppDice[1] = 1;
    relay.answers = answers;
    const int result = b.g->BOT_CalcBOTMove();
    QList<int> seen;
    for (const QByteArray& target : relay.targets)
        seen << BGTestRelay::param(target, "timer").toInt();
    QCOMPARE(seen, timers);
    QCOMPARE(b.seat()->boxes.contains(kSystemError), box);
    // With no answer at all, the turn is left as it stands: the box, -1, and no timer that would
    // end it. An answer that came but was refused is different; moveAnswers expects the box and
    // the end of the turn there.
    if (box) {
        QCOMPARE(result, -1);
        QVERIFY(b.botMessages().isEmpty());
        QVERIFY(!b.t.timerRunning(1, QVLGame::TimerBotReplayEnd));
    } else {
        // No move possible: the bot's turn ends after 500 ms.
        QCOMPARE(result, 2);
        QCOMPARE(b.t.timerPeriod(1, QVLGame::TimerBotReplayEnd), 500);
        // One millisecond short of the period nothing may have been sent; the next one brings
        // exactly one message. This pins the delay from both sides.
        b.t.advance(499);
        QVERIFY(b.botMessages().isEmpty());
        b.t.advance(1);
        QCOMPARE(b.botMessages().size(), 1);
        QCOMPARE(b.botMessages().first().code, MSG_ENDMOVE | 0x100);
        QCOMPARE(b.g->ownPhase, int(PhaseBeforeRoll));
        QVERIFY(b.g->ownTurn);
    }
}

void TestBGBot::cubeAnswers_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("cubeExponent");
    QTest::addColumn<int>("cubeOwner");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code"); // what the bot sends; 0 nothing
    // For a double or a take the value is the exponent the cube would have, for a drop or an
    // accepted resignation the points won, for a rejected one 0. The -1 of the dice rows is not
    // compared; the dice are checked instead.
    QTest::addColumn<int>("value");
    // Step 2: the bot is on roll and may double.
    QTest::newRow("no double: the bot rolls") << 2 << 0 << 0 << cube("nodbl", "accept") << int(MSG_DELIVEREDDICE) << -1;
    QTest::newRow("too good: the bot rolls")
        << 2 << 0 << 0 << cube("toogood", "resign") << int(MSG_DELIVEREDDICE) << -1;
    QTest::newRow("double") << 2 << 0 << 0 << cube("double", "accept") << int(MSG_CUBING) << 1;
    // The cube is at 4, exponent 2, and owner 1 is the bot. The offer is for 8, so the value is 3.
    QTest::newRow("redouble of its own cube") << 2 << 2 << 1 << cube("double", "accept") << int(MSG_CUBING) << 3;
    // Exponent 6 is a cube of 64. The engine's "double" is passed over there and the bot rolls,
    // without a box.
    QTest::newRow("no double past 64") << 2 << 6 << 1 << cube("double", "accept") << int(MSG_DELIVEREDDICE) << -1;
    // The answer is cut in the middle of a value, which would be refused if it were read. With the
    // cube on the human's side the bot cannot double, so it rolls and no box appears.
    QTest::newRow("the human owns the cube: rolls unread")
        << 2 << 1 << 0 << QByteArray("<TutorResult><cubeDecision owner=\"dou") << int(MSG_DELIVEREDDICE) << -1;
    // Step 3: the human doubled; the bot answers with "other".
    QTest::newRow("take") << 3 << 0 << 0 << cube("double", "accept") << int(MSG_ACCEPTCUBE) << 1;
    // The cube stands at 2 when the double is dropped, so the human gets 2 points. They are the
    // value sent and also what the score shows afterwards.
    QTest::newRow("drop") << 3 << 1 << 1 << cube("nodbl", "resign") << int(MSG_REJECTCUBE) << 2;
    // Step 4: the human resigned (2 points offered).
    QTest::newRow("resign rejected: 0.95 and gammons 0.85")
        << 4 << 0 << 0 << cube("double", "double", "0.95", "0.85") << int(MSG_REJECTRESIGN) << 0;
    // The figure 1.0000 has nothing but zeros after the point, so a reader that looked at the
    // decimals alone would take a certain win for a poor chance.
    QTest::newRow("resign rejected: 1.0 and gammons 0.9")
        << 4 << 0 << 0 << cube("double", "double", "1.0000", "0.9100") << int(MSG_REJECTRESIGN) << 0;
    // A rejection needs three things at once: "double" in other, a high chance to win and a high
    // share of gammons. This row and the three after it each spoil one of them. They place the
    // limit for gammons between 0.30 and 0.85 and the one for wins between 0.85 and 0.95.
    QTest::newRow("resign accepted: few gammons")
        << 4 << 0 << 0 << cube("double", "double", "0.95", "0.30") << int(MSG_ACCEPTRESIGN) << 2;
    QTest::newRow("resign accepted: 0.85 to win")
        << 4 << 0 << 0 << cube("double", "double", "0.85", "0.85") << int(MSG_ACCEPTRESIGN) << 2;
    QTest::newRow("resign accepted on accept")
        << 4 << 0 << 0 << cube("nodbl", "accept", "0.95", "0.85") << int(MSG_ACCEPTRESIGN) << 2;
    QTest::newRow("resign accepted on resign")
        << 4 << 0 << 0 << cube("nodbl", "resign", "0.95", "0.85") << int(MSG_ACCEPTRESIGN) << 2;
    // Refused answers: the box, nothing done.
    QTest::newRow("value cut short") << 3 << 0 << 0 << QByteArray("<TutorResult><cubeDecision other=\"acc") << 0 << 0;
    // The refused answers all hold a whole TutorResult tag, so they are not asked for again; the
    // refusal comes from reading the value. Here owner is present, but step 3 needs other.
    QTest::newRow("value missing") << 3 << 0 << 0 << QByteArray("<TutorResult><cubeDecision owner=\"double\"/>") << 0
                                   << 0;
    QTest::newRow("name at the very end") << 2 << 0 << 0 << QByteArray("<TutorResult><cubeDecision owner") << 0 << 0;
    QTest::newRow("no quote after the name")
        << 2 << 0 << 0 << QByteArray("<TutorResult><cubeDecision owner=double/></TutorResult>") << 0 << 0;
    // greenWinG alone is not enough: the winning chance has to come from the MWP element, and the
    // x element must not stand in for it.
    QTest::newRow("resign answer without MWP green")
        << 4 << 0 << 0 << QByteArray("<TutorResult><cubeDecision other=\"double\"/><x greenWinG=\"0.9\"/>") << 0 << 0;
    QTest::newRow("resign answer with greenWinG cut short")
        << 4 << 0 << 0 << QByteArray("<TutorResult><cubeDecision other=\"double\"/><MWP green=\"0.95\" greenWinG=\"0.9")
        << 0 << 0;
}

void TestBGBot::cubeAnswers()
{
    QFETCH(int, step);
    QFETCH(int, cubeExponent);
    QFETCH(int, cubeOwner);
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(int, value);
    BotTable b(relay, true);
    QVLGame* g = b.g;
    // At step 2 the bot is on roll. At steps 3 and 4 it answers the human, so the turn and the
    // phase are the human's.
    b.midGame(step == 2);
    g->cubeExponent = cubeExponent;
    g->cubeOwner = cubeOwner;
    g->botStep = quint8(step);
    // The bot's roll is laid down beforehand, in encrypted form, so the dice after a roll are
    // known: 5 and 2 must appear in oppDice.
    g->botRoll[0] = g->encrypt(5);
    g->botRoll[1] = g->encrypt(2);
    if (step == 3) {
        // The human's double as the cube click leaves it.
        g->pushGamePhase(GmPhs(g->ownPhase));
        g->ownPhase = PhaseAwaitDoubleAnswer;
    }
    if (step == 4) {
        // The phase from before the offer is pushed first, because the answer returns to it: after
        // a take or a rejected resignation the human is back in PhaseBeforeRoll. Without the push
        // there would be nothing right to return to.
        g->pushGamePhase(GmPhs(g->ownPhase));
        g->ownPhase = PhaseLocked;
        // Here pauseSeconds carries the points offered with the resignation. The 2 comes back as
        // the value of MSG_ACCEPTRESIGN and as the bot's score.
        g->pauseSeconds = 2;
    }
    relay.answers << answer;
    const int first = b.t.wire.size();
    // The step is fired by hand rather than by advancing the clock. Timer 115 is also what the bot
    // sets again after rolling, with 750 ms until it moves.
    b.g->OnTimerFired(115); // the bot's step
    b.t.deliver();
    const QList<BGFakeTable::Wire> sent = b.botMessages();
    if (code == 0) {
        QVERIFY(sent.isEmpty());
        QCOMPARE(b.seat()->boxes, QStringList{kSystemError});
        return;
    }
    QVERIFY(b.seat()->boxes.isEmpty());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().code, code | 0x100);
    QCOMPARE(sent.first().data, QByteArray("Bot"));
    if (code == MSG_DELIVEREDDICE) {
        QCOMPARE(g->oppDice[0], 5);
        QCOMPARE(g->oppDice[1], 2);
        QCOMPARE(b.t.timerPeriod(1, 115), 750);
    } else {
        QCOMPARE(sent.first().value, value);
    }
    switch (code) {
    case MSG_CUBING:
        QCOMPARE(g->ownPhase, int(PhaseAnswerDouble));
        break;
    case MSG_ACCEPTCUBE:
        // The exponent goes up by one on the take, and the cube passes to the side that took it,
        // the bot.
        QCOMPARE(g->cubeExponent, cubeExponent + 1);
        QCOMPARE(g->cubeOwner, 1);
        QCOMPARE(g->ownPhase, int(PhaseBeforeRoll));
        break;
    case MSG_REJECTRESIGN:
        // The user plays on: the lock of the offer is gone.
        QCOMPARE(g->ownPhase, int(PhaseBeforeRoll));
        QVERIFY(g->ownTurn);
        break;
    case MSG_REJECTCUBE:
    case MSG_ACCEPTRESIGN:
        // The game is over: the winner's points are on the score.
        QCOMPARE(code == MSG_REJECTCUBE ? g->getrealscore(0) : g->getrealscore(1), code == MSG_REJECTCUBE ? 2 : 2);
        break;
    default:
        break;
    }
    // The watcher saw the bot's message as it went to the table.
    bool watched = false;
    for (int i = first; i < b.t.wire.size(); ++i)
        watched = watched || (b.t.wire[i].to == 0 && b.t.wire[i].code == (code | 0x100));
    QVERIFY(watched);
}

// The bot must not double where its score plus the present cube already reaches the match length,
// in the Crawford game, or at a no-hit table. It then rolls, although the engine said "double".
void TestBGBot::doubleOnlyWhereTheMemberCould_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("memberScore");
    QTest::addColumn<int>("botScore");
    QTest::addColumn<int>("lastWinner"); // 0 the member, 1 the bot
    QTest::addColumn<int>("cubeExponent");
    QTest::addColumn<bool>("noHit");
    QTest::addColumn<bool>("doubles");
    // The engine says "double" in every row.
    QTest::newRow("1-point match") << 1 << 0 << 0 << 0 << 0 << false << false;
    QTest::newRow("the bot at match point: Crawford game") << 5 << 2 << 4 << 1 << 0 << false << false;
    // 3 points and a cube of 2 make 5, the whole match, so a higher cube could gain the bot
    // nothing.
    QTest::newRow("its cube of 2 wins the match") << 5 << 0 << 3 << 1 << 1 << false << false;
    QTest::newRow("a 2-point match at 1-1") << 2 << 1 << 1 << 0 << 0 << false << false;
    QTest::newRow("no-hit table") << 5 << 0 << 0 << 0 << 0 << true << false;
    // The member is at match point, but the bot won the last game, so the Crawford game has been
    // played. The bot has 2 and the cube counts 1, which is short of 5, so it may double.
    QTest::newRow("after the Crawford game") << 5 << 4 << 2 << 1 << 0 << false << true;
    // 2 points and a cube of 2 make 4, one short of the match.
    QTest::newRow("its cube of 2 leaves the match open") << 5 << 0 << 2 << 1 << 1 << false << true;
}

void TestBGBot::doubleOnlyWhereTheMemberCould()
{
    QFETCH(int, length);
    QFETCH(int, memberScore);
    QFETCH(int, botScore);
    QFETCH(int, lastWinner);
    QFETCH(int, cubeExponent);
    QFETCH(bool, noHit);
    QFETCH(bool, doubles);
    BotTable b(relay);
    QVLGame* g = b.g;
    b.midGame(true);
    g->setrealmatchlength(length);
    g->setrealscore(0, memberScore);
    g->setrealscore(1, botScore);
    g->lastGameWinner = lastWinner;
    g->cubeExponent = cubeExponent;
    g->cubeOwner = 1;
    g->noHitRule = noHit;
    g->botRoll[0] = g->encrypt(5);
    g->botRoll[1] = g->encrypt(2);
    relay.answers << cube("double", "accept");
    b.g->OnTimerFired(115);
    b.t.deliver();
    const QList<BGFakeTable::Wire> sent = b.botMessages();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().code, (doubles ? MSG_CUBING : MSG_DELIVEREDDICE) | 0x100);
    QCOMPARE(g->ownPhase, int(doubles ? PhaseAnswerDouble : PhaseOpponentTurn));
    // An offer alone leaves the exponent as it was. It rises with the take, as cubeAnswers shows.
    QCOMPARE(g->cubeExponent, cubeExponent);
    QVERIFY(b.seat()->boxes.isEmpty());
}

void TestBGBot::moveAnswers_data()
{
    QTest::addColumn<QList<int>>("dice");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<int>>("values"); // the moves the bot sends, packed; empty: none
    QTest::addColumn<bool>("refused");
    // Packs one part as the message's value does: from in the low byte, then to, then the slot of
    // the die, then the hit in the top byte. The hit is the human's own number of the point, 0 for
    // none. v(13, 10, 1, 0) is 13 + 10 * 256 + 65536 = 68109.
    auto v = [](int from, int to, int slot, int hit) { return from | to << 8 | slot << 16 | hit << 24; };
    QTest::newRow("bar to 20") << QList<int>{5, 3}
                               << move("<movePart from=\"bar\" to=\"20\"/><movePart from=\"13\" to=\"10\"/>")
                               << QList<int>{v(25, 20, 0, 0), v(13, 10, 1, 0)} << false;
    // The bot's point 20 is the human's point 25 - 20 = 5, hence the 5 in the hit byte. The second
    // part goes on with the same checker and the other die.
    QTest::newRow("a hit on the human's blot")
        << QList<int>{4, 2} << move("<movePart from=\"24\" to=\"20\"/><movePart from=\"20\" to=\"18\"/>")
        << QList<int>{v(24, 20, 0, 5), v(20, 18, 1, 0)} << false;
    // No die is exactly 3 and the 2 is too small, so the 6 in slot 1 takes the checker off. The 2
    // in slot 0 then fits the checker on 2 exactly.
    QTest::newRow("3 off with 6 and 2 uses the 6")
        << QList<int>{2, 6} << move("<movePart from=\"3\" to=\"off\"/><movePart from=\"2\" to=\"off\"/>")
        << QList<int>{v(3, 0, 1, 0), v(2, 0, 0, 0)} << false;
    // Both dice are large enough for point 3. The smaller one that reaches, the 4 in slot 1, is
    // used first, and the 5 is left for the next checker.
    QTest::newRow("3 off with 5 and 4 uses the 4")
        << QList<int>{5, 4} << move("<movePart from=\"3\" to=\"off\"/><movePart from=\"2\" to=\"off\"/>")
        << QList<int>{v(3, 0, 1, 0), v(2, 0, 0, 0)} << false;
    // The last checker goes off with either die: both plays end in the same position.
    QTest::newRow("the last checker off with the 6")
        << QList<int>{6, 1} << move("<movePart from=\"2\" to=\"off\"/>") << QList<int>{v(2, 0, 0, 0)} << false;
    // 2 to 1 is one step and takes the die in slot 1. The 6 in slot 0 is all that is left for the
    // checker on 1.
    QTest::newRow("the last checker off with the 1 and the 6")
        << QList<int>{6, 1} << move("<movePart from=\"2\" to=\"1\"/><movePart from=\"1\" to=\"off\"/>")
        << QList<int>{v(2, 1, 1, 0), v(1, 0, 0, 0)} << false;
    QTest::newRow("doubles use the four slots")
        << QList<int>{2, 2}
        << move("<movePart from=\"6\" to=\"4\"/><movePart from=\"6\" to=\"4\"/><movePart from=\"4\" to=\"2\"/>"
                "<movePart from=\"4\" to=\"2\"/>")
        << QList<int>{v(6, 4, 0, 0), v(6, 4, 1, 0), v(4, 2, 2, 0), v(4, 2, 3, 0)} << false;
    QTest::newRow("no ranked move") << QList<int>{6, 6} << QByteArray("<TutorResult />") << QList<int>{} << false;
    // Refused: nothing moves, the box, and the turn ends.
    QTest::newRow("to 99") << QList<int>{5, 3} << move("<movePart from=\"24\" to=\"99\"/>") << QList<int>{} << true;
    QTest::newRow("from 26") << QList<int>{5, 3} << move("<movePart from=\"26\" to=\"21\"/>") << QList<int>{} << true;
    // The first part is legal by itself. Since not even that one may be sent, the whole answer has
    // to be checked before anything moves.
    QTest::newRow("a second part out of range moves nothing")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"8\"/><movePart from=\"8\" to=\"-1\"/>") << QList<int>{}
        << true;
    // 0013 would read as 13, a point with checkers on it and a 5 away from 8. The length of the
    // text is what gets it refused.
    QTest::newRow("four characters") << QList<int>{5, 3} << move("<movePart from=\"0013\" to=\"8\"/>") << QList<int>{}
                                     << true;
    QTest::newRow("backwards") << QList<int>{5, 3} << move("<movePart from=\"8\" to=\"13\"/>") << QList<int>{} << true;
    QTest::newRow("cut short") << QList<int>{5, 3} << QByteArray("<TutorResult><move rank=\"1\"><movePart from=\"13")
                               << QList<int>{} << true;
    // The value of to has no quote of its own. The next quote in the text belongs to the
    // probabilities, and its "1" must not be taken for the target.
    QTest::newRow("the part's quote after the move's end")
        << QList<int>{5, 3}
        << QByteArray("<TutorResult><move rank=\"1\"><movePart from=\"13\" to=<probabilities a=\"1\"/></move>")
        << QList<int>{} << true;
    // From 13 to 7 is 6 steps, and the dice are 5 and 3. Parts that join two dice are not taken
    // either; each has to fit one die.
    QTest::newRow("a die the bot does not have")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"7\"/>") << QList<int>{} << true;
    // The distance of 5 fits, but no checker stands on 14 at the start. The dice and the board are
    // both checked.
    QTest::newRow("no checker there") << QList<int>{5, 3} << move("<movePart from=\"14\" to=\"9\"/>") << QList<int>{}
                                      << true;
    // Each part fits a die and a checker, the play as a whole is not legal.
    QTest::newRow("onto the member's point of five")
        << QList<int>{5, 3} << move("<movePart from=\"24\" to=\"19\"/><movePart from=\"13\" to=\"10\"/>")
        << QList<int>{} << true;
    // The bot's point 1 is the human's point 24, where two checkers stand at the start. The first
    // part is fine, so this fault shows only when the later parts are tried too.
    QTest::newRow("onto the member's point later in the play")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"10\"/><movePart from=\"6\" to=\"1\"/>")
        << QList<int>{} << true;
    QTest::newRow("one die where both can be played")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"8\"/>") << QList<int>{} << true;
    // The 1 takes the checker from 8 to 7, still outside the home points, so no checker could go
    // off with this roll in either order.
    QTest::newRow("a checker off while another is outside")
        << QList<int>{6, 1} << move("<movePart from=\"6\" to=\"off\"/><movePart from=\"8\" to=\"7\"/>")
        << QList<int>{} << true;
    // The member holds the bot's point 8. Each part is a step of its own: 13/8 8/5 ends where
    // 13/10 10/5 does, but passes through the held point.
    QTest::newRow("held point: around it")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"10\"/><movePart from=\"10\" to=\"5\"/>")
        << QList<int>{v(13, 10, 1, 0), v(10, 5, 0, 0)} << false;
    // The human's two checkers on 17 hold the bot's point 25 - 17 = 8, and the part of 5 from 13
    // lands right on it.
    QTest::newRow("held point: onto it") << QList<int>{5, 3}
                                         << move("<movePart from=\"13\" to=\"8\"/><movePart from=\"6\" to=\"3\"/>")
                                         << QList<int>{} << true;
    QTest::newRow("held point: through it to a legal end")
        << QList<int>{5, 3} << move("<movePart from=\"13\" to=\"8\"/><movePart from=\"8\" to=\"5\"/>") << QList<int>{}
        << true;
    // The 6 bears off from point 3 once the checker on 5 has moved, not before.
    QTest::newRow("larger die: off a lower point once the higher is cleared")
        << QList<int>{6, 4} << move("<movePart from=\"5\" to=\"1\"/><movePart from=\"3\" to=\"off\"/>")
        << QList<int>{v(5, 1, 1, 0), v(3, 0, 0, 0)} << false;
    QTest::newRow("larger die: off a lower point before the higher is cleared")
        << QList<int>{6, 4} << move("<movePart from=\"3\" to=\"off\"/><movePart from=\"5\" to=\"1\"/>") << QList<int>{}
        << true;
    // Two checkers stand on 24 and the third part wants another from there. Each part has to be
    // tried on the board that the earlier parts have left.
    QTest::newRow("a part from the point the play emptied")
        << QList<int>{2, 2}
        << move("<movePart from=\"24\" to=\"22\"/><movePart from=\"24\" to=\"22\"/><movePart from=\"24\" "
                "to=\"22\"/><movePart from=\"6\" to=\"4\"/>")
        << QList<int>{} << true;
}

void TestBGBot::moveAnswers()
{
    QFETCH(QList<int>, dice);
    QFETCH(QByteArray, answer);
    QFETCH(QList<int>, values);
    QFETCH(bool, refused);
    BotTable b(relay, true);
    QVLGame* g = b.g;
    b.midGame(true);
    // The position of a row is chosen by the start of its name. Renaming a row can therefore
    // change its board without any error; a name that fits none of the prefixes plays from the
    // standard start.
    const QByteArray tag = QTest::currentDataTag();
    if (tag.startsWith("bar"))
        setBoard(g->oppBoard, {{25, 1}, {24, 1}, {13, 5}, {8, 3}, {6, 5}});
    // One of the human's checkers is taken from the 6 point to the 5 point, which makes the blot
    // on the bot's 20.
    if (tag.startsWith("a hit"))
        setBoard(g->ownBoard, {{24, 2}, {13, 5}, {8, 3}, {6, 4}, {5, 1}});
    if (tag.startsWith("3 off")) {
        setBoard(g->oppBoard, {{0, 10}, {3, 1}, {2, 2}, {1, 2}});
        setBoard(g->ownBoard, {{6, 5}, {8, 3}, {12, 2}, {13, 5}});
    }
    if (tag.startsWith("the last checker")) {
        // Fourteen checkers are off and the last stands on 2. The human's fifteen are all still on
        // the board, which is what makes the win count double.
        setBoard(g->oppBoard, {{0, 14}, {2, 1}});
        setBoard(g->ownBoard, {{6, 5}, {8, 3}, {12, 2}, {13, 5}});
    }
    if (tag.startsWith("a checker off"))
        setBoard(g->oppBoard, {{0, 10}, {8, 1}, {6, 2}, {1, 2}});
    if (tag.startsWith("held point")) {
        setBoard(g->oppBoard, {{24, 2}, {13, 6}, {6, 5}, {5, 2}});
        setBoard(g->ownBoard, {{24, 2}, {17, 2}, {13, 5}, {8, 1}, {6, 5}});
    }
    if (tag.startsWith("larger die")) {
        setBoard(g->oppBoard, {{0, 13}, {5, 1}, {3, 1}});
        setBoard(g->ownBoard, {{6, 5}, {8, 3}, {12, 2}, {13, 5}});
    }
    g->oppDice[0] = dice[0];
    g->oppDice[1] = dice[1];
    // Doubles fill all four slots with the same die; for other rolls the last two must be 0. Since
    // dice are on the table, the bot's step asks for a move and not about the cube.
    g->oppDice[2] = dice[0] == dice[1] ? dice[0] : 0;
    g->oppDice[3] = dice[0] == dice[1] ? dice[0] : 0;
    int before[26];
    std::copy(g->oppBoard, g->oppBoard + 26, before);
    relay.answers << answer;
    g->OnTimerFired(115);
    b.t.deliver();
    // One part every 500 ms, then the end of the turn after another 500.
    for (int i = 0; i < values.size() + 1; ++i)
        b.t.advance(500);
    QList<int> moves;
    int ends = 0;
    for (const auto& w : b.botMessages()) {
        if (w.code == (MSG_DELIVEREDMOVE | 0x100))
            moves << w.value;
        ends += w.code == (MSG_ENDMOVE | 0x100);
    }
    // The order counts as well as the content, since the list is filled in the order of the wire.
    QCOMPARE(moves, values);
    QCOMPARE(ends, 1);
    QCOMPARE(b.seat()->boxes, refused ? QStringList{kSystemError} : QStringList{});
    // The bot's last checker off wins it the game: the member's turn does not come.
    if (!tag.startsWith("the last checker"))
        QCOMPARE(g->ownPhase, int(PhaseBeforeRoll));
    // For a refused answer and for no move alike, the bot's checkers must stand exactly where they
    // did before the step.
    if (values.isEmpty())
        QVERIFY(std::equal(before, before + 26, g->oppBoard));
    if (tag.startsWith("bar")) {
        QCOMPARE(g->oppBoard[25], 0);
        QCOMPARE(g->oppBoard[20], 1);
        QCOMPARE(QByteArray(BGBLITZ_allmoves), QByteArray("bar to 20, 13 to 10"));
    }
    if (tag.startsWith("a hit")) {
        // The checker that was hit has gone from the human's 5 point to the human's bar, place 25.
        QCOMPARE(g->ownBoard[25], 1);
        QCOMPARE(g->ownBoard[5], 0);
    }
    if (tag.startsWith("3 off"))
        QCOMPARE(g->oppBoard[0], 12);
    if (tag == "held point: around it") {
        QCOMPARE(g->oppBoard[13], 5);
        QCOMPARE(g->oppBoard[5], 3);
    }
    if (tag.startsWith("larger die") && !refused) {
        // One checker came off on top of the 13, and the one from 5 now stands on 1.
        QCOMPARE(g->oppBoard[0], 14);
        QCOMPARE(g->oppBoard[1], 1);
    }
    // A gammon for the bot: none of the member's checkers is off.
    if (tag.startsWith("the last checker"))
        QCOMPARE(g->getrealscore(1), 2);
    // Every move went to the whole table.
    for (const auto& w : b.botMessages())
        QCOMPARE(w.to, 0);
}

// An answer is complete when a TutorResult tag is there in full, open or closed in itself, with or
// without text before it. A cut inside the tag or another element's name is not enough.
void TestBGBot::answerReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("complete");
    QTest::newRow("open tag") << QByteArray("<TutorResult><x/></TutorResult>") << true;
    QTest::newRow("no legal move") << QByteArray("<TutorResult />") << true;
    QTest::newRow("no legal move, no space") << QByteArray("<?xml?><TutorResult/>") << true;
    QTest::newRow("cut inside the tag") << QByteArray("<TutorResult") << false;
    QTest::newRow("another element") << QByteArray("<TutorRequest/>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestBGBot::answerReader()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, complete);
    QCOMPARE(BGBotAnswer(text).complete(), complete);
    // Every cut of a full answer is read without going past its end.
    const QByteArray full = move("<movePart from=\"bar\" to=\"20\"/>");
    // The loop takes the full length too, so the last round reads the uncut answer and the first
    // an empty one.
    for (int n = 0; n <= full.size(); ++n) {
        const BGBotAnswer cut(full.left(n));
        int first = -1, end = -1;
        // The call can succeed with first still at -1, which stands for an answer without a ranked
        // move, so both have to be tested before a part is read.
        if (cut.rankOneMove(&first, &end) && first >= 0) {
            BGBotAnswer::Part p;
            // Once a part is given at all, its start has to be the bar, 25. A cut inside the
            // quotes must make the part fail and not yield a shorter value.
            if (cut.movePart(first, end, &p))
                QCOMPARE(p.from, 25);
        }
        QByteArray value;
        cut.cubeValue(true, &value);
    }
}

void TestBGBot::matchStartPanel()
{
    // init does not set these two globals, so each test that needs the start panel sets them for
    // itself.
    matchClockAvailable = false;
    botPlayerOptionAvailable = true;
    // Both relays are switched together, because a silent first one alone would only send the
    // client to the second. Each round has a new table, so the failed start cannot affect the good
    // one.
    for (bool alive : {false, true}) {
        relay.alive.insert("games/testBGBlitza.php", alive ? "BGBlitz Server is alive!" : "");
        relay.alive.insert("games/testBGBlitz2a.php", alive ? "BGBlitz Server is alive!" : "");
        BotTable b(relay);
        b.g->botOffered = true;
        b.g->ownPhase = PhaseMatchStart;
        b.g->chosenMatchLength = 3;
        b.g->seatUserIds[1] = 0;
        click(b.g, 300, 225); // the bot-play row
        QCOMPARE(testServerRunning, alive);
        QCOMPARE(b.g->botMatch, alive);
        if (alive) {
            QCOMPARE(QByteArray(b.g->playerNames[1]), QByteArray("Bot"));
            QVERIFY(b.seat()->boxes.isEmpty());
            QCOMPARE(b.t.wire.last().code, int(MSG_BOOT));
        } else {
            // After the failed test the offer is withdrawn, and the box has its own text and
            // title, not those of a failed engine request.
            QVERIFY(!b.g->botOffered);
            QCOMPARE(b.seat()->boxes,
                     QStringList{QStringLiteral("0|Bot Play not Available|            System Status             ")});
        }
    }
}

void TestBGBot::wholeMatch()
{
    matchClockAvailable = false;
    botPlayerOptionAvailable = true;
    BotTable b(relay, true);
    QVLGame* g = b.g;
    // The bot doubles at its third cube question and the human takes; otherwise the rules core plays.
    int cubeQuestions = 0;
    // The counter goes up only when both texts are in the request, since && stops at the first
    // that is false. It equals 3 just once, so there is one double in the match. The function
    // refers to a local variable and must not be called after this test; init replaces it before
    // another row.
    relay.engine = [&cubeQuestions](const QByteArray& request) {
        if (request.contains("<dice red='0' green='0'/>") && request.contains("value='green'") && ++cubeQuestions == 3)
            return cube("double", "accept");
        return BGTestRelay::rulesCoreAnswer(request);
    };
    g->OnMatchQuery(0, 0, nullptr);
    QCOMPARE(g->ownPhase, int(PhaseMatchStart));
    g->botOffered = true;
    click(g, 300, 225);
    QVERIFY(g->botMatch);
    g->chosenMatchLength = 3;
    // The Ok button moves down by 30 when the no-hit row is shown. Its top is at 253 without that
    // row and at 283 with it, and the click goes 10 below.
    const int yc = 218 + 5 + 30 + 30 * (g->promptNoHit ? 1 : 0);
    click(g, 420, yc + 10); // Ok
    b.t.deliver();
    // Shows that the click really hit Ok and that the chosen length was taken over, before the
    // long loop begins.
    QCOMPARE(g->getrealmatchlength(), 3);

    int steps = 0;
    int watchedTurns = 0;
    bool doubled = false;
    // Each pass does one thing for the human, delivers it and starts again, because any message
    // can change the phase. When there is nothing to do, the clock moves on by 250 ms so that the
    // bot's timers can run.
    while (g->getrealscore(0) < 3 && g->getrealscore(1) < 3) {
        // The limit turns a match that hangs in some phase into a failure instead of an endless
        // loop.
        QVERIFY2(++steps < 5000, "the match did not end");
        if (g->ownPhase == PhaseBeforeRoll) {
            // The bot's turn is over: the watcher shows what the player shows.
            QVERIFY2(std::equal(g->ownBoard, g->ownBoard + 26, b.watcher->ownBoard) &&
                         std::equal(g->oppBoard, g->oppBoard + 26, b.watcher->oppBoard),
                     qPrintable(QStringLiteral("watcher differs at step %1").arg(steps)));
            ++watchedTurns;
        }
        if ((g->ownPhase == PhaseOpeningRoll && (g->ownButtons & 0x08)) || g->ownPhase == PhaseBeforeRoll) {
            click(g, 360, 175); // Roll
            b.t.deliver();
            continue;
        }
        if (g->ownPhase == PhaseAnswerDouble) {
            doubled = true;
            g->AnswerDouble(true);
            b.t.deliver();
            continue;
        }
        if (g->ownPhase == PhaseMoving && g->ownTurn) {
            if (g->FinishedMove_own()) {
                click(g, 520, 180); // Done
                b.t.deliver();
                continue;
            }
            bool moved = false;
            // The third slot is used only for doubles, so a value there, even a played one, means
            // that four slots have to be tried.
            const bool doubles = g->getrealdice(2) != 0;
            for (int slot = 0; slot < (doubles ? 4 : 2) && !moved; ++slot) {
                const int die = g->getrealdice(slot);
                // The search starts at the bar, 25, and goes down. A die that was already played
                // is negative and is passed over by die > 0.
                for (int from = 25; from >= 1 && die > 0 && !moved; --from) {
                    if (g->ownBoard[from] <= 0 || !g->TestValidMove(from, die))
                        continue;
                    int before[26];
                    std::copy(g->ownBoard, g->ownBoard + 26, before);
                    const QPoint p = placePoint(from, false);
                    // The last argument is the mouse button: 2 plays the die in the second slot, 1
                    // is used for the others.
                    click(g, p.x(), p.y(), slot == 1 ? 2 : 1);
                    b.t.deliver();
                    // A click counts if the board changed or the phase moved on, since the last
                    // part can end the turn. Otherwise the search goes on with the next point.
                    moved = !std::equal(before, before + 26, g->ownBoard) || g->ownPhase != PhaseMoving;
                }
            }
            if (moved)
                continue;
        }
        b.t.advance(250);
    }
    QVERIFY(doubled);
    QVERIFY(b.seat()->boxes.filter(QStringLiteral("SYSTEM ERROR")).isEmpty());

    // The bot's messages went to the table, and the watcher got them.
    int botMoves = 0, botEnds = 0, botDice = 0, botDoubles = 0;
    for (const auto& w : b.botMessages()) {
        QCOMPARE(w.to, 0);
        QCOMPARE(w.data, QByteArray("Bot"));
        botMoves += w.code == (MSG_DELIVEREDMOVE | 0x100);
        botEnds += w.code == (MSG_ENDMOVE | 0x100);
        botDice += w.code == (MSG_DELIVEREDDICE | 0x100);
        botDoubles += w.code == (MSG_CUBING | 0x100);
    }
    // Lower bounds only, as the length of the match depends on the dice. They keep the checks
    // inside the loop above from passing with nothing to look at.
    QVERIFY(botMoves > 10 && botEnds > 5 && botDice > 5);
    QCOMPARE(botDoubles, 1);
    // The watcher followed every turn and the match's end.
    QVERIFY2(watchedTurns > 5, qPrintable(QString::number(watchedTurns)));
    QCOMPARE(b.watcher->getrealscore(0), g->getrealscore(0));
    QCOMPARE(b.watcher->getrealscore(1), g->getrealscore(1));

    // The match's export as GNU Backgammon reads it.
    const QList<QByteArray> texts = BGMatExport::render(g->matchLog, QStringLiteral("Alice"), QStringLiteral("Bot"));
    QVERIFY(!texts.isEmpty() && texts.first().contains("Alice") && texts.first().contains("Bot"));
    const QString gnubg = BGGnubgRun::path();
    if (gnubg.isEmpty())
        QSKIP("gnubg is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bot.mat"));
    {
        // The file lives in a block of its own, so it is closed and written out before GNU
        // Backgammon opens it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(texts.first()) == texts.first().size());
    }
    QStringList lines;
    QByteArray console;
    QVERIFY(BGGnubgRun::run(dir.path(), "MAT " + file.toUtf8() + '\n', &lines, &console));
    // The text "rror" finds the word with a capital as well as a small first letter.
    QVERIFY2(!console.contains("WARNING") && !console.contains("rror"), console.constData());
    // END in the last line shows that the reading went through to its end; output that broke off
    // would lack it.
    QVERIFY2(!lines.isEmpty() && lines.last() == QLatin1String("END"), console.right(3000).constData());
    QCOMPARE(lines.first(), QStringLiteral("MATCH 3 Alice Bot"));
    QVERIFY2(lines.at(lines.size() - 2).startsWith(QLatin1String("CHECKED ")) &&
                 lines.at(lines.size() - 2).endsWith(QLatin1String(" ILLEGAL 0")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    int points[2] = {};
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        // A GAME line names the winner and then the points. X is Alice and counts for place 0, O
        // is the bot. The sums must give the same final score as the client's.
        if (f.first() == QLatin1String("GAME"))
            points[f.at(1) == QLatin1String("X") ? 0 : 1] += f.at(2).toInt();
    }
    QCOMPARE(points[0], g->getrealscore(0));
    QCOMPARE(points[1], g->getrealscore(1));
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QLatin1String("DOUBLE O")));
}

// Q_OBJECT stands in a .cpp file here, so the code that moc makes for the class has to be included
// below it.
QTEST_MAIN(TestBGBot)
#include "tst_bgbot.moc"
