// The comm object's logins, its generic command handler (the last handler every received command reaches),
// the move of a lost connection onto its replacement, and the room population line.

#include "FileTransfer.h"
#include "QVL_CommHelpers.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_MachineId.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
using QVL_Helpers::isServerId;

// Makes a possibly null string printable, because passing null to a %s conversion is undefined
// behaviour. The log calls below wrap connection names and addresses in it.
const char* Text(const char* s)
{
    return s ? s : "(null)";
}


// Copies text into a fixed field, bounded and terminated.
void CopyIntoField(char* field, int size, const char* text)
{
    // A caller may pass the field itself as the source. The memset below would then erase the text
    // before it could be copied, so this case returns early.
    if (field == text)
        return;
    // Clearing the whole field first leaves no remains of a longer earlier value and supplies the
    // terminator. With size 8 and the text "ABCDEFGHIJ", strncpy writes seven characters and the
    // eighth byte stays zero. A null text leaves the field empty. The size must be at least 1.
    std::memset(field, 0, size_t(size));
    if (text)
        std::strncpy(field, text, size_t(size - 1));
}

// Moves an owned (malloc) block from one slot field to another.
template <class T> void MoveOwned(T*& to, T*& from)
{
    // The destination's old block is freed before the pointer is overwritten, and the source is
    // nulled so that exactly one slot owns the block. Both arguments must be different fields:
    // with the same one, the block would be freed and the pointer lost.
    std::free(to);
    to = from;
    from = nullptr;
}

} // namespace

// Stores the credentials in the comm object, then builds the login from the stored copies, so a
// later call can pass the stored pointers back to reuse them. Without a connection the stored data
// is still updated, but the packet is reset unsent and the result is still true.
bool QVL_Comm_Api::Login(const char* nick, const char* password, char* machineId, uint32_t machineNumber, uint32_t to,
                         QVL_Conn* conn, uint32_t lastSignature)
{
    // The test compares pointers, not text: being handed the stored string itself means there is
    // nothing to replace.
    if (nick != m_pNick)
        SetOwnedText(m_pNick, nick);
    if (password != m_pPassword)
        SetOwnedText(m_pPassword, password);

    // Version 8 is the first to take the machine id as text; version 7 and below get a numeric
    // value instead. With no connection the current form is assumed.
    const bool current = !conn || conn->m_CommVersion >= 8;
    // For a current peer, a null or empty id clears the stored field. For an older peer, an empty
    // id leaves the stored one in place, and the conversion below works on that.
    if (machineId != m_DeviceId && (current || (machineId && machineId[0])))
        CopyIntoField(m_DeviceId, QVL_DeviceIdFieldSize, machineId);
    if (!current)
        ConvertFieldToMachineId(m_DeviceId, QVL_DeviceIdFieldSize);
    m_DeviceValue = machineNumber;

    // Nonzero permissions mean this object has logged in before, so it sends a relogin with the
    // caller's last signature. A first login ignores that argument and sends the fixed value 3 in
    // its place.
    const uint16_t id = m_Permissions ? CM_RELOGIN : CM_LOGIN;
    const uint32_t last = m_Permissions ? lastSignature : 3;
    InitPacketTo(m_pOutPacket, to, BT_DIRECT, nullptr, 0);
    QVL_Cmd* cmd = m_pOutPacket->NewCommand();
    if (current)
        cmd->SetCommand_3S2L(id, m_pNick, m_pPassword, m_DeviceId, m_DeviceValue, last);
    else
        cmd->SetCommand_2SX2L(id, m_pNick, m_pPassword, MachineIdValue(m_DeviceId), m_DeviceValue, last);
    if (conn)
        conn->SendPacketHere(m_pOutPacket);
    m_pOutPacket->Reset();
    return true;
}

// Works like Login but sends no machine id or number. The first-login form carries only the two
// strings, so lastSignature is used just when m_Permissions is nonzero.
bool QVL_Comm_Api::MasterLogin(const char* nick, const char* password, uint32_t to, QVL_Conn* conn,
                               uint32_t lastSignature)
{
    if (nick != m_pNick)
        SetOwnedText(m_pNick, nick);
    if (password != m_pPassword)
        SetOwnedText(m_pPassword, password);
    InitPacketTo(m_pOutPacket, to, BT_DIRECT, nullptr, 0);
    QVL_Cmd* cmd = m_pOutPacket->NewCommand();
    if (m_Permissions)
        cmd->SetCommand_2SL(CM_MASTER_RELOGIN, m_pNick, m_pPassword, lastSignature);
    else
        cmd->SetCommand_2S(CM_MASTER_LOGIN, m_pNick, m_pPassword);
    if (conn) {
        // The name is set before sending, so later log lines that print this connection's player
        // name have something to show.
        QVL_Conn::SetText(conn->m_pPlayerName, "Upstream");
        conn->SendPacketHere(m_pOutPacket);
    }
    m_pOutPacket->Reset();
    return true;
}

// Packet and conn may both be null, so a case must test them before use; a missing packet gives a
// sender id of 0. The result is 0 on every path, so callers learn nothing from it about success.
int QVL_Comm_Api::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    if (!cmd)
        return 0;
    // The id is copied because the goodbye case removes cmd from its packet, while the closing log
    // line still needs the number.
    const uint16_t id = cmd->m_CmdId;
    const uint32_t from = packet ? packet->m_FromId : 0;
    QVL_Comm_Errorf(7, "  Handling command %X\n", id);

    switch (id) {
    case CM_I_AM_ALIVE:
        // An ack is sent only for a heartbeat addressed to this object, and only when nothing is
        // already queued for output on the connection.
        if (packet && conn && packet->m_ToId == m_MyId && !conn->m_pOutQueue && SendGeneralAck(from) < 0) {
            QVL_Comm_Error("Can not send heartbeat ack. Closing connection\n", 0);
            conn->CloseConnection(false);
        }
        break;
    case CM_SET_HEARTBEAT: {
        uint32_t period = 0;
        // A connection that is not upstream waits one unit longer than the period it was told: 30
        // is stored as 31, but stays 30 for an upstream connection. NowReconnected subtracts the
        // same one before it sends the period out, so both places must change together.
        if (conn && cmd->GetCommand_L(id, &period))
            conn->m_HeartbeatPeriod = int32_t(period) + (conn->m_Upstream ? 0 : 1);
        break;
    }
    case CM_SHUTUP:
        QVL_Comm_Errorf(0, "Got shutup from from id 0xl%x\n", from);
        if (conn)
            conn->m_Retired = 1;
        break;
    case CM_GOODBYE: {
        // The connection is looked up by sender id and may differ from conn, which is the one the
        // command is handled on. The connection found here is the one that gets closed.
        QVL_Conn* live = FindConn(from);
        if (live) {
            if (isServerId(m_MyId) && live->m_Upstream) {
                QVL_CommErrorNumber = -1;
                QVL_Comm_Error("Logoff from upstream server - shutting down.\n", 0);
            } else {
                QVL_Comm_Errorf(0, "Logoff from %s (0x%x)\n", Text(conn ? conn->m_pPlayerName : nullptr), from);
            }
            // File transfers are told before the close, while the connection still holds its data.
            if (m_pFileTransfer)
                m_pFileTransfer->XFer_CheckFileTransferDisconnects(from, live);
            // Ids with the top bit set are negative as int32_t, so a goodbye from an unknown
            // sender such as 0x80000001 is passed over without a log line.
            live->CloseConnection(true);
        } else if (int32_t(from) >= 0) {
            QVL_Comm_Errorf(0, "Got goodbye from unknown connection 0x%x\n", from);
        }
        // No later handler may look at it.
        if (packet)
            packet->RemoveCommand(cmd);
        break;
    }
    case CM_ID_IN_USE:
    case CM_DISCONNECT:
        QVL_Comm_Errorf(7, "Player_id %x already in use or we are being disconnected.\n", m_MyId);
        // The connection is only marked here; this case does not close it.
        if (conn)
            conn->m_Retired = 1;
        break;
    case CM_GENERAL_ACK:
        QVL_Comm_Errorf(9, "Got General_ACK from %x at %s\n", from, GetQVL_CommTimestring());
        break;
    case CM_GENERAL_NACK:
        // A first long of 26 or 27 marks a file transfer denial. The count is tested first so that
        // GetLong(0) is not asked for a value that the nack does not carry.
        if (cmd->GetNumLongs() > 0 && (cmd->GetLong(0) == 26 || cmd->GetLong(0) == 27)) {
            char* name = nullptr;
            bool flag = false;
            if (!cmd->GetCommandFileTransferDenied(&name, &flag)) {
                QVL_Comm_Errorf(0, "*** GetCommandFileTransferDenied error from %d (%x)\n", from, from);
            } else {
                QVL_Comm_Errorf(0, "*** Error NACK in file transferring to/from %s (0x%x)\n",
                                Text(conn ? conn->m_pPlayerName : nullptr), from);
                if (m_pFileTransfer)
                    m_pFileTransfer->XFer_FileTransferDenied(from, name, flag);
            }
        } else {
            QVL_Comm_Errorf(1, "Unknown general nack received from %d(%x)\n", from, from);
        }
        break;
    case CM_GRANT_LOGIN: {
        char* nick = nullptr;
        uint32_t userId = 0;
        uint32_t result = 0;
        uint16_t level1 = 0;
        uint16_t level2 = 0;
        uint16_t level3 = 0;
        if (!cmd->GetCommand_3S3L3W(CM_GRANT_LOGIN, &nick, nullptr, nullptr, &userId, nullptr, &result, &level1,
                                    &level2, &level3)) {
            QVL_Comm_Error("GetCommandGrantLogin Accessor Fails!!!\n", 0);
            break;
        }
        if (!conn)
            break;

        // Bit 0 of the result decides before the exact value 4 is tested. So 1 and 5 both grant a
        // player login, 4 alone accepts a server link, and 2 or 6 count as a denial.
        if (result & 1) {
            QVL_Comm_Errorf(9, "Granting login to Player %s, UserId %d.\n", Text(nick), userId);
            // If the lookup yields an upstream connection for this slot, it is closed before this
            // object takes the new identity.
            if (QVL_Conn* other = FindUpstreamConn(conn->m_SlotIndex))
                other->CloseConnection(true);
            SetOwnedText(m_pNick, nick);
            m_MyId = userId;
            conn->m_State = CS_LOGGED_IN;
            conn->m_Permissions = result;
            conn->m_Level = level1;
            // The values are reset to their defaults first, so nothing from an earlier login
            // survives beside the levels just received.
            conn->m_Values = QVL_PlayerValues();
            conn->m_Values.level2 = level2;
            conn->m_Values.level3 = level3;
            conn->m_Values.value16 = 65532;
        } else if (result == 4) {
            // A result of 4 on a connection that is not upstream changes nothing.
            if (conn->m_Upstream) {
                if (QVL_Conn* other = FindUpstreamConn(conn->m_SlotIndex))
                    other->CloseConnection(true);
                // This must be zero before HandleNewUpstream runs; Login and MasterLogin read zero
                // as a first login and anything else as a relogin.
                m_Permissions = 0;
                HandleNewUpstream(conn);
            }
        } else {
            QVL_Comm_Errorf(0, "Login Denied to client with id %d.\n", packet ? packet->m_ToId : 0);
            conn->m_Retired = 1;
            conn->CloseConnection(true);
        }
        break;
    }
    case CM_ENTER_ROOM:
    case CM_ENTER_ROOM_INVISIBLE:
    case CM_SERVER_CONNECTING:
        // This case only logs; it leaves the connection state alone.
        if (conn && QVL_IsLostOrAtLeast(conn->m_State, CS_LOGGED_IN)) {
            // All three formats are used with the same argument list, so each must keep the order
            // string, hex id, string, slot number.
            const char* format = id == CM_ENTER_ROOM ? "Player %s (0x%x) Granted Room Entry, from ip %s, slot %d\n"
                                 : id == CM_ENTER_ROOM_INVISIBLE
                                     ? "Invisible Player %s (0x%x) Granted Room Entry, from ip %s, slot %d.\n"
                                     : "Server %s (0x%x) Connecting, from ip %s, slot %d\n";
            QVL_Comm_Errorf(0, format, Text(conn->m_pPlayerName), from, Text(conn->m_pAddress), conn->m_SlotIndex);
            if (id != CM_ENTER_ROOM)
                LogRoomPopulation();
        }
        break;
    case CM_SET_TIME_DATE: {
        char* zoneName = nullptr;
        uint64_t date = 0;
        uint32_t ms = 0;
        uint16_t zone = 0;
        if (!packet || !cmd->GetCommand_SXLW(CM_SET_TIME_DATE, &zoneName, &date, &ms, &zone))
            break;

        // This test comes before the upstream check, so any sender of an implausible date gets a
        // nack together with our own time, and our clock is not touched.
        if (IsClearlyBogusDate(int64_t(date))) {
            QVL_Comm_Errorf(0, "Got bogus settimedate of %s from id %d (%x)\n  So we are sending them our time \n",
                            QVL_CommCtime(int64_t(date)), from, from);
            InitPacketTo(m_pInternalPacket, from, BT_DIRECT, nullptr, 0);
            m_pInternalPacket->NewCommand()->SetSimpleCommand(CM_GENERAL_NACK);
            m_pInternalPacket->NewCommand()->SetCommand_SXLW(CM_SET_TIME_DATE, Get_CommTimeZoneName(),
                                                             uint64_t(GetQVL_CommDate()), GetQVL_CommTime(),
                                                             uint16_t(Get_CommTimeZone()));
            if (SendPacket(m_pInternalPacket) < 0)
                QVL_Comm_Error("***ERROR!!! SetCommandDateTime, send of new time fails\n", 0);
            break;
        }

        // The time is accepted according to the link that delivered the packet, which for a
        // relayed packet may not be its sender. The sender is tried only when the arrival id
        // matches no connection.
        QVL_Conn* source = FindConn(packet->m_ArrivalId);
        if (!source)
            source = FindConn(from);
        if (!source || !source->m_Upstream) {
            QVL_Comm_Errorf(1, "*WARNING!!! Got settimedate from id %d (%x), which is not our upstream. Ignoring it\n",
                            from, from);
            break;
        }

        // The old date has to be read before the clock is set, since the shift below is the
        // difference between the two.
        const int64_t before = GetQVL_CommDate();
        SetQVL_CommDate(int64_t(date));
        SetQVL_CommTime(ms);
        if (zoneName)
            SetQVL_CommTimeZone(short(zone), zoneName);
        RefreshPollTime();
        QVL_Comm_Errorf(9, "Got settimedate from id %d (%x), time m_RightNow %s\n", from, from,
                        GetQVL_CommTimestring());
        // Activity times move with the clock so that idle periods keep their length. If the clock
        // goes from 1000 to 1600, a connection last active at 990 moves to 1590 and is still 10
        // idle. Without this, a large step forward would make every connection look long inactive.
        const int32_t shift = int32_t(int64_t(date) - before);
        for (int i = 0; i < m_NumConnections; ++i)
            m_pConnections[i].m_ActivityTime += shift;
        if (QVL_Conn* sender = FindConn(from))
            sender->m_ActivityTime = GetQVL_CommDate();
        break;
    }
    case CM_GRANT_RECONNECT: {
        uint32_t state = 0;
        uint32_t signature = 0;
        // Peers below version 7 send only the state, so the signature stays 0 and is passed on as
        // such to NowReconnected.
        const bool read = conn && conn->m_CommVersion >= 7 ? cmd->GetCommand_2L(CM_GRANT_RECONNECT, &state, &signature)
                                                           : cmd->GetCommand_L(CM_GRANT_RECONNECT, &state);
        if (!read) {
            QVL_Comm_Error("GetCommandGrantReconnect Accessor Fails!!!\n", 0);
            break;
        }
        if (!conn)
            break;
        // Looks for the lost slot of the same player and stops at the first match. Skipping conn
        // itself matters, because NowReconnected needs two different slots.
        for (int i = 0; i < m_NumConnections; ++i) {
            QVL_Conn* old = &m_pConnections[i];
            if (old == conn || old->m_PlayerId != conn->m_PlayerId || !QVL_IsLostOrAtLeast(old->m_State, 9))
                continue;
            NowReconnected(conn, old, signature);
            // The old slot is closed only after its contents have moved, so the close finds the
            // moved pointers already null.
            old->m_State = CS_DISCONNECTING;
            old->CloseConnection(true);
            break;
        }
        // The granted state replaces the one NowReconnected derived from the old slot, unless this
        // connection is already disconnecting.
        if (conn->m_State != CS_DISCONNECTING)
            conn->m_State = int32_t(state);
        break;
    }
    case CM_USER_EXIT: {
        char* nick = nullptr;
        uint32_t user = 0;
        if (!cmd->GetCommand_SL(id, &nick, &user))
            break;
        // The player who left is named in the command, not by the sender id, so a server can
        // report somebody else's exit. An unknown id is ignored.
        QVL_Conn* live = FindConn(user);
        if (live) {
            QVL_Comm_Errorf(0, "User %s Exited, from id 0x%x regarding 0x%x\n", Text(nick), from, user);
            if (m_pFileTransfer)
                m_pFileTransfer->XFer_CheckFileTransferDisconnects(user, live);
            live->CloseConnection(true);
        }
        break;
    }
    case CM_PING_REQUEST: {
        uint32_t first = 0;
        uint32_t second = 0;
        if (!cmd->GetCommand_2L(id, &first, &second))
            break;
        InitPacketTo(m_pInternalPacket, from, BT_DIRECT, nullptr, 0);
        // Both numbers go back unchanged, which lets the requester match the reply to its request.
        m_pInternalPacket->NewCommand()->SetCommand_S2L(CM_PING_REPLY, m_pNick, first, second);
        SendPacket(m_pInternalPacket);
        break;
    }
    default:
        HandleFileTransferCommand(packet, cmd, conn);
        break;
    }

    QVL_Comm_Errorf(1, "  Done Handling command %X\n--------\n", id);
    return 0;
}

// Hands everything the old slot owns to the new one: identity, lists, pending packets and unsent
// output. The slots must be distinct, and the caller closes the old one afterwards. The order
// matters: the key and heartbeat are copied before the server's reply uses them, and the new
// connection's own output is drained before the old output is joined to it.
void QVL_Comm_Api::NowReconnected(QVL_Conn* newConn, QVL_Conn* oldConn, uint32_t lastSignature)
{
    if (!newConn || !oldConn)
        return;
    QVL_Comm_Errorf(0, "Reconnecting %s (x%x) from slot %d to slot %d\n", Text(oldConn->m_pPlayerName),
                    newConn->m_PlayerId, oldConn->m_SlotIndex, newConn->m_SlotIndex);
    LogRoomPopulation();

    // The new state follows the old one; bit 0x40 is kept.
    const int32_t flag = oldConn->m_State >= 0 ? (oldConn->m_State & QVL_StateFlag40) : 0;
    // A negative old state contributes no flag, because its two's complement bits would be
    // misread: -1, for instance, has bit 0x40 set.
    int32_t state;
    // States 11 to 15 move up by five to 16 to 20, and those already there stay. Base state 12
    // with the flag becomes 17 with the flag, and a second reconnect gives 17 again. States 9 and
    // 10 both fall back to 9.
    switch (QVL_StateBase(oldConn->m_State)) {
    case 9:
    case 10:
        state = 9;
        break;
    case 11:
    case 16:
        state = 16;
        break;
    case 12:
    case 17:
        state = 17;
        break;
    case 13:
    case 18:
        state = 18;
        break;
    case 14:
    case 19:
        state = 19;
        break;
    case 15:
    case 20:
        state = 20;
        break;
    default:
        QVL_Comm_Errorf(0, "!!!Error - Reconnecting with unexpected state %d\n", oldConn->m_State);
        state = 9;
        break;
    }
    newConn->m_State = state | flag;

    // Numbers are copied; lists, names and texts move.
    newConn->m_PlayerId = oldConn->m_PlayerId;
    newConn->m_Permissions = oldConn->m_Permissions;
    newConn->m_Level = oldConn->m_Level;
    newConn->m_Values = oldConn->m_Values;
    MoveOwned(newConn->m_pTableList, oldConn->m_pTableList);
    // Each length moves together with its list, so the old slot never holds a count for a list it
    // no longer has.
    newConn->m_TableListLength = std::exchange(oldConn->m_TableListLength, 0);
    MoveOwned(newConn->m_pFriends, oldConn->m_pFriends);
    newConn->m_NumFriends = std::exchange(oldConn->m_NumFriends, 0);
    MoveOwned(newConn->m_pBlocked, oldConn->m_pBlocked);
    newConn->m_NumBlocked = std::exchange(oldConn->m_NumBlocked, 0);
    MoveOwned(newConn->m_pConvos, oldConn->m_pConvos);
    newConn->m_NumConvos = std::exchange(oldConn->m_NumConvos, 0);
    MoveOwned(newConn->m_pPlayerName, oldConn->m_pPlayerName);
    newConn->m_Options = std::exchange(oldConn->m_Options, 0);
    MoveOwned(newConn->m_pAddress, oldConn->m_pAddress);
    newConn->m_Port = oldConn->m_Port;
    newConn->m_CommVersion = oldConn->m_CommVersion;
    newConn->m_ConnKind = oldConn->m_ConnKind;
    std::memcpy(newConn->m_Text, oldConn->m_Text, sizeof newConn->m_Text);
    std::memset(oldConn->m_Text, 0, sizeof oldConn->m_Text);
    newConn->m_HelloValue = oldConn->m_HelloValue;
    newConn->m_Retired = oldConn->m_Retired;
    newConn->m_ActivityTime = oldConn->m_ActivityTime;
    newConn->m_Upstream = oldConn->m_Upstream;
    newConn->m_Attempts = oldConn->m_Attempts;
    newConn->m_HeartbeatPeriod = oldConn->m_HeartbeatPeriod;
    newConn->m_Key = oldConn->m_Key;
    // From here the id belongs to the new slot alone. Code further down must read it from newConn.
    oldConn->m_PlayerId = 0;

    // Only a server answering a downstream peer sends this reply; the side that reconnects to its
    // upstream skips it.
    if (isServerId(m_MyId) && !oldConn->m_Upstream) {
        // The reply travels plain, as in the opening handshake: the key is held back for this send.
        InitPacketTo(m_pInternalPacket, newConn->m_PlayerId, BT_DIRECT, nullptr, 0);
        m_pInternalPacket->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
        m_pInternalPacket->NewCommand()->SetCommand_SXLW(CM_SET_TIME_DATE, Get_CommTimeZoneName(),
                                                         uint64_t(GetQVL_CommDate()), GetQVL_CommTime(),
                                                         uint16_t(Get_CommTimeZone()));
        m_pInternalPacket->SetNegotReply(0, newConn->m_Key);
        // Takes off the one unit that CM_SET_HEARTBEAT handling added, so a stored 31 goes out as
        // 30.
        m_pInternalPacket->NewCommand()->SetCommand_L(CM_SET_HEARTBEAT, uint32_t(newConn->m_HeartbeatPeriod - 1));
        // The key is cleared only after SetNegotReply has been given it, and is put back whether
        // or not the send succeeds. Leaving it at 0 would change how everything after this reply
        // is sent.
        const uint32_t key = std::exchange(newConn->m_Key, 0);
        const int sent = newConn->SendPacketHere(m_pInternalPacket);
        newConn->m_Key = key;
        m_pInternalPacket->Reset();
        if (sent < 0) {
            QVL_Comm_Error("*Warning! Sending ACK Failed. Closing connection\n", 0);
            newConn->m_State = CS_CLOSING;
        }
    }

    // Gives the new connection's own output a chance to leave before the old backlog is attached
    // behind it.
    newConn->DrainOutputQueue(0.25f);

    // Pending packets: the old ones queue behind what the new connection still holds.
    if (newConn->m_pPendingFirst) {
        QVL_Comm_Error("New Connection not drained of packets on reconnect.\n", 0);
        // The tail is updated only when the old list has packets; otherwise a null would overwrite
        // the valid end of the new list.
        if (oldConn->m_pPendingFirst) {
            newConn->m_pPendingLast->m_pNext = oldConn->m_pPendingFirst;
            newConn->m_pPendingLast = oldConn->m_pPendingLast;
        }
    } else {
        newConn->m_pPendingFirst = oldConn->m_pPendingFirst;
        newConn->m_pPendingLast = oldConn->m_pPendingLast;
    }
    // Both slots would otherwise point at the same packets, and closing the old one could reach
    // packets the new one now owns.
    oldConn->m_pPendingFirst = nullptr;
    oldConn->m_pPendingLast = nullptr;
    if (oldConn->m_pHeldPacket) {
        // The old held packet takes precedence, so the one it displaces goes back to the pool
        // first.
        if (newConn->m_pHeldPacket && QVL_Conn::m_pPacketPool)
            QVL_Conn::m_pPacketPool->free_packet(newConn->m_pHeldPacket);
        newConn->m_pHeldPacket = std::exchange(oldConn->m_pHeldPacket, nullptr);
    }
    newConn->m_Extra[0] = std::exchange(oldConn->m_Extra[0], 0);
    newConn->m_Extra[1] = oldConn->m_Extra[1];
    newConn->m_Extra[2] = oldConn->m_Extra[1];
    // The receive buffer is given back rather than moved, so input left in it from the old link is
    // not carried into the new stream.
    if (oldConn->m_pRecvBuffer && QVL_Conn::m_pBufferPool)
        QVL_Conn::m_pBufferPool->free_buffer(oldConn->m_pRecvBuffer);
    oldConn->m_pRecvBuffer = nullptr;

    // What the peer has not acknowledged goes out again on the new connection, behind its own output.
    oldConn->HandlePacketsAcked(lastSignature);
    // Read only after HandlePacketsAcked, which settles what is still unacknowledged. These
    // buffers were sent earlier than those in the output queue, so they go first: unacknowledged
    // A, B and queued C become A, B, C.
    QVL_Buffer* joined = oldConn->m_pAckFirst;
    if (joined) {
        oldConn->m_pAckLast->m_pNext = oldConn->m_pOutQueue;
    } else {
        joined = oldConn->m_pOutQueue;
    }
    oldConn->m_pAckFirst = nullptr;
    oldConn->m_pAckLast = nullptr;
    oldConn->m_pOutQueue = nullptr;
    if (newConn->m_pOutQueue) {
        QVL_Comm_Error("!!! Reconnect Error ... could not drain output queue to reconnect.", 0);
        // Walks to the end so the old buffers follow what is still waiting. With N left on the new
        // connection, the result is N, A, B, C.
        QVL_Buffer* tail = newConn->m_pOutQueue;
        while (tail->m_pNext)
            tail = tail->m_pNext;
        tail->m_pNext = joined;
    } else {
        newConn->m_pOutQueue = joined;
    }
    // Numbered afresh when sent.
    for (QVL_Buffer* b = newConn->m_pOutQueue; b; b = b->m_pNext)
        b->SetBufPacNum(0);

    // File transfers get both slots, but the old one now has player id 0 and no queues. They are
    // told before the drain that starts sending the joined backlog.
    if (m_pFileTransfer)
        m_pFileTransfer->XFer_NowReconnected(newConn, oldConn);
    newConn->DrainOutputQueue(0.25f);
}

// Counts the connections that are not upstream. States 15 and 20 are counted apart, and states
// such as 9 are left out. Bases 9, 12, 17 and 15 would print a population of "2 (1)".
void QVL_Comm_Api::LogRoomPopulation()
{
    int online = 0;
    int fifth = 0;
    for (int i = 0; i < m_NumConnections; ++i) {
        const QVL_Conn& c = m_pConnections[i];
        if (c.m_Upstream)
            continue;
        const int32_t s = QVL_StateBase(c.m_State);
        // The two ranges match the shift by five in NowReconnected, so a reconnected player stays
        // in the same count: 14 becomes 19 and is still online, 15 becomes 20 and is still counted
        // apart.
        if (s == CS_LOST_UPSTREAM || (s >= 11 && s <= 14) || (s >= 16 && s <= 19))
            ++online;
        else if (s == 15 || s == 20)
            ++fifth;
    }
    const int buffers = QVL_Conn::m_pBufferPool ? int(QVL_Conn::m_pBufferPool->m_Count) : 0;
    if (fifth == 0)
        QVL_Comm_Errorf(0, "--- Room Population = %d, Buffers = %d --- %s\n", online, buffers, GetQVL_CommTimestring());
    else
        QVL_Comm_Errorf(0, "--- Room Population = %d (%d), Buffers = %d --- %s\n", online, fifth, buffers,
                        GetQVL_CommTimestring());
}
