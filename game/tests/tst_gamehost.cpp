// The game interface as the lobby drives it: the registry and factories, the hot-spot walk,
// game timers, and the life of a game that is released while it waits in its own modal box.
#include "FakeHost.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVLTimer.h"
#include "ScriptedPrompter.h"
#include "VelmorEntryPoints.h"
#include "VelmorGame.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives games the way a lobby does and checks the log of calls that ProbeGame keeps. Tests
// register games in the global qvlGame under their table number, because timer ticks are delivered
// by way of that registry. Hooks set through onCall run inside a game's own callbacks, which lets
// a test rebuild, stop or delete a game while the calling code is still at work. Tests that wait
// for time to pass run the event loop and count the ticks of a second timer instead of sleeping.
class TestGameHost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void globals();
    void convertBinary2Decimal_data();
    void convertBinary2Decimal();
    void factoryIsReplaceable();
    void baseBodies();
    void entryPoints();

    void hitTest_data();
    void hitTest();
    void hitTestSurvivesRebuildInsideTheWalk();
    void hitTestSurvivesReleaseInsideTheWalk();

    void oneShotTimerFiresOnce();
    void startingTwiceRestarts();
    void stopUnknownTimerMakesNoEntry();
    void detachedReplacedAndDeletedGamesGetNoTick();

    void gameReleasedInsideItsOwnBoxLivesUntilTheBoxReturns();
    void forgetAllGamesDeletesIdleGames();

private:
    std::unique_ptr<QVLImageProvider> provider;
};

void TestGameHost::init()
{
    provider.reset(new QVLImageProvider);
    qvlImageProvider = provider.get();
    qvlGame.clear();
    // Registry and index are globals, so entries of an earlier test would otherwise carry over.
    LookupTableIndex.clear();
}

void TestGameHost::cleanup()
{
    qvlGame.clear(); // the tests' games live on the stack or are deleted by the tests
    provider.reset();
    // Destroying the provider also resets the global pointer, so later code finds null and not a
    // stale address.
    QCOMPARE(qvlImageProvider, nullptr);
}

void TestGameHost::globals()
{
    QCOMPARE(NewLobby(QString(), QString()), 2);
    QCOMPARE(VelmorGame::SetResourceIndex(2), 0);
    QCOMPARE(getOSType(), QStringLiteral("MacOSX"));
    // No lobby window, then a lobby window without a connection.
    QCOMPARE(GetLobbyType(), 0u);
    FakeHost host;
    // Constructing the fake is enough to make it the current host.
    QCOMPARE(velmorHost(), static_cast<VelmorHost*>(&host));
    QCOMPARE(GetLobbyType(), 0u);
}

// Reads the decimal digits as if they were bits. A digit 1 adds its power of two, other digits add
// nothing, and negative input gives 0.
void TestGameHost::convertBinary2Decimal_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("10") << 10 << 2;
    QTest::newRow("1011") << 1011 << 11;
    QTest::newRow("2") << 2 << 0;
    // The middle digit 2 counts as 0, leaving 4 + 1 = 5.
    QTest::newRow("121") << 121 << 5;
    // The single digit 1 stands ninth from the right, so the result is 2 to the power 8, or 256.
    // It also shows that ten digits are handled without overflow.
    QTest::newRow("largest int") << 2147483647 << 256;
}

void TestGameHost::convertBinary2Decimal()
{
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(ConvertBinary2Decimal(n), expected);
}

void TestGameHost::factoryIsReplaceable()
{
    // Installing a factory hands back the previous one, which is put back at the end so that other
    // tests are not affected.
    const VelmorGameFactory before = setGameFactory(nullptr);
    char parm[] = "bg,-noblock";
    // With no factory installed there is no game, and the caller gets null.
    QCOMPARE(CreateNewGame(parm), nullptr);
    ProbeGame::installFactory();
    // The caller owns the new game, hence the unique_ptr.
    std::unique_ptr<VelmorGame> game(CreateNewGame(parm));
    QVERIFY(qobject_cast<ProbeGame*>(game.get()));
    QCOMPARE(ProbeGame::lastGameParm, QByteArray("bg,-noblock"));
    QCOMPARE(game->tableNumber, 0);
    // The entry point uses the same factory, and a null parameter reaches it as an empty one.
    std::unique_ptr<VelmorGame> viaEntry(VelmorEntry::NewGame(nullptr));
    QVERIFY(qobject_cast<ProbeGame*>(viaEntry.get()));
    QCOMPARE(ProbeGame::lastGameParm, QByteArray());
    setGameFactory(before);
}

// The plain base class must be usable without overriding anything: its handlers return neutral
// values, and a new game has no size, table, hot spot or random generator.
void TestGameHost::baseBodies()
{
    VelmorGame game;
    char text[] = "hi";
    QVERIFY(game.NewChat(text));
    QCOMPARE(game.OnSetFileTransferPath(), 0);
    QCOMPARE(game.OnGetDescription(text), 0);
    QCOMPARE(game.OnGetLocalFilename(text, text, 5, 1), 0);
    QCOMPARE(game.CheckHotSpot(), 0);
    game.OnFreeMemory(nullptr);
    // Has to come from malloc, because the block is released with free.
    game.OnFreeMemory(std::malloc(16)); // freed, as LeakSanitizer sees
    QCOMPARE(game.currentHotSpot, 0);
    QCOMPARE(game.gameWidth, 0);
    QCOMPARE(game.tableNumber, 0);
    QCOMPARE(game.randomGenerator, nullptr);
}

void TestGameHost::entryPoints()
{
    // The entry points accept a null game: nothing happens, and NewChat still answers true.
    VelmorEntry::EndGame(nullptr);
    VelmorEntry::GetGameMsg(nullptr, 1, 2, 3, nullptr, 0);
    char text[] = "line";
    QVERIFY(VelmorEntry::NewChat(nullptr, text));

    auto* probe = new ProbeGame;
    QPointer<ProbeGame> alive(probe);
    char data[] = "ab";
    VelmorEntry::GetGameMsg(probe, 7, 8, 9, data, 2);
    VelmorEntry::MouseDown(probe, 1, 2, 1);
    VelmorEntry::HotSpot(probe, 12);
    VelmorEntry::OnTimerFired(probe, 104);
    VelmorEntry::InitializeGame(1, text, 1, 2, 3); // no game to act on
    VelmorEntry::OnSetChair(probe, 1, 2);
    // The two data bytes are logged in hex, so "ab" reads 6162. The last two calls above leave no
    // entry.
    QCOMPARE(probe->calls,
             QStringList({"GetGameMsg(7,8,9,6162,2)", "MouseDown(1,2,1)", "HotSpot(12)", "OnTimerFired(104)"}));
    VelmorEntry::EndGame(probe);
    // The QPointer turns null when the object is destroyed, which shows that EndGame deletes the
    // game.
    QVERIFY(!alive);
}

// Spots as "id:x,y,w,h,z" separated by ";"; removals by id; the expected HotSpot calls.
void TestGameHost::hitTest_data()
{
    QTest::addColumn<QString>("spots");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QPoint>("point");
    // A point that hits nothing is still reported, as HotSpot(0), and the current spot becomes 0.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("current");

    const QList<int> none;
    QTest::newRow("inside") << "5:10,10,20,20,0" << none << QPoint(15, 15) << QStringList{"HotSpot(5)"} << 5;
    QTest::newRow("miss") << "5:10,10,20,20,0" << none << QPoint(40, 15) << QStringList{"HotSpot(0)"} << 0;
    QTest::newRow("left-top corner") << "5:10,10,20,20,0" << none << QPoint(10, 10) << QStringList{"HotSpot(5)"} << 5;
    // The last pixel inside is 10 + 20 - 1 = 29, in both directions.
    QTest::newRow("right-bottom edge inclusive")
        << "5:10,10,20,20,0" << none << QPoint(29, 29) << QStringList{"HotSpot(5)"} << 5;
    QTest::newRow("one past the right edge")
        << "5:10,10,20,20,0" << none << QPoint(30, 15) << QStringList{"HotSpot(0)"} << 0;
    QTest::newRow("one past the bottom edge")
        << "5:10,10,20,20,0" << none << QPoint(15, 30) << QStringList{"HotSpot(0)"} << 0;
    QTest::newRow("empty rectangle") << "5:10,10,0,5,0" << none << QPoint(10, 10) << QStringList{"HotSpot(0)"} << 0;
    // Spots are visited by z and then by id, so 9 with z 1 comes before 3 with z 2. Each match is
    // called, and the last one called stays current.
    QTest::newRow("overlap in key order: z first")
        << "3:0,0,50,50,2;9:0,0,50,50,1" << none << QPoint(5, 5) << QStringList{"HotSpot(9)", "HotSpot(3)"} << 3;
    QTest::newRow("overlap in key order: id second")
        << "9:0,0,50,50,0;3:0,0,50,50,0" << none << QPoint(5, 5) << QStringList{"HotSpot(3)", "HotSpot(9)"} << 9;
    QTest::newRow("removed spot never matches")
        << "3:0,0,50,50,0;9:0,0,50,50,0" << QList<int>{9} << QPoint(5, 5) << QStringList{"HotSpot(3)"} << 3;
    QTest::newRow("all removed") << "3:0,0,50,50,0" << QList<int>{3} << QPoint(5, 5) << QStringList{"HotSpot(0)"} << 0;
    // The order table keeps a key for z 0 and one for z 2, while the rectangle belongs to the id
    // and is the one defined last. The point lies in that rectangle under both keys, hence two
    // calls.
    QTest::newRow("moved to another z keeps both keys") << "4:0,0,10,10,0;4:100,100,10,10,2" << none << QPoint(105, 105)
                                                        << QStringList{"HotSpot(4)", "HotSpot(4)"} << 4;
    // 0 is the value for no spot, so the single call here is the report of a miss.
    QTest::newRow("id 0 is skipped") << "0:0,0,10,10,0" << none << QPoint(5, 5) << QStringList{"HotSpot(0)"} << 0;
}

void TestGameHost::hitTest()
{
    QFETCH(QString, spots);
    QFETCH(QList<int>, removed);
    QFETCH(QPoint, point);
    QFETCH(QStringList, expected);
    QFETCH(int, current);

    ProbeGame game;
    for (const QString& spot : spots.split(';')) {
        const QStringList idAndRect = spot.split(':');
        const QStringList v = idAndRect.at(1).split(',');
        // The arguments are id, x, y, width, height and z, in the order of the text.
        game.DefineHotSpot(idAndRect.at(0).toInt(), v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt(),
                           v[4].toInt());
    }
    for (int id : removed)
        game.RemoveHotSpot(id);
    checkGameHotSpots(&game, point.x(), point.y());
    QCOMPARE(game.calls, expected);
    QCOMPARE(game.currentHotSpot, current);
}

void TestGameHost::hitTestSurvivesRebuildInsideTheWalk()
{
    // The game redraws (and so rebuilds every hot spot) in its HotSpot, as the board does.
    ProbeGame game;
    // The z values cycle through 1, 2 and 0, so the lowest key belongs to id 3, with z 0. That is
    // why HotSpot(3) is the first call.
    for (int id = 1; id <= 40; ++id)
        game.DefineHotSpot(id, 0, 0, 100, 100, id % 3);
    game.onCall = [](ProbeGame* g, const QString& call) {
        if (!call.startsWith("HotSpot"))
            return;
        g->RemoveAllHotSpots();
        // Three hundred new spots, away from the point, replace the table in the middle of the
        // walk. A walk holding on to iterators or references into the old table would break here.
        for (int id = 100; id < 400; ++id)
            g->DefineHotSpot(id, 500, 500, 10, 10, 0);
    };
    checkGameHotSpots(&game, 50, 50);
    // The first hit rebuilt the table: the later keys are gone and nothing else matches.
    QCOMPARE(game.calls, QStringList{"HotSpot(3)"});

    game.onCall = nullptr;
    game.calls.clear();
    game.RemoveAllHotSpots();
    // Removing the spots sets -1, which differs from the 0 that a miss sets.
    QCOMPARE(game.currentHotSpot, -1);
    checkGameHotSpots(&game, 50, 50);
    QCOMPARE(game.calls, QStringList{"HotSpot(0)"});
    QCOMPARE(game.currentHotSpot, 0);
}

void TestGameHost::hitTestSurvivesReleaseInsideTheWalk()
{
    auto* game = new ProbeGame;
    QPointer<ProbeGame> alive(game);
    game->DefineHotSpot(1, 0, 0, 10, 10, 0);
    // A second match, so that the walk still has work left when the first call deletes the game.
    game->DefineHotSpot(2, 0, 0, 10, 10, 0);
    game->onCall = [](ProbeGame* g, const QString&) { deleteGame(g); };
    checkGameHotSpots(game, 5, 5);
    // Checked without running the event loop: the game is gone by the time the walk returns.
    QVERIFY(!alive);
}

void TestGameHost::oneShotTimerFiresOnce()
{
    ProbeGame game;
    game.tableNumber = 2;
    qvlGame.insert(2, &game);
    // Timers repeat until stopped. The game makes this one fire once by starting it with interval
    // 0, which means stop, from inside its own tick.
    game.onCall = [](ProbeGame* g, const QString& call) {
        if (call == "OnTimerFired(107)")
            g->StartTimer(107, 0);
    };
    ProbeGame control; // a second game keeps ticking so that the test knows time went by
    control.tableNumber = 3;
    qvlGame.insert(3, &control);
    game.StartTimer(107, 1);
    control.StartTimer(1, 1);
    QTRY_VERIFY(control.calls.size() >= 20);
    QCOMPARE(game.calls, QStringList{"OnTimerFired(107)"});
    // A stopped timer keeps its entry and is merely inactive.
    QCOMPARE(game.timers.size(), 1);
    QVERIFY(!game.timers.value(107)->isActive());
}

void TestGameHost::startingTwiceRestarts()
{
    ProbeGame game;
    game.tableNumber = 2;
    qvlGame.insert(2, &game);
    game.StartTimer(5, 10000);
    QVLTimer* first = game.timers.value(5);
    QVERIFY(first);
    // Coarse timers may move their deadline by 5 %: let a whole second pass first.
    QTRY_VERIFY(first->remainingTime() < 9000);
    const int before = first->remainingTime();
    game.StartTimer(5, 10000);
    QCOMPARE(game.timers.size(), 1);
    QCOMPARE(game.timers.value(5), first); // reused, not replaced
    // It had less than 9000 ms left, so more time than before means that the countdown began anew.
    QVERIFY(first->remainingTime() > before);
    game.StartTimer(5, 250);
    QCOMPARE(first->interval(), 250); // the interval of the last start
    // For a bare QTimer interval 0 would mean firing as often as possible; here it stops the
    // timer.
    game.StartTimer(5, 0);
    QVERIFY(!first->isActive());
    QCOMPARE(game.timers.size(), 1); // stopping keeps the entry
}

void TestGameHost::stopUnknownTimerMakesNoEntry()
{
    ProbeGame game;
    game.StartTimer(5, 0);
    // Stopping has to look the id up without inserting it, as operator[] on a Qt container would
    // by adding a null timer.
    QVERIFY(game.timers.isEmpty());
}

// A tick reaches a game when the registry holds that same game under the game's own table number.
// Here one game has table number 0, one has been displaced by a newer game and one is deleted,
// while a control game keeps ticking.
void TestGameHost::detachedReplacedAndDeletedGamesGetNoTick()
{
    ProbeGame control;
    control.tableNumber = 9;
    qvlGame.insert(9, &control);

    ProbeGame detached;
    detached.tableNumber = 0; // the user left the table; the game stays in the registry
    qvlGame.insert(4, &detached);
    detached.StartTimer(7, 1);

    ProbeGame replaced, newer;
    replaced.tableNumber = 5;
    newer.tableNumber = 5;
    qvlGame.insert(5, &replaced);
    replaced.StartTimer(7, 1);
    // Inserting under the same key displaces the older game, whose timer goes on running.
    qvlGame.insert(5, &newer); // a newer game at the same table
    newer.StartTimer(8, 1);

    auto* deleted = new ProbeGame;
    deleted->tableNumber = 6;
    qvlGame.insert(6, deleted);
    deleted->StartTimer(7, 1);
    // Waits for a first tick, so that the timer is known to be running when its game is deleted.
    QTRY_VERIFY(!deleted->calls.isEmpty());
    qvlGame.remove(6);
    delete deleted;
    // The four games on the stack: control, detached, replaced and newer.
    QCOMPARE(ProbeGame::liveCount, 4);

    // Started after the deletion, so its 20 ticks cover time in which a leftover timer of the
    // deleted game could have fired.
    control.StartTimer(1, 1);
    QTRY_VERIFY(control.calls.size() >= 20 && newer.calls.size() >= 5);
    QVERIFY(detached.calls.isEmpty());
    QVERIFY(replaced.calls.isEmpty());
    QVERIFY(newer.callsStartingWith("OnTimerFired(7)").isEmpty()); // none of the older game's ticks
    QVERIFY(detached.timers.value(7)->isActive());                 // running, but dropped
}

// Releasing a game while its box is open must not delete it at once, because its own code is still
// on the call stack. The order checked is release, no more ticks, box returns, the game's code
// finishes, and then deletion from the event loop.
void TestGameHost::gameReleasedInsideItsOwnBoxLivesUntilTheBoxReturns()
{
    ScriptedPrompter prompter;
    FakeHost host;
    const int liveBefore = ProbeGame::liveCount;
    auto* game = new ProbeGame;
    game->tableNumber = 7;
    qvlGame.insert(7, game);
    QPointer<ProbeGame> alive(game);
    int ticksInside = 0;

    // The session stops while the box is open (a disconnect inside it): the registry is emptied.
    prompter.answerWith([&](const QVLPromptRequest&) {
        game->StartTimer(3, 1);
        // Takes the game out of the registry, which stops its ticks, while the object stays alive
        // until the box has returned.
        forgetAllGames();
        // Let time pass inside the box: the released game's timer would have ticked many times.
        int beats = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
        heartbeat.start(1);
        // Runs the event loop, so timers can fire as they would under a real modal box. If the
        // beats do not come in time, NoButton is returned.
        if (!QTest::qWaitFor([&] { return beats >= 20; }))
            return QMessageBox::NoButton;
        ticksInside = game->callsStartingWith("OnTimerFired").size();
        return QMessageBox::Yes;
    });
    bool answer = false;
    game->onCall = [&](ProbeGame* g, const QString& call) {
        // The hook sees the game's other logged calls too; the box should open for the mouse click
        // alone.
        if (call != "MouseDown(1,1,1)")
            return;
        answer = g->MsgBox("Informative", "Main", 3);
        // Still alive here: the game's own code runs on after its box.
        g->calls << QStringLiteral("after box");
    };
    game->MouseDown(1, 1, 1);
    QVERIFY(answer);
    // MouseDown has returned, but the event loop has not run since, so the deletion is still
    // pending.
    QVERIFY(alive);
    QCOMPARE(ticksInside, 0);
    QVERIFY(qvlGame.isEmpty());
    QCOMPARE(game->calls.last(), QStringLiteral("after box"));
    // This check runs the event loop while it waits, which gives the deferred deletion its chance.
    QTRY_VERIFY(!alive);
    QCOMPARE(ProbeGame::liveCount, liveBefore);
}

void TestGameHost::forgetAllGamesDeletesIdleGames()
{
    // The tests share this counter, so the checks compare with its value at the start.
    const int liveBefore = ProbeGame::liveCount;
    for (int t = 1; t <= 3; ++t) {
        auto* g = new ProbeGame;
        g->tableNumber = t;
        // A running timer must not keep an idle game alive.
        g->StartTimer(1, 1);
        qvlGame.insert(t, g);
    }
    QCOMPARE(ProbeGame::liveCount, liveBefore + 3);
    forgetGame(2);
    // No event loop has run: a game that is not inside a box is deleted straight away.
    QCOMPARE(ProbeGame::liveCount, liveBefore + 2);
    forgetGame(2); // nothing there any more
    forgetAllGames();
    QCOMPARE(ProbeGame::liveCount, liveBefore);
    QVERIFY(qvlGame.isEmpty());
}

// Supplies the application object that timers and the waiting macros depend on.
QTEST_MAIN(TestGameHost)
#include "tst_gamehost.moc"
