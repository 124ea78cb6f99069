// The host services that go through the lobby connection, against the loopback test server on
// 127.0.0.1: what the server receives from each service for the game's table, under the
// permission words that allow and refuse it; the stored-match flag by lobby type; random numbers
// asked for and answered with their tag; and nothing at all once the session is gone.
#include "FakeHost.h"
#include "FileTransfer.h"
#include "LobbySession.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"

#include <QJsonArray>
#include <QTest>

#include <functional>
#include <memory>

namespace
{
// The expected lines below write this user id out as 1001, so the two have to agree.
constexpr uint32_t kMe = LobbySession::kMe;
// Each game that must send is given this table number, which then shows up as 17 among the longs
// or shorts the server receives.
constexpr int kTable = 17;

int kIds[2] = {1001, 1002};
short kScores[2] = {5, 3};
// Three characters and a NUL, so four bytes. A length of 0 sends all four, while a length of 2 or
// 3 sends just that many bytes and no NUL.
char kAbc[] = "abc";

using Session = LobbySession;

// One service call paired with the lines the server must have received after it.
struct ServiceRow {
    const char* name;
    // Bits of the permission word, any one of which is enough to allow the call; 0 means the call
    // needs no permission.
    uint32_t needAny;
    std::function<void(VelmorGame&)> call;
    // These lines go through Session::expand before they are compared, which is why they can hold
    // marks such as %S and %D.
    QStringList expected;
};

// Builds the table that servicesUnderPermissionWords runs through. A new service gets its coverage
// from a row here, with no change to the loop.
QList<ServiceRow> serviceRows()
{
    using G = VelmorGame;
    // Numbers are expected in decimal, so 0x105 reads as 261 and 0x10C as 268. The figures after
    // the bar are byte counts of the strings: "select é" is 9 bytes in UTF-8 and 10 with its NUL,
    // and "me","gl" give 3,3.
    return {
        {"SendGameMsg with the text and its NUL",
         0x6,
         [](G& g) { g.SendGameMsg(0x105, 7, kAbc, 0); },
         {"CM_GAME_MESSAGE strings=\"abc\" longs=261,7 shorts=17 to=17 kind=0x2 |4"}},
        {"SendGameMsg of len bytes",
         0x6,
         [](G& g) { g.SendGameMsg(3, 1, kAbc, 2); },
         {"CM_GAME_MESSAGE strings=\"ab\" longs=3,1 shorts=17 to=17 kind=0x2 |2"}},
        {"SendGameMsg2 to one user",
         0x6,
         [](G& g) { g.SendGameMsg2(42, 0x10C, 9, kAbc, 0); },
         {"CM_GAME_MESSAGE strings=\"abc\" longs=268,9 shorts=17 to=42 kind=0x0 |4"}},
        {"SendChat",
         0x8,
         [](G& g) { g.SendChat("gl"); },
         {"CM_TABLE_CHAT strings=\"me\",\"gl\" longs=1001,5 shorts=6,17 long64s=\"%D\" to=17 kind=0x2 |3,3"}},
        {"GetNewRandomNumbers",
         0,
         [](G& g) { g.GetNewRandomNumbers(6, 99); },
         {"CM_GET_RANDOM_NUMBERS longs=17,6,99 to=%S kind=0x0"}},
        {"MatchStart",
         0x4,
         [](G& g) { g.MatchStart(2, kIds, 9); },
         {"CM_MATCH_START longs=1001,1002 shorts=17,9 to=%S kind=0x0"}},
        {"MatchCancel",
         0x4,
         [](G& g) { g.MatchCancel(2, kIds); },
         {"CM_MATCH_CANCELLED longs=1001,1002 shorts=17 to=%S kind=0x0"}},
        {"MatchFinished",
         0x4,
         [](G& g) { g.MatchFinished(2, kIds, kScores, 9); },
         {"CM_MATCH_FINISHED longs=1001,1002 shorts=17,9,5,3 to=%S kind=0x0"}},
        {"MatchSave outside a lobby of type 0x40",
         0x4,
         [](G& g) { g.MatchSave(2, kIds, 4, 3, kAbc); },
         {"CM_MATCH_SAVE strings=\"abc\" longs=1001,1002 shorts=17,4,0 to=%S kind=0x0 |3"}},
        {"MatchRestore",
         0x4,
         [](G& g) { g.MatchRestore(2, kIds); },
         {"CM_MATCH_RESTORE longs=1001,1002 shorts=17 to=%S kind=0x0"}},
        {"MatchQuery", 0x4, [](G& g) { g.MatchQuery(8); }, {"CM_MATCH_QUERY longs=8 shorts=17 to=%S kind=0x0"}},
        {"MatchComplete",
         0x4,
         [](G& g) { g.MatchComplete(2, kIds, kScores); },
         {"CM_MATCH_COMPLETE longs=1001,1002 shorts=17,0,5,3 to=%S kind=0x0"}},
        {"ReportScore",
         0,
         [](G& g) { g.ReportScore(const_cast<char*>("3-1")); },
         {"CM_REPORT_SCORE strings=\"3-1\" shorts=17 to=0 kind=0x1 |4"}},
        {"ReportResult",
         0,
         [](G& g) { g.ReportResult(const_cast<char*>("won")); },
         {"CM_REPORT_RESULT strings=\"won\" shorts=17 to=%S kind=0x0 |4"}},
        {"SetChair", 0, [](G& g) { g.SetChair(1, 2); }, {"CM_SET_CHAIR longs=1,2 shorts=17 to=0 kind=0x1"}},
        {"MovePlayerAtTable",
         0,
         [](G& g) { g.MovePlayerAtTable(1, 2); },
         {"CM_MOVE_PLAYER_AT_TABLE longs=17,1,2 to=%S kind=0x0"}},
        {"CallDatabase as UTF-8",
         0,
         [](G& g) { g.CallDatabase(QStringLiteral("select \u00e9"), 4); },
         {"CM_CALL_DATABASE strings=\"select \u00c3\u00a9\" longs=17,1001 shorts=4 to=%S kind=0x0 |10"}},
    };
}
} // namespace

class TestGameServices : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, and cleanup also runs when a check
    // has made the function return early.
    void init();
    void cleanup();
    void servicesUnderPermissionWords();
    void matchSaveFlagFollowsTheLobbyType();
    void randomNumbersComeBackWithTheirTag();
    void lobbyFactsFromTheConnection();
    void nothingWithoutAConnection();

private:
    // Owns the provider that the global qvlImageProvider points at while a test runs.
    std::unique_ptr<QVLImageProvider> provider;
};

void TestGameServices::init()
{
    provider.reset(new QVLImageProvider);
    // Published before the test body builds its ProbeGame, so a game always starts with a provider
    // in place.
    qvlImageProvider = provider.get();
}

void TestGameServices::cleanup()
{
    qvlGame.clear();
    provider.reset();
}

// Runs every row under each word that permissionWords gives for it, so both the allowed and the
// refused side of a permission are tried over one session.
void TestGameServices::servicesUnderPermissionWords()
{
    Session s;
    QVERIFY(s.ok);
    FakeHost host;
    host.comm = &s.comm;
    // The SendChat row expects this 5 as its second long, after the user id.
    host.fontKey = 5;
    ProbeGame game;
    game.tableNumber = kTable;
    for (const ServiceRow& row : serviceRows()) {
        for (uint32_t word : QVL_RoleRig::permissionWords(row.needAny)) {
            // The word has to be in force before the call, or the result would belong to the
            // previous word.
            QVERIFY(s.setPermissions(word));
            // With needAny 0x6, a word of 0x2 shares a bit and allows the call, while 0x8 & 0x6 is
            // 0 and refuses it.
            const bool allowed = !row.needAny || (word & row.needAny);
            const QStringList got = s.received([&] { row.call(game); });
            // A refused service must send nothing at all, so the server's list has to be empty and
            // not merely different.
            const QStringList want = allowed ? s.expand(row.expected) : QStringList();
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 under 0x%2:\n  got  %3\n  want %4")
                                                 .arg(row.name)
                                                 .arg(word, 0, 16)
                                                 .arg(got.join("; "), want.join("; "))));
        }
    }
}

void TestGameServices::matchSaveFlagFollowsTheLobbyType()
{
    Session s;
    QVERIFY(s.ok);
    // MatchSave needs bit 0x4; without it nothing would be sent and the flag could not be seen.
    QVERIFY(s.setPermissions(0x4));
    FakeHost host;
    host.comm = &s.comm;
    ProbeGame game;
    game.tableNumber = kTable;
    // The starting type has to lack bit 0x40 for the first half to mean anything: 0x210 & 0x40 is
    // 0.
    QCOMPARE(GetLobbyType(), 0x210u);
    // QString::arg replaces only numbered marks, so %1 takes the flag and %S stays for expand to
    // fill in.
    const QString saved = "CM_MATCH_SAVE strings=\"abc\" longs=1001,1002 shorts=17,4,%1 to=%S kind=0x0 |3";
    QCOMPARE(s.received([&] { game.MatchSave(2, kIds, 4, 3, kAbc); }), s.expand({saved.arg(0)}));

    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_L(CM_SET_LOBBY_TYPE, 0x40); }, BT_ROOM));
    // The new type arrives through the socket, so the test waits for its callback before it reads
    // the type or saves again.
    QVERIFY(s.rig.until([&] { return s.cb.log.count("Rcv_SetLobbyType") == 1; }));
    QVERIFY(GetLobbyType() & 0x40);
    // The same call with the same arguments now carries 1 as its third short, so the flag comes
    // from the lobby type and not from the caller.
    QCOMPARE(s.received([&] { game.MatchSave(2, kIds, 4, 3, kAbc); }), s.expand({saved.arg(1)}));
}

void TestGameServices::randomNumbersComeBackWithTheirTag()
{
    Session s;
    QVERIFY(s.ok);
    FakeHost host;
    host.comm = &s.comm;
    ProbeGame game;
    game.tableNumber = kTable;
    // The tag travels as a plain long: 0xBEEF is 48879 in decimal.
    QCOMPARE(s.received([&] { game.GetNewRandomNumbers(3, 0xBEEF); }),
             s.expand({"CM_GET_RANDOM_NUMBERS longs=17,3,48879 to=%S kind=0x0"}));
    // The server's answer carries the table, the user, the tag and the numbers.
    const uint32_t numbers[3] = {7, 0xFFFFFFFFu, 12345};
    // 0xFFFFFFFF is among the numbers to show that they stay unsigned on the way: it must come out
    // as 4294967295, not -1.
    QVERIFY(s.rig.push([&](QVL_Packet& p) {
        p.NewCommand()->SetCommand_3LAL(CM_HERE_ARE_RANDOM_NUMBERS, kTable, kMe, 0xBEEF, 3, numbers);
    }));
    QVERIFY(s.rig.until([&] { return s.cb.log.count("Rcv_HereAreRandomNumbers") == 1; }));
    // The tag is third in the packet but last in the callback, after the count and the numbers.
    QCOMPARE(s.cb.log.last("Rcv_HereAreRandomNumbers")->toString(),
             QStringLiteral("Rcv_HereAreRandomNumbers(17, 1001, 3, [7, 4294967295, 12345], 48879)"));
}

void TestGameServices::lobbyFactsFromTheConnection()
{
    Session s;
    QVERIFY(s.ok);
    FakeHost host;
    ProbeGame game;
    QCOMPARE(game.getLobbyName(), QString());
    // The game was built before the connection was set, so the name must be looked up at the time
    // of the call and not kept from construction.
    host.comm = &s.comm;
    QCOMPARE(game.getLobbyName(), QStringLiteral("Backgammon 1"));
}

void TestGameServices::nothingWithoutAConnection()
{
    // The session stopped: the host link has no connection any more, and no service reaches one.
    Session s;
    QVERIFY(s.ok);
    // Every permission bit is on, so the silence below can't be put down to a refused permission.
    QVERIFY(s.setPermissions(0xFFFFFFFFu));
    FakeHost host;
    ProbeGame game;
    game.tableNumber = kTable;
    // The session object itself is still up and listening, so a service that did find a way to the
    // server would show in this list.
    const QStringList got = s.received([&] {
        game.SendGameMsg(1, 2, kAbc, 0);
        game.SendGameMsg2(42, 1, 2, kAbc, 0);
        game.SendChat("x");
        game.GetNewRandomNumbers(1, 1);
        game.MatchSave(2, kIds, 4, 3, kAbc);
        game.MatchQuery(1);
        game.ReportScore(kAbc);
        game.CallDatabase("q", 1);
        game.AddChat("BGServer", "line", QString(), 0, false, false, false);
    });
    QCOMPARE(got, QStringList());
    QCOMPARE(GetLobbyType(), 0u);
    // AddChat is aimed at the host and not the server, so its silence has to be checked in the
    // host's own record.
    QVERIFY(host.calls.isEmpty());
}

// Q_OBJECT classes declared in a .cpp need their generated moc code included in that same file,
// after the class.
QTEST_MAIN(TestGameServices)
#include "tst_gameservices.moc"
