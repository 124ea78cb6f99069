// The recording callbacks that later comm tests rely on: calls through the interfaces are logged with
// copies of their arguments, null texts stay distinguishable, and the answers are the ones the test set.

#include "FileTransfer.h"
#include "QVL_RecordingCallbacks.h"

#include <QtTest>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace
{
// Virtual slot of a member function under the Itanium C++ ABI (GCC and Clang on x86): the pointer holds
// 1 + the slot's byte offset in the vtable.
template <class C, class F> std::ptrdiff_t slotOf(F C::*member)
{
    // Mirrors the two words of a member function pointer: the code or slot word, then the
    // adjustment to this. Only the first is used below. The pointer must name a virtual function,
    // as for any other the first word is a plain address and the division would give a meaningless
    // number.
    struct {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // A compiler that lays these pointers out in another size fails to build here, before memcpy
    // could copy the wrong number of bytes.
    static_assert(sizeof member == sizeof rep, "Itanium member function pointer");
    std::memcpy(&rep, &member, sizeof rep);
    // With 8-byte pointers slot 3 lies at offset 24, so the word holds 25 and (25 - 1) / 8 gives
    // 3. With 4-byte pointers it holds 13 and the result is again 3.
    return (rep.ptr - 1) / std::ptrdiff_t(sizeof(void*));
}

// The slots must run 0, 1, 2, ... from first.
bool inOrder(std::initializer_list<std::ptrdiff_t> order, std::ptrdiff_t first)
{
    std::ptrdiff_t expected = first;
    for (std::ptrdiff_t s : order) {
        // The comparison uses the old value and then advances it: 27, 28, 30 from first 27 fails
        // at the third entry, where 29 was due. An empty list passes.
        if (s != expected++)
            return false;
    }
    return true;
}
} // namespace

// Qt Test runs the private slots as separate test functions, so each builds its own recorders and
// shares no state with the others.
class TestRecordingCallbacks : public QObject
{
    Q_OBJECT
private slots:
    void logsThroughTheInterfaces();
    void answers();
    void slotOrder();
};

// Calls are made through the base interfaces, so the log fills only if virtual dispatch reaches
// the recorder's overrides.
void TestRecordingCallbacks::logsThroughTheInterfaces()
{
    QVL_RecordingLobbyCallback lobby;
    QVL_ClientCallback* client = &lobby;
    QVL_LobbyCallback* asLobby = &lobby;

    // Writable arrays, because nick is overwritten after the call. The hex escape ends at r, which
    // is no hex digit.
    char nick[] = "b\xF6rje"; // Latin-1
    char text[] = "hi";
    // Null and empty text go into one call, so the expected line shows both spellings side by
    // side.
    client->Msg_Disconnect(nullptr, "");
    asLobby->Rcv_AddNewChat(42, nick, text, 0xFF, 3, 1700000000L);
    // Five letters and the terminator exactly fill the six bytes of nick. A log that kept only the
    // pointer would now print xxxxx.
    std::strcpy(nick, "xxxxx"); // the log keeps its own copy
    uint32_t ids[] = {1, 2};
    asLobby->Rcv_MatchQuery(7, 9, 2, ids);
    // The char argument must appear as the number -1, not as a character.
    asLobby->Rcv_StartGameAtTable(5, 6, char(-1));

    // Comparing the whole list also fixes the order of calls and proves that both interface
    // pointers feed one log. Byte 0xF6 is expected as the four characters \xf6, so the line stays
    // plain ASCII.
    QCOMPARE(lobby.log.lines(), QStringList({
                                    "Msg_Disconnect(null, \"\")",
                                    "Rcv_AddNewChat(42, \"b\\xf6rje\", \"hi\", 255, 3, 1700000000)",
                                    "Rcv_MatchQuery(7, 9, 2, [1, 2])",
                                    "Rcv_StartGameAtTable(5, 6, -1)",
                                }));
    // The result is a pointer that can be null, and QVERIFY leaves the function on failure, so the
    // next line never dereferences null.
    const QVL_RecordedCall* chat = lobby.log.last("Rcv_AddNewChat");
    QVERIFY(chat);
    // Arguments count from 0, so 1 is the nick after the 42. Here the raw byte is kept, unlike the
    // escaped form in lines().
    QCOMPARE(chat->args[1].toByteArray(), QByteArray("b\xF6rje"));
    // A null text is stored as an invalid value, which keeps it apart from an empty one. The entry
    // must exist, since the list comparison above has passed.
    QVERIFY(!lobby.log.last("Msg_Disconnect")->args[0].isValid());
    QCOMPARE(lobby.log.count("Rcv_MatchQuery"), 1);

    QVL_RecordingFriendsCallback friends;
    // The casts choose the interface for each call, and both calls must land in the single log of
    // the same object.
    static_cast<QVL_ClientCallback&>(friends).Rcv_FriendStatus(8, 16, 1);
    static_cast<QVL_FriendsCallback&>(friends).Rcv_LeaveChat(8, 100, 4, 5);
    QCOMPARE(friends.log.lines(), QStringList({"Rcv_FriendStatus(8, 16, 1)", "Rcv_LeaveChat(8, 100, 4, 5)"}));
}

// The recorder answers from its public fields, so a test sets a field first and then makes the
// call.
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
    // For char pointers QCOMPARE compares the characters, not the addresses.
    QCOMPARE(name, "local.txt");
    QCOMPARE(lobby.outstandingTexts(), 1);
    // The address of a local was never handed out by the recorder. Releasing it must leave the
    // count at 1, and really freeing it would be undefined behaviour.
    int foreign = 0;
    lobby.OnFreeMemory(1, &foreign);
    QCOMPARE(lobby.outstandingTexts(), 1);
    // After this call name must not be read again.
    lobby.OnFreeMemory(1, name);
    QCOMPARE(lobby.outstandingTexts(), 0);

    // A file offer becomes the recorder's, as it would become the window's.
    lobby.Msg_RequestFileTransfer(new RequestFileTransferStruct("f.txt", 3, 4, "d", nullptr, 10, 0));
    // The cast to int is there because QCOMPARE wants both sides of the same type.
    QCOMPARE(int(lobby.fileRequests.size()), 1);
    QCOMPARE(lobby.fileRequests[0]->fileName, "f.txt");

    QVL_RecordingFriendsCallback friends;
    // Nicks are looked up by id. The unknown id 6 must give null, not an empty text.
    friends.nicks.insert(5, "eve");
    QCOMPARE(friends.Get_PlayerNickFromId(5), "eve");
    QCOMPARE(friends.Get_PlayerNickFromId(6), nullptr);
}

// Pins the position of each listed virtual function. Inserting, removing or moving one shifts
// those behind it and fails the check, so the lists and the interface declarations have to change
// together.
void TestRecordingCallbacks::slotOrder()
{
#if !(defined(__x86_64__) || defined(__i386__)) || !(defined(__GNUC__) || defined(__clang__))
    // QSKIP returns from the function, so no slot is checked here, but the code below is still
    // compiled.
    QSKIP("slot numbers are read the Itanium x86 way");
#endif
    using C = QVL_ClientCallback;
    // These 27 entries fill slots 0 to 26. A virtual destructor declared among them would take
    // slots too and break the run.
    QVERIFY(inOrder({slotOf(&C::InitializeLobby),
                     slotOf(&C::ReInitializeLobby),
                     slotOf(&C::ShowConnectingDialog),
                     slotOf(&C::RemoveConnectingDialog),
                     slotOf(&C::CheckFileChecksum),
                     slotOf(&C::Set_WindowText),
                     slotOf(&C::UserEnter),
                     slotOf(&C::Rcv_SetChatOptions),
                     slotOf(&C::Rcv_FriendStatus),
                     slotOf(&C::Rcv_FriendResetServer),
                     slotOf(&C::Rcv_SystemOptions),
                     slotOf(&C::Rcv_NewBlockingMessage),
                     slotOf(&C::Rcv_UserReconnected),
                     slotOf(&C::Rcv_SetPlayerLevel),
                     slotOf(&C::OnFileXferComplete),
                     slotOf(&C::VerifyTransferFileDlg),
                     slotOf(&C::Msg_ShowMessageBox),
                     slotOf(&C::Msg_ReInitialize),
                     slotOf(&C::Msg_Disconnect),
                     slotOf(&C::Msg_NormalCloseWindow),
                     slotOf(&C::Msg_ForceCloseWindow),
                     slotOf(&C::Msg_StartLobby),
                     slotOf(&C::Msg_LobbyInitialized),
                     slotOf(&C::Msg_ShowFlagMessageBox),
                     slotOf(&C::Msg_ShowWhiteMessageBox),
                     slotOf(&C::Msg_FileTransferError),
                     slotOf(&C::Msg_FileTransferComplete)},
                    0));

    using L = QVL_LobbyCallback;
    // The derived interface continues right after the base's slot 26, so its own functions start
    // at 27 and end at 72. One more virtual in the base would shift them all.
    QVERIFY(inOrder({slotOf(&L::UserExit),
                     slotOf(&L::NewMenuItem),
                     slotOf(&L::NewMenu2Item),
                     slotOf(&L::Rcv_AddNewChat),
                     slotOf(&L::Rcv_SetPlayerRating),
                     slotOf(&L::Rcv_SetPlayerRanking),
                     slotOf(&L::Rcv_SitAtTable),
                     slotOf(&L::Rcv_ThumbsUpAtTable),
                     slotOf(&L::Rcv_StartGameAtTable),
                     slotOf(&L::Rcv_UnsitAtTable),
                     slotOf(&L::Rcv_GameMsg),
                     slotOf(&L::Rcv_OptionsChanged),
                     slotOf(&L::Rcv_PlayerTableBoot),
                     slotOf(&L::Rcv_RestoreMatch),
                     slotOf(&L::Rcv_MatchQuery),
                     slotOf(&L::Rcv_Add_New_Table_Chat),
                     slotOf(&L::Rcv_Add_New_Table_Sound),
                     slotOf(&L::Rcv_MoveTreeNode),
                     slotOf(&L::Rcv_FriendAdd),
                     slotOf(&L::Rcv_FriendRemove),
                     slotOf(&L::Rcv_FriendBlock),
                     slotOf(&L::Rcv_FriendUnBlock),
                     slotOf(&L::Rcv_FriendIgnoreOrUnignore),
                     slotOf(&L::Rcv_SetLobbyType),
                     slotOf(&L::Rcv_ReportScore),
                     slotOf(&L::Rcv_SetChair),
                     slotOf(&L::Rcv_ChatLen),
                     slotOf(&L::EverySecondTimerTick),
                     slotOf(&L::Rcv_PlayerMovedAtTable),
                     slotOf(&L::Rcv_HereAreRandomNumbers),
                     slotOf(&L::Rcv_OnDatabaseCalled),
                     slotOf(&L::IsMyModeratedChatAllowed),
                     slotOf(&L::CheckForTableTimeouts),
                     slotOf(&L::CanIMoveModeratedNode),
                     slotOf(&L::Rcv_TableGag),
                     slotOf(&L::Msg_RequestFileTransfer),
                     slotOf(&L::Rcv_SendFileToOthers),
                     slotOf(&L::Rcv_GetDirectory),
                     slotOf(&L::Rcv_SendFileTo),
                     slotOf(&L::Rcv_DeleteFileFrom),
                     slotOf(&L::OnSetFileTransferPath),
                     slotOf(&L::OnGetDescription),
                     slotOf(&L::OnGetLocalFilename),
                     slotOf(&L::OnGetDirectory),
                     slotOf(&L::OnFileTransferComplete),
                     slotOf(&L::OnFreeMemory)},
                    27));

    using F = QVL_FriendsCallback;
    // This interface also extends the 27 base slots and runs from 27 to 45. Numbers are valid per
    // interface only: Rcv_FriendAdd is 30 here but 45 in the lobby list.
    QVERIFY(inOrder({slotOf(&F::Get_PlayerNickFromId), slotOf(&F::Rcv_Chat2Convo), slotOf(&F::Rcv_FriendGrantTalk2),
                     slotOf(&F::Rcv_FriendAdd), slotOf(&F::Rcv_FriendRemove), slotOf(&F::Rcv_FriendBlock),
                     slotOf(&F::Rcv_FriendUnBlock), slotOf(&F::Rcv_FriendIgnore), slotOf(&F::Rcv_FriendUnIgnore),
                     slotOf(&F::Rcv_Add2Convo), slotOf(&F::Rcv_Friend_Chat), slotOf(&F::Rcv_LeaveChat),
                     slotOf(&F::Rcv_FriendGrantBroadcast), slotOf(&F::Rcv_UserInfoForAdd),
                     slotOf(&F::Rcv_DeleteAllFriends), slotOf(&F::Rcv_DeleteAllBlocked),
                     slotOf(&F::Rcv_DeleteAllIgnored), slotOf(&F::Rcv_ChatLen), slotOf(&F::EverySecondTimerTick)},
                    27));
}

// This main creates no application object, so the tests must not depend on an event loop. The moc
// include after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestRecordingCallbacks)
#include "tst_recordingcallbacks.moc"
