// The lobby servers of the local site against the lobby protocol role on 127.0.0.1: login and room
// entry, the population, chat, seats and their refusals, game messages, random numbers, stored
// matches across a restart, wrong passwords, a malformed packet that closes one connection only, the
// rates and longest texts of relayed lines, and members who stall or never read.
#include "LocalAccounts.h"
#include "LocalMatchStore.h"
#include "LocalSiteTestKit.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_LobbyComm.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpSocket>

namespace
{
constexpr int kBots = 0, kSocial = 1, kRated = 2;

// Records whether a match-query answer came with a list at all.
class LobbyRecorder : public QVL_RecordingLobbyCallback
{
public:
    void Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids) override
    {
        queryHadList = ids != nullptr;
        QVL_RecordingLobbyCallback::Rcv_MatchQuery(table, value, count, ids);
    }
    bool queryHadList = false;
};

// The lobby role with a way past its own sender rules (the sound cool-down), as a flooding client goes.
class RawLobbyComm : public QVL_LobbyComm
{
public:
    using QVL_LobbyComm::QVL_LobbyComm;
    void sendRaw(uint32_t to, uint8_t kind, const std::function<void(QVL_Cmd*)>& fill)
    {
        fill(BeginCommand(to, kind));
        SendOutPacket();
    }
};

struct Player {
    ~Player()
    {
        if (loop)
            loop->remove(comm.get());
    }
    LobbyRecorder cb;
    std::unique_ptr<RawLobbyComm> comm{new RawLobbyComm(&cb)};
    LocalSiteLoop* loop = nullptr; // polls the comm until the player goes
    uint32_t id() const { return comm->GetMyId(); }
};
} // namespace

class TestLocalSiteLobby : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_Dir;
    std::unique_ptr<LocalSite> m_Site;
    std::unique_ptr<LocalSiteLoop> m_Loop;

    void startSite()
    {
        m_Site.reset(new LocalSite(LocalTestConfig(m_Dir->path())));
        QString error;
        QVERIFY2(m_Site->Start(&error), qPrintable(error));
        if (m_Loop)
            m_Loop->setSite(m_Site.get());
        else
            m_Loop.reset(new LocalSiteLoop(m_Site.get()));
    }

    // Logs in, enters the room and waits for the room's initialization notice.
    void enter(Player& p, const char* nick, int room, const char* password = "pw")
    {
        m_Loop->add(p.comm.get());
        p.loop = m_Loop.get();
        QCOMPARE(p.comm->InitComm(nick, password, 1, "127.0.0.1", m_Site->Room(room).Port(), "0A1B2C3D4E5F", 7), 0);
        QVERIFY(m_Loop->until([&] { return p.cb.log.count("InitializeLobby") > 0; }));
        p.comm->Snd_Ask2EnterRoom(0);
        QVERIFY(m_Loop->until([&] { return p.cb.log.count("Msg_LobbyInitialized") > 0; }));
    }
    // Alice and Bob in the room, at seats 1 and 2 of the table: true once Alice has seen Bob sit.
    bool seatPair(Player& alice, Player& bob, int room, int table)
    {
        enter(alice, "alice", room);
        enter(bob, "bob", room);
        alice.comm->Snd_SitAtTable(table, 1);
        bob.comm->Snd_SitAtTable(table, 2);
        return m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_SitAtTable(%1, %2, 2)").arg(bob.id()).arg(table)); });
    }

    void leave(Player& p)
    {
        m_Loop->remove(p.comm.get());
        p.loop = nullptr;
        p.comm.reset();
    }

    // Everything the player sent before has been handled, and all the server sent him before has
    // arrived, once his request's answer is back.
    bool handled(Player& p)
    {
        const int before = p.cb.log.count("Rcv_HereAreRandomNumbers");
        p.comm->Snd_GetNewRandomNumbers(3, 1, 1);
        return m_Loop->until([&] { return p.cb.log.count("Rcv_HereAreRandomNumbers") > before; });
    }

    // The kinds of lines relayed to the room or a table, as a flooding client sends them (seated at
    // table 3); seat notices are a watch of table 5 and its end by turns, the text left out.
    enum { kRoomChat, kTableChat, kSound, kScore, kSeat, kRelayedKinds };
    static constexpr const char* kRelayedNames[kRelayedKinds] = {"room chat", "table chat", "table sound",
                                                                 "score report", "seat notice"};
    static int relayLimit(int kind)
    {
        const int limits[kRelayedKinds] = {LocalServerBase::kChatLines, LocalServerBase::kChatLines,
                                           LocalServerBase::kSoundLines, LocalServerBase::kScoreLines,
                                           LocalServerBase::kNoticeLines};
        return limits[kind];
    }
    // The longest text of the kind (0: it has none).
    static int longestText(int kind)
    {
        const int longest[kRelayedKinds] = {LocalServerBase::kMaxLineBytes, LocalServerBase::kMaxLineBytes,
                                            LocalServerBase::kMaxSoundBytes, LocalServerBase::kMaxScoreBytes, 0};
        return longest[kind];
    }
    static void sendRelayed(Player& p, int kind, const QByteArray& text)
    {
        if (kind == kSeat) {
            // Past the client's sit cool-down.
            const bool sit = text.size() % 2 == 0;
            p.comm->sendRaw(0, BT_ROOM, [&](QVL_Cmd* c) {
                if (sit)
                    c->SetCommand_L2W(CM_SIT_AT_TABLE, p.id(), 5, uint16_t(uint8_t(int8_t(-1))));
                else
                    c->SetCommand_LW(CM_UNSIT_AT_TABLE, p.id(), 5);
            });
            return;
        }
        const QByteArray nick = p.comm->Get_MyNick() ? QByteArray(p.comm->Get_MyNick()) : QByteArray();
        switch (kind) {
        case kRoomChat:
            p.comm->Snd_Chat(text.constData(), 5);
            break;
        case kTableChat:
            p.comm->Snd_TableChat(text.constData(), 5, 3);
            break;
        case kSound:
            p.comm->sendRaw(3, BT_TABLE, [&](QVL_Cmd* c) {
                c->SetCommand_2SX2L2W(CM_TABLE_SOUND, nick.constData(), text.constData(), 0, p.id(), 4, 0, 3);
            });
            break;
        default:
            p.comm->Snd_ReportScore(3, const_cast<char*>(text.constData()));
            break;
        }
    }
    // Lines of the kind from the sender, text of the length, that reached the receiver.
    static int relayedTo(Player& receiver, Player& sender, int kind, int length)
    {
        if (kind == kSeat)
            return Seen(receiver.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 5,").arg(sender.id())) +
                   Seen(receiver.cb.log, QStringLiteral("Rcv_UnsitAtTable(%1, 5)").arg(sender.id()));
        const char* name = kind == kRoomChat    ? "Rcv_AddNewChat"
                           : kind == kTableChat ? "Rcv_Add_New_Table_Chat"
                           : kind == kSound     ? "Rcv_Add_New_Table_Sound"
                                                : "Rcv_ReportScore";
        const int textArg = kind == kRoomChat ? 2 : kind == kScore ? 1 : 3;
        int n = 0;
        for (const QVL_RecordedCall& call : receiver.cb.log.calls()) {
            if (call.name != name)
                continue;
            const bool fromSender = kind == kScore || call.args[kind == kRoomChat ? 0 : 1].toUInt() == sender.id();
            n += fromSender && call.args[textArg].toByteArray().size() == length;
        }
        return n;
    }

private slots:
    void init()
    {
        m_Dir.reset(new QTemporaryDir);
        QVERIFY(m_Dir->isValid());
        startSite();
    }

    void cleanup()
    {
        m_Loop.reset();
        m_Site.reset();
        m_Dir.reset();
    }

    void loginGivesRoomInformationAndPopulation_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<uint32_t>("lobbyType");
        QTest::addColumn<uint32_t>("tables");
        QTest::newRow("bots") << kBots << QByteArray("BP,MC,PA") << 0x10u << 50u;
        QTest::newRow("plain") << kSocial << QByteArray() << 0x10u << 100u;
        QTest::newRow("rated") << kRated << QByteArray() << 0x100u << 50u;
    }
    void loginGivesRoomInformationAndPopulation()
    {
        QFETCH(int, room);
        QFETCH(QByteArray, options);
        QFETCH(uint32_t, lobbyType);
        QFETCH(uint32_t, tables);
        Player alice, bob;
        enter(alice, "alice", room);
        enter(bob, "bob", room);
        QCOMPARE(QByteArray(alice.comm->Get_GameParm() ? alice.comm->Get_GameParm() : ""), options);
        QCOMPARE(alice.comm->Get_LobbyType(), lobbyType);
        QCOMPARE(alice.comm->Get_TablesPerRoom(), tables);
        // Chat, sit, start and play; no moderation bits for an ordinary member.
        QCOMPARE(alice.comm->Get_Permissions() & 0xF, 0xFu);
        QCOMPARE(alice.comm->Get_Permissions() & 0x2000, 0u);
        QVERIFY(alice.id() != bob.id());
        // Each sees the other in the population; the first in sees the second arrive.
        QVERIFY(
            m_Loop->until([&] { return Seen(alice.cb.log, QStringLiteral("UserEnter(%1, \"bob\"").arg(bob.id())); }));
        QVERIFY(Seen(bob.cb.log, QStringLiteral("UserEnter(%1, \"alice\"").arg(alice.id())));
        QCOMPARE(m_Site->Room(room).Population(), 2);
    }

    void staffSwitchAddsModerationBits()
    {
        m_Site->Accounts().setStaffNick("Boss");
        Player boss;
        enter(boss, "boss", kSocial);
        QVERIFY(boss.comm->Get_Permissions() & 0x2000);
        QVERIFY(boss.comm->Get_Permissions() & 0x10000);
    }

    void chatSeatsStartAndGameMessages()
    {
        Player alice, bob, carol;
        enter(alice, "alice", kSocial);
        enter(bob, "bob", kSocial);
        enter(carol, "carol", kSocial);

        // Room chat shows only on the echo, which the sender gets too.
        QVERIFY(alice.comm->Snd_Chat("hello room", 5) >= 0);
        const QString line = QStringLiteral("Rcv_AddNewChat(%1, \"alice\", \"hello room\", 5").arg(alice.id());
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, line) && Seen(bob.cb.log, line) && Seen(carol.cb.log, line); }));

        alice.comm->Snd_SitAtTable(3, 1);
        bob.comm->Snd_SitAtTable(3, 2);
        carol.comm->Snd_SitAtTable(3, -1); // watches seat 1
        const QString aliceSits = QStringLiteral("Rcv_SitAtTable(%1, 3, 1)").arg(alice.id());
        const QString bobSits = QStringLiteral("Rcv_SitAtTable(%1, 3, 2)").arg(bob.id());
        const QString carolWatches = QStringLiteral("Rcv_SitAtTable(%1, 3, 255)").arg(carol.id());
        QVERIFY(m_Loop->until([&] {
            return Seen(carol.cb.log, aliceSits) && Seen(carol.cb.log, bobSits) && Seen(alice.cb.log, carolWatches);
        }));
        QCOMPARE(m_Site->Room(kSocial).PositionOf(3, carol.id()), -1);

        // What a real server refuses: a taken seat, a table out of range.
        QTest::qWait(1100); // the client's own sit cool-down does not hold back a refused sit
        carol.comm->Snd_SitAtTable(3, 2);
        carol.comm->Snd_SitAtTable(101, 1);
        alice.comm->Snd_Chat("marker", 5);
        QVERIFY(m_Loop->until([&] {
            return Seen(carol.cb.log, QStringLiteral("Rcv_AddNewChat(%1, \"alice\", \"marker\"").arg(alice.id()));
        }));
        QCOMPARE(Seen(alice.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 3, 2)").arg(carol.id())), 0);
        QCOMPARE(Seen(alice.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 101").arg(carol.id())), 0);
        QCOMPARE(m_Site->Room(kSocial).PositionOf(3, bob.id()), 2);

        // The start-game echo reaches the starter too.
        alice.comm->Snd_ThumbsUpAtTable(3, 1);
        alice.comm->Snd_StartGameAtTable(3, 1);
        const QString start = QStringLiteral("Rcv_StartGameAtTable(%1, 3, 1)").arg(alice.id());
        QVERIFY(m_Loop->until([&] { return Seen(alice.cb.log, start) && Seen(bob.cb.log, start); }));
        QVERIFY(Seen(bob.cb.log, QStringLiteral("Rcv_ThumbsUpAtTable(%1, 3, 1)").arg(alice.id())));

        // A table game message goes to everyone at the table, the sender included, with the sender's id.
        char move[] = "move 8/5 6/5";
        alice.comm->Snd_GameMessage(3, 5, 1234, move, 0);
        const QString msg = QStringLiteral("Rcv_GameMsg(3, %1, 5, 1234, \"move 8/5 6/5\\x00\"").arg(alice.id());
        QVERIFY(
            m_Loop->until([&] { return Seen(alice.cb.log, msg) && Seen(bob.cb.log, msg) && Seen(carol.cb.log, msg); }));
        // One addressed to a player reaches that player only.
        char note[] = "to alice";
        bob.comm->Snd_GameMessage2(alice.id(), 3, 9, 1, note, 0);
        const QString direct = QStringLiteral("Rcv_GameMsg(3, %1, 9, 1").arg(bob.id());
        QVERIFY(m_Loop->until([&] { return Seen(alice.cb.log, direct) > 0; }));
        QCOMPARE(Seen(carol.cb.log, direct) + Seen(bob.cb.log, direct), 0);

        // Table chat stays at the table.
        Player dave;
        enter(dave, "dave", kSocial);
        bob.comm->Snd_TableChat("good luck", 5, 3);
        const QString tableLine = QStringLiteral("Rcv_Add_New_Table_Chat(3, %1, \"bob\", \"good luck\"").arg(bob.id());
        QVERIFY(m_Loop->until([&] { return Seen(carol.cb.log, tableLine) && Seen(bob.cb.log, tableLine); }));
        QCOMPARE(Seen(dave.cb.log, tableLine), 0);

        // The server's random numbers go to the one who asked, with its tag.
        alice.comm->Snd_GetNewRandomNumbers(3, 2, 101);
        QVERIFY(m_Loop->until([&] { return alice.cb.log.count("Rcv_HereAreRandomNumbers") > 0; }));
        const QVL_RecordedCall* numbers = alice.cb.log.last("Rcv_HereAreRandomNumbers");
        QCOMPARE(numbers->args[1].toUInt(), alice.id());
        QCOMPARE(numbers->args[2].toInt(), 2);
        QCOMPARE(numbers->args[4].toUInt(), 101u);
        QCOMPARE(bob.cb.log.count("Rcv_HereAreRandomNumbers"), 0);

        // A player who drops leaves the seat free: the room hears the leave and the exit.
        const uint32_t bobId = bob.id();
        leave(bob);
        QVERIFY(m_Loop->until([&] {
            return Seen(alice.cb.log, QStringLiteral("Rcv_UnsitAtTable(%1, 3)").arg(bobId)) &&
                   Seen(alice.cb.log, QStringLiteral("UserExit(%1").arg(bobId));
        }));
        QCOMPARE(m_Site->Room(kSocial).TableAt(3)->seats[1], 0u);
        carol.comm->Snd_SitAtTable(3, 2);
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 3, 2)").arg(carol.id())); }));
    }

    // Seat options travel only from the seated player for his own seat, chair settings only from a
    // player seated at that table.
    void claimsForSomeoneElseAreNotRelayed()
    {
        Player alice, bob, carol, dave;
        enter(alice, "alice", kSocial);
        enter(bob, "bob", kSocial);
        enter(carol, "carol", kSocial);
        enter(dave, "dave", kSocial);
        alice.comm->Snd_SitAtTable(3, 1);
        bob.comm->Snd_SitAtTable(3, 2);
        carol.comm->Snd_SitAtTable(3, -1);
        QVERIFY(m_Loop->until([&] {
            return Seen(dave.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 3, 255)").arg(carol.id())) &&
                   Seen(dave.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 3, 2)").arg(bob.id()));
        }));

        dave.comm->Snd_OptionsChanged(alice.id(), 3, 1, 1, 1);  // at no seat, for alice
        carol.comm->Snd_OptionsChanged(carol.id(), 3, 1, 1, 1); // a watcher, for the seat he watches
        bob.comm->Snd_OptionsChanged(alice.id(), 3, 1, 1, 1);   // seated, for alice's seat
        bob.comm->Snd_OptionsChanged(bob.id(), 3, 1, 1, 1);     // his own id, alice's seat
        dave.comm->Snd_SetChair(3, 1, 0);
        carol.comm->Snd_SetChair(3, 1, 0);
        alice.comm->Snd_OptionsChanged(alice.id(), 3, 1, 4, 1);
        alice.comm->Snd_SetChair(3, 2, 0);
        const QString own = QStringLiteral("Rcv_OptionsChanged(%1, %1, 3, 1, 4)").arg(alice.id());
        const QString chair = QStringLiteral("Rcv_SetChair(%1, 3, 2, 0)").arg(alice.id());
        QVERIFY(m_Loop->until([&] { return Seen(dave.cb.log, own) && Seen(dave.cb.log, chair); }));
        QCOMPARE(dave.cb.log.count("Rcv_OptionsChanged"), 1);
        QCOMPARE(dave.cb.log.count("Rcv_SetChair"), 1);
        QCOMPARE(m_Site->Room(kSocial).TableAt(3)->options[0], uint16_t(4));
    }

    void storedMatchesAreQueriedRestoredAndKeptOverARestart()
    {
        {
            Player alice, bob;
            enter(alice, "alice", kSocial);
            enter(bob, "bob", kSocial);
            alice.comm->Snd_SitAtTable(4, 1);
            bob.comm->Snd_SitAtTable(4, 2);
            QVERIFY(m_Loop->until(
                [&] { return Seen(bob.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 4, 1)").arg(alice.id())); }));
            QVERIFY(m_Loop->until(
                [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 4, 2)").arg(bob.id())); }));

            // Nothing stored: the query is answered all the same, with a list that names no pair (an empty
            // list would reach the game as none, and seat 1 would never see the match-start panel).
            alice.comm->Snd_MatchQuery(4, alice.id());
            QVERIFY(m_Loop->until([&] { return alice.cb.log.count("Rcv_MatchQuery") == 1; }));
            QCOMPARE(alice.cb.log.last("Rcv_MatchQuery")->toString(),
                     QStringLiteral("Rcv_MatchQuery(4, %1, 2, [0, 0])").arg(alice.id()));
            QVERIFY(alice.cb.queryHadList);

            unsigned int ids[2] = {qMin(alice.id(), bob.id()), qMax(alice.id(), bob.id())};
            QByteArray block(2080, '\0');
            block.replace(936, 5, "alice");
            alice.comm->Snd_MatchSave(4, 2, ids, 5, 0, block.size(), block.data());
            alice.comm->Snd_MatchQuery(4, alice.id());
            const QString listed =
                QStringLiteral("Rcv_MatchQuery(4, %1, 2, [%2, %3])").arg(alice.id()).arg(ids[0]).arg(ids[1]);
            QVERIFY(m_Loop->until([&] { return Seen(alice.cb.log, listed) > 0; }));
            // A third member cannot store or restore a match of others.
            Player eve;
            enter(eve, "eve", kSocial);
            eve.comm->Snd_MatchRestore(4, 2, ids);
            eve.comm->Snd_MatchQuery(4, eve.id());
            QVERIFY(m_Loop->until([&] { return eve.cb.log.count("Rcv_MatchQuery") == 1; }));
            QCOMPARE(eve.cb.log.count("Rcv_RestoreMatch"), 0);
        }
        // Both programs restart: the match is still there, named by the ids only.
        QVERIFY(QDir(m_Dir->filePath("matches")).entryList(QDir::Files).size() == 1);
        QVERIFY(!QDir(m_Dir->filePath("matches")).entryList(QDir::Files).first().contains("alice"));
        m_Site.reset();
        startSite();
        Player alice, bob;
        QVERIFY(seatPair(alice, bob, kRated, 7));
        unsigned int ids[2] = {qMin(alice.id(), bob.id()), qMax(alice.id(), bob.id())};
        // The restore answer goes to everyone at the table.
        alice.comm->Snd_MatchRestore(7, 2, ids);
        QVERIFY(m_Loop->until(
            [&] { return alice.cb.log.count("Rcv_RestoreMatch") && bob.cb.log.count("Rcv_RestoreMatch"); }));
        const QVL_RecordedCall* restored = bob.cb.log.last("Rcv_RestoreMatch");
        QCOMPARE(restored->args[4].toInt(), 2080);
        QCOMPARE(restored->args[5].toByteArray().mid(936, 5), QByteArray("alice"));
        QCOMPARE(restored->args[3].toInt(), 5);
        // A finished match is gone; a restore then answers with an empty block.
        unsigned short scores[2] = {5, 2};
        alice.comm->Snd_MatchComplete(7, 2, ids, scores);
        alice.comm->Snd_MatchRestore(7, 2, ids);
        QVERIFY(m_Loop->until([&] { return alice.cb.log.count("Rcv_RestoreMatch") == 2; }));
        QCOMPARE(alice.cb.log.last("Rcv_RestoreMatch")->args[4].toInt(), 0);
        QVERIFY(QDir(m_Dir->filePath("matches")).entryList(QDir::Files).isEmpty());
    }

    void aSaveAfterTheMatchEndStoresNothing_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("match complete") << true;
        QTest::newRow("match finished") << false;
    }

    // The two clients' last messages of a match reach the site in either order: a save that comes
    // after the match's end is not kept, until the pair's next match starts.
    void aSaveAfterTheMatchEndStoresNothing()
    {
        QFETCH(bool, complete);
        Player alice, bob;
        QVERIFY(seatPair(alice, bob, kSocial, 5));
        unsigned int ids[2] = {qMin(alice.id(), bob.id()), qMax(alice.id(), bob.id())};
        unsigned short places[2] = {1, 2};
        QByteArray block(2080, '\0');
        auto storedBytes = [&](QVL_LobbyComm* who) {
            const int before = alice.cb.log.count("Rcv_RestoreMatch");
            who->Snd_MatchRestore(5, 2, ids);
            if (!m_Loop->until([&] { return alice.cb.log.count("Rcv_RestoreMatch") > before; }))
                return -1;
            return alice.cb.log.last("Rcv_RestoreMatch")->args[4].toInt();
        };
        auto end = [&] {
            if (complete)
                alice.comm->Snd_MatchComplete(5, 2, ids, places);
            else
                alice.comm->Snd_MatchFinished(5, 2, ids, places, 3);
        };

        bob.comm->Snd_MatchSave(5, 2, ids, 3, 0, block.size(), block.data());
        QCOMPARE(storedBytes(bob.comm.get()), 2080);
        end();
        QCOMPARE(storedBytes(alice.comm.get()), 0);
        // Bob's last save, sent before Alice's report, arrives after it.
        bob.comm->Snd_MatchSave(5, 2, ids, 3, 0, block.size(), block.data());
        QCOMPARE(storedBytes(bob.comm.get()), 0);
        QVERIFY(QDir(m_Dir->filePath("matches")).entryList(QDir::Files).isEmpty());
        // The pair's next match is stored again.
        alice.comm->Snd_MatchStart(5, 2, ids, 3);
        QCOMPARE(storedBytes(alice.comm.get()), 0);
        bob.comm->Snd_MatchSave(5, 2, ids, 3, 0, block.size(), block.data());
        QCOMPARE(storedBytes(bob.comm.get()), 2080);
        // A cancelled match leaves no such mark.
        alice.comm->Snd_MatchCancelled(5, 2, ids);
        QCOMPARE(storedBytes(alice.comm.get()), 0);
        bob.comm->Snd_MatchSave(5, 2, ids, 3, 0, block.size(), block.data());
        QCOMPARE(storedBytes(bob.comm.get()), 2080);
    }

    void wrongPasswordIsRefusedAndAccountsSurviveARestart()
    {
        {
            Player alice;
            enter(alice, "alice", kSocial, "right");
        }
        m_Site.reset();
        startSite();
        QCOMPARE(m_Site->Accounts().count(), 1);
        Player impostor;
        m_Loop->add(impostor.comm.get());
        impostor.loop = m_Loop.get();
        impostor.comm->InitComm("ALICE", "wrong", 1, "127.0.0.1", m_Site->Room(kSocial).Port(), "0A1B2C3D4E5F", 7);
        QVERIFY(m_Loop->until([&] { return impostor.cb.log.count("Msg_Disconnect") > 0; }));
        QCOMPARE(impostor.cb.log.last("Msg_Disconnect")->toString(),
                 QStringLiteral("Msg_Disconnect(\"That nick is registered with another password.\", \"Logging Out\")"));
        QCOMPARE(impostor.comm->Get_Permissions(), 0u);
        Player alice;
        enter(alice, "Alice", kSocial, "right");
        // The password is kept only as a salted hash.
        QFile accounts(m_Dir->filePath("accounts.json"));
        QVERIFY(accounts.open(QIODevice::ReadOnly));
        QVERIFY(!accounts.readAll().contains("right"));
    }

    void droppedConnectionFreesItsSeat()
    {
        Player alice, bob;
        enter(alice, "alice", kSocial);
        enter(bob, "bob", kSocial);
        bob.comm->Snd_SitAtTable(9, 2);
        QVERIFY(m_Loop->until([&] { return m_Site->Room(kSocial).PositionOf(9, bob.id()) == 2; }));
        // The line goes dead without a goodbye.
        const uint32_t bobId = bob.id();
        m_Loop->remove(bob.comm.get());
        bob.loop = nullptr;
        for (int i = 0; i < bob.comm->GetNumConnections(); ++i)
            if (QTcpSocket* s = bob.comm->GetConn(i)->m_pSocket)
                s->abort();
        QVERIFY(m_Loop->until([&] {
            return Seen(alice.cb.log, QStringLiteral("Rcv_UnsitAtTable(%1, 9)").arg(bobId)) &&
                   Seen(alice.cb.log, QStringLiteral("UserExit(%1").arg(bobId));
        }));
        QCOMPARE(m_Site->Room(kSocial).PositionOf(9, bobId), 0);
        QCOMPARE(m_Site->Room(kSocial).Population(), 1);
    }

    // A login's password hash runs off the room's loop: while one is held on its worker, another
    // member's chat is answered; the login is granted once the hash is done.
    void loginHashesOffTheServersLoop()
    {
        Player alice, bob;
        enter(alice, "alice", kSocial);
        auto started = std::make_shared<QSemaphore>();
        auto gate = std::make_shared<QSemaphore>();
        m_Site->Accounts().hashGate = [started, gate] {
            started->release();
            gate->tryAcquire(1, 15000);
        };
        m_Loop->add(bob.comm.get());
        bob.loop = m_Loop.get();
        QCOMPARE(bob.comm->InitComm("bob", "pw", 1, "127.0.0.1", m_Site->Room(kSocial).Port(), "0A1B2C3D4E5F", 7), 0);
        QVERIFY(m_Loop->until([&] { return started->available() > 0; }));
        alice.comm->Snd_Chat("while bob waits", 5);
        QVERIFY(m_Loop->until([&] {
            return Seen(alice.cb.log,
                        QStringLiteral("Rcv_AddNewChat(%1, \"alice\", \"while bob waits\"").arg(alice.id()));
        }));
        QCOMPARE(bob.cb.log.count("InitializeLobby"), 0);
        gate->release();
        QVERIFY(m_Loop->until([&] { return bob.cb.log.count("InitializeLobby") > 0; }));
        m_Site->Accounts().hashGate = nullptr;
    }

    // A login whose connection goes while its password is hashed is let go: no account, no grant,
    // and the slot serves the next member.
    void loginWhoseConnectionGoesWhileHashing()
    {
        auto started = std::make_shared<QSemaphore>();
        auto gate = std::make_shared<QSemaphore>();
        m_Site->Accounts().hashGate = [started, gate] {
            started->release();
            gate->tryAcquire(1, 15000);
        };
        LocalLobbyServer& room = m_Site->Room(kSocial);
        Player carol;
        m_Loop->add(carol.comm.get());
        carol.loop = m_Loop.get();
        QCOMPARE(carol.comm->InitComm("carol", "pw", 1, "127.0.0.1", room.Port(), "0A1B2C3D4E5F", 7), 0);
        QVERIFY(m_Loop->until([&] { return started->available() > 0; }));
        m_Site->Accounts().hashGate = nullptr;
        m_Loop->remove(carol.comm.get());
        carol.loop = nullptr;
        for (int i = 0; i < carol.comm->GetNumConnections(); ++i)
            if (QTcpSocket* s = carol.comm->GetConn(i)->m_pSocket)
                s->abort();
        QVERIFY(m_Loop->until([&] {
            for (int i = 0; i < room.GetNumConnections(); ++i)
                if (room.Slot(i)->m_State != CS_FREE)
                    return false;
            return true;
        }));
        gate->release();
        Player dave;
        enter(dave, "dave", kSocial);
        QCOMPARE(m_Site->Accounts().nickOf(dave.id()), QStringLiteral("dave"));
        QVERIFY(!m_Site->Accounts().find(QStringLiteral("carol"), nullptr));
        QCOMPARE(m_Site->Room(kSocial).Population(), 1);
    }

    // A connection that sends nothing is closed when the login time has passed: a room whose every
    // slot is held by silent connections still lets a member in.
    void silentConnectionsDoNotKeepAMemberOut()
    {
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        LocalLobbyServer& room = m_Site->Room(kSocial);
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < LocalServerBase::kSlots + 12; ++i) {
            silent.emplace_back(new QTcpSocket);
            silent.back()->connectToHost(QHostAddress::LocalHost, room.Port());
        }
        auto busy = [&] {
            int n = 0;
            for (int i = 0; i < room.GetNumConnections(); ++i)
                n += room.Slot(i)->m_State != CS_FREE;
            return n;
        };
        QVERIFY(m_Loop->until([&] { return busy() == LocalServerBase::kSlots; }));
        m_Loop->steps(20);
        QCOMPARE(busy(), LocalServerBase::kSlots); // nobody closed them yet
        clock.advance(LocalServerBase::kLoginTimeoutMs / 1000 + 1);
        Player alice;
        enter(alice, "alice", kSocial);
        int closed = 0;
        for (const auto& s : silent)
            closed += s->state() == QAbstractSocket::UnconnectedState;
        QVERIFY2(closed >= LocalServerBase::kSlots, qPrintable(QString::number(closed)));
    }

    // Room and table chat beyond kChatLines in kChatWindowMs is not passed on, and the sender is told
    // once a burst, a steady flood being one burst; a line a second goes on for ever.
    void chatBeyondTheRateIsNotRelayed_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<int>("linesAtOnce");
        QTest::addColumn<int>("secondsApart");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("relayed");
        QTest::addColumn<int>("told");
        constexpr int n = LocalLobbyServer::kChatLines;
        constexpr int window = int(LocalLobbyServer::kChatWindowMs / 1000);
        QTest::newRow("room chat in bursts") << false << 3 * n << window + 1 << 2 << 2 * n << 2;
        QTest::newRow("table chat in bursts") << true << 3 * n << window + 1 << 2 << 2 * n << 2;
        QTest::newRow("room chat, a line a second") << false << 1 << 1 << 3 * n << 3 * n << 0;
        QTest::newRow("table chat, a line a second") << true << 1 << 1 << 3 * n << 3 * n << 0;
        // Three lines a second for 20 s: the rate's worth goes on, and one notice.
        QTest::newRow("room chat, a steady flood") << false << 3 << 1 << 4 * window << 4 * n << 1;
        QTest::newRow("table chat, a steady flood") << true << 3 << 1 << 4 * window << 4 * n << 1;
    }
    void chatBeyondTheRateIsNotRelayed()
    {
        QFETCH(bool, table);
        QFETCH(int, linesAtOnce);
        QFETCH(int, secondsApart);
        QFETCH(int, times);
        QFETCH(int, relayed);
        QFETCH(int, told);
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        Player alice, bob;
        QVERIFY(seatPair(alice, bob, kSocial, 3));
        const QString own = table ? QStringLiteral("Rcv_Add_New_Table_Chat(3, %1, \"alice\", ").arg(alice.id())
                                  : QStringLiteral("Rcv_AddNewChat(%1, \"alice\", ").arg(alice.id());
        const QString server =
            table ? QStringLiteral("Rcv_Add_New_Table_Chat(3, 0, \"Tarquel\", \"You are chatting too fast")
                  : QStringLiteral("Rcv_AddNewChat(0, \"Tarquel\", \"You are chatting too fast");
        for (int t = 0; t < times; ++t) {
            for (int i = 0; i < linesAtOnce; ++i) {
                const QByteArray text = "line " + QByteArray::number(t) + '.' + QByteArray::number(i);
                if (table)
                    alice.comm->Snd_TableChat(text.constData(), 5, 3);
                else
                    alice.comm->Snd_Chat(text.constData(), 5);
            }
            QVERIFY(handled(alice));
            clock.advance(secondsApart);
        }
        QVERIFY(handled(bob));
        QCOMPARE(Seen(bob.cb.log, own), relayed);
        QCOMPARE(Seen(alice.cb.log, own), relayed);
        QCOMPARE(Seen(alice.cb.log, server), told);
        QCOMPARE(Seen(bob.cb.log, QStringLiteral("Rcv_AddNewChat(0, ")) +
                     Seen(bob.cb.log, QStringLiteral("Rcv_Add_New_Table_Chat(3, 0, ")),
                 0);
    }

    // Each kind of line relayed to the room or the table has a rate and a longest text: a flood
    // passes the rate's worth at the longest text, a longer text is not passed on (a chat line's
    // sender is told), and the pace of an honest client passes whole.
    void relayedLinesHaveARateAndALength_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("linesAtOnce");
        QTest::addColumn<int>("secondsApart");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("relayed");
        constexpr int window = int(LocalLobbyServer::kRelayWindowMs / 1000);
        for (int kind = 0; kind < kRelayedKinds; ++kind) {
            const QByteArray name = kRelayedNames[kind];
            const int limit = relayLimit(kind);
            QTest::newRow(name + ", a flood") << kind << 4 * limit << 0 << 1 << limit;
            QTest::newRow(name + ", two floods a window apart") << kind << 4 * limit << window << 2 << 2 * limit;
        }
        // The client plays a sound once in 2 s at most; a score goes with a move or a game's end.
        QTest::newRow("table sound, the client's pace") << int(kSound) << 1 << 2 << 10 << 10;
        QTest::newRow("score report, a move a second") << int(kScore) << 1 << 1 << 20 << 20;
    }
    void relayedLinesHaveARateAndALength()
    {
        QFETCH(int, kind);
        QFETCH(int, linesAtOnce);
        QFETCH(int, secondsApart);
        QFETCH(int, times);
        QFETCH(int, relayed);
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        Player alice, bob;
        QVERIFY(seatPair(alice, bob, kSocial, 3));
        clock.advance(int(LocalServerBase::kRelayWindowMs / 1000)); // the seats' notices are out of the window
        const int longest = longestText(kind);
        for (int t = 0; t < times; ++t) {
            // One past the longest first: refused, and it does not count against the rate.
            if (longest > 0)
                sendRelayed(alice, kind, QByteArray(longest + 1, 'x'));
            for (int i = 0; i < linesAtOnce; ++i)
                sendRelayed(alice, kind, QByteArray(longest > 0 ? longest : i, 'a' + char(i % 26)));
            QVERIFY(handled(alice));
            clock.advance(secondsApart);
        }
        QVERIFY(handled(bob));
        QCOMPARE(relayedTo(bob, alice, kind, longest), relayed);
        if (longest > 0)
            QCOMPARE(relayedTo(bob, alice, kind, longest + 1), 0);
        const int toldTooLong =
            Seen(alice.cb.log, QStringLiteral("Rcv_AddNewChat(0, \"Tarquel\", \"Your line was")) +
            Seen(alice.cb.log, QStringLiteral("Rcv_Add_New_Table_Chat(3, 0, \"Tarquel\", \"Your line was"));
        QCOMPARE(toldTooLong, kind == kRoomChat || kind == kTableChat ? times : 0);
    }

    // A member whose client stalls for 10 s (it reads nothing, acknowledges nothing) while others
    // send all they may of every relayed kind, and more, is not dropped: what waits for him stays well
    // under the non-reader's bound, and once he reads again the room's next line reaches him.
    void aMemberWhoStallsIsNotDropped_data()
    {
        QTest::addColumn<int>("kinds"); // bit per relayed kind
        QTest::addColumn<int>("senders");
        QTest::addColumn<bool>("overlong"); // also lines past the longest text
        for (int kind = 0; kind < kRelayedKinds; ++kind)
            QTest::newRow(QByteArray(kRelayedNames[kind]) + ", two members") << (1 << kind) << 2 << true;
        QTest::newRow("every kind, two members") << (1 << kRelayedKinds) - 1 << 2 << true;
        QTest::newRow("room chat, everyone else in a full room")
            << (1 << kRoomChat) << LocalServerBase::kSlots - 1 << false;
    }
    void aMemberWhoStallsIsNotDropped()
    {
        QFETCH(int, kinds);
        QFETCH(int, senders);
        QFETCH(bool, overlong);
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        LocalLobbyServer& room = m_Site->Room(kSocial);
        std::vector<std::unique_ptr<Player>> others;
        for (int i = 0; i < senders; ++i) {
            others.emplace_back(new Player);
            enter(*others.back(), qPrintable(QStringLiteral("sender%1").arg(i)), kSocial);
        }
        Player staller;
        enter(staller, "staller", kSocial);
        others[0]->comm->Snd_SitAtTable(3, 1);
        others[1]->comm->Snd_SitAtTable(3, 2);
        staller.comm->Snd_SitAtTable(3, -1);
        QVERIFY(m_Loop->until([&] {
            return room.PositionOf(3, others[0]->id()) == 1 && room.PositionOf(3, others[1]->id()) == 2 &&
                   room.PositionOf(3, staller.id()) == -1;
        }));
        for (auto& p : others)
            QVERIFY(handled(*p));
        QVERIFY(handled(staller));
        const uint32_t stallerId = staller.id();
        QVL_Conn* stallerConn = nullptr;
        for (int i = 0; i < room.GetNumConnections(); ++i)
            if (room.Slot(i)->m_PlayerId == stallerId)
                stallerConn = room.Slot(i);
        QVERIFY(stallerConn);

        m_Loop->remove(staller.comm.get());
        const int64_t before = LocalServerBase::QueuedBytes(stallerConn);
        int64_t peak = before;
        // Eleven turns of the clock a second apart: 10 s, and three windows of the rates.
        for (int second = 0; second <= 10 && room.FindMember(stallerId); ++second) {
            for (auto& p : others) {
                for (int kind = 0; kind < kRelayedKinds; ++kind) {
                    if (!(kinds & (1 << kind)))
                        continue;
                    const int longest = longestText(kind);
                    for (int i = 0; overlong && longest > 0 && i < 2; ++i)
                        sendRelayed(*p, kind, QByteArray(60 * 1024, 'o'));
                    for (int i = 0; i < relayLimit(kind) + 2; ++i)
                        sendRelayed(*p, kind, QByteArray(longest > 0 ? longest : i, 'a' + char(i % 26)));
                }
            }
            for (auto& p : others)
                QVERIFY(handled(*p));
            if (room.FindMember(stallerId))
                peak = qMax(peak, LocalServerBase::QueuedBytes(stallerConn));
            clock.advance(1);
        }
        qInfo("at most %lld KiB waited for the stalled member (bound %lld KiB)", static_cast<long long>(peak >> 10),
              static_cast<long long>(LocalServerBase::kMaxQueuedBytes >> 10));
        QVERIFY2(room.FindMember(stallerId), "the stalled member was dropped");
        QVERIFY2(peak < LocalServerBase::kMaxQueuedBytes * 3 / 4, qPrintable(QString::number(peak)));

        // He reads again, and hears the room.
        m_Loop->add(staller.comm.get());
        clock.advance(int(LocalServerBase::kRelayWindowMs / 1000) + 1);
        others[0]->comm->Snd_Chat("after the stall", 5);
        QVERIFY(m_Loop->until([&] {
            return Seen(staller.cb.log,
                        QStringLiteral("Rcv_AddNewChat(%1, \"sender0\", \"after the stall\"").arg(others[0]->id()));
        }));
        QVERIFY(room.FindMember(stallerId));
    }

    // One member floods the room while another never reads his socket: what waits for the sleeper is
    // bounded, so the site's memory stays near its start, the sleeper is dropped as a lost
    // connection, and a third member's line sent during the flood goes round before the flood's next.
    void aMemberWhoDoesNotReadIsDropped()
    {
        Player flooder, sleeper, carol;
        enter(flooder, "flooder", kSocial);
        enter(sleeper, "sleeper", kSocial);
        enter(carol, "carol", kSocial);
        flooder.comm->Snd_SitAtTable(3, 1);
        QVERIFY(m_Loop->until(
            [&] { return Seen(carol.cb.log, QStringLiteral("Rcv_SitAtTable(%1, 3, 1)").arg(flooder.id())); }));
        const uint32_t sleeperId = sleeper.id();
        // From here on the sleeper's comm is not polled and his socket takes in no more than a few KiB.
        m_Loop->remove(sleeper.comm.get());
        sleeper.loop = nullptr;
        for (int i = 0; i < sleeper.comm->GetNumConnections(); ++i)
            if (QTcpSocket* s = sleeper.comm->GetConn(i)->m_pSocket)
                s->setReadBufferSize(4096);

        const qint64 before = residentBytes();
        qint64 peak = before, flooded = 0;
        QByteArray move(4000, 'm');
        const QString gone = QStringLiteral("UserExit(%1").arg(sleeperId);
        // Carol's line goes in halfway through the flood; the flooder's game messages to her carry
        // their order, so that her line is seen to go round before the flooder's next one.
        uint32_t sequence = 0, nextAfterCarol = 0;
        char mark[] = "mark";
        while (!Seen(carol.cb.log, gone) && flooded < 128 * 1024 * 1024) {
            if (nextAfterCarol == 0 && flooded >= LocalServerBase::kMaxQueuedBytes / 2) {
                carol.comm->Snd_Chat("still heard", 5);
                nextAfterCarol = sequence + 1;
                m_Loop->steps(1);
            }
            for (int i = 0; i < 16; ++i) {
                flooder.comm->Snd_Chat("flood", 5);
                flooder.comm->Snd_GameMessage2(sleeperId, 3, 1, 2, move.data(), move.size());
                flooder.comm->Snd_GameMessage2(carol.id(), 3, 7, ++sequence, mark, 0);
                flooded += move.size();
            }
            m_Loop->steps(1);
            peak = qMax(peak, residentBytes());
        }
        const qint64 after = residentBytes();
        qInfo("site memory: %lld MB before the flood, at most %lld MB during it, %lld MB after; %lld KiB flooded",
              before >> 20, peak >> 20, after >> 20, flooded >> 10);
        QVERIFY(Seen(carol.cb.log, gone));
        QVERIFY2(peak - before < 50 * 1024 * 1024, qPrintable(QString::number(peak - before)));
        QVERIFY(Seen(flooder.cb.log, QStringLiteral("Rcv_AddNewChat(0, \"Tarquel\", \"You are chatting too fast")) >=
                1);

        QVERIFY(nextAfterCarol != 0);
        const QString heard = QStringLiteral("Rcv_AddNewChat(%1, \"carol\", \"still heard\"").arg(carol.id());
        const QString next = QStringLiteral("Rcv_GameMsg(3, %1, 7, %2,").arg(flooder.id()).arg(nextAfterCarol);
        QVERIFY(m_Loop->until([&] { return Seen(carol.cb.log, heard) && Seen(carol.cb.log, next); }));
        const QStringList lines = carol.cb.log.lines();
        int heardAt = -1, nextAt = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (heardAt < 0 && lines[i].startsWith(heard))
                heardAt = i;
            if (nextAt < 0 && lines[i].startsWith(next))
                nextAt = i;
        }
        QVERIFY2(heardAt < nextAt, qPrintable(QStringLiteral("%1 %2").arg(heardAt).arg(nextAt)));
        QVERIFY(Seen(flooder.cb.log, heard));
    }

    void malformedPacketClosesOnlyItsConnection()
    {
        Player alice, bob;
        enter(alice, "alice", kSocial);
        enter(bob, "bob", kSocial);
        QTcpSocket rogue;
        rogue.connectToHost(QHostAddress::LocalHost, m_Site->Room(kSocial).Port());
        QVERIFY(rogue.waitForConnected(5000));
        rogue.write(QByteArray::fromHex("DEADBEEF00000050") + QByteArray(200, '\xA5'));
        rogue.flush();
        QVERIFY(m_Loop->until([&] { return rogue.state() == QAbstractSocket::UnconnectedState; }, 20000));
        alice.comm->Snd_Chat("still here", 5);
        QVERIFY(m_Loop->until([&] {
            return Seen(bob.cb.log, QStringLiteral("Rcv_AddNewChat(%1, \"alice\", \"still here\"").arg(alice.id()));
        }));
    }
};

QTEST_GUILESS_MAIN(TestLocalSiteLobby)
#include "tst_localsite_lobby.moc"
