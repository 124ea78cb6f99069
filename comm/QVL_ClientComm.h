// The client side of a connection to one lobby or friends server: starts and polls the connection, logs in
// whenever a new upstream connection is up, reads the commands every client receives and reports them to its
// window. The lobby and friends roles derive from it and hand every command down to it.
#pragma once

#include "QVL_Comm_Api.h"

#include <cstdint>

class QVL_ClientCallback;

class QVL_ClientComm : public QVL_Comm_Api
{
public:
    explicit QVL_ClientComm(QVL_ClientCallback* callback);
    ~QVL_ClientComm() override;

    int Do_DeleteFileFrom(uint32_t tag, uint32_t requester, const char* name) override;
    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    int HandleNewUpstream(QVL_Conn* conn) override;
    int HandleConnectionLost(QVL_Conn* conn, int elapsed, int limit) override;
    int HandleConnectionClosed(QVL_Conn* conn) override;
    int HandleLostUpstream(QVL_Conn* conn) override;
    int HandleFileTransferPiece(_Transfer_File* t) override;
    int HandleFileTransferError(_Transfer_File* t) override;
    int HandleFileTransferComplete(_Transfer_File* t) override;
    const char* HandleSetFilePath(bool sending, uint32_t tag) override;
    char* HandleGetFileDescription(uint32_t tag, const char* path) override;
    void HandleFreeMemory(uint32_t tag, char* memory) override;
    const char* HandleGetLocalFilename(uint32_t tag, const char* name, const char* description, int64_t size,
                                       uint32_t from) override;
    void Initialize_GetDirectory(uint32_t tag, uint32_t to, const char* directory) override;
    int HandleAutoBoot(QVL_Conn* conn, const char* reason, int code) override;

    // 0, or the comm error number when the start failed with a fatal comm error.
    virtual int InitComm(const char* nick, const char* password, unsigned int id, const char* host, unsigned short port,
                         const char* machineId, unsigned int deviceValue);
    // The first call in each new second does nothing; otherwise one poll: 0, -1 when it failed, or the comm
    // error number after a fatal comm error.
    int PollComm();
    // True when the next PollComm only notes a new second and does not poll.
    bool PollCommSkipsNow() const;

    // Senders: one command to the upstream server; nothing without the permission they need. Each returns the
    // send result, 0 when nothing was sent.
    int Snd_Ask2EnterRoom(int invisible);
    int Snd_SetChatOptions(unsigned int fontKey, unsigned short options);
    int Snd_FlagMessage(unsigned int playerId, char* text);
    int Snd_RoomMessage(char* text);
    int Snd_GetIpAddy(unsigned int playerId);
    int Snd_GetPing(unsigned int playerId);
    int Snd_TimeStamp();
    int Snd_SystemOptions(unsigned int options, unsigned int value);
    int Snd_ReInitializeLobby();
    int Snd_AmNowInLobby();

    // Keeps every quiet working connection alive during a burst of incoming commands.
    void PreventTimeouts();

    void Set_LobbyName(const char* name);
    void Set_RoomKey(const char* key);
    void Set_GameParm(const char* parm);
    void Set_ProgramPathFileName(const char* name);
    void Set_ProgramFileName(const char* name);
    void Set_FriendsIpAddy(const char* address);
    void Set_FriendsProgramName(const char* name);
    unsigned short Set_ResourceBase(unsigned short base);
    unsigned short Set_DefaultResourceBase(unsigned short base);
    unsigned int Set_TablesPerRoom(unsigned int tables);
    unsigned short Set_FriendsPort(unsigned short port);
    unsigned int Set_TableInactivityTimer(unsigned int seconds);
    ConnectionStates Set_MyOnlineStatus(ConnectionStates status);
    void Set_Blockers(int count, const unsigned int* ids);
    char** Set_GameFiles(int count, char** names);

    unsigned int Get_TablesPerRoom() const { return m_TablesPerRoom; }
    unsigned short Get_ResourceBase() const { return m_ResourceBase; }
    unsigned short Get_DefaultResourceBase() const { return m_DefaultResourceBase; }
    unsigned short Get_NumGameFiles() const { return m_NumGameFiles; }
    char** Get_GameFiles() const { return m_ppGameFiles; }
    char* Get_RoomKey() const { return m_pRoomKey; }
    char* Get_LobbyName() const { return m_pLobbyName; }
    char* Get_GameParm() const { return m_pGameParm; }
    char* Get_ProgramPathFileName() const { return m_pProgramPathFileName; }
    char* Get_ProgramFileName() const { return m_pProgramFileName; }
    const char* Get_UpdateProgramName() const { return m_UpdateProgramName; }
    ConnectionStates Get_MyOnlineStatus() const { return m_MyOnlineStatus; }
    char* Get_FriendsProgramName() const { return m_pFriendsProgramName; }
    char* Get_FriendsIpAddy() const { return m_pFriendsIpAddy; }
    unsigned short Get_FriendsPort() const { return m_FriendsPort; }
    unsigned int Get_TableInactivityTimer() const { return m_TableInactivity; }
    int Get_NumBlockers() const { return m_NumBlockers; }
    unsigned int* Get_Blockers() const { return m_pBlockers; }

    // Read access for windows and tests.
    uint32_t Get_Permissions() const { return m_Permissions; }
    uint32_t Get_GrantedPermissions() const { return m_GrantedPermissions; }
    uint32_t Get_LobbyType() const { return m_LobbyType; }
    uint32_t Get_IdleLimit() const { return m_IdleLimit; }
    uint16_t Get_Level(int which) const { return which >= 1 && which <= 3 ? m_Levels[which - 1] : 0; }
    uint32_t Get_FriendsCount() const { return m_FriendsCount; }
    int64_t Get_GagEnd() const { return m_GagEnd; }

    static const char* const m_UpdateProgramName;

protected:
    // Sets the shared out packet up to `to` and adds a fresh command to it.
    QVL_Cmd* BeginCommand(uint32_t to, uint8_t broadcast, const uint32_t* groupList = nullptr);
    QVL_Cmd* BeginUpstreamCommand() { return BeginCommand(m_UpstreamId, BT_DIRECT); }
    // Sends the out packet; the send result.
    int SendOutPacket();
    bool HasPermission(uint32_t bits) const { return (m_Permissions & bits) != 0; }
    // Senders send nothing before the comm object is initialised.
    bool CanSend() const { return m_pOutPacket != nullptr; }
    // One request: nothing unless the permission word has one of needAny (0: no test); otherwise fill builds
    // the command, addressed to `to` with the broadcast kind, and it is sent. The send result, or 0.
    template <class Fill> int Request(uint32_t needAny, uint32_t to, uint8_t broadcast, Fill fill)
    {
        if (!CanSend() || (needAny && !HasPermission(needAny)))
            return 0;
        fill(BeginCommand(to, broadcast));
        return SendOutPacket();
    }
    template <class Fill> int RequestUp(uint32_t needAny, Fill fill)
    {
        return Request(needAny, m_UpstreamId, BT_DIRECT, fill);
    }
    bool GameParmHas(const char* flag) const;
    // Shows a chat refusal under "Cannot Chat".
    void RefuseChat(const char* text);
    // The chat checks shared by the roles; each refuses with its text and answers false.
    bool CheckChatPermission(uint32_t bits);
    bool CheckNotGagged();
    // CM_GRANT_LOGIN (3S3L3W) as both roles read it.
    struct LoginGrant {
        char* nick = nullptr;
        char* text = nullptr;
        char* lobbyName = nullptr;
        uint32_t myId = 0;
        uint32_t lobbyType = 0;
        uint32_t result = 0; // also the permission word of a granted login
        uint16_t levels[3] = {0, 0, 0};
        bool Read(QVL_Cmd* cmd);
    };
    // What a granted login stores besides the permission words.
    void StoreGrant(const LoginGrant& grant);
    // A login grant with result 4: the window re-initialises and a first login goes out again.
    void LogInAnew(QVL_Conn* conn);
    // Replaces an owned id list by a copy of n ids (none for n below 1, no ids or a failed copy).
    static void CopyIdList(unsigned int*& list, int32_t& count, const unsigned int* ids, int n);
    // CM_GAG_NOTICE: the gag ends `seconds` from now. False for an unreadable command; text may be null.
    bool ReadGagNotice(QVL_Cmd* cmd, char** text, uint32_t* seconds);
    // CM_SET_PLAYER_LEVEL: for my id the words are stored, and a word without keepBit closes the window;
    // then every id is reported.
    void HandleSetPlayerLevel(QVL_Cmd* cmd, uint32_t keepBit, void (QVL_ClientCallback::*close)());
    // The comm date as senders and checks see it.
    static int64_t CommDate();

    QVL_ClientCallback* m_pClientCallback = nullptr;
    uint32_t m_GrantedPermissions = 0;
    uint16_t m_Levels[3] = {0, 0, 0};
    uint32_t m_FriendsCount = 0;
    char m_GrantText[16] = {};
    uint32_t m_LobbyType = 0;
    uint32_t m_IdleLimit = 0;
    uint32_t m_TableInactivity = 0;
    int64_t m_GagEnd = 0;
    char* m_pFriendsProgramName = nullptr;
    char* m_pFriendsIpAddy = nullptr;
    uint16_t m_FriendsPort = 0;
    uint32_t m_TablesPerRoom = 0;
    uint16_t m_ResourceBase = 0;
    uint16_t m_DefaultResourceBase = 0;
    uint16_t m_NumGameFiles = 0;
    char** m_ppGameFiles = nullptr;
    char* m_pRoomKey = nullptr;
    char* m_pLobbyName = nullptr;
    char* m_pGameParm = nullptr;
    char* m_pProgramPathFileName = nullptr;
    char* m_pProgramFileName = nullptr;
    ConnectionStates m_MyOnlineStatus = CS_FREE;
    int32_t m_NumBlockers = 0;
    unsigned int* m_pBlockers = nullptr;
    uint32_t m_PollSecond = 0;

private:
    void HandleLoginGrant(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn, bool* passOn);
    void HandleRoomInfo(QVL_Cmd* cmd);
    void ReleaseGameFiles();
};
