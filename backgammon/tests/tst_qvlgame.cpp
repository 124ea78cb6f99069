// The game object: construction, sounds, the persistent options, the send and receive rules of
// game messages at a test table, the debug codes, the state dump and the match-log messages.
#include "support/BGTestHome.h"
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "QVLTimer.h"
#include "support/BGFakeTable.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{


// Tests take this count before and after an action, so a message that must leave no trace in the
// log shows up as an unchanged number.
int lines(const QVLGame* g)
{
    return g->debugLog.lineCount();
}

QByteArray lastLine(const QVLGame* g)
{
    return g->debugLog.line(g->debugLog.lineCount() - 1);
}

// Turns the recorded traffic into text such as 3>0:29=0, meaning sender 3, recipient 0 (the whole
// table), code 29, value 0. Payloads are left out, so tests that care about them read
// t.wire[i].data as well.
QStringList codesOnWire(const BGFakeTable& t)
{
    QStringList out;
    for (const auto& w : t.wire)
        out << QStringLiteral("%1>%2:%3=%4").arg(w.from).arg(w.to).arg(w.code).arg(w.value);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and first calls the slot named
// like a test plus _data to fill its rows. A new test must be declared here among the slots or it
// will not run.
class TestQVLGame : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this static hook from main before the application object exists, so the test
    // home is in place before a game can work out its paths or open its settings.
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void init();
    void construction_data();
    void construction();
    void eachGameItsOwnKey();
    void lastConstructedGameDecidesGlobals();
    void playSound_data();
    void playSound();
    void freshStore();
    void storedIndexesOutOfRange();
    void submitGameOptions();
    void resignOptions_data();
    void resignOptions();
    void resignToBot();
    void echoDroppedOthersReceive();
    void watcherSendsOnlyItsCodes();
    void botMatchRule();
    void receiveRefusals_data();
    void receiveRefusals();
    void debugCodes();
    void systemMessage();
    void playerStateBlock();
    void matchLogToNewcomer();
    void deletedGameGetsNoTick();
};

void TestQVLGame::init()
{
    // init() runs before each test and before each data row, so options written by one case cannot
    // reach the next. The names come from QVLSettings, so that its store is the one cleared.
    QSettings(QLatin1String(QVLSettings::kOrganisation), QLatin1String(QVLSettings::kApplication)).clear();
}

// A null pointer and an empty string are separate rows because the constructor takes a raw char
// pointer and must cope with both; either one leaves a bare "0:" as the first log line.
void TestQVLGame::construction_data()
{
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("null") << true << QByteArray() << QByteArray("0:");
    QTest::newRow("empty") << false << QByteArray("") << QByteArray("0:");
    QTest::newRow("options") << false << QByteArray("NH,BP") << QByteArray("0:NH,BP");
    // The 83 option characters are cut so that the whole line, prefix included, has 50: two for
    // "0:", three for "PA," and 45 of the 80 x.
    QTest::newRow("long, first 50 characters")
        << false << QByteArray("PA,").append(QByteArray(80, 'x')) << QByteArray("0:PA,").append(QByteArray(45, 'x'));
}

void TestQVLGame::construction()
{
    QFETCH(bool, null);
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, firstLine);
    QVLGame g(null ? nullptr : options.data());
    QCOMPARE(g.debugLog.line(0), firstLine);
    QCOMPARE(lines(&g), 1);
    QCOMPARE(g.getrealdice(0), 0);
    QCOMPARE(g.getrealdice(1), 0);
    // The next roll is stored masked, so it can be compared with 0 only after decrypt().
    QCOMPARE(g.decrypt(g.nextRoll[0]), 0);
    QCOMPARE(g.decrypt(g.nextRoll[1]), 0);
    QCOMPARE(g.drawScale, 1.0);
    QCOMPARE(g.stone2, 1);
    QVERIFY(!g.soundOn);
    QCOMPARE(g.clockDelay, 9);
    QCOMPARE(g.clockReserve, 0);
    QCOMPARE(g.matchLog.logRecordIndex, -1);
    QVERIFY(g.matchLog.record(0, 0)->isEmpty());
    QCOMPARE(g.soundIds[9], 4017);
    QCOMPARE(g.soundIds[10], 4016);
    QVERIFY(g.mouseOverHints);
    QCOMPARE(BGServer, QString("Server*BG"));
    QCOMPARE(BotNames.size(), 4);
    // These defaults are checked for the null and empty rows only, because the other rows pass
    // option codes that may change them.
    if (options.isEmpty()) {
        QVERIFY(!g.noHitRule && !g.botOffered && g.hintsAllowed);
        QCOMPARE(g.notesText, QString("Please Enter Notes here"));
    }
}

// Two games must hold different keys, and a score set as 3 must not sit in the field as 3. Code
// that reads score[] directly gets the masked number; getrealscore() gives the 3 back.
void TestQVLGame::eachGameItsOwnKey()
{
    QVLGame a(nullptr), b(nullptr);
    QVERIFY(a.maskKey != b.maskKey);
    a.setrealscore(0, 3);
    QVERIFY(a.score[0] != 3);
    QCOMPARE(a.getrealscore(0), 3);
}

// The availability flags and the clock preset are globals that each constructor sets again, so
// building b without options resets what a had switched on: the preset goes from 2 (from defCI2)
// back to 0. Members such as botOffered belong to the game, and a keeps them.
void TestQVLGame::lastConstructedGameDecidesGlobals()
{
    // The const_cast fits the char* parameter; the constructor must not write through it, because
    // a string literal may not be modified.
    QVLGame a(const_cast<char*>("BP,MC,TON,defCI2"));
    QVERIFY(botPlayerOptionAvailable && matchClockAvailable && randomTimerAvailable);
    QCOMPARE(defaultClockIndex, 2);
    QVLGame b(const_cast<char*>(""));
    QVERIFY(!botPlayerOptionAvailable && !matchClockAvailable && !randomTimerAvailable);
    QCOMPARE(defaultClockIndex, 0);
    QVERIFY(a.botOffered && a.moveTimerOn);
}

// played 0 stands for silence. The rows mark out the range 4006 to 4017, with 4005 and 4018 as its
// silent neighbours, and the numbers inside it that stay silent.
void TestQVLGame::playSound_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<bool>("rollSound");
    QTest::addColumn<int>("played");
    QTest::newRow("4012 never") << 4012 << true << true << 0;
    QTest::newRow("4007 never") << 4007 << true << true << 0;
    // 4006 is the one number in these rows that comes out as another: with the roll sound on it
    // plays 4017, with it off nothing. Asking for 4017 directly does not depend on that flag.
    QTest::newRow("4006 without roll sound") << 4006 << true << false << 0;
    QTest::newRow("4006 with roll sound") << 4006 << true << true << 4017;
    QTest::newRow("4017") << 4017 << true << false << 4017;
    QTest::newRow("4016") << 4016 << true << false << 4016;
    QTest::newRow("4008") << 4008 << true << false << 4008;
    QTest::newRow("4011") << 4011 << true << false << 4011;
    QTest::newRow("4013") << 4013 << true << false << 4013;
    QTest::newRow("4015") << 4015 << true << false << 4015;
    QTest::newRow("sound off") << 4017 << false << true << 0;
    QTest::newRow("below") << 4005 << true << true << 0;
    QTest::newRow("above") << 4018 << true << true << 0;
}

void TestQVLGame::playSound()
{
    QFETCH(int, number);
    QFETCH(bool, soundOn);
    QFETCH(bool, rollSound);
    QFETCH(int, played);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->soundOn = soundOn;
    g->diceRollSound = rollSound;
    g->PlaySound(number);
    QCOMPARE(t.seat(1)->sounds, played ? QList<int>{played} : QList<int>{});
}

void TestQVLGame::freshStore()
{
    QSettings raw{QLatin1String(QVLSettings::kOrganisation), QLatin1String(QVLSettings::kApplication)};
    QVERIFY(raw.allKeys().isEmpty());
    BGFakeTable t;
    // Joining alone must fill the empty store with the defaults and create the match folder;
    // nothing else is called before the checks below.
    QVLGame* g = t.join(1, "Alice", 1);
    QVERIFY(!g->soundOn && !g->showHints && !g->flatBoard && !g->pipsOff);
    // The two sides' checkers differ on a fresh store, on both boards.
    QCOMPARE(g->stone1, 0);
    QCOMPARE(g->stone2, 1);
    QCOMPARE(g->flatStone1, 0);
    QCOMPARE(g->flatStone2, 1);
    QCOMPARE(g->boardColour, 0);
    raw.sync();
    QStringList keys = raw.allKeys();
    keys.sort();
    // The comparison is exact, so an option added to the store or dropped from it has to be
    // changed here too. Both lists are sorted because only the names count, not their order.
    QStringList expected{"OPTIONSHOWHINTS", "OPTIONSSOUND",     "OPTIONML",         "OPTIONROLL",     "OPTIONDONE",
                         "OPTIONBEAROFF",   "OPTIONSTONE1",     "OPTIONSTONE2",     "OPTIONBOARD",    "OPTIONFLATBOARD",
                         "OPTIONFLAT",      "OPTIONFLATSTONE1", "OPTIONFLATSTONE2", "OPTIONSAVFILES", "OPTIONPIPSOFF"};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(g->matchFolder, BGTestHome::get()->path() + "/MatchFiles/");
    QCOMPARE(g->matchFolderSlash, g->matchFolder);
    QVERIFY(QDir(BGTestHome::get()->filePath("MatchFiles")).exists());
}

// Each kind of index is tried at its edge. For checkers 6 falls back to 0 while 5 is kept; for
// flat checkers 8 falls back while 7 is kept; for boards 3 and the negative -1 both become 0.
void TestQVLGame::storedIndexesOutOfRange()
{
    QVLSettings store;
    store.setAnyValue("OPTIONSTONE1", 6);
    store.setAnyValue("OPTIONSTONE2", 5);
    store.setAnyValue("OPTIONBOARD", 3);
    store.setAnyValue("OPTIONFLATSTONE1", 8);
    store.setAnyValue("OPTIONFLATSTONE2", 7);
    store.setAnyValue("OPTIONFLATBOARD", -1);
    // Expected warnings must be announced before the call that prints them. Qt Test fails the case
    // if one does not appear, so these lines also prove that the bad values are reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OPTIONSTONE1: stone colour 6 out of range"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OPTIONBOARD: board colour 3 out of range"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OPTIONFLATBOARD: board colour -1 out of range"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OPTIONFLATSTONE1: flat stone colour 8 out of range"));
    QVLGame g(nullptr);
    g.Options_Read();
    QCOMPARE(g.stone1, 0);
    QCOMPARE(g.stone2, 5);
    QCOMPARE(g.boardColour, 0);
    QCOMPARE(g.flatBoardColour, 0);
    QCOMPARE(g.flatStone1, 0);
    QCOMPARE(g.flatStone2, 7);
}

void TestQVLGame::submitGameOptions()
{
    BGFakeTable t;
    QVLGame* g = t.join(1, "Alice", 1);
    // stone1 and flatBoard are not among the seven submitted values and must come through the
    // update unchanged.
    g->stone1 = 3;
    g->flatBoard = true;
    g->showHints = g->autoRoll = g->pipsOff = true;
    // Entry 0 is the sound switch and the only one set, so sound must come on and the three flags
    // turned on above must go off.
    int values[7] = {1, 0, 0, 0, 0, 0, 0};
    g->updateGameOptions(values);
    QVERIFY(g->soundOn);
    QVERIFY(!g->pipsOff && !g->autoBearOff && !g->autoDone && !g->autoRoll && !g->showHints && !g->matchLogOn);
    QCOMPARE(g->stone1, 3);
    QVERIFY(g->flatBoard);
    QVLSettings store;
    // The fallback given to anyValue() differs from the expected value in each of these checks, so
    // a key that was not written fails the test instead of passing by default.
    QCOMPARE(store.anyValue("OPTIONSSOUND", 0).toBool(), true);
    QCOMPARE(store.anyValue("OPTIONSTONE1", 0).toInt(), 3);
    QCOMPARE(store.anyValue("OPTIONROLL", 1).toBool(), false);
    // Flags are not limited to 0 and 1: a sound value of 2 must still count as on.
    int two[7] = {2, 0, 0, 0, 0, -1, 5};
    g->updateGameOptions(two);
    QVERIFY(g->soundOn && !g->showHints && g->matchLogOn);
}

// The offer is the size of the loss times the cube, and the cube is 2 to the power of
// cubeExponent. A gammon (2) at exponent 1 offers 2 x 2 = 4, a backgammon (3) at exponent 2 offers
// 3 x 4 = 12.
void TestQVLGame::resignOptions_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("cubeExponent");
    QTest::addColumn<int>("offered"); // 0: nothing offered
    QTest::newRow("single") << QList<int>{1, 0, 0, 0, 0, 0, 0} << 0 << 1;
    QTest::newRow("gammon, cube 2") << QList<int>{0, 1, 0, 0, 0, 0, 0} << 1 << 4;
    QTest::newRow("backgammon, cube 4") << QList<int>{0, 0, 1, 0, 0, 0, 0} << 2 << 12;
    QTest::newRow("first wins") << QList<int>{1, 1, 1, 0, 0, 0, 0} << 0 << 1;
    QTest::newRow("none") << QList<int>{0, 0, 0, 0, 0, 0, 0} << 0 << 0;
    QTest::newRow("cancel's six zeros") << QList<int>{0, 0, 0, 0, 0, 0, 0} << 3 << 0;
}

void TestQVLGame::resignOptions()
{
    QFETCH(QList<int>, values);
    QFETCH(int, cubeExponent);
    QFETCH(int, offered);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    t.place(2, "Bob", 2);
    t.wire.clear();
    t.pending.clear();
    g->cubeExponent = cubeExponent;
    g->resignDialogOpen = true;
    g->matchClockOn = true;
    // The depth is kept to show that closing the dialog with nothing chosen leaves the phases as
    // they were.
    const int depth = g->ownPhaseDepth;
    QVector<int> ints = values.toVector();
    g->updateResignOptions(ints.data());
    QVERIFY(!g->resignDialogOpen);
    if (!offered) {
        QVERIFY(t.wire.isEmpty());
        QCOMPARE(g->ownPhaseDepth, depth);
        return;
    }
    QCOMPARE(codesOnWire(t), QStringList{QString("1>0:9=%1").arg(offered)});
    QCOMPARE(t.wire[0].data, QByteArray("Alice", 6));
    QCOMPARE(g->ownPhase, int(PhaseLocked));
    QCOMPARE(lastLine(g), QByteArray("16:9:0:%1:0").replace("%1", QByteArray::number(offered)));
}

// Against the bot the offer does not travel over the table. The game sets bot step 4 and starts
// timer 115 instead, so the wire stays empty.
void TestQVLGame::resignToBot()
{
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->botMatch = true;
    int gammon[7] = {0, 1, 0, 0, 0, 0, 0};
    g->updateResignOptions(gammon);
    QVERIFY(t.wire.isEmpty());
    QCOMPARE(int(g->botStep), 4);
    QCOMPARE(g->pauseSeconds, 2);
    QCOMPARE(t.timerPeriod(1, 115), 750);
}

void TestQVLGame::echoDroppedOthersReceive()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "Alice", 1);
    QVLGame* b = t.place(2, "Bob", 2);
    // Delivering what seating left behind makes the line counts below start from a quiet table.
    t.deliver();
    const int aLines = lines(a), bLines = lines(b);
    // Length 0 with a text means the text plus its terminator: the ten characters of the date go
    // out as 11 bytes.
    a->Do_SendGameMsg(MSG_MATCHDATETIME, 0, "2026-12-17", 0);
    QCOMPARE(t.wire.last().data, QByteArray("2026-12-17", 11));
    QCOMPARE(t.deliver(), 2);       // the server hands it to both, the sender included
    QCOMPARE(lines(a), aLines + 1); // only its own send line
    QCOMPARE(lines(b), bLines + 1);
    QCOMPARE(lastLine(b), QByteArray("21:30:0:1:0:11:2026-12-17"));
    QCOMPARE(QByteArray(b->matchDateText), QByteArray("2026-12-17"));
    // The sender does not act on its own message when the server returns it, so a's date stays
    // empty. A change the sender needs for itself has to be made outside the receive path.
    QCOMPARE(QByteArray(a->matchDateText), QByteArray());
    // The rules' messages carry the nick with its terminator.
    a->Do_SendGameMsg(MSG_ENDMOVE, 0);
    QCOMPARE(t.wire.last().data, QByteArray("Alice", 6));
    QCOMPARE(lastLine(a), QByteArray("16:7:0:0:0:"));
    // MSG_MYBUTTONS leaves no send line.
    const int before = lines(a);
    a->Do_SendGameMsg(MSG_MYBUTTONS, -104);
    QCOMPARE(lines(a), before);
    QCOMPARE(t.wire.last().value, -104);
}

void TestQVLGame::watcherSendsOnlyItsCodes()
{
    BGFakeTable t;
    QVLGame* w = t.place(3, "Watcher", -1);
    // Tries the codes 1 to 44 from a watcher's seat; only 29, 31 and 42 reach the table. The call
    // after the loop shows the 0x100 bit being taken off for a watcher: with 31 it goes out as
    // plain 31.
    for (int code = 1; code <= 44; ++code)
        w->Do_SendGameMsg(code, 0, nullptr, 0);
    w->Do_SendGameMsg(0x100 | MSG_DEBUGREQUEST, 0, nullptr, 0);
    QCOMPARE(codesOnWire(t), (QStringList{"3>0:29=0", "3>0:31=0", "3>0:42=0", "3>0:31=0"}));
    t.wire.clear();
    w->Do_SendGameMsg2(1, MSG_MYBUTTONS, 0, nullptr, 0);
    w->Do_SendGameMsg2(1, MSG_TIMERINFO, 0, nullptr, 0);
    w->Do_SendGameMsg2(1, MSG_DEBUGREQUEST, 0, nullptr, 0);
    QCOMPARE(codesOnWire(t), (QStringList{"3>1:42=0", "3>1:31=0"}));
    QCOMPARE(lastLine(w), QByteArray("16:31:1:0:0:"));
}

// In a bot match a sent message can also set a step for the bot and restart timer 115: the end of
// a move gives step 2 with period 100, a cube message step 3 with period 750. Both still go to the
// table, while a resign request does not.
void TestQVLGame::botMatchRule()
{
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->botMatch = true;
    g->Do_SendGameMsg(MSG_ENDMOVE, 0);
    QCOMPARE(int(g->botStep), 2);
    QCOMPARE(t.timerPeriod(1, 115), 100);
    g->Do_SendGameMsg(MSG_CUBING, 1);
    QCOMPARE(int(g->botStep), 3);
    QCOMPARE(t.timerPeriod(1, 115), 750);
    g->Do_SendGameMsg(MSG_RESIGNREQUEST, 2);
    QCOMPARE(codesOnWire(t), (QStringList{"1>0:7=0", "1>0:11=1"}));
    // With all fifteen off no timer starts and the resign still stays off the table.
    t.wire.clear();
    g->ownBoard[0] = 15;
    g->botStep = 0;
    g->Do_SendGameMsg(MSG_ENDMOVE, 0);
    g->Do_SendGameMsg(MSG_RESIGNREQUEST, 1);
    QCOMPARE(int(g->botStep), 0);
    QCOMPARE(codesOnWire(t), QStringList{"1>0:7=0"});
    // The bot's own messages carry bit 0x100.
    g->Do_BOTSendGameMsg(MSG_DELIVEREDMOVE, 0x0513, "Bot*Wizard", 10);
    // Code 5 with the bit set is 0x105. The length 10 is passed explicitly, so the name goes out
    // without its terminator, unlike a text sent with length 0.
    QCOMPARE(t.wire.last().code, 0x105);
    QCOMPARE(t.wire.last().data, QByteArray("Bot*Wizard"));
}

// Codes outside 1 to 44 and payloads that are too short. The block row has 2079 bytes, one less
// than a state block takes; the last row shows that the bot bit does not get a message past the
// length check.
void TestQVLGame::receiveRefusals_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("len");
    QTest::newRow("code 0") << 0 << 0;
    QTest::newRow("code 45") << 45 << 0;
    QTest::newRow("code 0x200") << 0x200 << 0;
    QTest::newRow("short game state") << int(MSG_GAMESTATE) << 81;
    QTest::newRow("short rehash") << int(MSG_2REHASH) << 51;
    QTest::newRow("short clock") << int(MSG_TIMERINFO) << 47;
    QTest::newRow("short block") << int(MSG_DORESTORE) << 2079;
    QTest::newRow("bot's short rehash") << (0x100 | MSG_2REHASH) << 1;
}

void TestQVLGame::receiveRefusals()
{
    QFETCH(int, code);
    QFETCH(int, len);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    const QByteArray before = g->stateBlock();
    const int linesBefore = lines(g);
    // At least one byte is allocated so that data() points at real storage for length 0. The
    // filler 7 makes it likely that a refused payload, if copied, would change the state block
    // compared below.
    QByteArray data(qMax(len, 1), '\x07');
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignored"));
    // The sender is user 2, not the game's own user 1, because a game drops its own messages as
    // echoes and that would hide the check.
    g->GetGameMsg(2, code, 1, data.data(), len);
    QCOMPARE(lines(g), linesBefore);
    QVERIFY(t.seat(1)->notes.isEmpty());
    QCOMPARE(g->stateBlock(), before);
}

void TestQVLGame::debugCodes()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "Alice", 1);
    t.place(2, "Bob", 2);
    QVLGame* w = t.place(3, "Watcher", -1);
    t.deliver();

    // 29 with value 1 enables the board command; 30 stores the date within its field.
    QByteArray longDate(40, 'd');
    a->GetGameMsg(2, MSG_SENDMESSAGE, 1, nullptr, 0);
    QVERIFY(a->getBoardCommandOn);
    a->GetGameMsg(2, MSG_MATCHDATETIME, 0, longDate.data(), longDate.size());
    QCOMPARE(QByteArray(a->matchDateText), QByteArray(15, 'd'));
    a->GetGameMsg(2, MSG_MATCHDATETIME, 0, longDate.data(), 3);
    QCOMPARE(QByteArray(a->matchDateText), QByteArray("ddd"));

    // A watcher asks both players; each answers the asker alone with its whole dump.
    t.wire.clear();
    // The two seats are filled in by hand, as the request goes to these users one by one and not
    // to the table.
    w->seatUserIds[0] = 1;
    w->seatUserIds[1] = 2;
    w->SendPlayerState(0, 0, false);
    t.deliver();
    QCOMPARE(codesOnWire(t), (QStringList{"3>1:31=0", "3>2:31=0", "1>3:32=0", "2>3:32=0"}));
    QCOMPARE(t.wire[2].data.size(), 40168);
    QCOMPARE(t.wire[2].data.left(2080), a->stateBlock());
    // The watcher logs both answers and acts on neither.
    QCOMPARE(lastLine(w).left(6), QByteArray("21:32:"));
    QVERIFY(t.seat(3)->notes.isEmpty());

    // The viewer prints a dump's lines under "BGDEBUG" on this client only.
    w->DisplayDebugFile(a->debugLog.dump);
    QCOMPARE(t.seat(3)->chat.size(), a->debugLog.lineCount());
    QVERIFY(t.seat(3)->chat.first().startsWith("BGDEBUG|EVT_BACKGAMMONGAME:0:"));
}

void TestQVLGame::systemMessage()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "Alice", 1);
    QVLGame* b = t.place(2, "Bob", 2);
    t.deliver();
    t.wire.clear();
    a->SendSystemMessage(1, "hello");
    QCOMPARE(lastLine(a), QByteArray("16:29:0:1:0:"));
    QCOMPARE(t.wire.last().data, QByteArray("hello", 6));
    t.deliver();
    QVERIFY(b->getBoardCommandOn);
    // b acts on the value 1 when the message arrives; a drops its own echo, so its flag stays off.
    QVERIFY(!a->getBoardCommandOn);
}

void TestQVLGame::playerStateBlock()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "Alice", 1);
    QVLGame* b = t.place(2, "Bob", 2);

    QByteArray shortBlock(2079, '\0');
    // One byte short of a full block is taken as a different program version and ends in a message
    // box.
    b->SetPlayerState(shortBlock.constData(), shortBlock.size());
    QCOMPARE(t.seat(2)->boxes, QStringList{"4|Version Error ... All Players should leave the lobby and come back in "
                                           "order to play|Incompatible Versions"});

    a->setrealscore(0, 2);
    a->setrealscore(1, 4);
    a->setrealmatchlength(7);
    a->setrealdice(0, -3);
    a->setrealdice(1, 5);
    a->matchClockOn = true;
    a->ownTurn = true;
    a->matchClock.Initialize(9, 540);
    a->matchClock.oppReserveLeft = 300;
    defaultClockIndex = 2;
    a->SendPlayerState(0, 0, true);
    QCOMPARE(t.wire.last().code, int(MSG_DEBUGREQUEST));
    QCOMPARE(t.wire.last().to, 0);

    b->SetPlayerState(a->debugLog.dump.stateA, 2080);
    QCOMPARE(b->getrealscore(0), 2);
    QCOMPARE(b->getrealscore(1), 4);
    QCOMPARE(b->getrealmatchlength(), 7);
    QCOMPARE(b->getrealdice(0), -3);
    // The loaded score is stored masked again; only a key of 0 would leave the plain 2 in the
    // field.
    QVERIFY(b->score[0] != 2 || b->maskKey == 0);
    QCOMPARE(b->matchClock.oppReserveLeft, 300);
    QCOMPARE(b->gameHeight, 514);
    QVERIFY(t.timerRunning(2, 107));
    QVERIFY(!t.timerRunning(2, 110));

    // A stored preset index outside the four presets is read as 0.
    QByteArray block = a->stateBlock();
    block[456] = 9;
    // Set to 3 after the block was taken, so that ending at 0 can only come from the fallback and
    // not from a value left over.
    defaultClockIndex = 3;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("clock preset index 9 out of range"));
    b->SetPlayerState(block.constData(), block.size());
    QCOMPARE(defaultClockIndex, 0);
}

void TestQVLGame::matchLogToNewcomer()
{
    BGFakeTable t;
    QVLGame* a = t.place(1, "Alice", 1);
    a->ML_AddPlayers("Alice", "Bob");
    a->ML_NewMatch(5);
    a->ML_NewGame(0, 0);
    QCOMPARE(t.seat(1)->notes, QStringList{"ReportCurrentScore(0,0)"});
    QCOMPARE(t.seat(1)->scores.size(), 1);
    t.wire.clear();
    a->ML_SendAllMat(9);
    // 43 carries the header and 44 the records. Record index 2 means that three records exist,
    // hence 3 x 76 bytes.
    QCOMPARE(codesOnWire(t), (QStringList{"1>9:43=9", "1>9:44=1"}));
    BGLogHeaderData h;
    QVERIFY(BGGameMsgCodec::readLogHeader(t.wire[0].data.constData(), t.wire[0].data.size(), &h));
    QCOMPARE(QByteArray(h.oppName), QByteArray("Bob"));
    QCOMPARE(h.recordIndex, 2);
    QCOMPARE(t.wire[1].data.size(), 3 * 76);

    t.wire.clear();
    // Moves the index from 2 to 2002, which makes 2003 records. One message takes 2000 of them, or
    // 152000 bytes, so a second carries the last three; its value 1 marks the end, where the first
    // has 0.
    for (int i = 0; i < 2000; ++i)
        a->ML_incPointers();
    a->ML_SendAllMat(0x100);
    QCOMPARE(codesOnWire(t), (QStringList{"1>256:43=256", "1>256:44=0", "1>256:44=1"}));
    QCOMPARE(t.wire[1].data.size(), 152000);
    QCOMPARE(t.wire[2].data.size(), 3 * 76);
}

void TestQVLGame::deletedGameGetsNoTick()
{
    // Real host timers: the game is registered at a table and deleted while they run.
    QVLGame* g = new QVLGame(nullptr);
    g->tableNumber = 41;
    qvlGame.insert(41, g);
    g->StartTimer(107, 1);
    g->StartTimer(110, 5);
    // A QPointer turns null when its object dies, so these show right after the delete whether the
    // timers were destroyed at once instead of being left to the event loop.
    QList<QPointer<QObject>> timerObjects;
    for (QVLTimer* timer : g->timers)
        timerObjects << timer;
    QCOMPARE(timerObjects.size(), 2);
    QSignalSpy firstTick(g->timers.value(107), &QObject::destroyed);
    // The game leaves the table registry before it is deleted, so nothing can look it up there
    // afterwards.
    qvlGame.remove(41);
    delete g;
    for (const auto& p : timerObjects)
        QVERIFY(p.isNull());
    // Let the event loop run past both periods: nothing may reach the deleted game.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy done(&later, &QTimer::timeout);
    // Waits 30 ms in the event loop, well past the periods 1 and 5, so a timer that outlived the
    // game would fire in this time.
    later.start(30);
    QVERIFY(done.wait(5000));
    QCOMPARE(firstTick.count(), 1);
}

// The class is defined in a .cpp file, so its moc output has to be included below, after the
// class.
QTEST_MAIN(TestQVLGame)
#include "tst_qvlgame.moc"
