// The table index's services to the pages: screen metrics, version and room facts, the player
// status text, the game-options bridge and the link-menu slots.
#include "FileTransfer.h"
#include "ProbeGame.h"
#include "QVLMobileLobby.h"
#include "QVLTableIndex.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"
#include "VelmorGame.h"
#include "support/LobbyTestKit.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace
{

constexpr uint32_t kMe = 77;
// Lobby types are bits and can be combined, so a room may be ranked and rated at once.
constexpr uint32_t kRanked = 0x40;
constexpr uint32_t kRated = 0x100;

// A lobby session without a connection: the role holds the grant's lobby type, permission word
// and lobby name, and the lobby window hands it to the table index.
struct Session {
    // The lobby gets its connection only after it was handed to the index. The index must
    // therefore look the connection up through the lobby at each question and not remember it from
    // connectMobileLobby.
    explicit Session(uint32_t permissions, uint32_t lobbyType, const char* lobbyName = "Backgammon Room")
        : comm(&callbacks)
    {
        comm.Initialize(5, 2);
        QVL_FeedLoginGrant(comm, kMe, permissions, lobbyType, lobbyName);
        index.connectMobileLobby(&lobby);
        lobby.lobbyComm = &comm;
    }
    // The body runs before the members are destroyed, so the index and the lobby go down with no
    // connection in reach. The lobby only borrows comm, which is a member here.
    ~Session() { lobby.lobbyComm = nullptr; }

    // Ratings fill the player's array from the front, and a short list leaves the rest as the
    // constructor set it. The list must not be longer than that array.
    void addPlayer(uint id, const char* name, std::initializer_list<int> ratings = {}, int ranking = 0)
    {
        PlayerItem p(id, name, nullptr, 16, 0, 10, 1, 0);
        int i = 0;
        for (int r : ratings)
            p.ratings[i++] = r;
        p.ranking = ranking;
        index.addToLobbyList(p);
    }

    // The order of the members matters: comm takes the address of callbacks in its constructor, so
    // callbacks must come first and is destroyed after it.
    QVL_RecordingLobbyCallback callbacks;
    QVL_LobbyComm comm;
    QVLMobileLobby lobby;
    QVLTableIndex index{2};
};

} // namespace

class TestTableServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void screenMetrics();
    void versionAndPlatform();
    void roomFacts_data();
    void roomFacts();
    void withoutConnection();
    void statusText_data();
    void statusText();
    void statusTextKeepsTheCountdown();
    void statusTextOutsideTheTables();
    void gameOptions_data();
    void gameOptions();
    void gameOptionsWithoutGame();
    void linkMenus();
    void updateModel();
};

// QtTest calls this after each test function, also after a failed one. The games that a test puts
// into the global registry are deleted here and the registry is emptied, so the next test finds no
// stale pointer.
void TestTableServices::cleanup()
{
    for (VelmorGame* game : qAsConst(qvlGame))
        delete game;
    qvlGame.clear();
}

void TestTableServices::screenMetrics()
{
    QVLTableIndex index(2);
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The expected values come from Qt's own screen object and not from fixed numbers, so the test
    // holds on whatever display runs it.
    QCOMPARE(index.pixelsXToInch(), screen->physicalDotsPerInchX());
    QCOMPARE(index.pixelsYToInch(), screen->physicalDotsPerInchY());
    // The available geometry leaves out areas the system keeps for itself, such as a dock or a
    // task bar.
    QCOMPARE(index.pixelScreenWidth(), double(screen->availableGeometry().width()));
    QCOMPARE(index.pixelScreenHeight(), double(screen->availableGeometry().height()));
    // This height is that of the whole virtual desktop, so with several screens it can differ from
    // pixelScreenHeight.
    QCOMPARE(index.getScreenHeight(), screen->virtualGeometry().height());
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    // Despite its name the method returns no screen width but the width of this sample text in the
    // application font at 12 points. A change of either the text or the size changes the result.
    QCOMPARE(index.getScreenWidth(), QFontMetrics(font).horizontalAdvance("XXXXXXXXXXX  XXXXXXX  XXXXXX"));
}

void TestTableServices::versionAndPlatform()
{
    QVLTableIndex index(2);
    // The argument has no effect on the version text: 0 and 17 give the same.
    QCOMPARE(index.getMobileVersion(0), QStringLiteral("05.05.018"));
    QCOMPARE(index.getMobileVersion(17), QStringLiteral("05.05.018"));
    // A fixed text, expected whatever system the test runs on.
    QCOMPARE(index.getPlatformType(), QStringLiteral("MacOSX"));
    QCOMPARE(index.loadListings(), QStringLiteral("Success"));
}

void TestTableServices::roomFacts_data()
{
    QTest::addColumn<uint>("permissions");
    QTest::addColumn<uint>("lobbyType");
    QTest::addColumn<bool>("ranked");
    QTest::addColumn<bool>("rated");
    QTest::addColumn<bool>("visible");
    // Bit 0 of the word grants the login.
    QTest::newRow("plain room") << 0x9u << 0u << false << false << true;
    QTest::newRow("ladder") << 0x9u << kRanked << true << false << true;
    QTest::newRow("rated") << 0x9u << kRated << false << true << true;
    // The extra bits 0x3 show that the type is tested bit by bit: comparing the whole word 0x143
    // with either constant would find neither.
    QTest::newRow("rated ladder, other bits") << 0x9u << (kRated | kRanked | 0x3) << true << true << true;
    // Bit 30 is set and bit 3 is not, the one combination here that makes the player invisible.
    // The next row adds bit 3 (0x8) and is visible again.
    QTest::newRow("entered invisibly") << 0x40000001u << 0u << false << false << false;
    QTest::newRow("invisible right and chat") << 0x40000009u << 0u << false << false << true;
    // 0x11 lacks bit 3 as well, but without bit 30 the player stays visible.
    QTest::newRow("no rights") << 0x11u << 0u << false << false << true;
}

void TestTableServices::roomFacts()
{
    QFETCH(uint, permissions);
    QFETCH(uint, lobbyType);
    Session s(permissions, lobbyType);
    // QTEST fetches the named column itself, which is why the three expected values have no QFETCH
    // above.
    QTEST(s.index.isRoomRanked(), "ranked");
    QTEST(s.index.isRoomRated(), "rated");
    QTEST(s.index.isVisible(), "visible");
    QCOMPARE(s.index.getLobbyName(), QStringLiteral("Backgammon Room"));
}

void TestTableServices::withoutConnection()
{
    // Two stages without a connection: first no lobby at all, then a lobby that has none. Both
    // must give the same defaults, an empty name and a visible player.
    QVLTableIndex index(2);
    QCOMPARE(index.getLobbyName(), QString());
    QCOMPARE(index.isRoomRanked(), false);
    QCOMPARE(index.isRoomRated(), false);
    QCOMPARE(index.isVisible(), true);
    QVLMobileLobby lobby;
    index.connectMobileLobby(&lobby);
    QCOMPARE(index.getLobbyName(), QString());
    QCOMPARE(index.isVisible(), true);
    // A grant whose lobby name is Latin-1 text.
    Session s(0x9, 0, "Caf\xe9");
    // The single byte 0xE9 is é in Latin-1 but no complete character in UTF-8, so decoding the
    // name as UTF-8 would lose the letter.
    QCOMPARE(s.index.getLobbyName(), QStringLiteral("Caf\u00e9"));
}

void TestTableServices::statusText_data()
{
    QTest::addColumn<uint>("lobbyType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Ann's numbers: 10 matches less 3 won and 5 lost leave 2 unfinished. The percentage counts
    // finished matches only, 3 of 8, which is 37.50; 3 of 10 would be 30.
    const QString ratings37 = "Ann<br />\nRatings: 1500<br />\nMatches: 10<br />\nWon: 3<br />\nLoss: 5<br />\n"
                              "Experience: 44<br />\nUnfinished: 2<br />\nPercentage wins: 37.50%<br />\n";
    // The text repeats the name as it was asked for, in lower case, although the player is listed
    // as Ann.
    QTest::newRow("plain room, chatting") << 0u << "ann"
                                          << "ann is just chatting.";
    QTest::newRow("plain room, playing") << 0u << "Cid"
                                         << "Cid<br />\nplays at table 5, seat 2<br />\n";
    QTest::newRow("plain room, waiting") << 0u << "Dee"
                                         << "Dee<br />\nsits at table 6, seat 1<br />\n";
    QTest::newRow("plain room, watching") << 0u << "Eve"
                                          << "Eve<br />\nkibitzes at table 3, seat 1<br />\n";
    QTest::newRow("rated, 37.50%") << kRated << "Ann" << ratings37 + "---------------<br />\nAnn is just chatting.";
    // 1 won of 20 finished is 5 percent, padded to two digits before the point.
    QTest::newRow("rated, 05.00%")
        << kRated << "Bob"
        << "Bob<br />\nRatings: 1400<br />\nMatches: 20<br />\nWon: 1<br />\nLoss: 19<br />\n"
           "Experience: 0<br />\nUnfinished: 0<br />\nPercentage wins: 05.00%<br />\n"
           "---------------<br />\nBob is just chatting.";
    QTest::newRow("rated, all won") << kRated << "Fay"
                                    << "Fay<br />\nRatings: 1600<br />\nMatches: 4<br />\nWon: 4<br />\nLoss: 0<br />\n"
                                       "Experience: 0<br />\nUnfinished: 0<br />\nPercentage wins: 100.00%<br />\n"
                                       "---------------<br />\nFay is just chatting.";
    // A name that is not in the list still gets the full block with zeros. With no finished match
    // the percentage must read 00.00 and not come from a division by zero.
    QTest::newRow("rated, unknown name")
        << kRated << "Nobody"
        << "Nobody<br />\nRatings: 0<br />\nMatches: 0<br />\nWon: 0<br />\nLoss: 0<br />\n"
           "Experience: 0<br />\nUnfinished: 0<br />\nPercentage wins: 00.00%<br />\n"
           "---------------<br />\nNobody is just chatting.";
    QTest::newRow("ladder") << kRanked << "Ann"
                            << "Ann<br />\nLadder Rank: 12<br />\n---------------<br />\nAnn is just chatting.";
    // With both types the ratings come first, then a rule one dash shorter than the closing one,
    // then the rank. The name stands twice because the table part starts with its own heading.
    QTest::newRow("rated ladder, playing")
        << (kRated | kRanked) << "Cid"
        << "Cid<br />\nRatings: 0<br />\nMatches: 0<br />\nWon: 0<br />\nLoss: 0<br />\n"
           "Experience: 0<br />\nUnfinished: 0<br />\nPercentage wins: 00.00%<br />\n"
           "--------------<br />\nLadder Rank: 3<br />\n---------------<br />\n"
           "Cid<br />\nplays at table 5, seat 2<br />\n";
}

void TestTableServices::statusText()
{
    QFETCH(uint, lobbyType);
    QFETCH(QString, name);
    Session s(0x9, lobbyType);
    // The expected text shows the places in the list: rating, matches, won and lost come first,
    // and the experience of 44 is the seventh value.
    s.addPlayer(1, "Ann", {1500, 10, 3, 5, 0, 0, 44, 0}, 12);
    s.addPlayer(2, "Bob", {1400, 20, 1, 19, 0});
    s.addPlayer(3, "Cid", {}, 3);
    s.addPlayer(4, "Dee");
    s.addPlayer(5, "Eve");
    s.addPlayer(6, "Fay", {1600, 4, 4, 0, 0});
    // Arguments are player id, table and seat. The seats at the tables stay empty, so the places
    // in the text come from these records alone.
    s.index.pop.addUserToTable(3, 5, 2);
    s.index.pop.addUserToTable(4, 6, 1);
    // This flag alone separates Dee from Cid: a seat marked as taken and idle reads "sits at",
    // while seat 2 of table 5 lacks the mark and reads "plays at".
    s.index.table(6)->seat(1)->state |= Seat::kTakenIdle;
    // A negative seat stands for a watcher, so -1 is read as watching seat 1.
    s.index.pop.addUserToTable(5, 3, -1);
    QTEST(s.index.generateTableList(name), "expected");
}

void TestTableServices::statusTextKeepsTheCountdown()
{
    Session s(0x9, 0);
    s.addPlayer(3, "Cid");
    s.index.pop.addUserToTable(3, 5, 2);
    s.index.pop.addUserToTable(3, 8, -2);
    // The time-out check counts down; a look at the status text does not.
    s.index.pop.getTableList(3, 10);
    // The name is found whatever its case, and the heading shows it as asked: "cid", not "Cid".
    const QString first = s.index.generateTableList("cid");
    QCOMPARE(s.index.generateTableList("cid"), first);
    QVERIFY(first.startsWith("cid<br />\n"));
    const auto records = s.index.pop.atTable.value(3);
    QCOMPARE(records.size(), 2);
    for (const auto& record : records)
        QCOMPARE(record.idleCountdown, 9);
    QVERIFY(first.contains("plays at table 5, seat 2<br />\n"));
    QVERIFY(first.contains("kibitzes at table 8, seat 2<br />\n"));
}

void TestTableServices::statusTextOutsideTheTables()
{
    Session s(0x9, 0);
    s.addPlayer(3, "Cid");
    // Records the table list has no seat for read as a running game, without reading past it.
    s.index.pop.addUserToTable(3, 301, 1);
    s.index.pop.addUserToTable(3, 7, 4);
    const QString text = s.index.generateTableList("Cid");
    QVERIFY(text.contains("plays at table 301, seat 1<br />\n"));
    QVERIFY(text.contains("plays at table 7, seat 4<br />\n"));
}

void TestTableServices::gameOptions_data()
{
    QTest::addColumn<QString>("pType");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("calls");
    const QVariantList sevenSwitches{1, 0, 0, 0, 0, 0, 1};
    QTest::newRow("game options") << "Game Options" << sevenSwitches
                                  << QStringList{"updateGameOptions([1,0,0,0,0,0,1])"};
    // The type must match to the letter. A different case, or a type without a handler as in the
    // next row, reaches no game and is dropped silently.
    QTest::newRow("lower case") << "game options" << sevenSwitches << QStringList{};
    QTest::newRow("force play") << "Decision to Force Play" << sevenSwitches << QStringList{};
    QTest::newRow("resign gammon") << "Resign Options" << QVariantList{0, 1, 0, 0, 0, 0, 0}
                                   << QStringList{"updateResignOptions([0,1,0,0,0,0,0])"};
    // Six values arrive at the game as seven, the missing last one filled with 0.
    QTest::newRow("resign cancel, six zeros")
        << "Resign Options" << QVariantList{0, 0, 0, 0, 0, 0} << QStringList{"updateResignOptions([0,0,0,0,0,0,0])"};
    // Each value is turned into a number: the text "1" gives 1, "x" and the empty value give 0,
    // true gives 1 and 2.0 gives 2. Of the nine values the last two are cut off.
    QTest::newRow("texts and extras") << "Game Options" << QVariantList{"1", "x", true, QVariant(), 2.0, 0, 1, 1, 1}
                                      << QStringList{"updateGameOptions([1,0,1,0,2,0,1])"};
    // An empty list is still passed on, as seven zeros, and does not cancel the call.
    QTest::newRow("empty list") << "Game Options" << QVariantList{}
                                << QStringList{"updateGameOptions([0,0,0,0,0,0,0])"};
}

void TestTableServices::gameOptions()
{
    QFETCH(QString, pType);
    QFETCH(QVariantList, values);
    QVLTableIndex index(2);
    auto* game = new ProbeGame;
    auto* other = new ProbeGame;
    // The number is the key by which the index finds the game, and the second game shows that a
    // call reaches only the one it names. cleanup() deletes both.
    qvlGame.insert(7, game);
    qvlGame.insert(8, other);
    index.saveGameOptions(7, pType, values);
    QFETCH(QStringList, calls);
    QCOMPARE(game->calls, calls);
    // The shorter and longer forms the page may call do the same.
    index.saveGameOptions(7, pType, values, 1);
    index.saveGameOptions(7, pType, values, 1, 2);
    // The three forms each make the same call, so the log holds it three times. For the types that
    // match nothing it stays empty.
    QCOMPARE(game->calls, calls + calls + calls);
    QVERIFY(other->calls.isEmpty());
    index.invokeGameOptions(8);
    QCOMPARE(other->calls, QStringList{"invokeGameOptions()"});
}

// Reading a missing key of a Qt map or hash with the square brackets would insert a null game.
// Later loops over the registry would then meet that null pointer.
void TestTableServices::gameOptionsWithoutGame()
{
    QVLTableIndex index(2);
    index.saveGameOptions(9, "Game Options", {1, 1, 1, 1, 1, 1, 1});
    index.invokeGameOptions(9);
    // The lookups add no entry to the registry.
    QVERIFY(!qvlGame.contains(9));
}

void TestTableServices::linkMenus()
{
    QVLTableIndex index(2);
    // The testers watch the menus through the calls below and turn a wrong row count or a missing
    // insert or remove notice into a test failure.
    QAbstractItemModelTester tester1(&index.menu1, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester tester2(&index.menu2, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The text holds the menu's heading first and then pairs of title and link, divided by bars:
    // two pairs here.
    index.setupMenu1("Lobby Links|A|https://a|B|https://b");
    index.setupMenu1("Lobby Links|A|https://a|B|https://b");
    index.setupMenu2("Tournaments/Events|T|https://t");
    // The same text sent twice adds its two entries again, which makes four. The menu neither
    // replaces its rows nor drops duplicates.
    QCOMPARE(index.menu1.rowCount(), 4);
    // The name shown is the short "Links", not the heading "Lobby Links" that was sent. The second
    // menu likewise gives "Tours", while the friends menu keeps its heading.
    QCOMPARE(index.getMenu1Name(), QStringLiteral("Links"));
    QCOMPARE(index.menu2.rowCount(), 1);
    QCOMPARE(index.getMenu2Name(), QStringLiteral("Tours"));
    index.friendsMenu.setupFriendsMenu("Remove Friend|ann|1|bob|2");
    QCOMPARE(index.getRemoveFriendsMenuName(), QStringLiteral("Remove Friend"));
    // The table index's reset empties every menu and keeps the titles.
    index.reset();
    QCOMPARE(index.menu1.rowCount(), 0);
    QCOMPARE(index.menu2.rowCount(), 0);
    QCOMPARE(index.friendsMenu.rowCount(), 0);
    QCOMPARE(index.getMenu1Name(), QStringLiteral("Links"));
    QCOMPARE(index.getRemoveFriendsMenuName(), QStringLiteral("Remove Friend"));
}

void TestTableServices::updateModel()
{
    QVLTableIndex index(2);
    QAbstractItemModelTester tester(&index, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&index, &QAbstractItemModel::dataChanged);
    index.updateModel();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
    // The notice stops at row 100 although the index has 300 rows, so views are not told of the
    // later ones by this call.
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 100);
    index.updateMaxNumTables(20);
    changed.clear();
    index.updateModel();
    QCOMPARE(changed.count(), 1);
    // With 20 tables the end moves to the last row, 19. Without that limit the notice would name a
    // row the model does not have.
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 19);
}

QVL_LOBBY_TEST_MAIN(TestTableServices)
#include "tst_tableservices.moc"
