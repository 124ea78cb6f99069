// Dice: masking, preparing and taking rolls, the doubles correction, statistics texts and what a
// roll does to the phases and buttons.
#include "support/BGRecorder.h"

#include "BGMessageCodes.h"

#include <QtTest>

namespace
{

// Texts are compared exactly, so the space after the closing quote is part of the expected value.
QString statText(int roll, const char* game)
{
    return QStringLiteral("update dicecount set count = count + 1 where roll = %1 and gamename='%2' ")
        .arg(roll)
        .arg(QLatin1String(game));
}

} // namespace

// Each test drives the rules through a BGRulesFixture, whose recorder supplies queued random
// values and logs the calls the rules make. A roll has two stages: a pair is prepared, masked, in
// nextRoll or botRoll, and GetStoredRandomNumbers later takes it into play and prepares the next.
// Tests either write the prepared pair with encrypt or queue dice for the generator, in the order
// they will be drawn.
class TestBGDice : public QObject
{
    Q_OBJECT

private slots:
    // The statistics belong to the class and not to an object, so they outlive a fixture. Qt Test
    // calls init before each test function and data row, which keeps a run from one test out of
    // the next.
    void init() { BGGameRules::ResetDiceStatistics(); }
    void masking();
    void preparedPairIsPlayedHigherFirst_data();
    void preparedPairIsPlayedHigherFirst();
    void nothingPreparedStillRolls();
    void correctionKindA();
    void correctionKindB();
    void statisticsRuns_data();
    void statisticsRuns();
    void statisticsBoardAndSeatTexts_data();
    void statisticsBoardAndSeatTexts();
    void unplayableRoll_data();
    void unplayableRoll();
    void rollStartsAutoBearOff();
    void openingThrow();
    void openingAgainstBotNeverTies();
    void botRoll();
    void serverNumbers();
    void otherOperations();
};

void TestBGDice::masking()
{
    BGRulesFixture f;
    f.rec.queueRand({0xA5A5F00Fu});
    f.rules.InitMaskKey();
    // The single queued value becomes the key, and everything stored must be masked with it, or
    // the zeros below would not read back as zero.
    QCOMPARE(f.rules.maskKey, 0xA5A5F00Fu);
    QCOMPARE(f.rules.getrealdice(0), 0);
    QCOMPARE(f.rules.getrealdice(1), 0);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 0);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 0);
    // A masked zero is the key itself, so a raw zero in dice would not mean an empty die.
    QCOMPARE(quint32(f.rules.dice[0]), 0xA5A5F00Fu);
    f.rules.setrealdice(2, -4);
    // Negative values must survive the masking round trip too, while the raw field must differ
    // from the plain value.
    QCOMPARE(f.rules.getrealdice(2), -4);
    QVERIFY(f.rules.dice[2] != -4);
    f.rules.setrealscore(1, 3);
    f.rules.increalscore(1, 2);
    QCOMPARE(f.rules.getrealscore(1), 5);
    // An index outside the array reads as 0.
    QCOMPARE(f.rules.getrealscore(7), 0);
    QCOMPARE(f.rules.getrealdice(9), 0);
}

void TestBGDice::preparedPairIsPlayedHigherFirst_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QVector<int>>("dice");
    QTest::addColumn<int>("roll");
    // The statistics number is first die times ten plus second, in prepared order: 2 and 5 count
    // as 25 although they are played as 5, 2. A double fills all four dice, any other roll leaves
    // the last two at 0.
    QTest::newRow("2-5") << 2 << 5 << QVector<int>{5, 2, 0, 0} << 25;
    QTest::newRow("4-4") << 4 << 4 << QVector<int>{4, 4, 4, 4} << 44;
}

void TestBGDice::preparedPairIsPlayedHigherFirst()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QVector<int>, dice);
    QFETCH(int, roll);
    BGRulesFixture f;
    f.rules.nextRoll[0] = f.rules.encrypt(a);
    f.rules.nextRoll[1] = f.rules.encrypt(b);
    f.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
    for (int s = 0; s < 4; ++s)
        QCOMPARE(f.rules.getrealdice(s), dice[s]);
    QVERIFY(f.rec.databaseTexts().contains(statText(roll, "BackgammonRollsSeat1")));
    // The higher die is in the low byte and the lower one is repeated in the next two bytes, so
    // 2-5 is sent as 2 << 16 | 2 << 8 | 5 = 131589.
    QCOMPARE(f.rec.sent()[0], qMakePair(int(MSG_DELIVEREDDICE), dice[1] << 16 | dice[1] << 8 | dice[0]));
    QCOMPARE(f.rules.ownPhase, int(PhaseMoving));
    QCOMPARE(f.rules.oppPhase, int(PhaseOpponentTurn));
    // The Roll button's roll is saved on the server before anything else happens to it.
    QCOMPARE(f.rec.calls("Do_RatedMatchSave").size(), 1);
    QVERIFY(f.rec.calls("SetStateOwnerToSelf").isEmpty());
    // The next roll is prepared at once.
    const int next0 = f.rules.decrypt(f.rules.nextRoll[0]);
    QVERIFY(next0 >= 1 && next0 <= 6);
}

void TestBGDice::nothingPreparedStillRolls()
{
    BGRulesFixture f;
    // A prepared value that decrypts to 0 means there is no roll yet, so the pair is drawn on the
    // spot: 3 and 6 are played as 6, 3 and counted as 36.
    f.rec.queueDice({3, 6});
    f.rules.GetStoredRandomNumbers(BGGameRules::TagAutoRoll);
    QCOMPARE(f.rules.getrealdice(0), 6);
    QCOMPARE(f.rules.getrealdice(1), 3);
    // This call sets the automatic roll apart from the Roll button's, which must not make it.
    QCOMPARE(f.rec.calls("SetStateOwnerToSelf").size(), 1);
    QCOMPARE(f.rec.calls("Do_RatedMatchSave").size(), 1);
    // The automatic roll's seat-1 text has no trailing space.
    QVERIFY(f.rec.databaseTexts().contains(
        QStringLiteral("update dicecount set count = count + 1 where roll = 36 and gamename='BackgammonRollsSeat1'")));
}

void TestBGDice::correctionKindA()
{
    BGRulesFixture f;
    f.rules.diceCorrection = true;
    f.rules.doublesLimit = 0.20;
    f.rules.doublesRolled = 1;
    f.rules.nonDoublesRolled = 9;
    // The 3-3 is thrown away and 4-2 takes its place. Only the pair that is kept is counted, so
    // doubles stay at 1 and non-doubles go from 9 to 10.
    f.rec.queueDice({3, 3, 4, 2});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagRollButton);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 4);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 2);
    QCOMPARE(f.rules.doublesRolled, 1);
    QCOMPARE(f.rules.nonDoublesRolled, 10);

    // A re-rolled double stands and keeps the count.
    f.rules.doublesRolled = 3;
    f.rules.nonDoublesRolled = 9;
    // Here 5-5 is replaced by 6-6. One double is added, not two, which takes the count from 3 to
    // 4, and there is no second re-roll.
    f.rec.queueDice({5, 5, 6, 6});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagAutoRoll);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 6);
    QCOMPARE(f.rules.doublesRolled, 4);
    QCOMPARE(f.rules.nonDoublesRolled, 9);

    // Under the limit a double stands; without the option nothing is counted.
    f.rules.doublesLimit = 0.6;
    f.rec.queueDice({1, 1});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagRollButton);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 1);
    f.rules.diceCorrection = false;
    // With the option off, 2-3 would be the tenth non-double, but the count has to stay at 9.
    f.rec.queueDice({2, 3});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagRollButton);
    QCOMPARE(f.rules.nonDoublesRolled, 9);
}

void TestBGDice::correctionKindB()
{
    BGRulesFixture f;
    f.rules.diceCorrection = true;
    f.rules.doublesLimit = 0.16;
    // A new opening starts the counts again.
    f.rules.doublesRolled = 7;
    // An opening prepares one die only, so the second slot stays at 0.
    f.rec.queueDice({4});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagOpening);
    QCOMPARE(f.rules.doublesRolled, 0);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 4);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 0);

    // The first double stands while fewer than four non-doubles are counted.
    f.rules.nonDoublesRolled = 3;
    f.rec.queueDice({5, 5});
    f.rules.SetRandomizedNumbers();
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 5);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 5);
    QCOMPARE(f.rules.doublesRolled, 1);

    // Over the limit: a double again on the re-roll draws once more and keeps whatever comes.
    f.rec.queueDice({2, 2, 3, 3, 6, 6});
    f.rules.SetRandomizedNumbers();
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 6);
    QCOMPARE(f.rules.doublesRolled, 2);
    // The third pair is a non-double this time, so doubles stay at 2 and non-doubles go from 3 to
    // 4.
    f.rec.queueDice({2, 2, 3, 3, 6, 1});
    f.rules.SetRandomizedNumbers();
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 6);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 1);
    QCOMPARE(f.rules.doublesRolled, 2);
    QCOMPARE(f.rules.nonDoublesRolled, 4);
}

void TestBGDice::statisticsRuns_data()
{
    QTest::addColumn<QVector<int>>("rolls");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QVector<int>>("reported");
    // Each row ends with a roll that breaks the run. The run's length is reported in the text's
    // roll field, so three 31s give 3.
    QTest::newRow("same dice") << QVector<int>{31, 31, 31, 52} << "BackgammonSameDice" << QVector<int>{3};
    // Different doubles extend the same run: 33 and 55 make a run of 2.
    QTest::newRow("doubles") << QVector<int>{33, 55, 21} << "BackgammonDoubles" << QVector<int>{2};
    QVector<int> run(20, 44);
    run.append(21);
    // Twenty doubles in a row give one report of 16, so the reported length is capped.
    QTest::newRow("long doubles run") << run << "BackgammonDoubles" << QVector<int>{16};
}

void TestBGDice::statisticsRuns()
{
    QFETCH(QVector<int>, rolls);
    QFETCH(QString, game);
    QFETCH(QVector<int>, reported);
    BGRulesFixture f;
    for (int r : rolls) {
        f.rules.nextRoll[0] = f.rules.encrypt(r / 10);
        f.rules.nextRoll[1] = f.rules.encrypt(r % 10);
        f.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
        // The run has to survive a new board; if SetNewBoard reset it, no row would reach its
        // expected length.
        f.rules.SetNewBoard();
    }
    QVector<int> got;
    for (const QString& text : f.rec.databaseTexts())
        if (text.contains(game)) {
            // The 7 is the length of "roll = "; the number runs from there to the next space.
            const int at = text.indexOf(QLatin1String("roll = ")) + 7;
            got.append(text.mid(at, text.indexOf(QLatin1Char(' '), at) - at).toInt());
        }
    QCOMPARE(got, reported);
}

void TestBGDice::statisticsBoardAndSeatTexts_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("barCheckers");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("seat 2 button, on bar")
        << 2 << 102 << 1 << QStringList{statText(42, "BackgammonOnBar"), statText(42, "BackgammonRollsSeat2")};
    // The automatic roll's text for seat 2 does have the trailing space, unlike the one for seat
    // 1.
    QTest::newRow("seat 2 auto") << 2 << 103 << 0 << QStringList{statText(42, "BackgammonRollsSeat2")};
}

void TestBGDice::statisticsBoardAndSeatTexts()
{
    QFETCH(int, seat);
    QFETCH(int, tag);
    QFETCH(int, barCheckers);
    QFETCH(QStringList, texts);
    BGRulesFixture f;
    f.rules.ownSeat = seat;
    f.rules.ownBoard[25] = barCheckers;
    f.rules.nextRoll[0] = f.rules.encrypt(4);
    f.rules.nextRoll[1] = f.rules.encrypt(2);
    f.rules.GetStoredRandomNumbers(tag);
    // The whole list is compared, so order matters: the text about the board comes before the one
    // about the seat, and nothing else may be written.
    QCOMPARE(f.rec.databaseTexts(), texts);

    // Bearing off.
    BGRulesFixture b;
    b.clearBoards();
    // Both remaining checkers are on point 3 and the rest are off, so the roll is counted as
    // bearing off. That text must come first in the list.
    b.own(3, 2);
    b.oppAtOwn(20, 15);
    b.fillOff();
    b.rules.nextRoll[0] = b.rules.encrypt(1);
    b.rules.nextRoll[1] = b.rules.encrypt(2);
    b.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
    QCOMPARE(b.rec.databaseTexts()[0], statText(12, "BackgammonBearingOff"));
}

void TestBGDice::unplayableRoll_data()
{
    QTest::addColumn<bool>("autoDone");
    QTest::newRow("auto done") << true;
    QTest::newRow("by hand") << false;
}

void TestBGDice::unplayableRoll()
{
    QFETCH(bool, autoDone);
    BGRulesFixture f;
    f.rules.autoDone = autoDone;
    f.rules.ownPhase = PhaseBeforeRoll;
    f.rules.ownBoard[25] = 1;
    // The checker on the bar is taken from point 13, which keeps the player's total unchanged.
    f.rules.ownBoard[13] -= 1;
    for (int p = 1; p <= 6; ++p)
        f.rules.oppBoard[p] = 2;
    // This runs after the loop above and empties point 6 again, leaving points 1 to 5 held by two
    // checkers each. A checker on the bar enters on the opponent's point equal to the die, so 5
    // and 3 are both blocked; a 6 would not be.
    for (int p : {24, 13, 8, 6})
        f.rules.oppBoard[p] = 0;
    f.rules.oppBoard[12] = 3;
    f.rec.queueDice({5, 3});
    f.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
    QVERIFY(f.rules.ownButtons & 0x04);
    QVERIFY(f.rec.sent().contains(qMakePair(int(MSG_MYBUTTONS), int(f.rules.ownButtons))));
    if (autoDone) {
        // With autoDone the player is put in PhaseNoMove, with PhaseNoMoveAuto stacked beneath it,
        // and timer 106 is started. Without it the phase stays PhaseMoving and nothing is stacked.
        QCOMPARE(f.rules.ownPhase, int(PhaseNoMove));
        QCOMPARE(f.rules.ownPhaseDepth, 1);
        QCOMPARE(f.rules.ownPhaseStack[0], int(PhaseNoMoveAuto));
        QVERIFY(f.rec.hasTimer(106, 2000));
    } else {
        QCOMPARE(f.rules.ownPhase, int(PhaseMoving));
        QCOMPARE(f.rules.ownPhaseDepth, 0);
    }
}

void TestBGDice::rollStartsAutoBearOff()
{
    BGRulesFixture f;
    f.rules.autoBearOff = true;
    f.clearBoards();
    // All fifteen checkers are on points 5 and 6 and the opponent's are already past them, so
    // there is no contact left and bearing off can run by itself.
    f.own(6, 5);
    f.own(5, 10);
    f.oppAtOwn(20, 15);
    f.rec.queueDice({6, 1});
    f.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
    // The player is locked while the timer runs, with PhaseMoving kept on the stack beneath the
    // lock.
    QCOMPARE(f.rules.ownPhase, int(PhaseLocked));
    QCOMPARE(f.rules.ownPhaseStack[0], int(PhaseMoving));
    QVERIFY(f.rec.hasTimer(108, 1000));

    // With fourteen off the player bears off by hand.
    BGRulesFixture g;
    g.rules.autoBearOff = true;
    g.clearBoards();
    g.own(2, 1);
    g.oppAtOwn(20, 15);
    g.fillOff();
    g.rec.queueDice({6, 1});
    g.rules.GetStoredRandomNumbers(BGGameRules::TagRollButton);
    QCOMPARE(g.rules.ownPhase, int(PhaseMoving));
}

void TestBGDice::openingThrow()
{
    BGRulesFixture f;
    f.rules.moveTimerOn = true;
    f.rec.queueDice({5});
    f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagOpening);
    // Dropping the calls recorded during preparation makes sent()[0] the first message of the
    // throw itself.
    f.rec.clear();
    f.rules.GetStoredRandomNumbers(BGGameRules::TagOpening);
    QCOMPARE(f.rules.getrealdice(0), 5);
    // Only one die is known at this point, so the upper bytes are empty and the message is plain
    // 5.
    QCOMPARE(f.rec.sent()[0], qMakePair(int(MSG_DELIVEREDDICE), 5));
    QVERIFY(f.rec.hasTimer(107, 0));
    // The bot's roll and the next own roll are prepared afterwards.
    QVERIFY(f.rules.decrypt(f.rules.botRoll[0]) >= 1);
    QVERIFY(f.rules.decrypt(f.rules.nextRoll[0]) >= 1);
    QVERIFY(f.rules.decrypt(f.rules.nextRoll[1]) >= 1);
}

void TestBGDice::openingAgainstBotNeverTies()
{
    for (bool ownHigher : {true, false}) {
        BGRulesFixture f;
        f.rules.botMatch = true;
        f.rules.seatUserIds[0] = 11;
        f.rules.seatUserIds[1] = 22;
        // The prepared die ties with the bot's first die, so both are thrown again.
        f.rec.queueDice({3, 3});
        if (ownHigher)
            f.rec.queueDice({6, 2});
        else
            f.rec.queueDice({2, 6});
        f.rules.GenerateLocalRandomNumbers(0, BGGameRules::TagOpening);
        f.rec.clear();
        f.rules.GetStoredRandomNumbers(BGGameRules::TagOpening);
        const int own = ownHigher ? 6 : 2, bot = ownHigher ? 2 : 6;
        if (ownHigher) {
            QCOMPARE(f.rules.getrealdice(0), own);
            QCOMPARE(f.rules.getrealdice(1), bot);
        } else {
            // When the bot wins the opening, both dice go to oppDice, higher first.
            QCOMPARE(f.rules.oppDice[0], bot);
            QCOMPARE(f.rules.oppDice[1], own);
        }
        const auto received = f.rec.calls("Receive");
        QCOMPARE(received.size(), 1);
        if (ownHigher) {
            QCOMPARE(received[0].a, 22);
            // This is the usual packing with the higher die in the low byte: 2 << 16 | 2 << 8 | 6.
            // Receive carries seat 2's id when the own die wins and seat 1's id when the bot's
            // does.
            QCOMPARE(received[0].c, bot << 16 | bot << 8 | own);
            QCOMPARE(f.rec.sent().value(0), qMakePair(int(MSG_DELIVEREDDICE), bot << 16 | bot << 8 | own));
            QCOMPARE(f.rules.ownPhase, int(PhaseMoving));
        } else {
            QCOMPARE(received[0].a, 11);
            QCOMPARE(received[0].c, own << 16 | own << 8 | bot);
            // The bot's copy is packed differently: its own die is in both the top and the low
            // byte, giving 6 << 16 | 2 << 8 | 6.
            QCOMPARE(f.rec.calls("Bot")[0].b, bot << 16 | own << 8 | bot);
            QCOMPARE(f.rules.ownPhase, int(PhaseOpponentTurn));
        }
    }
}

void TestBGDice::botRoll()
{
    BGRulesFixture f;
    f.rules.soundOn = true;
    f.rules.diceRollSound = true;
    f.rules.botRoll[0] = f.rules.encrypt(3);
    f.rules.botRoll[1] = f.rules.encrypt(3);
    f.rules.GetStoredRandomNumbers(BGGameRules::TagBot);
    QCOMPARE(f.rules.oppDice[0], 3);
    QCOMPARE(f.rules.oppDice[3], 3);
    QCOMPARE(f.rec.calls("Bot")[0].a, int(MSG_DELIVEREDDICE));
    // The two low bytes hold the dice, but the top one is 1 and not a repeat of a die as in
    // MSG_DELIVEREDDICE to the opponent.
    QCOMPARE(f.rec.calls("Bot")[0].b, 1 << 16 | 3 << 8 | 3);
    QVERIFY(f.rec.databaseTexts().contains(statText(33, "BackgammonRollsSeat2")));
    QVERIFY(f.rec.hasTimer(115, 750));
    QCOMPARE(f.rec.calls("SoundStart")[0].a, 4017);
    // The bot's next roll must already be prepared when this one has been taken.
    QVERIFY(f.rules.decrypt(f.rules.botRoll[0]) >= 1);
}

void TestBGDice::serverNumbers()
{
    BGRulesFixture f;
    f.rules.ownUserId = 7;
    // A die is the remainder by six plus one: 6003 leaves 3, which is die 4, and 6004 leaves 4,
    // which is die 5.
    const quint32 numbers[2] = {6 * 1000 + 3, 6 * 1000 + 4}; // dice 4 and 5
    // Another user's numbers, an unknown tag and a short answer are ignored.
    f.rules.serverDice = true;
    f.rules.OnNewRandomNumbers(8, 2, numbers, 103);
    f.rules.OnNewRandomNumbers(7, 2, numbers, 104);
    f.rules.OnNewRandomNumbers(7, 1, numbers, 103);
    f.rules.OnNewRandomNumbers(7, 2, nullptr, 103);
    // None of the four calls may touch the prepared pair, including the one with a null array, so
    // it still decrypts to 0.
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 0);
    f.rules.OnNewRandomNumbers(7, 2, numbers, 103);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 4);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[1]), 5);
    // Taking the roll asks the server for the next one.
    f.rules.GetStoredRandomNumbers(BGGameRules::TagAutoRoll);
    const auto asks = f.rec.calls("GetNewRandomNumbers");
    QCOMPARE(asks.size(), 1);
    QCOMPARE(asks[0].a, 4);
    // The request carries the tag of the roll just taken, one that OnNewRandomNumbers accepts, so
    // the answer can fill nextRoll again.
    QCOMPARE(asks[0].b, 103);

    // Without server dice an answer is served from the host generator.
    BGRulesFixture g;
    g.rec.queueDice({2, 1});
    g.rules.OnNewRandomNumbers(0, 2, numbers, 102);
    // The passed numbers would give 4 and 5; getting 2 and 1 shows that they were left unused.
    QCOMPARE(g.rules.decrypt(g.rules.nextRoll[0]), 2);
    QCOMPARE(g.rules.decrypt(g.rules.nextRoll[1]), 1);
}

void TestBGDice::otherOperations()
{
    BGRulesFixture f;
    f.rules.soundOn = true;
    f.rules.diceRollSound = true;
    f.rules.ownButtons = 0x08;
    f.rules.RollDice();
    QCOMPARE(f.rules.ownButtons & 0x08, 0);
    // The cleared button state must also be sent, so that the opponent's copy follows.
    QCOMPARE(f.rec.sent()[0], qMakePair(int(MSG_MYBUTTONS), 0));
    QCOMPARE(f.rec.calls("SoundStart").last().a, 4017);

    f.rec.clear();
    f.rules.diceSwapped = true;
    f.rec.queueRand({17});
    QCOMPARE(f.rules.GetDiceRoll(2), 5);
    QVERIFY(!f.rules.diceSwapped);
    // The value returned is the one counted, and the call also clears diceSwapped.
    QCOMPARE(f.rec.databaseTexts(), QStringList{statText(5, "BackgammonRoll")});

    f.rec.queueRand({20, 20});
    // With a limit the result starts at 1: 20 leaves 2 when divided by 3, plus one is 3. A limit
    // of 0 returns the raw draw, so there is no division by zero.
    QCOMPARE(f.rules.getRandNumber(3), 3);
    QCOMPARE(f.rules.getRandNumber(0), 20);
    f.rec.clear();
    f.rules.SetRandomBuffer();
    // The seed is the recorder's own time value, which keeps the check repeatable.
    QCOMPARE(f.rec.calls("SRand")[0].a, int(f.rec.now));
}

// The guiless main creates a QCoreApplication but no GUI application, so the tests run without a
// display.
QTEST_GUILESS_MAIN(TestBGDice)
#include "tst_bgdice.moc"
