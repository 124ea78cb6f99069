/*
 * Provides one recorder for each of three callback interfaces, built in layers so that a shared
 * operation is written once. QVL_RecordingClient is a template over the interface and holds the
 * log, QVL_RecordingShared adds what lobby and friends have in common, and the concrete classes
 * add the rest. A test sets the answer fields, passes the recorder to the code under test as its
 * callback, and then reads log. All layers write to that one log, so the order of calls across
 * them is kept.
 */
#pragma once
// Callback implementations for tests: every call is logged with its arguments, and the answers to the
// questions a role asks (checksum, moderation, nick lookup, file names) are set by the test.
//
// Arguments are stored as QVariants: numbers as integers, texts as QByteArray (an invalid QVariant for a
// null text), arrays as QVariantList, raw runs as QByteArray, pointers as void*. Texts and arrays are copied,
// since they are only valid during the call.

#include "QVL_Callbacks.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// One logged call. It owns copies of the texts and arrays, so it can be read long after the
// callback has returned, while pointer arguments are bare addresses.
struct QVL_RecordedCall {
    // The method's name without class or signature, which is what count() and last() search for.
    QByteArray name;
    // In parameter order, so args[0] is the first parameter. Lengths and counts have their own
    // place beside the data they describe.
    QVariantList args;
    // "Rcv_SitAtTable(42, 3, 1)"; texts quoted, null texts as null, arrays in brackets.
    QString toString() const;
};

// Collects calls in order and answers questions about them. It has no locking, so reading it while
// another thread is still calling the recorder is not allowed.
class QVL_CallLog
{
public:
    void add(const char* name, QVariantList args);
    const QList<QVL_RecordedCall>& calls() const { return m_calls; }
    QStringList lines() const;
    int count() const { return m_calls.size(); }
    int count(const char* name) const;
    // The latest call, or the latest of that name; null when there is none.
    const QVL_RecordedCall* last(const char* name = nullptr) const;
    // Forgets the calls only. Answer fields, stored file requests and texts still given out belong
    // to the recorder and stay as they are, so a test can clear between two steps.
    void clear() { m_calls.clear(); }

    // Argument helpers.
    static QVariant text(const char* s);
    // length counts bytes. Negative values are treated as 0.
    static QVariant bytes(const char* data, int length);
    // The result is a list in both the null and the empty case, never an invalid QVariant.
    static QVariant longs(const uint32_t* values, int count);
    static QVariant texts(char** values, int count);
    static QVariant pointer(const void* p);

private:
    // Grows until clear() is called. There is no upper limit.
    QList<QVL_RecordedCall> m_calls;
};

// The client operations, shared by the three recorders.
template <class Interface> class QVL_RecordingClient : public Interface
{
public:
    // Public, so tests query it directly. Subclasses that override an operation can add to the
    // same log and keep the order.
    QVL_CallLog log;
    // Answers.
    bool checksumResult = false;     // CheckFileChecksum
    bool transferDialogAlive = true; // VerifyTransferFileDlg returns the dialog, else null

    // Every operation is marked override, so a signature that changes in the interface stops the
    // build here instead of leaving a method that is no longer called.
    void InitializeLobby() override;
    void ReInitializeLobby() override;
    void ShowConnectingDialog() override;
    void RemoveConnectingDialog() override;
    // Answers with checksumResult, which is false at first: a test that needs a matching file has
    // to set it.
    bool CheckFileChecksum(const char* fileName, uint32_t value1, uint32_t value2, int index) override;
    void Set_WindowText(const char* title) override;
    // tablesRecord needs no terminating zero, as recordLength says how much of it is copied.
    void UserEnter(uint32_t id, char* nick, char* tablesRecord, int recordLength, uint32_t permissions,
                   uint16_t sortWeight, uint16_t iconNumber, uint16_t onlineStatus, short moderationPlace,
                   uint32_t value, int shortForm, long packetDate) override;
    void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions) override;
    void Rcv_FriendStatus(uint32_t id, uint16_t status, int answered) override;
    void Rcv_FriendResetServer() override;
    void Rcv_SystemOptions(uint32_t options, uint32_t value) override;
    void Rcv_NewBlockingMessage() override;
    void Rcv_UserReconnected(uint32_t id, long date) override;
    void Rcv_SetPlayerLevel(char* nick, uint32_t id, uint32_t permissions, uint16_t level1, uint16_t level2,
                            uint16_t level3) override;
    void OnFileXferComplete(uint32_t tag, uint32_t peerId, int result, int sending, char* name1, char* name2,
                            char* text2, long long fileTime) override;
    // The only client operation whose answer is built from its argument.
    QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) override;
    void Msg_ShowMessageBox(const char* text, const char* caption) override;
    void Msg_ReInitialize() override;
    void Msg_Disconnect(const char* text, const char* caption) override;
    void Msg_NormalCloseWindow() override;
    void Msg_ForceCloseWindow() override;
    void Msg_StartLobby() override;
    void Msg_LobbyInitialized() override;
    void Msg_ShowFlagMessageBox(const char* text, const char* caption) override;
    void Msg_ShowWhiteMessageBox(const char* text, const char* caption) override;
    void Msg_FileTransferError(uint32_t tagWord, const char* localName) override;
    void Msg_FileTransferComplete(uint32_t peerId, const char* localName) override;
};

// Tells files that include this header not to instantiate the members themselves, since the bodies
// are not visible here. A recorder over a further interface would compile but not link until it is
// instantiated in the source file as well.
extern template class QVL_RecordingClient<QVL_ClientCallback>;
extern template class QVL_RecordingClient<QVL_LobbyCallback>;
extern template class QVL_RecordingClient<QVL_FriendsCallback>;

// The operations that the lobby and friends interfaces both declare.
template <class Interface> class QVL_RecordingShared : public QVL_RecordingClient<Interface>
{
public:
    void Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus, uint32_t permissions,
                       uint16_t sortWeight, uint16_t iconNumber) override;
    void Rcv_FriendRemove(uint32_t friendId) override;
    void Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions, uint16_t sortWeight,
                         uint16_t iconNumber) override;
    void Rcv_FriendUnBlock(uint32_t id) override;
    void Rcv_ChatLen(uint32_t chatId, char kind, uint32_t id, uint32_t length, long date) override;
    void EverySecondTimerTick(unsigned long long date) override;
};

// Needed in addition to the lines above, because instantiating the derived template explicitly
// does not cover the members of its base.
extern template class QVL_RecordingShared<QVL_LobbyCallback>;
extern template class QVL_RecordingShared<QVL_FriendsCallback>;

// Adds nothing of its own: the client operations are the whole of this recorder.
class QVL_RecordingClientCallback : public QVL_RecordingClient<QVL_ClientCallback>
{
};

// Besides logging, this recorder owns memory of two kinds: requests passed to it, deleted through
// unique_ptr, and texts it gave out, released with free. Both go at the latest when the recorder
// is destroyed, so neither may be used after that.
class QVL_RecordingLobbyCallback : public QVL_RecordingShared<QVL_LobbyCallback>
{
public:
    // Answers.
    bool moderatedChatAllowed = true;
    // Answers CanIMoveModeratedNode. Both moderation answers start out as yes, so a test sets only
    // the refusals.
    bool mayMoveModeratedNode = true;
    // Not copied: the text must stay alive as long as the code under test may use the returned
    // pointer.
    const char* transferPath = nullptr; // OnSetFileTransferPath
    // Copied anew for each answer, so changing it affects later calls but not texts already given
    // out.
    QByteArray description;             // OnGetDescription; empty answers null
    QByteArray localFilename;           // OnGetLocalFilename; empty answers null
    // Offers handed over by Msg_RequestFileTransfer; the recorder owns them, as a window would.
    std::vector<std::unique_ptr<RequestFileTransferStruct>> fileRequests;

    // Has to be spelled out, because declaring the copy constructor below removes the implicit
    // default one.
    QVL_RecordingLobbyCallback() = default;
    // A copy would hold the same addresses in m_handedOut, and both destructors would free them.
    QVL_RecordingLobbyCallback(const QVL_RecordingLobbyCallback&) = delete;
    QVL_RecordingLobbyCallback& operator=(const QVL_RecordingLobbyCallback&) = delete;
    // Virtual: subclasses add answers, and a suite may hold one in a std::optional.
    virtual ~QVL_RecordingLobbyCallback();
    // Texts from OnGetDescription and OnGetLocalFilename that were not yet handed back.
    int outstandingTexts() const { return m_handedOut.size(); }

    void UserExit(uint32_t id, char* nick, long packetDate) override;
    void NewMenuItem(char* text) override;
    void NewMenu2Item(char* text) override;
    void Rcv_AddNewChat(uint32_t id, char* nick, char* text, uint32_t fontKey, uint16_t iconNumber, long date) override;
    void Rcv_SetPlayerRating(uint32_t id, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4, uint32_t r5, uint32_t r6,
                             long r7) override;
    void Rcv_SetPlayerRanking(uint32_t id, uint32_t ranking) override;
    void Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seat) override;
    void Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat) override;
    void Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat) override;
    void Rcv_UnsitAtTable(uint32_t id, uint16_t table) override;
    void Rcv_GameMsg(uint16_t table, int senderId, int value1, int value2, char* data, int length) override;
    void Rcv_OptionsChanged(uint32_t senderId, int options, uint16_t table, int word1, int word2) override;
    void Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2) override;
    void Rcv_RestoreMatch(uint16_t table, int count, uint32_t* ids, int word2, int length, char* data,
                          int word3) override;
    void Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids) override;
    void Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text, uint32_t fontKey,
                                uint16_t iconNumber, long date) override;
    void Rcv_Add_New_Table_Sound(uint16_t table, uint32_t id, char* nick, char* label, uint32_t key,
                                 uint16_t iconNumber, long date) override;
    void Rcv_MoveTreeNode(uint32_t id, short place, int value) override;
    void Rcv_FriendIgnoreOrUnignore(uint32_t id, int ignored) override;
    void Rcv_SetLobbyType(uint32_t type) override;
    void Rcv_ReportScore(uint16_t table, char* text) override;
    void Rcv_SetChair(uint32_t senderId, uint16_t table, int value1, int value2) override;
    void Rcv_PlayerMovedAtTable(uint16_t table, uint32_t value1, int value2, uint32_t value3, int value4) override;
    void Rcv_HereAreRandomNumbers(uint32_t value1, uint32_t value2, uint16_t count, uint32_t* numbers,
                                  uint32_t value3) override;
    void Rcv_OnDatabaseCalled(uint32_t value2, char* text, int value1, int count, char** rows) override;
    bool IsMyModeratedChatAllowed() override;
    void CheckForTableTimeouts() override;
    bool CanIMoveModeratedNode(uint32_t id, int place, uint32_t myId) override;
    void Rcv_TableGag(uint32_t table, uint16_t value) override;
    // The recorder becomes the owner, so a test reads the request through fileRequests and does
    // not delete it.
    void Msg_RequestFileTransfer(RequestFileTransferStruct* request) override;
    void Rcv_SendFileToOthers(uint32_t tag, uint32_t requesterId, char* fileName, char* localName, char* text,
                              uint32_t value, QVL_Conn* connection) override;
    void Rcv_GetDirectory(uint32_t tag, uint32_t to, const char* directory) override;
    void Rcv_SendFileTo(uint32_t tag, uint32_t to, const char* name, int flag) override;
    void Rcv_DeleteFileFrom(uint32_t tag, uint32_t to, const char* name) override;
    const char* OnSetFileTransferPath(int tag) override;
    // The returned text is meant to come back through OnFreeMemory. Until then outstandingTexts()
    // counts it, which lets a test check that nothing was kept.
    char* OnGetDescription(int tag, const char* path) override;
    char* OnGetLocalFilename(int tag, const char* name, const char* description, long long size, int from) override;
    void OnGetDirectory(int tag, const char* path, int number, const char* name, const char* description,
                        long long fileTime) override;
    void OnFileTransferComplete(int tag, int peerId, int result, int sending, const char* name1, const char* name2,
                                const char* text, long long fileTime) override;
    // Accepts any pointer, including null and memory from elsewhere, but frees only addresses
    // found in m_handedOut.
    void OnFreeMemory(int tag, void* memory) override;

private:
    char* handOut(const QByteArray& text);
    // Addresses of the texts currently given out. Each is added by handOut() and leaves through
    // OnFreeMemory() or, at the end, the destructor.
    QSet<void*> m_handedOut;
};

// Recorder for the friends interface. Its one answer comes from nicks and is lent rather than
// given away, so unlike the lobby recorder it has nothing to free.
class QVL_RecordingFriendsCallback : public QVL_RecordingShared<QVL_FriendsCallback>
{
public:
    // Answers of Get_PlayerNickFromId; an id that is not listed answers null.
    QHash<uint32_t, QByteArray> nicks;

    // Returns a pointer into nicks, so fill the hash before the code under test asks and leave it
    // unchanged while a returned nick is in use.
    char* Get_PlayerNickFromId(uint32_t id) override;
    void Rcv_Chat2Convo(uint32_t value1, uint32_t value2, char* nick, uint32_t value3, uint16_t word1,
                        uint16_t word2) override;
    void Rcv_FriendGrantTalk2(uint32_t id, char* nick, uint16_t level1, uint16_t level2, uint16_t level3) override;
    void Rcv_FriendIgnore(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions, uint16_t sortWeight,
                          uint16_t iconNumber) override;
    void Rcv_FriendUnIgnore(uint32_t id) override;
    void Rcv_Add2Convo(uint32_t value2, uint16_t word1, uint32_t value1, char* nick, uint32_t value3, uint16_t word2,
                       uint16_t word3, long packetDate) override;
    void Rcv_Friend_Chat(uint32_t to, char kind, uint32_t senderId, char* nick, char* text, uint32_t fontKey,
                         uint16_t sortWeight, uint16_t iconNumber, long date) override;
    void Rcv_LeaveChat(uint32_t id, uint32_t chatId, uint16_t kind, long packetDate) override;
    void Rcv_FriendGrantBroadcast(uint16_t kind, char* text) override;
    void Rcv_UserInfoForAdd(uint32_t value1, uint32_t value2, char* nick, uint32_t value3, uint16_t word1,
                            uint16_t word2) override;
    void Rcv_DeleteAllFriends() override;
    void Rcv_DeleteAllBlocked() override;
    void Rcv_DeleteAllIgnored() override;
};
