// Every incoming lobby command reaches its callback with the exact arguments; unreadable commands reach none.
#include "FileTransfer.h"
#include "QVL_CommClock.h"
#include "QVL_ConnTestKit.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"

#include <QtTest>

#include <functional>

namespace
{

// The id that the login grants in these tests give the client. A command carrying it is about me,
// one carrying kOther is about somebody else. setPlayerLevel writes it out as 77 in its expected
// text, so the two have to change together.
constexpr uint32_t kMe = QVL_LobbyRowsMe;
constexpr uint32_t kOther = 42;

QVL_FeedFrom From(uint32_t sender)
{
    QVL_FeedFrom f;
    f.from = sender;
    return f;
}

// The list commands pass a count along with this array: a count of 2 sends 5 and 6 and leaves 7
// out.
const uint32_t kIds[3] = {5, 6, 7};

const QList<QVL_LobbyIncomingRow>& Rows()
{
    return QVL_LobbyIncomingRows();
}

} // namespace

// Each test wires a fresh QVL_LobbyComm to a recording callback, logs it in with a granted
// permission word, feeds it commands and then compares the recorded calls as text, the state read
// back from the lobby, or both. The login has to come first: it sets the id, permissions, levels
// and lobby type that the later commands are judged against.
class TestLobbyIncoming : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void lobbyTypeKeepsBit10();
    void gagNotice();
    void setPlayerLevel();
    void ignorersAndBlockers();
    void fileOffersStayWithTheWindow();
};

void TestLobbyIncoming::commands_data()
{
    // The column holds an index into the shared rows, not the row itself, so the row type needs no
    // registration with Qt's meta type system.
    QTest::addColumn<int>("row");
    for (int i = 0; i < Rows().size(); ++i)
        QTest::newRow(Rows()[i].name) << i;
}

void TestLobbyIncoming::commands()
{
    QFETCH(int, row);
    const QVL_LobbyIncomingRow& r = Rows()[row];
    // Declared before the lobby, so the fixed date is in place for the whole life of the lobby and
    // for any date in the expected text.
    QVL_FakeClock clock(QVL_LobbyRowsDate);
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    QVL_FeedLoginGrant(lobby, kMe, 0x1F);
    // Drops what the login itself recorded, so that the comparison sees the calls of the one
    // command under test.
    cb.log.clear();
    QVL_FeedCommand(lobby, r.build, r.from);
    // Calls are joined in the order they came. A row with an empty expected text therefore demands
    // that no callback was made at all.
    QCOMPARE(cb.log.lines().join(QStringLiteral("; ")), QString::fromLatin1(r.expected));
}

void TestLobbyIncoming::lobbyTypeKeepsBit10()
{
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    // Bit 0x10 comes from the login and survives later commands: 0x10 from the grant and 0x200
    // from the command give 0x210. The second half turns this round: with 0 from the grant, a
    // command of 0x210 leaves 0x200, so a command can't switch the bit on.
    QVL_FeedLoginGrant(lobby, kMe, 0x1F, 0x10);
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_L(CM_SET_LOBBY_TYPE, 0x200); });
    QCOMPARE(lobby.Get_LobbyType(), 0x210u);

    QVL_FeedLoginGrant(lobby, kMe, 0x1F, 0x0);
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_L(CM_SET_LOBBY_TYPE, 0x210); });
    QCOMPARE(lobby.Get_LobbyType(), 0x200u);
    // The callback still gets the value as it was sent, 528 or 0x210, although the lobby stored
    // 0x200.
    QCOMPARE(cb.log.last("Rcv_SetLobbyType")->toString(), QStringLiteral("Rcv_SetLobbyType(528)"));
}

void TestLobbyIncoming::gagNotice()
{
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    QVL_FeedLoginGrant(lobby, kMe, 0x1F);
    // Read before the command is fed, so the gag end can't fall below now + 60. The upper bound of
    // now + 61 allows for the clock passing into the next second in between.
    const int64_t now = GetQVL_CommDate();
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, "You are gagged", 0, 60); });
    QCOMPARE(cb.log.last()->toString(), QStringLiteral("Msg_ShowMessageBox(\"You are gagged\", \"Gag Warning\")"));
    QVERIFY(lobby.Get_GagEnd() >= now + 60 && lobby.Get_GagEnd() <= now + 61);

    // A length of 0 seconds picks the other window title.
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, "Free again", 0, 0); });
    QCOMPARE(cb.log.last()->toString(), QStringLiteral("Msg_ShowMessageBox(\"Free again\", \"Ungagged\")"));

    // No text: the gag end still moves, nothing is shown.
    cb.log.clear();
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, nullptr, 0, 30); });
    QCOMPARE(cb.log.count(), 0);
    QVERIFY(lobby.Get_GagEnd() >= now + 30);
}

void TestLobbyIncoming::setPlayerLevel()
{
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    QVL_FeedLoginGrant(lobby, kMe, 0x1F);
    cb.log.clear();

    // Another player's level changes nothing of mine.
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_S2L3W(CM_SET_PLAYER_LEVEL, "bob", kOther, 0, 1, 2, 3); });
    QCOMPARE(lobby.Get_Permissions(), 0x1Fu);
    QCOMPARE(cb.log.lines(), QStringList{"Rcv_SetPlayerLevel(\"bob\", 42, 0, 1, 2, 3)"});

    // Mine replaces both words and the first two levels; a word without 0x1 closes the lobby.
    cb.log.clear();
    // 0x1E is the login's 0x1F without bit 0x1, hence the close call, which comes before the level
    // callback. The third level, 9, reaches the callback while Get_Level(3) stays at 3.
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_S2L3W(CM_SET_PLAYER_LEVEL, "me", kMe, 0x1E, 7, 8, 9); });
    QCOMPARE(lobby.Get_Permissions(), 0x1Eu);
    QCOMPARE(lobby.Get_GrantedPermissions(), 0x1Eu);
    QCOMPARE(lobby.Get_Level(1), uint16_t(7));
    QCOMPARE(lobby.Get_Level(2), uint16_t(8));
    QCOMPARE(lobby.Get_Level(3), uint16_t(3));
    QCOMPARE(cb.log.lines(), (QStringList{"Msg_NormalCloseWindow()", "Rcv_SetPlayerLevel(\"me\", 77, 30, 7, 8, 9)"}));
}

void TestLobbyIncoming::ignorersAndBlockers()
{
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    QVL_FeedLoginGrant(lobby, kMe, 0x1F);
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_AL(CM_IGNORERS, 3, kIds); });
    QCOMPARE(lobby.Get_NumIgnorers(), 3);
    QCOMPARE(lobby.Get_Ignorers()[2], 7u);
    QVL_FeedCommand(lobby, [](QVL_Cmd* c) { c->SetCommand_AL(CM_BLOCKERS, 2, kIds); });
    QCOMPARE(lobby.Get_NumBlockers(), 2);

    // A moderator is on nobody's lists.
    QVL_RecordingLobbyCallback modCb;
    QVL_LobbyComm mod(&modCb);
    // 0x41F is the ordinary 0x1F plus 0x400, the bit that makes this player a moderator here.
    QVL_FeedLoginGrant(mod, kMe, 0x41F);
    modCb.log.clear();
    QVL_FeedCommand(mod, [](QVL_Cmd* c) { c->SetCommand_AL(CM_IGNORERS, 3, kIds); });
    QVL_FeedCommand(mod, [](QVL_Cmd* c) { c->SetCommand_AL(CM_BLOCKERS, 3, kIds); });
    QCOMPARE(mod.Get_NumIgnorers(), 0);
    QCOMPARE(mod.Get_NumBlockers(), 0);
    QCOMPARE(modCb.log.count(), 0);

    // Nor in a room whose game parameters switch the lists off.
    QVL_RecordingLobbyCallback roomCb;
    QVL_LobbyComm room(&roomCb);
    QVL_FeedLoginGrant(room, kMe, 0x1F);
    // The unrelated -x in front shows that the two switches are found further along in the string
    // as well.
    room.Set_GameParm("-x -noblock -noignore");
    QVL_FeedCommand(room, [](QVL_Cmd* c) { c->SetCommand_AL(CM_IGNORERS, 3, kIds); });
    QVL_FeedCommand(room, [](QVL_Cmd* c) { c->SetCommand_AL(CM_BLOCKERS, 3, kIds); });
    QCOMPARE(room.Get_NumIgnorers(), 0);
    QCOMPARE(room.Get_NumBlockers(), 0);
}

void TestLobbyIncoming::fileOffersStayWithTheWindow()
{
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm lobby(&cb);
    QVL_FeedLoginGrant(lobby, kMe, 0x1F);
    cb.log.clear();

    // The numbers 9, 42, 3 and 1234 end up as tag, sender, value and file size of the request.
    QVL_FeedCommand(
        lobby, [](QVL_Cmd* c) { c->SetCommand_2S3LX(CM_ASK_TO_SEND_FILE_TO, "a.txt", "notes", 9, kOther, 3, 1234); },
        From(kOther));
    QCOMPARE(cb.fileRequests.size(), 1);
    // The recorder keeps ownership; this pointer is good as long as its entry stays in
    // fileRequests.
    const RequestFileTransferStruct* r = cb.fileRequests[0].get();
    QCOMPARE(QByteArray(r->fileName), QByteArray("a.txt"));
    QCOMPARE(QByteArray(r->description), QByteArray("notes"));
    QCOMPARE(r->senderId, kOther);
    QCOMPARE(r->tag, 9u);
    QCOMPARE(r->value, 3u);
    QCOMPARE(r->fileSize, int64_t(1234));

    // My own offer coming back reaches nobody.
    cb.log.clear();
    QVL_FeedCommand(
        lobby, [](QVL_Cmd* c) { c->SetCommand_2S3LX(CM_ASK_TO_SEND_FILE_TO, "a.txt", "notes", 9, kMe, 3, 1234); },
        From(kMe));
    QCOMPARE(cb.log.count(), 0);

    QVL_FeedCommand(
        lobby, [](QVL_Cmd* c) { c->SetCommand_3S3L(CM_SEND_FILE_TO_ME, "b.txt", "local.txt", "t", 4, kOther, 6); },
        From(kOther));
    QCOMPARE(cb.log.last()->toString(),
             QStringLiteral("Rcv_SendFileToOthers(4, 42, \"b.txt\", \"local.txt\", \"t\", 6, null)"));

    QVL_FeedCommand(
        lobby, [](QVL_Cmd* c) { c->SetCommand_S3L(CM_TRANSFER_RESPONSE, "c.txt", 5, 1002, 1); }, From(kOther));
    // The command holds no player id, so the 42 in the callback is the sender given to From. The
    // single file name fills both name arguments.
    QCOMPARE(cb.log.last()->toString(),
             QStringLiteral("OnFileXferComplete(5, 42, 1002, 1, \"c.txt\", \"c.txt\", null, 0)"));

    QVL_FeedCommand(
        lobby, [](QVL_Cmd* c) { c->SetCommand_3S2LX(CM_DIRECTORY_ENTRY, "/dir", "f.txt", "desc", 8, 2, 99); },
        From(kOther));
    QCOMPARE(cb.log.last()->toString(), QStringLiteral("OnGetDirectory(8, \"/dir\", 2, \"f.txt\", \"desc\", 99)"));
}

QTEST_GUILESS_MAIN(TestLobbyIncoming)
#include "tst_lobby_incoming.moc"
