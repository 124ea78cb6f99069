// The friends server of the local site against the friends protocol role on 127.0.0.1: the login
// that ends on the room information and the room entry, friend lists with their replies and their
// persistence, presence fanned out to friends, talk grants, private chats keyed by the other player,
// conversations, broadcasts, blocks, the lobby's relayed friend requests, the rates of lines and
// notices, and a member who stalls.
#include "LocalFriendsServer.h"
#include "LocalFriendsStore.h"
#include "LocalSiteTestKit.h"
#include "QVL_FriendsComm.h"
#include "QVL_LobbyComm.h"

namespace
{
struct Friend {
    ~Friend()
    {
        // The loop keeps plain pointers, so the client has to leave it before it is destroyed.
        // After logout() loop is null and there is nothing left to remove.
        if (loop)
            loop->remove(comm.get());
    }
    // Declared before comm so that it is destroyed after it: the client holds a pointer to this
    // object.
    QVL_RecordingFriendsCallback cb;
    std::unique_ptr<QVL_FriendsComm> comm{new QVL_FriendsComm(&cb)};
    LocalSiteLoop* loop = nullptr;
    // Needs a live client. Tests that log a member out copy the id first, because logout()
    // destroys comm.
    uint32_t id() const { return comm->GetMyId(); }
};
} // namespace

class TestLocalSiteFriends : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_Dir;
    std::unique_ptr<LocalSite> m_Site;
    std::unique_ptr<LocalSiteLoop> m_Loop;

    // Also used for a restart on the same data folder. The new site is built before reset() lets
    // go of an old one, so a caller that restarts drops m_Site first, and must not step the loop
    // until setSite() has replaced its pointer.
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

    // Entry takes two steps: the server first answers the login with InitializeLobby, and only
    // then can the client ask for the room, which brings it online. The client joins the loop
    // before connecting, since otherwise nothing would poll it.
    void login(Friend& f, const char* nick)
    {
        m_Loop->add(f.comm.get());
        f.loop = m_Loop.get();
        QCOMPARE(f.comm->InitComm(nick, "pw", 1, "127.0.0.1", m_Site->FriendsPort(), "", 0), 0);
        QVERIFY(m_Loop->until([&] { return f.cb.log.count("InitializeLobby") > 0; }));
        f.comm->Snd_Ask2EnterRoom(0);
        QVERIFY(m_Loop->until([&] { return f.comm->Get_MyOnlineStatus() == CS_ONLINE; }));
    }

    // Everything the member sent before has been handled, and all the server sent him before has
    // arrived, once his status request's answer is back.
    bool handled(Friend& f)
    {
        // Counts answers about the member himself whose third argument is 1; the status notices
        // that friends receive carry 0 there and are not mistaken for an answer.
        auto replies = [&] {
            int n = 0;
            for (const QVL_RecordedCall& call : f.cb.log.calls())
                n += call.name == "Rcv_FriendStatus" && call.args[0].toUInt() == f.id() && call.args[2].toInt() == 1;
            return n;
        };
        // The log keeps earlier answers, so only a rise above this count proves that the new
        // request was answered.
        const int before = replies();
        f.comm->Snd_RequestStatus(f.id());
        return m_Loop->until([&] { return replies() > before; });
    }

    // A conversation of the members, started by the first: its id.
    uint32_t convoOf(Friend& first, Friend& second, const std::vector<Friend*>& more)
    {
        first.comm->Snd_Ask2Talk2Nick(second.comm->Get_MyNick());
        m_Loop->until([&] { return first.cb.log.count("Rcv_FriendGrantTalk2") > 0; });
        // The first extra member turns the private chat into a conversation, so that request names
        // the second member's id with type 0. Later ones name the conversation's id with type 4.
        // For convoOf(alice, bob, {&carol}) the loop runs once and sends (bob's id, 0, "carol").
        for (size_t i = 0; i < more.size(); ++i) {
            const int before = more[i]->cb.log.count("Rcv_Add2Convo");
            const uint32_t convo =
                first.cb.log.count("Rcv_Chat2Convo") ? first.cb.log.last("Rcv_Chat2Convo")->args[1].toUInt() : 0;
            first.comm->Snd_Ask2Add2Convo(i == 0 ? second.id() : convo, i == 0 ? 0 : 4, more[i]->comm->Get_MyNick());
            if (!m_Loop->until([&] { return more[i]->cb.log.count("Rcv_Add2Convo") > before; }))
                return 0;
        }
        // The id comes from the first member's own log; 0 means that no conversation came about.
        return first.cb.log.count("Rcv_Chat2Convo") ? first.cb.log.last("Rcv_Chat2Convo")->args[1].toUInt() : 0;
    }

    void logout(Friend& f)
    {
        // The order matters: remove() needs the pointer that reset() clears, and the loop must not
        // poll a destroyed client. Clearing loop tells the destructor that this is done.
        m_Loop->remove(f.comm.get());
        f.loop = nullptr;
        f.comm.reset();
    }

    // The values 0, 1 and 2 also serve as bit positions in the stall test's mask.
    enum { kPrivate, kConvo, kStatus };
    // Private lines go to the last member, conversation lines to the conversation; a status notice is
    // busy or online by the text's length, to the member's friends.
    static void sendLine(Friend& from, int kind, uint32_t to, const QByteArray& text)
    {
        // A text of length 1 gives busy and one of length 2 gives online, so callers that
        // alternate the two change the status with every call. The target in to is ignored here.
        if (kind == kStatus)
            from.comm->Snd_SetMyStatus(text.size() % 2 ? CS_BUSY : CS_ONLINE);
        else
            from.comm->Snd_FriendsChat(to, kind == kPrivate ? 0 : 4, nullptr, text.constData(), 7);
    }
    // Adds up online (16) and busy (17) notices, because a flood from sendLine() switches between
    // the two.
    static int statusNotices(const Friend& receiver, uint32_t about)
    {
        return Seen(receiver.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 16, 0)").arg(about)) +
               Seen(receiver.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 17, 0)").arg(about));
    }
    // Counts by sender and byte length whatever the chat's key, so private and conversation lines
    // from the same sender are added together.
    static int linesOfLength(const Friend& receiver, uint32_t sender, int length)
    {
        int n = 0;
        for (const QVL_RecordedCall& call : receiver.cb.log.calls())
            n += call.name == "Rcv_Friend_Chat" && call.args[2].toUInt() == sender &&
                 call.args[4].toByteArray().size() == length;
        return n;
    }

private slots:
    void init()
    {
        m_Dir.reset(new QTemporaryDir);
        startSite();
    }
    // Qt Test calls this after a failed test too. The loop goes first because it points to the
    // site, and the folder last because the site works in it. With m_Loop empty, the next
    // startSite() makes a fresh loop instead of reusing one with old clients.
    void cleanup()
    {
        m_Loop.reset();
        m_Site.reset();
        m_Dir.reset();
    }

    void loginGrantsTheFriendsPermissions()
    {
        Friend alice;
        login(alice, "alice");
        QVERIFY(alice.comm->Get_Permissions() & 0x10); // logged in to the friends server
        QVERIFY(alice.comm->Get_Permissions() & 0x20); // private chat
        QCOMPARE(alice.comm->Get_Permissions() & 0x8000000, 0u);
        QVERIFY(Seen(alice.cb.log, "Msg_StartLobby"));
        // Chat and system options come back to their sender.
        alice.comm->Snd_SetChatOptions(0x123456, 0x30);
        alice.comm->Snd_SystemOptions(0x20000, 1);
        QVERIFY(m_Loop->until([&] {
            // The log prints numbers in decimal: 0x123456 is 1193046, 0x30 is 48 and 0x20000 is
            // 131072.
            return Seen(alice.cb.log, "Rcv_SetChatOptions(1193046, 48)") &&
                   Seen(alice.cb.log, "Rcv_SystemOptions(131072, 1)");
        }));
    }

    void listsPresenceAndTheirPersistence()
    {
        Friend alice, bob;
        login(alice, "alice");
        login(bob, "bob");
        alice.comm->Snd_Ask2AddFriend("bob", "Pals");
        bob.comm->Snd_Ask2AddFriend("alice", "");
        const QString bobAdded = QStringLiteral("Rcv_FriendAdd(%1, \"bob\", \"Pals\", 16").arg(bob.id());
        // Bob named no group, and the entry comes back under "Friend". The prefix stops after the
        // status 16, online, so later arguments do not matter.
        const QString aliceAdded = QStringLiteral("Rcv_FriendAdd(%1, \"alice\", \"Friend\", 16").arg(alice.id());
        QVERIFY(m_Loop->until([&] { return Seen(alice.cb.log, bobAdded) && Seen(bob.cb.log, aliceAdded); }));
        alice.comm->Snd_Ask2AddFriend("nobody", "Pals");
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, "Msg_ShowMessageBox(\"There is no other member named nobody.\""); }));

        // Presence goes to the friends who have the member on their list.
        const uint32_t bobId = bob.id();
        logout(bob);
        QVERIFY(
            m_Loop->until([&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 0, 0)").arg(bobId)); }));
        // A new client with an empty log, but the same account, so bobId still applies.
        Friend bob2;
        login(bob2, "bob");
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 16, 0)").arg(bobId)) > 0; }));
        bob2.comm->Snd_SetMyStatus(CS_BUSY);
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 17, 0)").arg(bobId)) > 0; }));
        QCOMPARE(bob2.comm->Get_MyOnlineStatus(), int(CS_BUSY));
        // Appearing offline looks offline to friends.
        bob2.comm->Snd_SetMyStatus(CS_APPEAR_OFFLINE);
        // The second such notice: the first came when bob logged out, and the log keeps both.
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendStatus(%1, 0, 0)").arg(bobId)) == 2; }));

        alice.comm->Snd_Ask2Block("carl");
        alice.comm->Snd_Ask2Ignore("bob");
        // The ignore was sent last, and its reply is awaited so that the change has reached the
        // server before alice leaves.
        QVERIFY(m_Loop->until([&] { return alice.cb.log.count("Rcv_FriendIgnore") == 1; }));
        logout(alice);
        logout(bob2);
        // A restart keeps every list.
        m_Site.reset();
        // The old site is already gone here, so the lists can only come from the data folder,
        // which m_Dir keeps across the restart.
        startSite();
        Friend again;
        login(again, "alice");
        QVERIFY(m_Loop->until([&] { return again.cb.log.count("Rcv_FriendIgnore") == 1; }));
        // Bob is not logged in to the new site, so his entry now carries status 0 where it had 16
        // before.
        QVERIFY(Seen(again.cb.log, QStringLiteral("Rcv_FriendAdd(%1, \"bob\", \"Pals\", 0").arg(bobId)));
        QCOMPARE(m_Site->FriendLists().Of(again.id()).friends.size(), 1);
        again.comm->Snd_Ask2DeleteAllFriends();
        QVERIFY(m_Loop->until([&] { return Seen(again.cb.log, QStringLiteral("Rcv_FriendRemove(%1)").arg(bobId)); }));
    }

    void talkPrivateChatsAndConversations()
    {
        Friend alice, bob, carol;
        login(alice, "alice");
        login(bob, "bob");
        login(carol, "carol");
        alice.comm->Snd_Ask2Talk2Nick("bob");
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendGrantTalk2(%1, \"bob\", 16").arg(bob.id())); }));

        // A private line reaches both sides, each keyed by the other player.
        alice.comm->Snd_FriendsChat(bob.id(), 0, nullptr, "hi bob", 7);
        const QString toBob = QStringLiteral("Rcv_Friend_Chat(%1, 0, %1, \"alice\", \"hi bob\", 7").arg(alice.id());
        // The first argument is the other player, the third the sender. If alice were 1001 and bob
        // 1002, bob's line would start (1001, 0, 1001 and alice's echo (1002, 0, 1001, so each
        // client files it under the right page.
        const QString echo =
            QStringLiteral("Rcv_Friend_Chat(%1, 0, %2, \"alice\", \"hi bob\", 7").arg(bob.id()).arg(alice.id());
        QVERIFY(m_Loop->until([&] { return Seen(bob.cb.log, toBob) && Seen(alice.cb.log, echo); }));
        QCOMPARE(carol.cb.log.count("Rcv_Friend_Chat"), 0);
        // Closing a private page is told to the other player, keyed by the leaver.
        alice.comm->Snd_LeaveChat(bob.id(), 0);
        QVERIFY(m_Loop->until(
            [&] { return Seen(bob.cb.log, QStringLiteral("Rcv_LeaveChat(%1, %2, 0").arg(alice.id()).arg(bob.id())); }));

        // Adding carol turns the private chat into a conversation.
        alice.comm->Snd_Ask2Add2Convo(bob.id(), 0, "carol");
        // Alice and bob are told that their chat became a conversation, while carol, who joins the
        // two of them, is expected to get exactly two Rcv_Add2Convo calls.
        QVERIFY(m_Loop->until([&] {
            return alice.cb.log.count("Rcv_Chat2Convo") && bob.cb.log.count("Rcv_Chat2Convo") &&
                   carol.cb.log.count("Rcv_Add2Convo") == 2;
        }));
        const uint32_t convo = alice.cb.log.last("Rcv_Chat2Convo")->args[1].toUInt();
        QCOMPARE(bob.cb.log.last("Rcv_Chat2Convo")->args[1].toUInt(), convo);
        QVERIFY(Seen(alice.cb.log, QStringLiteral("Rcv_Add2Convo(%1, 4, %2, \"carol\"").arg(convo).arg(carol.id())));
        carol.comm->Snd_FriendsChat(convo, 4, nullptr, "hello all", 3);
        const QString convoLine =
            QStringLiteral("Rcv_Friend_Chat(%1, 4, %2, \"carol\", \"hello all\"").arg(convo).arg(carol.id());
        // One expected text serves all three, the sender included, because a conversation line is
        // keyed by the conversation and not by the other player.
        QVERIFY(m_Loop->until([&] {
            return Seen(alice.cb.log, convoLine) && Seen(bob.cb.log, convoLine) && Seen(carol.cb.log, convoLine);
        }));
        // Leaving is told to the others.
        bob.comm->Snd_LeaveChat(convo, 4);
        QVERIFY(m_Loop->until([&] { return alice.cb.log.count("Rcv_LeaveChat") == 1; }));
        // Three members less bob. This reads the server's own record, which the clients' logs do
        // not show.
        QCOMPARE(m_Site->Friends().Conversations().value(convo).size(), 2);

        // Broadcasts are granted by kind and go to the sender's friends.
        carol.comm->Snd_Ask2AddFriend("alice", "");
        QVERIFY(m_Loop->until([&] { return carol.cb.log.count("Rcv_FriendAdd") == 1; }));
        // Alice was added without a group and so stands under "Friend", the group named here. Only
        // carol has added the other, so the broadcast follows the sender's list.
        carol.comm->Snd_Ask2Broadcast(5, "Friend");
        QVERIFY(m_Loop->until([&] { return carol.cb.log.count("Rcv_FriendGrantBroadcast") == 1; }));
        carol.comm->Snd_FriendsChat(carol.id(), 5, nullptr, "to my friends", 3);
        QVERIFY(m_Loop->until([&] {
            return Seen(alice.cb.log,
                        QStringLiteral("Rcv_Friend_Chat(%1, 5, %1, \"carol\", \"to my friends\"").arg(carol.id()));
        }));
        QCOMPARE(Seen(bob.cb.log, QStringLiteral("Rcv_Friend_Chat(%1, 5,").arg(carol.id())),
                 0); // bob is no friend of carol's
        const int bobLines = bob.cb.log.count("Rcv_Friend_Chat");

        // A block stops private lines.
        bob.comm->Snd_Ask2Block("alice");
        // Bob and alice use separate connections with no order between them, so the block must be
        // confirmed before alice writes.
        QVERIFY(m_Loop->until([&] { return bob.cb.log.count("Rcv_FriendBlock") == 1; }));
        alice.comm->Snd_FriendsChat(bob.id(), 0, nullptr, "are you there", 7);
        // Alice hears that he is not online, with no word of the block.
        QVERIFY(m_Loop->until([&] { return Seen(alice.cb.log, "Msg_ShowMessageBox(\"That member is not online.\""); }));
        QCOMPARE(bob.cb.log.count("Rcv_Friend_Chat"), bobLines);
    }

    void lobbyRelaysFriendRequests()
    {
        Friend alice;
        login(alice, "alice");
        Friend bob;
        login(bob, "bob");
        QVL_RecordingLobbyCallback lobbyCb;
        QVL_LobbyComm lobby(&lobbyCb);
        // This client is not wrapped in a Friend, so the test adds it to the loop and takes it out
        // again itself.
        m_Loop->add(&lobby);
        lobby.InitComm("alice", "pw", 1, "127.0.0.1", m_Site->Room(1).Port(), "0A1B2C3D4E5F", 7);
        QVERIFY(m_Loop->until([&] { return lobbyCb.log.count("InitializeLobby") > 0; }));
        lobby.Snd_Ask2EnterRoom(0);
        QVERIFY(m_Loop->until([&] { return lobbyCb.log.count("Msg_LobbyInitialized") > 0; }));
        // The request travels over the lobby connection, but the reply is awaited in the log of
        // alice's friends connection. Both are logged in to the same account at once.
        lobby.Snd_Ask2AddFriend(const_cast<char*>("bob"), const_cast<char*>("Lobby"));
        QVERIFY(m_Loop->until(
            [&] { return Seen(alice.cb.log, QStringLiteral("Rcv_FriendAdd(%1, \"bob\", \"Lobby\"").arg(bob.id())); }));
        m_Loop->remove(&lobby);
    }

    // Private and conversation lines have the room chat's rate and longest line: a flood passes the
    // rate's worth, a longer line is refused with a word to its sender, a steady flood is told once.
    void linesHaveTheChatRateAndLength_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("linesAtOnce");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("relayed");
        QTest::addColumn<int>("told");
        constexpr int n = LocalServerBase::kChatLines;
        constexpr int window = int(LocalServerBase::kRelayWindowMs / 1000);
        // Four times the allowance in one moment: n lines pass, the other 3n are dropped, and
        // alice is told once.
        QTest::newRow("private line, a flood") << int(kPrivate) << 4 * n << 1 << n << 1;
        QTest::newRow("conversation line, a flood") << int(kConvo) << 4 * n << 1 << n << 1;
        // Three lines a second for four windows. Each window lets n through, which makes 4n in
        // all, yet the notice is still expected only once because the flood never pauses.
        QTest::newRow("private line, a steady flood") << int(kPrivate) << 3 << 4 * window << 4 * n << 1;
        // A line a second stays within the rate, so all 3n arrive and no notice is sent.
        QTest::newRow("conversation line, a line a second") << int(kConvo) << 1 << 3 * n << 3 * n << 0;
    }
    void linesHaveTheChatRateAndLength()
    {
        QFETCH(int, kind);
        QFETCH(int, linesAtOnce);
        QFETCH(int, times);
        QFETCH(int, relayed);
        QFETCH(int, told);
        // The clock moves only when advance() is called, so how fast the test runs cannot change
        // how many lines fit in a window.
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        Friend alice, bob, carol;
        login(alice, "alice");
        login(bob, "bob");
        login(carol, "carol");
        const uint32_t convo = convoOf(alice, bob, {&carol});
        QVERIFY(convo != 0);
        const uint32_t to = kind == kPrivate ? bob.id() : convo;
        const int longest = LocalServerBase::kMaxLineBytes;
        for (int t = 0; t < times; ++t) {
            // The overlong line goes first in every round. Since the full allowance is still
            // expected to arrive after it, a refused line must not use up any of it.
            sendLine(alice, kind, to, QByteArray(longest + 1, 'x'));
            for (int i = 0; i < linesAtOnce; ++i)
                sendLine(alice, kind, to, QByteArray(longest, 'a' + char(i % 26)));
            // Without this wait, lines sent in one second could reach the server after the clock
            // has moved and be counted in the next.
            QVERIFY(handled(alice));
            clock.advance(1);
        }
        // The sender's answer proves only that the server has handled his lines; bob's own answer
        // proves that the relayed ones have reached him.
        QVERIFY(handled(bob));
        QCOMPARE(linesOfLength(bob, alice.id(), longest), relayed);
        QCOMPARE(linesOfLength(bob, alice.id(), longest + 1), 0);
        QCOMPARE(Seen(alice.cb.log, "Msg_ShowMessageBox(\"You are chatting too fast"), told);
        // Unlike the rate notice, this one is given for each refused line, and each round sends
        // one.
        QCOMPARE(Seen(alice.cb.log, "Msg_ShowMessageBox(\"Your line was not passed on"), times);
    }

    // A member's status changes beyond kNoticeLines in the window do not go out to his friends.
    void statusNoticesHaveARate()
    {
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        Friend alice, bob;
        login(alice, "alice");
        login(bob, "bob");
        bob.comm->Snd_Ask2AddFriend("alice", "");
        QVERIFY(m_Loop->until([&] { return bob.cb.log.count("Rcv_FriendAdd") == 1; }));
        // Lets a whole window pass, so that notices caused by the logins do not use up the first
        // flood's allowance.
        clock.advance(int(LocalServerBase::kRelayWindowMs / 1000));
        const int before = statusNotices(bob, alice.id());
        for (int flood = 0; flood < 2; ++flood) {
            for (int i = 0; i < 4 * LocalServerBase::kNoticeLines; ++i)
                sendLine(alice, kStatus, 0, QByteArray(i % 2 ? 1 : 2, 's'));
            QVERIFY(handled(alice));
            clock.advance(int(LocalServerBase::kRelayWindowMs / 1000));
        }
        QVERIFY(handled(bob));
        // Each flood tries four times the allowance and gets one allowance through; two floods a
        // window apart make two.
        QCOMPARE(statusNotices(bob, alice.id()) - before, 2 * LocalServerBase::kNoticeLines);
    }

    // A member whose client stalls for 10 s while two others send him all the private or conversation
    // lines or status changes they may, and longer lines, is not dropped, and hears them once he reads
    // again.
    void aMemberWhoStallsIsNotDropped_data()
    {
        QTest::addColumn<int>("kinds"); // bit per kind
        // The masks are 1 for private lines, 2 for conversation lines and 4 for status notices;
        // the last row sets all three, 7.
        QTest::newRow("private line, two members") << (1 << kPrivate);
        QTest::newRow("conversation line, two members") << (1 << kConvo);
        QTest::newRow("status notice, two members") << (1 << kStatus);
        QTest::newRow("every kind, two members") << (1 << kPrivate | 1 << kConvo | 1 << kStatus);
    }
    void aMemberWhoStallsIsNotDropped()
    {
        QFETCH(int, kinds);
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        Friend alice, bob, staller;
        login(alice, "alice");
        login(bob, "bob");
        login(staller, "staller");
        const uint32_t convo = convoOf(alice, staller, {&bob});
        QVERIFY(convo != 0);
        // Status notices go to those who have the sender on their list, so the staller has to add
        // both senders to receive any.
        staller.comm->Snd_Ask2AddFriend("alice", "");
        staller.comm->Snd_Ask2AddFriend("bob", "");
        QVERIFY(m_Loop->until([&] { return staller.cb.log.count("Rcv_FriendAdd") == 2; }));
        LocalFriendsServer& server = m_Site->Friends();
        const uint32_t stallerId = staller.id();
        QVL_Conn* stallerConn = nullptr;
        // The server's own connection object is needed to read how many bytes wait in it, and it
        // is found by player id.
        for (int i = 0; i < server.GetNumConnections(); ++i)
            if (server.Slot(i)->m_PlayerId == stallerId)
                stallerConn = server.Slot(i);
        QVERIFY(stallerConn);
        // Whatever the setup sent him is read first, so the queue measured below holds only what
        // the stall builds up.
        QVERIFY(handled(staller));

        // This is the stall: the client stays connected, but nobody polls it, so it stops reading
        // while the server keeps sending.
        m_Loop->remove(staller.comm.get());
        int64_t peak = LocalServerBase::QueuedBytes(stallerConn);
        // Seconds 0 to 10 make eleven rounds. The loop ends early if the server drops him, which
        // the check after it reports.
        for (int second = 0; second <= 10 && server.FindMember(stallerId); ++second) {
            for (Friend* f : {&alice, &bob}) {
                for (int kind : {kPrivate, kConvo, kStatus}) {
                    if (!(kinds & (1 << kind)))
                        continue;
                    const uint32_t to = kind == kPrivate ? staller.id() : convo;
                    for (int i = 0; kind != kStatus && i < 2; ++i)
                        sendLine(*f, kind, to, QByteArray(60 * 1024, 'o'));
                    const int lines = kind == kStatus ? LocalServerBase::kNoticeLines : LocalServerBase::kChatLines;
                    // Two more than a whole window's allowance in every round, so the senders are
                    // held at the limit throughout.
                    for (int i = 0; i < lines + 2; ++i)
                        sendLine(*f, kind, to,
                                 QByteArray(kind == kStatus ? 1 + i % 2 : LocalServerBase::kMaxLineBytes,
                                            'a' + char(i % 26)));
                }
            }
            QVERIFY(handled(alice));
            QVERIFY(handled(bob));
            // Membership is checked again because the connection may be read only while he is
            // still on the server.
            if (server.FindMember(stallerId))
                peak = qMax(peak, LocalServerBase::QueuedBytes(stallerConn));
            clock.advance(1);
        }
        qInfo("at most %lld KiB waited for the stalled member (bound %lld KiB)", static_cast<long long>(peak >> 10),
              static_cast<long long>(LocalServerBase::kMaxQueuedBytes >> 10));
        QVERIFY2(server.FindMember(stallerId), "the stalled member was dropped");
        // Demands a quarter of the bound as reserve, not merely that the queue stayed below it.
        QVERIFY2(peak < LocalServerBase::kMaxQueuedBytes * 3 / 4, qPrintable(QString::number(peak)));
        m_Loop->add(staller.comm.get());
        // The eleven rounds are expected to yield three allowances of chat lines from alice. The
        // total is the same when private and conversation lines are both sent, so the two kinds
        // share one allowance. Status notices alone are checked against a lower bound of two
        // allowances.
        QVERIFY(m_Loop->until([&] {
            return kinds == (1 << kStatus) ? statusNotices(staller, alice.id()) >= 2 * LocalServerBase::kNoticeLines
                                           : linesOfLength(staller, alice.id(), LocalServerBase::kMaxLineBytes) ==
                                                 3 * LocalServerBase::kChatLines;
        }));
    }
};

// Creates a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestLocalSiteFriends)
#include "tst_localsite_friends.moc"
