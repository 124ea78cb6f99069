/*
 * Connects a client to its upstream server, logs it in, turns received commands into window
 * callbacks and builds the requests that go up. InitComm keeps the credentials and starts the
 * connect, and HandleNewUpstream sends them once a connection is there. PollComm then drives the
 * base class. HandleCommand updates the member state (own id, permissions, levels, room texts),
 * calls the QVL_ClientCallback and, except after a renewed login, hands the command on to the
 * base. The callback is borrowed, while the room texts and lists are heap copies owned here.
 * Senders that use BeginCommand share one out packet, so each must be sent before the next begins.
 */
#include "QVL_ClientComm.h"

#include "FileTransfer.h"
#include "QVL_Callbacks.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_CommHelpers.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"
#include "QVL_SenderRules.h"

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const QVL_ClientComm::m_UpdateProgramName = "VelmorUpdate.exe";

namespace
{
using QVL_Helpers::copyText;
using QVL_Helpers::replaceText;

// "Prefix: nick" when the flag asks for the prefix, else the bare nick.
QByteArray Caption(const char* prefix, bool withPrefix, const char* nick)
{
    QByteArray caption = withPrefix ? QByteArray(prefix) : QByteArray();
    // A null nick counts as empty, so the caption is then the bare prefix or nothing at all.
    return caption + QByteArray(nick ? nick : "");
}

// Waits up to ms for the connect that ConnectUpstream started, without spinning: the event loop keeps
// running meanwhile. Waiting on after the socket has connected (or failed) would only delay the opening packet.
void WaitForConnect(QTcpSocket* socket, int ms)
{
    QEventLoop loop;
    // With a null socket this timer is the only thing that ends the loop, so the wait then takes
    // the full time.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (socket) {
        // Tested before the signals are connected: a connect or failure that has already happened
        // emits nothing more, and the loop would run until the timer.
        if (socket->state() == QAbstractSocket::ConnectedState || socket->state() == QAbstractSocket::UnconnectedState)
            return;
        QObject::connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    }
    loop.exec();
}

} // namespace

QVL_ClientComm::QVL_ClientComm(QVL_ClientCallback* callback) : m_pClientCallback(callback)
{
    // No permission is held until a login grant stores its result word.
    m_Permissions = 0;
}

QVL_ClientComm::~QVL_ClientComm()
{
    // These blocks come from the setters below, which allocate with malloc or calloc, so they are
    // released with free. The callback is not owned and stays alone.
    ReleaseGameFiles();
    std::free(m_pFriendsProgramName);
    std::free(m_pFriendsIpAddy);
    std::free(m_pRoomKey);
    std::free(m_pLobbyName);
    std::free(m_pGameParm);
    std::free(m_pProgramPathFileName);
    std::free(m_pProgramFileName);
    std::free(m_pBlockers);
}

int64_t QVL_ClientComm::CommDate()
{
    return GetQVL_CommDate();
}

// ---------------------------------------------------------------------------------------------------------
// Start and poll

int QVL_ClientComm::InitComm(const char* nick, const char* password, unsigned int id, const char* host,
                             unsigned short port, const char* machineId, unsigned int deviceValue)
{
    try {
        m_UpstreamId = QVL_DefaultUpstreamId;
        // Nick and password are kept because HandleNewUpstream needs them for every login,
        // including the one after a reconnect.
        SetOwnedText(m_pNick, nick);
        SetOwnedText(m_pPassword, password);
        // Clearing the field and copying at most its size less one keeps it terminated, and the
        // bytes after a short machine id are zero.
        std::memset(m_DeviceId, 0, sizeof m_DeviceId);
        if (machineId)
            std::strncpy(m_DeviceId, machineId, sizeof m_DeviceId - 1);
        m_DeviceValue = deviceValue;

        Initialize(id, 2);
        // The slot that ConnectUpstream takes: the lowest free or failed one.
        int slot = -1;
        // The search must run before ConnectUpstream, which changes the state of the slot it
        // takes; afterwards the slot could no longer be told from the others.
        for (int i = 0; i < m_NumConnections && slot < 0; ++i)
            if (m_pConnections[i].m_State == CS_FREE || m_pConnections[i].m_State == CS_FAILED)
                slot = i;
        // Any other result only skips the wait: the dialog is still shown and 0 is still returned.
        if (ConnectUpstream(m_UpstreamId, host, port) == 0) {
            QPointer<QTcpSocket> socket;
            if (slot >= 0 && m_pConnections[slot].m_State == CS_CONNECTING)
                socket = m_pConnections[slot].m_pSocket;
            // Events are handled during this wait of up to 200 ms, so other slots of the program
            // can run before InitComm returns.
            WaitForConnect(socket, 200);
        }
        m_IdlePause = 0;
        if (m_pClientCallback)
            m_pClientCallback->ShowConnectingDialog();
    } catch (int) {
        // Only a thrown int is turned into an error result; exceptions of other types pass through
        // to the caller.
        return QVL_CommErrorNumber;
    }
    return 0;
}

bool QVL_ClientComm::PollCommSkipsNow() const
{
    // The same test as in PollComm, but without storing the second, so asking does not use up the
    // skip.
    return GetQVL_CommTime() / 1000 != m_PollSecond;
}

int QVL_ClientComm::PollComm()
{
    const uint32_t second = GetQVL_CommTime() / 1000;
    // The first call in each new second only records it and returns. With m_PollSecond at 41, a
    // call at 41990 ms polls, one at 42010 ms skips and one at 42030 ms polls again. A caller must
    // therefore come more than once a second, or Poll is never reached.
    if (second != m_PollSecond) {
        m_PollSecond = second;
        return 0;
    }
    try {
        // Every non-zero result of Poll becomes -1, while a thrown int gives QVL_CommErrorNumber,
        // so a caller can tell the two apart only by that number.
        return Poll() != 0 ? -1 : 0;
    } catch (int) {
        return QVL_CommErrorNumber;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Connection hooks

int QVL_ClientComm::HandleNewUpstream(QVL_Conn* conn)
{
    if (conn) {
        conn->m_HelloValue = m_DeviceValue;
        conn->m_ConnKind = 3;
        // When this connection replaces an earlier one, the login carries the earlier one's
        // expected signature; a first login carries 0.
        QVL_Conn* old = IsReconnect(conn);
        Login(m_pNick, m_pPassword, m_DeviceId, m_DeviceValue, m_UpstreamId, conn, old ? old->m_ExpectedSig : 0);
    }
    return QVL_Comm_Api::HandleNewUpstream(conn);
}

int QVL_ClientComm::HandleConnectionLost(QVL_Conn* conn, int elapsed, int limit)
{
    if (conn && conn->m_Upstream) {
        bool otherUp = false;
        for (int i = 0; i < m_NumConnections; ++i) {
            const QVL_Conn& other = m_pConnections[i];
            // Only another upstream connection that is logged in or live counts as a replacement;
            // one still connecting does not.
            otherUp = otherUp || (&other != conn && other.m_Upstream && QVL_IsLoggedInOrLive(other.m_State));
        }
        if (otherUp) {
            // Another connection has taken over: this one must not be reconnected.
            conn->m_Retired = 1;
            conn->CloseConnection(true);
            conn->Reset();
        } else if (m_pClientCallback) {
            // With no replacement the user sees the connecting dialog while the base goes on with
            // the elapsed time and limit.
            m_pClientCallback->ShowConnectingDialog();
        }
    }
    return QVL_Comm_Api::HandleConnectionLost(conn, elapsed, limit);
}

int QVL_ClientComm::HandleConnectionClosed(QVL_Conn* conn)
{
    return QVL_Comm_Api::HandleConnectionClosed(conn);
}

int QVL_ClientComm::HandleLostUpstream(QVL_Conn*)
{
    // Unlike the other connection hooks, this one does not call the base and returns 1 whether or
    // not a window is attached.
    if (m_pClientCallback)
        m_pClientCallback->ShowConnectingDialog();
    return 1;
}

int QVL_ClientComm::HandleAutoBoot(QVL_Conn* conn, const char* reason, int code)
{
    // The base finishes its own handling first; the window is told afterwards, and its reaction
    // cannot change the result returned.
    const int result = QVL_Comm_Api::HandleAutoBoot(conn, reason, code);
    if (m_pClientCallback)
        m_pClientCallback->Msg_Disconnect(reason, "Message From: Tarquel");
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Commands every client receives

int QVL_ClientComm::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    QVL_ClientCallback* cb = m_pClientCallback;
    // Past this point neither pointer is null. The cases below and the handlers they call use the
    // callback without testing it again.
    if (!cmd || !cb)
        return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
    // Each command that still arrives on a retired connection tells the window to disconnect, and
    // is then handled like any other.
    if (conn && conn->m_Retired)
        cb->Msg_Disconnect(nullptr, nullptr);

    const uint16_t id = cmd->m_CmdId;
    const long packetDate = packet ? long(packet->m_Date) : 0;
    switch (id) {
    case CM_ID_IN_USE:
        cb->Msg_Disconnect(nullptr, nullptr);
        break;
    case CM_GRANT_LOGIN: {
        // Only a grant with result 4 clears this. LogInAnew has then started the login over, and
        // returning 0 keeps the base from seeing the outdated grant.
        bool passOn = true;
        HandleLoginGrant(packet, cmd, conn, &passOn);
        if (!passOn)
            return 0;
        break;
    }
    case CM_ROOM_ENTRY_GRANTED: {
        uint32_t player = 0;
        uint16_t state = 0;
        if (!cmd->GetCommand_LW(id, &player, &state))
            break;
        if (player == m_MyId) {
            // The server's state word is stored as it stands, before the window is told to start
            // the lobby, so the callback already finds the new state.
            if (conn)
                conn->m_State = int32_t(state);
            cb->Msg_StartLobby();
        }
        // Reached for any player's entry, not just my own.
        cb->RemoveConnectingDialog();
        break;
    }
    case CM_DISCONNECT: {
        char* text = nullptr;
        char* caption = nullptr;
        // An unreadable command still disconnects, only without texts; in contrast, the other
        // cases ignore a command they cannot read.
        if (cmd->GetCommand_2S(id, &text, &caption))
            cb->Msg_Disconnect(text, caption);
        else
            cb->Msg_Disconnect(nullptr, nullptr);
        break;
    }
    case CM_PING_INFO: {
        char* nick = nullptr;
        uint32_t flag = 0;
        uint32_t ping = 0;
        if (!cmd->GetCommand_S2L(id, &nick, &flag, &ping))
            break;
        char text[32];
        // The value is shown signed, so 0xFFFFFFFF reads "Ping = -1". The longest line has 7 + 11
        // characters and a terminator, 19 bytes of the 32.
        std::snprintf(text, sizeof text, "Ping = %d", int(ping));
        // The caption is a temporary that lives until the call returns, so the window must copy
        // the text if it keeps it.
        cb->Msg_ShowMessageBox(text, Caption("Ping Info for: ", flag != 0, nick).constData());
        break;
    }
    case CM_ROOM_INFO:
        HandleRoomInfo(cmd);
        break;
    case CM_MESSAGE:
    case CM_IP_ADDRESS_INFO:
    case CM_FLAG_MESSAGE: {
        // nick, text (the address for 0x107), and a flag (the sender id for 0x10A) that asks for the prefix.
        char* nick = nullptr;
        char* text = nullptr;
        uint32_t flag = 0;
        if (!cmd->GetCommand_2SL(id, &nick, &text, &flag))
            break;
        if (id == CM_MESSAGE) {
            cb->Msg_ShowMessageBox(text, Caption("Message From: ", flag != 0, nick).constData());
        } else if (id == CM_FLAG_MESSAGE) {
            cb->Msg_ShowFlagMessageBox(text, Caption("Warning Flag from: ", flag != 0, nick).constData());
        } else {
            const QByteArray line = QByteArray(nick ? nick : "") + " : " + QByteArray(text ? text : "");
            cb->Msg_ShowWhiteMessageBox(line.constData(), Caption("IP Address for: ", flag != 0, nick).constData());
        }
        break;
    }
    case CM_CHAT_OPTIONS: {
        uint32_t fontKey = 0;
        uint16_t options = 0;
        // The first long, where Snd_SetChatOptions puts the sender's id, is not asked for, so the
        // options are passed on without comparing it with m_MyId.
        if (cmd->GetCommand_2LW(id, nullptr, &fontKey, &options))
            cb->Rcv_SetChatOptions(fontKey, options);
        break;
    }
    case CM_SYSTEM_OPTIONS: {
        uint32_t player = 0;
        uint32_t options = 0;
        uint32_t value = 0;
        // Options for another player are ignored here but still reach the base.
        if (cmd->GetCommand_3L(id, &player, &options, &value) && player == m_MyId) {
            QVL_Comm_Error("Got System Options\n", 9);
            cb->Rcv_SystemOptions(options, value);
            QVL_Comm_Error("System Options Processed\n", 9);
        }
        break;
    }
    case CM_LOBBY_INITIALIZED:
        cb->Msg_LobbyInitialized();
        break;
    case CM_MAX_FRIENDS: {
        uint32_t player = 0;
        uint32_t most = 0;
        if (cmd->GetCommand_2L(id, &player, &most) && player == m_MyId) {
            // Only the low 16 bits are kept: 70000 would become 4464. HandleSetPlayerLevel leaves
            // this third level alone, so it changes here and with a login grant.
            m_Levels[2] = uint16_t(most);
            if (conn)
                conn->m_Values.level3 = uint16_t(most);
        }
        break;
    }
    case CM_TABLE_INACTIVITY: {
        uint32_t minutes = 0;
        // The wire carries minutes and the member holds seconds: 5 becomes 300.
        if (cmd->GetCommand_L(id, &minutes))
            m_TableInactivity = minutes * 60;
        break;
    }
    case CM_ONLINE_STATUS: {
        uint32_t player = 0;
        uint16_t status = 0;
        if (!cmd->GetCommand_LW(id, &player, &status))
            break;
        // My own status is mirrored in the member before the window is told; the callback then
        // runs for every player, with answered 0 because nobody requested this status.
        if (player == m_MyId)
            m_MyOnlineStatus = ConnectionStates(status);
        cb->Rcv_FriendStatus(player, status, 0);
        break;
    }
    case CM_USER_ENTER2: {
        char* nick = nullptr;
        uint32_t player = 0;
        uint32_t permissions = 0;
        uint16_t sortWeight = 0;
        uint16_t icon = 0;
        uint16_t status = 0;
        if (cmd->GetCommand_S2L3W(id, &nick, &player, &permissions, &sortWeight, &icon, &status))
            cb->UserEnter(player, nick, nullptr, 0, permissions, sortWeight, icon, status, -4, 0, 1, packetDate);
        break;
    }
    case CM_FRIEND_RESET_SERVER:
        // One re-announcement per user connection is built in the out packet; the next sender's packet set-up
        // discards it, since nothing says to whom it should go.
        for (int i = 0; i < m_NumConnections; ++i) {
            const QVL_Conn& c = m_pConnections[i];
            if (QVL_IsLostOrAtLeast(c.m_State, 11))
                m_pOutPacket->NewCommand()->SetCommand_L(CM_REANNOUNCE_USER, c.m_PlayerId);
        }
        cb->Rcv_FriendResetServer();
        break;
    case CM_BLOCKERS: {
        // With this permission or game parameter the received list is dropped and the stored one
        // stays as it was.
        if (HasPermission(0x400) || GameParmHas("-noblock"))
            break;
        uint16_t count = 0;
        uint32_t* ids = nullptr;
        if (!cmd->GetCommand_AL(id, &count, &ids))
            break;
        // The new list replaces the old one as a whole, so a count of 0 empties it. The window is
        // told afterwards and can already read the new ids.
        Set_Blockers(count, ids);
        cb->Rcv_NewBlockingMessage();
        break;
    }
    case CM_FRIENDS_COUNT: {
        uint32_t count = 0;
        if (cmd->GetCommand_L(id, &count))
            m_FriendsCount = count;
        break;
    }
    default:
        break;
    }
    // Handled commands come here too, as do those whose read failed or whose id has no case above.
    return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
}

bool QVL_ClientComm::LoginGrant::Read(QVL_Cmd* cmd)
{
    // Fills three text pointers without copying them, then three longs and three shorts.
    // StoreGrant makes copies of what has to outlast the command.
    return cmd->GetCommand_3S3L3W(CM_GRANT_LOGIN, &nick, &text, &lobbyName, &myId, &lobbyType, &result, &levels[0],
                                  &levels[1], &levels[2]);
}

void QVL_ClientComm::HandleLoginGrant(QVL_Packet*, QVL_Cmd* cmd, QVL_Conn* conn, bool* passOn)
{
    QVL_ClientCallback* cb = m_pClientCallback;
    LoginGrant grant;
    // An unreadable grant is treated as a refused login. passOn stays true, so the base still gets
    // the command.
    if (!grant.Read(cmd)) {
        cb->Msg_Disconnect(nullptr, nullptr);
        m_Permissions = 0;
        cb->RemoveConnectingDialog();
        return;
    }
    const uint32_t result = grant.result;
    const char* text = grant.text;
    // The result word is also the permission mask, with bit 0 meaning granted. It is tested first,
    // so 3 is a grant and not the logout of value 2, and 0x401 logs in with the 0x400 bit that the
    // CM_BLOCKERS case asks for.
    if (result & 1) {
        // Comes before the new values are stored, so the window can still see the old id, levels
        // and lobby name.
        cb->ReInitializeLobby();
        m_Permissions = result;
        // This second copy survives the paths that set m_Permissions to 0; only a new grant or a
        // level change replaces it.
        m_GrantedPermissions = result;
        StoreGrant(grant);
        const QByteArray title = QByteArray("Quorvel Games - ") + QByteArray(grant.lobbyName ? grant.lobbyName : "");
        cb->Set_WindowText(title.constData());
        cb->RemoveConnectingDialog();
    } else if (result == 2) {
        cb->Msg_Disconnect(text, "Logging Out");
        m_Permissions = 0;
        cb->RemoveConnectingDialog();
    } else if (result == 4) {
        LogInAnew(conn);
        *passOn = false;
    } else {
        // Covers 0 and every other even value; the server's own text is not shown here.
        cb->Msg_Disconnect("We could not log you into this lobby at this time.", "Logging Out");
        m_Permissions = 0;
        cb->RemoveConnectingDialog();
    }
}

void QVL_ClientComm::StoreGrant(const LoginGrant& grant)
{
    m_MyId = grant.myId;
    std::copy(grant.levels, grant.levels + 3, m_Levels);
    // Clearing first leaves no tail of an earlier grant: a text of 5 characters is followed by 11
    // zero bytes. Readers must stop at the field's size, since 16 characters leave no terminator.
    std::memset(m_GrantText, 0, sizeof m_GrantText);
    // The first 16 characters, unterminated when they fill the field.
    if (grant.text)
        std::memcpy(m_GrantText, grant.text, strnlen(grant.text, sizeof m_GrantText));
    m_LobbyType = grant.lobbyType;
    Set_LobbyName(grant.lobbyName);
}

void QVL_ClientComm::LogInAnew(QVL_Conn* conn)
{
    if (m_pClientCallback)
        m_pClientCallback->Msg_ReInitialize();
    m_Permissions = 0;
    if (conn && conn->m_Upstream) {
        // The old connection goes first because HandleNewUpstream asks IsReconnect again and could
        // otherwise send that connection's signature with the fresh login.
        if (QVL_Conn* old = IsReconnect(conn)) {
            old->CloseConnection(true);
            old->Reset();
        }
        HandleNewUpstream(conn);
    }
}

void QVL_ClientComm::HandleRoomInfo(QVL_Cmd* cmd)
{
    QVL_Comm_Error("Got Room Info\n", 9);
    char* roomKey = nullptr;
    char* gameParm = nullptr;
    char* friendsAddress = nullptr;
    uint16_t numFiles = 0;
    char** files = nullptr;
    uint16_t numValues1 = 0;
    uint32_t* values1 = nullptr;
    uint16_t numValues2 = 0;
    uint32_t* values2 = nullptr;
    uint16_t tables = 0;
    uint16_t resourceBase = 0;
    uint16_t friendsPort = 0;
    uint16_t idleMinutes = 0;
    uint16_t defaultResourceBase = 0;
    // Without game files the sender leaves the longs section out, and the getter's mask test would refuse the
    // command. Such a room must still be entered: it is read with empty value arrays.
    const bool noValues = cmd->m_CmdId == CM_ROOM_INFO && (cmd->m_KindMask & 0x23) == 0x21 &&
                          cmd->GetNumShorts() >= 6 && cmd->GetNumBuffers() >= 3 && cmd->GetShort(4) == 0 &&
                          cmd->GetShort(5) == 0;
    // Shorts 0 to 3 and 6 hold the five values in this form; 4 and 5 were just tested to be 0 and
    // are skipped.
    if (noValues) {
        roomKey = cmd->GetBufferData(0);
        gameParm = cmd->GetBufferData(1);
        friendsAddress = cmd->GetBufferData(2);
        // The first three buffers are the texts and the rest are file names, so 5 buffers mean 2
        // files. The test for at least 3 buffers keeps this from wrapping.
        numFiles = uint16_t(cmd->GetNumBuffers() - 3);
        // Points into the command's own array; Set_GameFiles below makes the lasting copies.
        files = numFiles ? cmd->m_ppBuffers + 3 : nullptr;
        tables = cmd->GetShort(0);
        resourceBase = cmd->GetShort(1);
        friendsPort = cmd->GetShort(2);
        idleMinutes = cmd->GetShort(3);
        // Six shorts are enough to get here, so a missing seventh gives base 0.
        defaultResourceBase = cmd->GetNumShorts() > 6 ? cmd->GetShort(6) : 0;
    } else if (!cmd->GetCommand_3SAS2AL5W(CM_ROOM_INFO, &roomKey, &gameParm, &friendsAddress, &numFiles, &files,
                                          &numValues1, &values1, &numValues2, &values2, &tables, &resourceBase,
                                          &friendsPort, &idleMinutes, &defaultResourceBase)) {
        // Nothing has been stored yet, so the previous room information stays whole and
        // InitializeLobby is not called.
        return;
    }

    QVL_Comm_Error("Checking for file update\n", 10);
    // Lists of differing lengths are only read as far as all three go.
    const int checks = std::min({int(numFiles), int(numValues1), int(numValues2)});
    // With 3 files, 3 first values and 2 second values, files 0 and 1 are checked; without values,
    // none is.
    for (int i = 0; i < checks; ++i) {
        QVL_Comm_Errorf(9, "Checking if I have to update %s\n", files[i] ? files[i] : "");
        // True ends only the checks: the room information is still stored and the lobby still
        // initialized.
        if (m_pClientCallback->CheckFileChecksum(files[i], values1[i], values2[i], i))
            break;
    }
    QVL_Comm_Error("No update needed ... Let's go!\n", 9);

    Set_GameFiles(numFiles, files);
    Set_RoomKey(roomKey);
    Set_ResourceBase(resourceBase);
    Set_DefaultResourceBase(defaultResourceBase);
    Set_TablesPerRoom(tables);
    Set_FriendsIpAddy(friendsAddress);
    Set_FriendsPort(friendsPort);
    // Minutes become seconds: 20 gives 1200.
    m_IdleLimit = uint32_t(idleMinutes) * 60;
    Set_GameParm(gameParm);
    // Must stay last, because the window may read any of the values set above.
    m_pClientCallback->InitializeLobby();
}

// ---------------------------------------------------------------------------------------------------------
// Senders

QVL_Cmd* QVL_ClientComm::BeginCommand(uint32_t to, uint8_t broadcast, const uint32_t* groupList)
{
    // Readdresses the shared out packet, discarding anything unsent in it, and adds one empty
    // command. The caller fills that command and then calls SendOutPacket.
    InitPacketTo(m_pOutPacket, to, broadcast, groupList, 0);
    return m_pOutPacket->NewCommand();
}

int QVL_ClientComm::SendOutPacket()
{
    return SendPacket(m_pOutPacket);
}

bool QVL_ClientComm::GameParmHas(const char* flag) const
{
    // This is a plain substring search, so "-noblock" is also found inside a longer word. Without
    // a game parameter the answer is false.
    return m_pGameParm && std::strstr(m_pGameParm, flag);
}

void QVL_ClientComm::RefuseChat(const char* text)
{
    if (m_pClientCallback)
        m_pClientCallback->Msg_ShowMessageBox(text, QvlSenderRules::kCannotChatCaption);
}

bool QVL_ClientComm::CheckChatPermission(uint32_t bits)
{
    // Bits of 0 name no permission and are refused, so a caller must pass at least one bit.
    if (bits && HasPermission(bits))
        return true;
    RefuseChat(QvlSenderRules::kNoChatPermission);
    return false;
}

bool QVL_ClientComm::CheckNotGagged()
{
    // Both the stored end and the date compared with it come from CommDate, so the test does not
    // depend on the local wall clock's format.
    if (!QvlSenderRules::IsGagged(m_GagEnd, CommDate()))
        return true;
    RefuseChat(QvlSenderRules::kGagged);
    return false;
}

bool QVL_ClientComm::ReadGagNotice(QVL_Cmd* cmd, char** text, uint32_t* seconds)
{
    if (!cmd->GetCommand_SXL(CM_GAG_NOTICE, text, nullptr, seconds))
        return false;
    // Stored as an end time, so nothing has to count down: 60 seconds received at 1000 give 1060.
    // A later notice replaces the end even when it is earlier, and a failed read leaves it
    // unchanged.
    m_GagEnd = CommDate() + int64_t(*seconds);
    return true;
}

void QVL_ClientComm::HandleSetPlayerLevel(QVL_Cmd* cmd, uint32_t keepBit, void (QVL_ClientCallback::*close)())
{
    char* nick = nullptr;
    uint32_t player = 0;
    uint32_t permissions = 0;
    uint16_t levels[3] = {0, 0, 0};
    if (!cmd->GetCommand_S2L3W(CM_SET_PLAYER_LEVEL, &nick, &player, &permissions, &levels[0], &levels[1], &levels[2]))
        return;
    // Only my own record changes the members. The third level is passed to the window but not
    // stored, so m_Levels[2] keeps the maximum number of friends it already has.
    if (player == m_MyId) {
        m_Permissions = permissions;
        m_GrantedPermissions = permissions;
        m_Levels[0] = levels[0];
        m_Levels[1] = levels[1];
        // The derived role chooses the bit needed to stay and the window operation to call when it
        // is gone. The new permissions are stored by then, and the level report below still
        // follows.
        if (!(permissions & keepBit))
            (m_pClientCallback->*close)();
    }
    m_pClientCallback->Rcv_SetPlayerLevel(nick, player, permissions, levels[0], levels[1], levels[2]);
}

int QVL_ClientComm::Snd_Ask2EnterRoom(int invisible)
{
    return RequestUp(0x1,
                     [&](QVL_Cmd* c) { c->SetCommand_L(invisible ? CM_ENTER_ROOM_INVISIBLE : CM_ENTER_ROOM, m_MyId); });
}

int QVL_ClientComm::Snd_SetChatOptions(unsigned int fontKey, unsigned short options)
{
    return RequestUp(0x1, [&](QVL_Cmd* c) { c->SetCommand_2LW(CM_CHAT_OPTIONS, m_MyId, fontKey, options); });
}

int QVL_ClientComm::Snd_FlagMessage(unsigned int playerId, char* text)
{
    // My id travels in the flag place, so a receiving HandleCommand finds it non-zero and puts the
    // warning prefix before my nick.
    return Request(0x1000, playerId, BT_DIRECT,
                   [&](QVL_Cmd* c) { c->SetCommand_2SL(CM_FLAG_MESSAGE, m_pNick, text, m_MyId); });
}

int QVL_ClientComm::Snd_RoomMessage(char* text)
{
    return RequestUp(0x1000, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ROOM_MESSAGE, text); });
}

int QVL_ClientComm::Snd_GetIpAddy(unsigned int playerId)
{
    return RequestUp(0x4000000, [&](QVL_Cmd* c) { c->SetCommand_L(CM_GET_IP_ADDRESS, playerId); });
}

int QVL_ClientComm::Snd_GetPing(unsigned int playerId)
{
    return RequestUp(0x4000, [&](QVL_Cmd* c) { c->SetCommand_L(CM_GET_PING, playerId); });
}

int QVL_ClientComm::Snd_TimeStamp()
{
    return RequestUp(0x400, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_TIME_STAMP); });
}

int QVL_ClientComm::Snd_SystemOptions(unsigned int options, unsigned int value)
{
    // Options outside the server's own byte go up and on to every server.
    const bool everywhere = (options & ~0x00FF0000u) != 0;
    // The test keeps the bits outside 0x00FF0000: 0x00010000 goes directly to the upstream server,
    // while 0x00010001 is addressed with my own id and broadcast byte 0xB0.
    return Request(0x1, everywhere ? m_MyId : m_UpstreamId, everywhere ? 0xB0 : BT_DIRECT,
                   [&](QVL_Cmd* c) { c->SetCommand_3L(CM_SYSTEM_OPTIONS, m_MyId, options, value); });
}

int QVL_ClientComm::Snd_ReInitializeLobby()
{
    return RequestUp(0x10000000, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_REINITIALIZE_LOBBY); });
}

int QVL_ClientComm::Snd_AmNowInLobby()
{
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_L(CM_AM_NOW_IN_LOBBY, m_MyId); });
}

void QVL_ClientComm::PreventTimeouts()
{
    const int64_t now = CommDate();
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        // A heartbeat period of 0 switches the acknowledgement off for that connection.
        if (!c->HasValidSocket() || !QVL_IsLostOrAtLeast(c->m_State, CS_LOGGED_IN) || c->m_HeartbeatPeriod == 0)
            continue;
        // With a period of 30 and the last activity at 100, nothing is sent at 129 and the
        // acknowledgement goes out at 130.
        if (now - c->m_ActivityTime < c->m_HeartbeatPeriod)
            continue;
        // Gives waiting or partly sent output its chance to leave ahead of the acknowledgement.
        if (c->m_pOutQueue || c->HasPendingPacket())
            c->DrainOutputQueue(0.25f);
        // Uses the internal packet, so a request being built in m_pOutPacket is not disturbed.
        InitPacketTo(m_pInternalPacket, c->m_PlayerId, BT_DIRECT, nullptr, 0);
        m_pInternalPacket->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
        c->SendPacketHere(m_pInternalPacket);
        m_pInternalPacket->Reset();
        // Set whatever the send returned, so the next acknowledgement for this connection is a
        // full period away.
        c->m_ActivityTime = now;
        c->m_MissedHeartbeats = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Setters

void QVL_ClientComm::Set_LobbyName(const char* name)
{
    replaceText(m_pLobbyName, name);
}

void QVL_ClientComm::Set_RoomKey(const char* key)
{
    replaceText(m_pRoomKey, key);
}

void QVL_ClientComm::Set_GameParm(const char* parm)
{
    replaceText(m_pGameParm, parm);
}

void QVL_ClientComm::Set_ProgramPathFileName(const char* name)
{
    replaceText(m_pProgramPathFileName, name);
}

void QVL_ClientComm::Set_ProgramFileName(const char* name)
{
    replaceText(m_pProgramFileName, name);
}

void QVL_ClientComm::Set_FriendsIpAddy(const char* address)
{
    // Null is stored as an empty text here, while the other text setters hand null on to
    // replaceText.
    replaceText(m_pFriendsIpAddy, address ? address : "");
}

void QVL_ClientComm::Set_FriendsProgramName(const char* name)
{
    replaceText(m_pFriendsProgramName, name);
}

unsigned short QVL_ClientComm::Set_ResourceBase(unsigned short base)
{
    return m_ResourceBase = base;
}

unsigned short QVL_ClientComm::Set_DefaultResourceBase(unsigned short base)
{
    return m_DefaultResourceBase = base;
}

unsigned int QVL_ClientComm::Set_TablesPerRoom(unsigned int tables)
{
    return m_TablesPerRoom = tables;
}

unsigned short QVL_ClientComm::Set_FriendsPort(unsigned short port)
{
    return m_FriendsPort = port;
}

unsigned int QVL_ClientComm::Set_TableInactivityTimer(unsigned int seconds)
{
    // Takes seconds, unlike the CM_TABLE_INACTIVITY command, whose minutes are converted on
    // arrival.
    return m_TableInactivity = seconds;
}

ConnectionStates QVL_ClientComm::Set_MyOnlineStatus(ConnectionStates status)
{
    return m_MyOnlineStatus = status;
}

void QVL_ClientComm::CopyIdList(unsigned int*& list, int32_t& count, const unsigned int* ids, int n)
{
    // The old list goes first and pointer and count are cleared together, so an empty input or a
    // failed allocation leaves a consistent empty list. For the same reason ids must not point
    // into the list being replaced.
    std::free(list);
    list = nullptr;
    count = 0;
    if (n < 1 || !ids)
        return;
    list = static_cast<unsigned int*>(std::malloc(sizeof(unsigned int) * size_t(n)));
    if (!list)
        return;
    std::memcpy(list, ids, sizeof(unsigned int) * size_t(n));
    count = n;
}

void QVL_ClientComm::Set_Blockers(int count, const unsigned int* ids)
{
    CopyIdList(m_pBlockers, m_NumBlockers, ids, count);
}

void QVL_ClientComm::ReleaseGameFiles()
{
    for (int i = 0; i < m_NumGameFiles; ++i)
        std::free(m_ppGameFiles[i]);
    std::free(m_ppGameFiles);
    // Clearing both fields lets the destructor or a later Set_GameFiles call this again without
    // freeing anything twice.
    m_ppGameFiles = nullptr;
    m_NumGameFiles = 0;
}

char** QVL_ClientComm::Set_GameFiles(int count, char** names)
{
    // Releases the old names before reading the new ones, so names must not be the stored list
    // itself. An empty input therefore clears the list and returns null.
    ReleaseGameFiles();
    if (count < 1 || !names)
        return nullptr;
    const uint16_t n = uint16_t(count);
    // The count is cut to 16 bits, so 65536 gives n 0; asking for one slot then keeps a null
    // result meaning only that memory ran out.
    char** list = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
    if (!list)
        return nullptr;
    for (uint16_t i = 0; i < n; ++i) {
        list[i] = copyText(names[i]);
        // A null name is allowed and stays a null entry; only a real name without a copy counts as
        // failure.
        if (names[i] && !list[i]) {
            // Frees the copies made so far. The members were emptied by ReleaseGameFiles and are
            // set only once the whole list exists, so no partial list is ever visible.
            for (uint16_t j = 0; j < i; ++j)
                std::free(list[j]);
            std::free(list);
            return nullptr;
        }
    }
    m_ppGameFiles = list;
    m_NumGameFiles = n;
    return m_ppGameFiles;
}

// ---------------------------------------------------------------------------------------------------------
// File-transfer hooks

int QVL_ClientComm::HandleFileTransferPiece(_Transfer_File* t)
{
    return QVL_Comm_Api::HandleFileTransferPiece(t);
}

int QVL_ClientComm::HandleFileTransferError(_Transfer_File* t)
{
    const int result = QVL_Comm_Api::HandleFileTransferError(t);
    if (t && t->dialog && m_pClientCallback) {
        // The dialog may have been closed during the transfer, so the stored pointer is used only
        // after the window confirms that it still exists.
        if (QVL_TransferFileDlgCallback* dialog = m_pClientCallback->VerifyTransferFileDlg(t->dialog))
            dialog->TransferFailed();
        // Clearing the pointer makes the error reported once: a second call for this transfer
        // fails the test above. A transfer without a dialog is not reported from here.
        t->dialog = nullptr;
        // Tag 5 gives 0x80000005 when sending and 5 when receiving, so a tag must fit in 31 bits.
        m_pClientCallback->Msg_FileTransferError(uint32_t(t->sending ? 1u : 0u) << 31 | t->tag, t->localName);
    }
    return result;
}

int QVL_ClientComm::HandleFileTransferComplete(_Transfer_File* t)
{
    const int result = QVL_Comm_Api::HandleFileTransferComplete(t);
    if (!t)
        return result;
    if (m_pClientCallback)
        m_pClientCallback->Msg_FileTransferComplete(t->peerId, t->localName);
    // A tagged transfer reports its end to the window with result 0; an untagged one sends a
    // completion command up instead, even when no window is attached.
    if (t->tag) {
        if (m_pClientCallback)
            m_pClientCallback->OnFileXferComplete(t->tag, t->peerId, 0, t->sending, t->remoteName,
                                                  t->sending ? t->text1 : t->localName, t->text2,
                                                  (long long)t->fileTime);
    } else {
        RequestUp(0, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_FILE_TRANSFER_DONE); });
    }
    return result;
}

const char* QVL_ClientComm::HandleSetFilePath(bool sending, uint32_t)
{
    // Received files go to the dedicated folder, never the working directory; nothing is offered for sending.
    return sending ? nullptr : FileTransfer::ReceiveDirectory();
}

char* QVL_ClientComm::HandleGetFileDescription(uint32_t, const char*)
{
    return nullptr;
}

void QVL_ClientComm::HandleFreeMemory(uint32_t, char* memory)
{
    // Pairs with malloc, so memory handed to this hook must come from the C heap.
    std::free(memory);
}

const char* QVL_ClientComm::HandleGetLocalFilename(uint32_t, const char*, const char*, int64_t, uint32_t)
{
    return nullptr;
}

void QVL_ClientComm::Initialize_GetDirectory(uint32_t, uint32_t, const char*) {}

int QVL_ClientComm::Do_DeleteFileFrom(uint32_t tag, uint32_t requester, const char* name)
{
    const char* directory = HandleSetFilePath(false, tag);
    // This result stands when there is no directory or the name is not a plain file name; in both
    // cases nothing is deleted.
    int result = 1001;
    if (directory && FileTransfer::IsPlainFileName(name)) {
        QByteArray path(directory);
        if (!path.endsWith('/'))
            path += '/';
        path += name;
        // errno is read straight after the failed call, before anything else can overwrite it.
        result = std::remove(path.constData()) == 0 ? 0 : errno;
    }
    // A requester of 0 means nobody is waiting for an answer. Otherwise refusals and failures are
    // answered as well as successes, with the same code that is returned here.
    if (requester)
        Snd_TransferResponse(tag, requester, uint32_t(result), 2, name);
    return result;
}
