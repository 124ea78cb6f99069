// Several real clients, each in its own process, against the local site in this process: they
// log in, meet in a room, chat, become friends and talk privately, play a match by clicks to its
// end while a third one watches, in the rated room a match left half-played comes back, and one
// plays a bot match with a resignation and a double to its end.
#include "E2EClients.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Long enough for a busy two-core machine; the whole suite stays well under its ctest timeout.
constexpr int kStepMs = 60000;
constexpr int kMatchMs = 240000;
// The bot match after the double: up to two whole games, the bot's moves paced by its timers.
constexpr int kBotMatchMs = 400000;

} // namespace

class TestE2EPlay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roomChatFriendsAndAMatch();
    void ratedMatchComesBack();
    void botMatchToItsEnd();
    void roomsOfTwoSizes();
    void twoMatchesInARow();

private:
    E2EClient* client(const QString& nick, const QString& room, const QStringList& steps)
    {
        return rig.client(nick, room, steps, shots.isEmpty() ? QStringList() : QStringList{"--shots", shots});
    }
    // Writes every transcript on failure, so a red run says what each client saw.
    bool expect(E2EClient* c, const QString& prefix, int ms = kStepMs, int n = 1)
    {
        if (waitForLine(*c, prefix, ms, n))
            return true;
        qWarning().noquote() << rig.transcripts();
        return false;
    }
    void stopAll()
    {
        for (auto& c : rig.clients)
            c->say("bye");
        for (auto& c : rig.clients)
            QVERIFY2(waitForExit(*c, kStepMs), qPrintable(c->transcript()));
        for (auto& c : rig.clients)
            QVERIFY2(c->process.exitCode() == 0 && !c->failed(), qPrintable(c->transcript()));
        rig.clients.clear();
    }

    E2ESiteRig rig;
    QString shots;
};

void TestE2EPlay::init()
{
    QVERIFY(rig.makeFolders());
    // Pictures need a real display: under Xvfb, QVL_E2E_PLATFORM=xcb.
    rig.platform = qEnvironmentVariable("QVL_E2E_PLATFORM", "offscreen");
    QString error;
    QVERIFY2(rig.startSite(&error), qPrintable(error));
    // Pictures only when asked for (QVL_E2E_SHOTS names a folder).
    shots = qEnvironmentVariable("QVL_E2E_SHOTS");
}

void TestE2EPlay::cleanup()
{
    rig.stop();
}

// Alice and Bob meet in the plain room, chat, befriend each other and talk privately, then sit
// at table 1 and play a one-point match to its end; Carol watches the table.
void TestE2EPlay::roomChatFriendsAndAMatch()
{
    E2EClient* alice = client("Alice", "Social",
                              {"see:Bob",
                               "chat:Hello from Alice",
                               "expect:Hello from Bob",
                               "friend:Bob",
                               "online:Bob",
                               "pm:Bob:Psst Bob",
                               "expect:Psst Alice",
                               "shot:lobby-chat",
                               "friends",
                               "shot:friends",
                               "lobby",
                               "sit:1:1",
                               "taken:1:2",
                               "start",
                               "panel",
                               "length:1",
                               "shot:panel",
                               "ok",
                               "play:12",
                               "shot:game",
                               "play",
                               "wait:bye",
                               "quit"});
    E2EClient* bob =
        client("Bob", "Social",
               {"see:Alice", "chat:Hello from Bob", "expect:Hello from Alice", "friend:Alice", "online:Alice",
                "expect:Psst Bob", "pm:Alice:Psst Alice", "taken:1:1", "sit:1:2", "start", "play", "wait:bye", "quit"});
    QVERIFY(expect(alice, "OK saw Bob"));
    QVERIFY(expect(bob, "OK saw Alice"));
    QVERIFY(expect(alice, "OK shown Hello from Bob"));
    QVERIFY(expect(bob, "OK shown Hello from Alice"));
    QVERIFY(expect(alice, "OK online Bob"));
    QVERIFY(expect(bob, "OK online Alice"));
    QVERIFY(expect(bob, "OK shown Psst Bob"));
    QVERIFY(expect(alice, "OK shown Psst Alice"));
    // Seat 1 of the plain room gets the panel through the server's empty match-query answer.
    QVERIFY(expect(alice, "OK panel length=3"));
    QVERIFY(expect(alice, "OK match started length=1"));

    E2EClient* carol = client("Carol", "Social",
                              {"see:Alice", "see:Bob", "expect:Seat 1 - Alice", "expect:Seat 2 - Bob", "watch:1:1",
                               "follow", "score", "wait:bye", "quit"});
    QVERIFY(expect(carol, "OK saw Alice"));
    QVERIFY(expect(carol, "OK shown Seat 2 - Bob"));
    QVERIFY(expect(carol, "OK watching 1 1"));
    // The watcher follows the moves.
    QVERIFY(expect(carol, "OK board moving"));

    QVERIFY(expect(alice, "OK match over", kMatchMs));
    QVERIFY(expect(bob, "OK match over", kMatchMs));
    // Both sides agree on who won.
    const QString a = alice->line("OK match over");
    const QString b = bob->line("OK match over");
    QVERIFY2(a.contains("winner=Alice") != b.contains("winner=Bob"), qPrintable(a + " / " + b));
    // The watcher (at Alice's seat) ends with Alice's score.
    QVERIFY(expect(carol, "OK score"));
    QCOMPARE(carol->line("OK score").section(' ', 2), a.section("score=", 1));
    stopAll();
}

// A rated match is stored while it runs; both players leave, come back, sit down again and the
// match continues from where it was, without the panel.
void TestE2EPlay::ratedMatchComesBack()
{
    E2EClient* alice = client(
        "Alice", "Rated", {"see:Bob", "sit:1:1", "taken:1:2", "start", "panel", "ok", "play:8", "wait:bye", "quit"});
    E2EClient* bob = client("Bob", "Rated", {"see:Alice", "taken:1:1", "sit:1:2", "start", "play", "wait:bye", "quit"});
    QVERIFY(expect(alice, "OK match started length=3"));
    QVERIFY(expect(alice, "OK played 8"));
    bob->say("stop");
    QVERIFY(expect(bob, "OK stopped playing"));
    stopAll();
    QVERIFY(!QDir(rig.data->filePath("matches")).entryList(QDir::Files).isEmpty());

    // The site restarts on the same data folder: accounts and the stored match are still there,
    // and a wrong password is refused.
    QString error;
    QVERIFY2(rig.startSite(&error), qPrintable(error));
    E2EClient* impostor = new E2EClient("impostor", *rig.homes);
    rig.clients.push_back(std::unique_ptr<E2EClient>(impostor));
    impostor->start(QStringLiteral(QVL_E2E_CLIENT),
                    {"--nick", "Alice", "--password", "not-her-password", "--room", "Rated", "quit"}, rig.siteEnv());
    QVERIFY2(waitForExit(*impostor, kStepMs), qPrintable(impostor->transcript()));
    QCOMPARE(impostor->process.exitCode(), 1);
    QVERIFY2(impostor->has("FAIL site login:  (friends loginFailure"), qPrintable(impostor->transcript()));
    rig.clients.clear();

    alice = client("Alice", "Rated", {"see:Bob", "sit:1:1", "taken:1:2", "start", "restored", "wait:bye", "quit"});
    bob = client("Bob", "Rated", {"see:Alice", "taken:1:1", "sit:1:2", "start", "restored", "wait:bye", "quit"});
    QVERIFY(expect(alice, "OK restored"));
    QVERIFY(expect(bob, "OK restored"));
    QVERIFY(!alice->has("OK panel"));
    QCOMPARE(alice->line("OK restored").section(' ', 3), QString("length=3"));
    stopAll();
}

// Alone in the Bots room: the panel's bot row, a three-point match against the bot (its moves
// and answers come from the local relay) played to the end. Dora resigns the first game for one
// point and doubles in the second: without gnubg the relay accepts every resignation and takes
// every double, so the match goes on after both.
void TestE2EPlay::botMatchToItsEnd()
{
    E2EClient* dora = client(
        "Dora", "Bots",
        {"sit:1:1", "start", "panel", "bot", "length:3", "ok", "resign:1", "double", "play", "wait:bye", "quit"});
    QVERIFY(expect(dora, "OK bot match"));
    QVERIFY(expect(dora, "OK match started length=3"));
    QVERIFY(expect(dora, "OK resign accepted points=1 score=0-1"));
    QVERIFY(expect(dora, "OK double taken cube=2"));
    QVERIFY(expect(dora, "OK match over", kBotMatchMs));
    // The match went on after both offers: its end came in a later game, at three points.
    const QStringList score = dora->line("OK match over").section("score=", 1).split('-');
    QVERIFY2(score.size() == 2 && qMax(score[0].toInt(), score[1].toInt()) >= 3, qPrintable(dora->transcript()));
    // The only boxes were Dora's own two questions.
    for (const QString& l : dora->lines)
        QVERIFY2(!l.startsWith("BOX") || l.startsWith("BOX Do you want to resign?") ||
                     l.startsWith("BOX Cube Action Do you want to double the cube?"),
                 qPrintable(dora->transcript()));
    QVERIFY2(dora->has("BOX Do you want to resign?") && dora->has("BOX Cube Action"), qPrintable(dora->transcript()));
    stopAll();
}

// One member goes from the 100-table room to a 50-table room and back: each room shows its own
// tables, and a seat at the big room's last table is taken.
void TestE2EPlay::roomsOfTwoSizes()
{
    E2EClient* erin =
        client("Erin", "Social",
               {"tables:100", "room:Bots", "tables:50", "room:Social", "tables:100", "sit:100:1", "wait:bye", "quit"});
    QVERIFY(expect(erin, "OK tables 100"));
    QVERIFY(expect(erin, "OK entered Bots"));
    QVERIFY(expect(erin, "OK tables 50"));
    QVERIFY(expect(erin, "OK entered Social"));
    QVERIFY(expect(erin, "OK seated 100 1"));
    stopAll();
}

// Two matches in a row by the same two clients at one table: the first match's result stays on
// the board until Alice clicks, the click brings the panel, and the second match is played to its
// end, both sides agreeing on its winner.
void TestE2EPlay::twoMatchesInARow()
{
    E2EClient* alice = client("Alice", "Social",
                              {"see:Bob", "sit:1:1", "taken:1:2", "start", "panel", "length:1", "ok", "play", "panel",
                               "length:1", "ok", "play", "wait:bye", "quit"});
    E2EClient* bob =
        client("Bob", "Social", {"see:Alice", "taken:1:1", "sit:1:2", "start", "play", "play", "wait:bye", "quit"});
    QVERIFY(expect(alice, "OK match over", kMatchMs));
    QVERIFY(expect(alice, "OK panel length=1"));
    QVERIFY(expect(alice, "OK match started length=1", kStepMs, 2));
    QVERIFY(expect(alice, "OK match over", kMatchMs, 2));
    QVERIFY(expect(bob, "OK match over", kMatchMs, 2));
    const QString a = alice->lines.filter(QRegularExpression("^OK match over")).last();
    const QString b = bob->lines.filter(QRegularExpression("^OK match over")).last();
    QVERIFY2(a.contains("winner=Alice") != b.contains("winner=Bob"), qPrintable(rig.transcripts()));
    stopAll();
}

QTEST_GUILESS_MAIN(TestE2EPlay)
#include "tst_e2e_play.moc"
