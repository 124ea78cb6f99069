// The recording callbacks that later comm tests rely on: calls through the interfaces are logged with
// copies of their arguments, null texts stay distinguishable, and the answers are the ones the test set.

#include "FileTransfer.h"
#include "QVL_RecordingCallbacks.h"

#include <QtTest>

#include <cstring>

class TestRecordingCallbacks : public QObject
{
    Q_OBJECT
private slots:
    void logsThroughTheInterfaces();
    void answers();
};

void TestRecordingCallbacks::logsThroughTheInterfaces()
{
    QVL_RecordingLobbyCallback lobby;
    QVL_ClientCallback* client = &lobby;
    QVL_LobbyCallback* asLobby = &lobby;

    char nick[] = "b\xF6rje"; // Latin-1
    char text[] = "hi";
    client->Msg_Disconnect(nullptr, "");
    asLobby->Rcv_AddNewChat(42, nick, text, 0xFF, 3, 1700000000L);
    std::strcpy(nick, "xxxxx"); // the log keeps its own copy
    uint32_t ids[] = {1, 2};
    asLobby->Rcv_MatchQuery(7, 9, 2, ids);
    asLobby->Rcv_StartGameAtTable(5, 6, char(-1));

    QCOMPARE(lobby.log.lines(), QStringList({
                                    "Msg_Disconnect(null, \"\")",
                                    "Rcv_AddNewChat(42, \"b\\xf6rje\", \"hi\", 255, 3, 1700000000)",
                                    "Rcv_MatchQuery(7, 9, 2, [1, 2])",
                                    "Rcv_StartGameAtTable(5, 6, -1)",
                                }));
    const QVL_RecordedCall* chat = lobby.log.last("Rcv_AddNewChat");
    QVERIFY(chat);
    QCOMPARE(chat->args[1].toByteArray(), QByteArray("b\xF6rje"));
    QVERIFY(!lobby.log.last("Msg_Disconnect")->args[0].isValid());
    QCOMPARE(lobby.log.count("Rcv_MatchQuery"), 1);

    QVL_RecordingFriendsCallback friends;
    static_cast<QVL_ClientCallback&>(friends).Rcv_FriendStatus(8, 16, 1);
    static_cast<QVL_FriendsCallback&>(friends).Rcv_LeaveChat(8, 100, 4, 5);
    QCOMPARE(friends.log.lines(), QStringList({"Rcv_FriendStatus(8, 16, 1)", "Rcv_LeaveChat(8, 100, 4, 5)"}));
}

void TestRecordingCallbacks::answers()
{
    QVL_RecordingLobbyCallback lobby;
    QVERIFY(!lobby.CheckFileChecksum("f", 1, 2, 0));
    lobby.checksumResult = true;
    QVERIFY(lobby.CheckFileChecksum("f", 1, 2, 1));
    lobby.moderatedChatAllowed = false;
    QVERIFY(!lobby.IsMyModeratedChatAllowed());

    // Texts handed out are released through OnFreeMemory; nothing else is.
    QCOMPARE(lobby.OnGetLocalFilename(1, "a", nullptr, 10, 2), nullptr);
    lobby.localFilename = "local.txt";
    char* name = lobby.OnGetLocalFilename(1, "a", nullptr, 10, 2);
    QCOMPARE(name, "local.txt");
    QCOMPARE(lobby.outstandingTexts(), 1);
    int foreign = 0;
    lobby.OnFreeMemory(1, &foreign);
    QCOMPARE(lobby.outstandingTexts(), 1);
    lobby.OnFreeMemory(1, name);
    QCOMPARE(lobby.outstandingTexts(), 0);

    // A file offer becomes the recorder's, as it would become the window's.
    lobby.Msg_RequestFileTransfer(new RequestFileTransferStruct("f.txt", 3, 4, "d", nullptr, 10, 0));
    QCOMPARE(int(lobby.fileRequests.size()), 1);
    QCOMPARE(lobby.fileRequests[0]->fileName, "f.txt");

    QVL_RecordingFriendsCallback friends;
    friends.nicks.insert(5, "eve");
    QCOMPARE(friends.Get_PlayerNickFromId(5), "eve");
    QCOMPARE(friends.Get_PlayerNickFromId(6), nullptr);
}

QTEST_APPLESS_MAIN(TestRecordingCallbacks)
#include "tst_recordingcallbacks.moc"
