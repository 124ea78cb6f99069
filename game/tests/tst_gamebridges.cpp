// The host services that stay on this client: the dialog bridges to the main page (a QML root
// records every call), player information, the game's own chat lines, sounds, message boxes
// through the prompt layer and the random numbers.
#include "FakeHost.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVLPageBridge.h"
#include "QVL_LobbyComm.h"
#include "ScriptedPrompter.h"

#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using GameCall = std::function<void(VelmorGame&)>;
// addColumn and QFETCH carry their values in QMetaType storage, so the callable type has to be
// declared to it before a data row can hold one.
Q_DECLARE_METATYPE(GameCall)

class TestGameBridges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bridges_data();
    void bridges();
    void spadesSetsTheRootFirst();
    void pinochleMarksTheDialogBusy();
    void handHistoryFillsTheModelFirst();
    void lobbySwitchesGoToTheHost();
    void tableOptionsPage();

    void playerInformation();
    void addChatEscapesAndShowsNoIcon();
    void tableServicesGoToTheHost();
    void smallHelpers();

    void msgBoxThroughThePromptLayer_data();
    void msgBoxThroughThePromptLayer();

    void randRange();
    void randIsUniform();

    void soundsReplaceEachOther();
    void lastSoundGoesWithTheGame();

private:
    // The page's log: each line is a function name followed by its arguments as a JSON array, such
    // as showAlertWindow["Message","Title"].
    QStringList calls() const { return root->property("calls").toStringList(); }

    std::unique_ptr<QVLImageProvider> provider;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    std::unique_ptr<ProbeGame> game;
};

// Qt Test runs this before each test function and again before each data row, so every row starts
// with an empty page log and a new game. The provider comes first because the global pointer, the
// page root and any FakeHost depend on it.
void TestGameBridges::init()
{
    provider.reset(new QVLImageProvider);
    qvlImageProvider = provider.get();
    engine.reset(new QQmlEngine);
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/gametests/BridgeRoot.qml")));
    root.reset(component.create());
    // Without this stop a QML load error would carry on with a null root; the component's own
    // message says what failed to load.
    QVERIFY2(root, qPrintable(component.errorString()));
    provider->setRootObject(root.get());
    game.reset(new ProbeGame);
    // This is the 6 that appears in the expected page and host lines below.
    game->tableNumber = 6;
}

// The game goes first, while the page and provider it works with still exist. The root goes before
// the engine that created it, since QML objects must not outlive their engine.
void TestGameBridges::cleanup()
{
    game.reset();
    root.reset();
    engine.reset();
    provider.reset();
}

// Each row pairs one game call with the complete list of page lines it must produce. The calls are
// only stored here; bridges() runs them later on the game that init made for that row.
void TestGameBridges::bridges_data()
{
    QTest::addColumn<GameCall>("call");
    QTest::addColumn<QStringList>("expected");
    using F = std::function<void(VelmorGame&)>;

    // Static because the lambdas run after this function has returned, and they capture nothing.
    static int values[7] = {1, 0, 2, -1, 0, 0, 1};
    static QString labels[7] = {"Sound", "Count Off", "AutoBear", "AutoDone", "AutoRoll", "HighLight", "Save MatchLog"};
    QTest::newRow("game options: values only")
        << F([](VelmorGame& g) { g.showGameOptions("Game Options", values, labels); })
        << QStringList{R"(moveToGameOptions["Game Options",6,[1,0,2,-1,0,0,1]])"};
    // Same arrays as the row above, with another title: here the labels reach the page, and they
    // must get there before the dialog opens with its values.
    QTest::newRow("pachisi options: labels first")
        << F([](VelmorGame& g) { g.showGameOptions("Opening Pachisi Options", values, labels); })
        << QStringList{
               R"(setGameOptions[["Sound","Count Off","AutoBear","AutoDone","AutoRoll","HighLight","Save MatchLog"]])",
               R"(moveToGameOptions["Opening Pachisi Options",6,[1,0,2,-1,0,0,1]])"};
    QTest::newRow("alert: title first in, message first out")
        << F([](VelmorGame& g) { g.showAlertMessage("Title", "Message"); })
        << QStringList{R"(showAlertWindow["Message","Title"])"};
    QTest::newRow("canasta results: table last")
        << F([](VelmorGame& g) { g.showCanastaResults("t1", "b1", "t2", "b2", "OK"); })
        << QStringList{R"(showCanastaResults["t1","b1","t2","b2","OK",6])"};
    static int euchre[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("euchre") << F([](VelmorGame& g) {
        g.setUpEuchreDialog({"10", "11"}, euchre);
    }) << QStringList{R"(showEuchreOptions[6,["10","11"],[0,1,2,3,4,5,6,7,8,9]])"};
    static int canasta[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("canasta") << F([](VelmorGame& g) { g.setupCanastaDialog(canasta); })
                             << QStringList{R"(showCanastaOptions[6,[8,7,6,5,4,3,2,1]])"};
    // One game call becomes two page calls. The eighth argument, {"d"}, joins the three flags in
    // the first; the other lists follow in their original order in the second.
    QTest::newRow("gin rummy: deadwood with the flags, the rest after")
        << F([](VelmorGame& g) {
               g.setupGinRummyDialog(true, false, true, {"p"}, {"u"}, {"eg"}, {"eh"}, {"d"}, QList<int>{4, 5});
           })
        << QStringList{R"(showGinRummyOptions1[6,true,false,true,["d"]])",
                       R"(showGinRummyOptions2[6,["p"],["u"],["eg"],["eh"],[4,5]])"};
    QTest::newRow("pinochle bid: the list moves to the end") << F([](VelmorGame& g) {
        g.setupPinochleBidDialog("Bid?", {"50", "60"}, true, 50, 70);
    }) << QStringList{R"(showPinochleBidOptions[6,"Bid?",true,50,70,["50","60"]])"};
    QTest::newRow("pinochle trump") << F([](VelmorGame& g) {
        g.setupPinochlePickTrumpDialog({1, 2});
    }) << QStringList{R"(showPinochlePickTrumpOptions[6,[1,2]])"};
    QTest::newRow("pinochle stall") << F([](VelmorGame& g) { g.setupPinochleStallDlg(); })
                                    << QStringList{R"(showPinochleStallDlgOptions[6])"};
    // Eight calls share a row because they have one shape: each must log a single line, in call
    // order, with the table number as its only argument.
    QTest::newRow("closers and openers by table") << F([](VelmorGame& g) {
        g.closeGinRummyDialog();
        g.closeSpadesDialog();
        g.closePinochleDialog();
        g.closePinochleBiddingDialog();
        g.closePachisiDialog();
        g.closeCanastaDialog();
        g.setupTruthorDareDialog();
        g.setupTwistedMirrorsDialog();
    }) << QStringList{"closeGinRummyOptions[6]", "closeSpadesOptions[6]",
                      "closePinochleOptions[6]", "closePinochleBiddingOptions[6]",
                      "closePachisiOptions[6]",  "closeCanastaOptions[6]",
                      "showTruthOrDare[6]",      "showTwistedMirrors[6]"};
}

void TestGameBridges::bridges()
{
    QFETCH(GameCall, call);
    QFETCH(QStringList, expected);
    call(*game);
    // The whole log is compared, so an extra or reordered page call fails just as a missing one
    // does.
    QCOMPARE(calls(), expected);
}

void TestGameBridges::spadesSetsTheRootFirst()
{
    game->setupSpadesDialog({"bidA", "bidB"}, {"descA", "descB"}, false, 1, true, {"playA"}, {"playDescA"},
                            {"250", "500"}, 500, false, {"-200"}, -200, true, {"100"}, 10, 100, false, {"13"}, 13, true,
                            {"1"}, 1, true, false, true, false, true, false, true);
    // The bid index passed is 1, so the second description, descB, becomes the current one.
    QCOMPARE(root->property("currentBidFormatDescription").toString(), QStringLiteral("descB"));
    QCOMPARE(root->property("bidFormatIndex").toInt(), 1);
    QCOMPARE(root->property("currentPlayFormatDescription").toString(), QStringLiteral("playDescA"));
    QCOMPARE(root->property("playFormatIndex").toInt(), 0); // a dynamic property: the page has none
    // The 29 arguments are dealt out in order over four page calls: 8, 8 and 9 to the option
    // setters, then the last 4 to showSpadesOptions, after the table number. The setters have to
    // run first so that the dialog opens with its options in place.
    QCOMPARE(
        calls(),
        QStringList({
            R"(setSpadesOptions1[["bidA","bidB"],["descA","descB"],false,1,true,["playA"],["playDescA"],["250","500"]])",
            R"(setSpadesOptions2[500,false,["-200"],-200,true,["100"],10,100])",
            R"(setSpadesOptions3[false,["13"],13,true,["1"],1,true,false,true])",
            R"(showSpadesOptions[6,false,true,false,true])",
        }));
    // Short description lists give empty texts rather than reading past their end.
    game->setupSpadesDialog({"a", "b"}, {}, false, 5, false, {"p"}, {}, {}, 0, false, {}, 0, false, {}, 0, 0, false, {},
                            0, false, {}, 0, false, false, false, false, false, false, false);
    // Index 5 lies outside the empty description list. The list sent to the page is filled up to
    // the length of the format list: two formats without descriptions give ["",""].
    QCOMPARE(root->property("currentBidFormatDescription").toString(), QString());
    // The log still holds the four lines of the first call, so this looks for one line instead of
    // comparing it all.
    QVERIFY(calls().contains(R"(setSpadesOptions1[["a","b"],["",""],false,5,false,["p"],[""],[]])"));
}

void TestGameBridges::pinochleMarksTheDialogBusy()
{
    game->setupPinochleDialog({"150"}, {"10"}, 3, true, 4, false, true, false, true, false);
    QCOMPARE(root->property("dialogBusy").toBool(), true);
    // The values after the two lists travel as one list of integers, with flags as 0 or 1: 3,
    // true, 4, false, true, false, true, false becomes [3,1,4,0,1,0,1,0].
    QCOMPARE(calls(), QStringList{R"(showPinochleOptions[6,["150"],["10"],[3,1,4,0,1,0,1,0]])"});
    // Cleared by hand, so that the next check can only pass if the bid dialog sets the flag
    // itself.
    root->setProperty("dialogBusy", false);
    game->setupPinochleBidDialog("m", {}, false, 1, 2);
    QCOMPARE(root->property("dialogBusy").toBool(), true);
    for (const char* name : {"dialogVal1", "dialogVal2", "dialogVal3", "dialogVal4"})
        QCOMPARE(root->property(name).toString(), QString());
    root->setProperty("dialogBusy", false);
    // The stall dialog is the exception: it opens without marking the page busy.
    game->setupPinochleStallDlg();
    QCOMPARE(root->property("dialogBusy").toBool(), false);
}

void TestGameBridges::handHistoryFillsTheModelFirst()
{
    // Created after init has set the provider, because a fake registers itself in its constructor.
    // At the end of the test it puts the earlier host back.
    FakeHost host;
    QHash<int, QStringList> rows{{1, {"a"}}, {2, {"b"}}};
    game->showSpadesHandHistory("Team 1", "Team 2", 99, rows);
    // The rows go to the host alone and are logged by their number, here 2. The page gets the
    // table and the team names; the 99 shows up in neither log.
    QCOMPARE(host.calls, QStringList{"setUpHandHistory(2)"});
    QCOMPARE(calls(), QStringList{R"(showHandHistory[6,"Team 1","Team 2"])"});
}

void TestGameBridges::lobbySwitchesGoToTheHost()
{
    FakeHost host;
    game->setBotsAvailable(true);
    game->setMinPlayersToStart(3);
    QCOMPARE(host.calls, QStringList({"setBotsAvailable(true)", "setMinPlayersToStart(3)"}));
    // These switches concern the lobby as a whole, so they carry no table number and must leave
    // the page untouched.
    QVERIFY(calls().isEmpty());
}

void TestGameBridges::tableOptionsPage()
{
    // A two-seat table with A and B, padded to four seats by the table index.
    showTableOptionsOnPage(root.get(), 6, "A", {"A", "B", "", ""}, {0x1, 0x6, 0, 0});
    QCOMPARE(calls(), QStringList{R"(showTableOptions["Table Options",6,"A",["A","B","",""],[1,6,0,0]])"});
    // A shorter word list gives 0 for the seats it lacks.
    showTableOptionsOnPage(root.get(), 2, "me", {"me", "x"}, {3});
    // The log has grown to two lines by now, so only the newest is compared.
    QCOMPARE(calls().last(), QStringLiteral(R"(showTableOptions["Table Options",2,"me",["me","x"],[3,0]])"));
}

void TestGameBridges::playerInformation()
{
    QCOMPARE(VelmorGame::GetPlayerNick(5), QString()); // no lobby window
    FakeHost host;
    FakeHost::Player amy;
    amy.nick = "amy";
    amy.icon = 12;
    amy.sortOrder = 4;
    amy.permits = 0x406;
    amy.ratings[0] = 1500;
    amy.ratings[1] = 11;
    amy.ratings[6] = 66;
    host.players.insert(5, amy);
    FakeHost::Player bot;
    bot.icon = 1;
    host.players.insert(6, bot);

    QCOMPARE(VelmorGame::GetPlayerNick(5), QStringLiteral("amy"));
    QCOMPARE(VelmorGame::GetPlayerNick(77), QString());
    QCOMPARE(VelmorGame::GetPlayerSortOrder(5), 4);
    QCOMPARE(VelmorGame::GetPlayerPermits(5), 0x406);
    QCOMPARE(game->getPlayerId(5), 12); // the icon number, despite the name
    // No stored rating is -1, so reading 11 and 66 later proves that the slots were written.
    // ratings[1] lands in r[0] and ratings[6] in r[5], while ratings[0] is the returned 1500.
    int r[6] = {-1, -1, -1, -1, -1, -1};
    QCOMPARE(VelmorGame::GetPlayerRating(5, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]), 1500);
    QCOMPARE(r[0], 11);
    QCOMPARE(r[5], 66);
    // An unknown user must overwrite the 11 left by the previous call, or a game would show one
    // player's rating for another.
    QCOMPARE(VelmorGame::GetPlayerRating(77, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]), 0);
    QCOMPARE(r[0], 0);
    // Icons 0 and 1 are no picture; others load ":/<n>.png" (empty when the resource is absent).
    QVERIFY(VelmorGame::GetPlayerIcon(6).isNull());
    // User 6 has icon 1 and the unknown user 77 reads as icon 0, so the two checks cover both
    // numbers without a picture.
    QVERIFY(VelmorGame::GetPlayerIcon(77).isNull());
}

void TestGameBridges::addChatEscapesAndShowsNoIcon()
{
    // A lobby window with a connection object (not logged in: this user's id is still 0).
    FakeHost host;
    QVL_LobbyComm comm(nullptr);
    host.comm = &comm;
    host.fontKey = 0x00FF00;
    game->AddChat("Server*BG", "<b>amy</b> & co", "x", 3, true, true, true);
    // The markup arrives escaped, so it shows as text instead of being rendered. The font word is
    // the host's: 0x00FF00 is 65280. The icon is 1, one of the two numbers that load no picture.
    QCOMPARE(host.calls,
             QStringList{"addToTableChat(6,0,Server*BG,&lt;b&gt;amy&lt;/b&gt; &amp; co,65280,1,now,false)"});
}

void TestGameBridges::tableServicesGoToTheHost()
{
    FakeHost host;
    host.optionsAtTable.insert(6, 0x9);
    game->SetOptions(1, 2);
    // The fake looks the answer up by table 6, which the game adds itself; the user id 1001 only
    // shows in the log.
    QCOMPARE(game->GetOptions(1001), 0x9);
    game->ExitGame();
    QCOMPARE(host.calls, QStringList({"setOptions(6,1,2)", "GetOptions(6,1001)", "exitGame(6)"}));
}

void TestGameBridges::smallHelpers()
{
    char buffer[16];
    // The result is decimal even with 16 as the third argument; base 16 would have given "-2a".
    QCOMPARE(QByteArray(game->itoa(-42, buffer, 16)), QByteArray("-42"));
    QCOMPARE(QByteArray(game->itoa(0, buffer, 2)), QByteArray("0"));
    // From here on the test pins fixed answers: 0, a null pointer or empty text, with the
    // documents folder as the one that must not be null.
    QCOMPARE(game->LoadURLSound("x"), 0);
    QCOMPARE(game->GetRegistry(buffer, buffer), 0);
    QCOMPARE(game->CreateScrollbox(0, 0, buffer, buffer, buffer, 0, 0, 0, 0), nullptr);
    QCOMPARE(game->GamePtrFromWindowHandle(nullptr), nullptr);
    QVERIFY(VelmorGame::GetQVLDocumentsFolder() != nullptr);
    QCOMPARE(QByteArray(game->GetMyIP()), QByteArray());
}

// Only Yes makes MsgBox return true. The OK rows for types 2 and 7 expect false although the user
// accepted the box.
void TestGameBridges::msgBoxThroughThePromptLayer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("result");
    QTest::newRow("3 Yes") << 3 << int(QMessageBox::Yes) << true;
    QTest::newRow("3 No") << 3 << int(QMessageBox::No) << false;
    QTest::newRow("5 Yes") << 5 << int(QMessageBox::Yes) << true;
    QTest::newRow("2 OK") << 2 << int(QMessageBox::Ok) << false;
    QTest::newRow("7 OK") << 7 << int(QMessageBox::Ok) << false;
}

void TestGameBridges::msgBoxThroughThePromptLayer()
{
    QFETCH(int, type);
    QFETCH(int, press);
    QFETCH(bool, result);
    ScriptedPrompter prompter;
    bool waitingInside = false;
    // The handler runs while MsgBox is still waiting for its answer, the one moment when isWaiting
    // can be sampled as true. After the return it must be false again.
    prompter.answerWith([&](const QVLPromptRequest&) {
        waitingInside = game->isWaiting();
        return QMessageBox::StandardButton(press);
    });
    QCOMPARE(game->MsgBox("informative", "main", type), result);
    QVERIFY(waitingInside);
    QVERIFY(!game->isWaiting());
    QCOMPARE(prompter.asked.size(), 1);
    // MsgBox takes the informative text first and the main text second, so swapped arguments would
    // show here.
    QCOMPARE(prompter.asked.first().text, QStringLiteral("main"));
    QCOMPARE(prompter.asked.first().informativeText, QStringLiteral("informative"));
}

void TestGameBridges::randRange()
{
    for (int i = 0; i < 2000; ++i) {
        // Rand(n) draws from 0 to n-1, which leaves 0 as the only result for n = 1.
        QCOMPARE(game->Rand(1), 0u);
        QVERIFY(game->Rand(6) < 6);
    }
    QVERIFY(game->randomGenerator); // taken on the first draw
    // Rand(0) gives full 32-bit values: some land in the top half.
    bool high = false;
    // With fair bits, 64 draws all miss the top half with a chance of 1 in 2^64, so a failure
    // means in practice that the highest bit is never set.
    for (int i = 0; i < 64 && !high; ++i)
        high = game->Rand(0) >= 0x80000000u;
    QVERIFY(high);
    ProbeGame other;
    other.SRand(12345); // the seed is ignored
    // This game has drawn no number yet, but after SRand it must already hold its generator.
    QVERIFY(other.randomGenerator);
}

void TestGameBridges::randIsUniform()
{
    // Chi-square over 60,000 draws of Rand(6), 5 degrees of freedom: 20.52 is the 0.999 quantile.
    int counts[6] = {};
    for (int i = 0; i < 60000; ++i)
        ++counts[game->Rand(6)];
    double chi = 0;
    // Each face is expected 60000 / 6 = 10000 times. A face drawn 10100 times adds 100 * 100 /
    // 10000 = 1 to the sum.
    for (int c : counts)
        chi += std::pow(c - 10000.0, 2) / 10000.0;
    // A fair generator still exceeds this limit about once in 1000 runs, so repeat the test before
    // suspecting the generator.
    QVERIFY2(chi < 20.52, qPrintable(QString::number(chi)));
}

void TestGameBridges::soundsReplaceEachOther()
{
    game->SoundStart(5);
    // A QPointer turns null when its object is deleted, which is how the test sees the player go.
    QPointer<QMediaPlayer> first = game->mediaPlayer;
    QVERIFY(first);
    QCOMPARE(first->media().request().url(), QUrl("qrc:/sounds/5.mp3"));
    // Without a parent no other QObject will delete the player, so that falls to the game.
    QCOMPARE(first->parent(), nullptr);
    // Role and volume are kept by the media backend; without one (no plugin here) Qt drops them.
    const bool backend = first->availability() == QMultimedia::Available;
    if (backend) {
        if (first->supportedAudioRoles().contains(QAudio::GameRole))
            QCOMPARE(first->audioRole(), QAudio::GameRole);
        QCOMPARE(first->volume(), 50);
    }
    game->SystemSoundStart(7);
    // The old player must be gone as soon as the call returns. A deleteLater would wait for the
    // event loop, which this test does not run.
    QVERIFY(!first); // stopped and deleted
    QPointer<QMediaPlayer> second = game->mediaPlayer;
    QVERIFY(second);
    QCOMPARE(second->media().request().url(), QUrl("qrc:/tableSounds/7.wav"));
    if (backend) {
        // UnknownRole is what a player reports when no role was set, unlike the GameRole of
        // SoundStart.
        if (!second->supportedAudioRoles().isEmpty())
            QCOMPARE(second->audioRole(), QAudio::UnknownRole);
        QCOMPARE(second->volume(), 50);
    }
    game->SoundStop(); // does nothing
    QVERIFY(second);
}

void TestGameBridges::lastSoundGoesWithTheGame()
{
    game->SoundStart(3);
    QPointer<QMediaPlayer> player = game->mediaPlayer;
    QVERIFY(player);
    // Ends the game early; the reset in cleanup then finds nothing to delete. The parentless
    // player must go with it, or the sound would play on after the table closes.
    game.reset();
    QVERIFY(!player);
}

// Creates the application object, which pixmaps and the QML engine need, before the first test
// runs.
QTEST_MAIN(TestGameBridges)
#include "tst_gamebridges.moc"
