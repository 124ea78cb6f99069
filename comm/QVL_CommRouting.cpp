// Routing of outgoing packets over the slots, the per-slot broadcast test, and the once-a-second heartbeat check.
#include "QVL_Comm_Api.h"

#include "QVL_Buffer.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_CommHelpers.h"
#include "QVL_Packet.h"
#include "SocketApi.h"

#include <QTcpSocket>

namespace
{
using QVL_Helpers::isServerId;
using QVL_Helpers::nameOrEmpty;

// CS_LOST_UPSTREAM, 16, 17, 11 or 12: the states in which a player takes friend and group traffic.
bool takesFriendTraffic(int32_t state)
{
    // Comparing the base keeps an added state flag from hiding the state.
    const int32_t s = QVL_StateBase(state);
    return s == CS_LOST_UPSTREAM || s == CS_ONLINE || s == CS_BUSY || s == CS_LOST_ONLINE || s == CS_LOST_BUSY;
}

// Element 0 holds the count and the ids follow from index 1, so {2, 7, 9} holds 7 and 9. A null
// list holds nobody.
bool groupListHolds(const uint32_t* groupList, uint32_t id)
{
    if (!groupList)
        return false;
    for (uint32_t i = 1; i <= groupList[0]; ++i)
        if (groupList[i] == id)
            return true;
    return false;
}
} // namespace

// Sends one packet, or the shared outgoing packet when given null, to a single slot or to each
// slot that IsBroadcastDest accepts. Every path resets the packet, so its contents are gone
// afterwards, sent or not. A broadcast returns the result of its last send, or 0 without one.
int QVL_Comm_Api::SendPacket(QVL_Packet* p)
{
    if (!p)
        p = m_pOutPacket;
    if (m_MyId == 0) {
        QVL_Comm_Error("***ERROR!!!  Not yet initialized in SendPacket, returning\n", 0);
        p->Reset();
        return 0;
    }
    if (p->m_FromId == 0)
        p->m_FromId = m_MyId;
    // Just our own packets get the poll's date and time; a relayed one keeps the stamp of its
    // origin.
    if (p->m_FromId == m_MyId) {
        p->m_Date = m_PollDate;
        p->m_Time = m_PollTime;
    }
    if (!p->m_HasContent) {
        p->Reset();
        return 0;
    }
    const uint8_t b = p->m_Broadcast;
    if (b == BT_DIRECT) {
        QVL_Conn* target = nullptr;
        // A client has no direct line to other players, so its packet goes upstream whatever
        // m_ToId says, with a merely connected upstream as second choice. A server looks up the
        // addressee itself.
        if (!isServerId(m_MyId)) {
            QVL_Conn* connected = nullptr;
            for (int i = 0; i < m_NumConnections && !target; ++i) {
                QVL_Conn* c = &m_pConnections[i];
                if (!c->m_Upstream)
                    continue;
                if (QVL_StateBase(c->m_State) == CS_LOST_UPSTREAM || QVL_IsLoggedInOrLive(c->m_State))
                    target = c;
                else if (QVL_StateBase(c->m_State) == CS_CONNECTED)
                    connected = c;
            }
            if (!target)
                target = connected;
        } else {
            target = FindConn(p->m_ToId);
        }
        if (!target) {
            QVL_Comm_Errorf(
                8, "*Warning! Request to send to an id %x that is not associated with any socket, NOT sending\n",
                p->m_ToId);
            p->Reset();
            return 0;
        }
        const int result = target->SendPacketHere(p);
        p->Reset();
        return result;
    }

    QVL_Conn* sender = nullptr;
    // For these kinds m_ToId names the player whose friends, status or group are concerned, not a
    // receiver. The lookup may give null, for which IsBroadcastDest has its own answers.
    if (b == BT_FRIENDS || b == BT_STATUS || b == BT_STATUS_HIDDEN || b == BT_GROUP)
        sender = FindConn(p->m_ToId);

    // The first pass finds out whether anyone can be reached and stores the packet on lost slots,
    // so they get it saved even when nobody is live. Sending is left to the second pass.
    bool liveDestination = false;
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        // Skipping the arrival id keeps a relayed packet from going back to where it came from.
        if (!QVL_IsLostOrAtLeast(c->m_State, CS_LOST_ONLINE) || c->m_PlayerId == p->m_ArrivalId ||
            !IsBroadcastDest(c, p->m_ToId, b, p->m_pGroupList, sender))
            continue;
        if (c->HasValidSocket()) {
            liveDestination = true;
        } else if (QVL_IsLostState(c->m_State)) {
            QVL_Comm_Error("Connection close, saving pending packet.", 4);
            c->SavePacket(p);
        }
    }
    int result = 0;
    if (liveDestination) {
        const bool negots = (p->m_Bitmask & QVL_SECTION_NEGOTS) != 0;
        for (int i = 0; i < m_NumConnections; ++i) {
            QVL_Conn* c = &m_pConnections[i];
            const bool inRoom = QVL_IsLostOrAtLeast(c->m_State, CS_LOST_ONLINE) ||
                                (negots && QVL_StateBase(c->m_State) >= CS_DOWNSTREAM_WAIT);
            if (!inRoom || c->m_PlayerId == p->m_ArrivalId ||
                !IsBroadcastDest(c, p->m_ToId, b, p->m_pGroupList, sender) || !c->HasValidSocket())
                continue;
            // A socket that cannot be written to gets the packet saved on its slot, and the loop
            // goes on, so one such peer does not hold up the others.
            if (c->m_pSocket->isWritable()) {
                result = c->SendPacketHere(p);
            } else {
                QVL_Comm_Errorf(4, "Info: Socket in slot %d not ready to Player 0x%x - %s\n", c->m_SlotIndex,
                                c->m_PlayerId, nameOrEmpty(c->m_pPlayerName));
                QVL_Comm_Error("Saving the current outpacket as pending packet\n", 4);
                c->SavePacket(p);
            }
        }
    }
    p->Reset();
    return result;
}

// Decides whether slot r takes a broadcast of kind b; s is the slot of the player it concerns and
// may be null. What the number in to means depends on the kind: a table, a conversation, a player
// id or a bit mask. With a client id every slot qualifies.
bool QVL_Comm_Api::IsBroadcastDest(QVL_Conn* r, uint32_t to, uint8_t b, const uint32_t* groupList, QVL_Conn* s)
{
    if (!isServerId(m_MyId))
        return true;
    if (b == BT_DIRECT)
        return false;
    if (!QVL_IsLostOrAtLeast(r->m_State, CS_LOST_ONLINE))
        return false;
    // The flag bits are tested before the switch, which compares the whole value and would not
    // match a kind with such a bit added.
    if (b & BT_UPSTREAM)
        return r->m_Upstream != 0;
    const bool downstream = r->m_Upstream == 0;
    // The mask leaves out bit 30, so ids that differ in that bit alone share a class: 0xD0000012
    // gives 0x90000000.
    const uint32_t peerClass = r->m_PlayerId & 0xB0000000u;
    // Both flags together must be tested first, as either single test below would narrow the
    // result to one class.
    if ((b & BT_TO_SERVERS_9) && (b & BT_TO_SERVERS_A))
        return downstream && isServerId(r->m_PlayerId);
    if (b & BT_TO_SERVERS_A)
        return downstream && peerClass == 0xA0000000u;
    if (b & BT_TO_SERVERS_9)
        return downstream && peerClass == 0x90000000u;

    switch (b) {
    case BT_ROOM:
        return downstream;
    case BT_TABLE:
        // Entries lie four elements apart and just the first of each is compared, with the low
        // byte of the number: 0x105 matches an entry of 5. A length of 10 checks offsets 0 and 4
        // and ignores the incomplete rest.
        for (int32_t at = 0; r->m_pTableList && at + 4 <= r->m_TableListLength; at += 4)
            if (r->m_pTableList[at] == uint8_t(to))
                return true;
        return false;
    case BT_PERMIT_MASK:
        return (r->m_Permissions & to) != 0;
    case BT_CONVO:
        return r->IsInConvo(to);
    case BT_FRIENDS:
        if (!downstream)
            return false;
        // Servers, the sender's own slot and broadcasts without a known sender bypass the personal
        // filters below.
        if (!s || s == r || isServerId(r->m_PlayerId))
            return true;
        // Friendship is read from the sender's list alone, while a block on either side stops
        // delivery.
        return takesFriendTraffic(r->m_State) && !(r->m_Options & 0x40000) && !r->IsBlocked(s->m_PlayerId) &&
               s->IsFriend(r->m_PlayerId) && !s->IsBlocked(r->m_PlayerId);
    // The reverse direction of BT_FRIENDS: here it is the receiver's list that must name the
    // player.
    case BT_FRIENDS_OF:
        return r->IsFriend(to);
    case BT_STATUS:
        if (!downstream)
            return false;
        if (!s || isServerId(r->m_PlayerId) || s->m_PlayerId == r->m_PlayerId)
            return true;
        // With this option set, receivers up to level 49 must be unblocked friends; from level 50
        // being unblocked is enough.
        if ((s->m_Options & 0x8000) && r->m_Level <= 49)
            return s->IsFriend(r->m_PlayerId) && !s->IsBlocked(r->m_PlayerId);
        return !s->IsBlocked(r->m_PlayerId);
    case BT_STATUS_HIDDEN:
        // Not the mirror of the status kind: a receiver below level 50 gets it whenever the sender shows its
        // status to friends only, friend or not.
        if (!downstream)
            return false;
        // Blocked receivers do get this kind, whereas BT_STATUS leaves them out.
        if (!s || isServerId(r->m_PlayerId) || s->IsBlocked(r->m_PlayerId))
            return true;
        return (s->m_Options & 0x8000) && (r->m_Level < 50 || !s->IsFriend(r->m_PlayerId));
    case BT_OPTIONS_MASK:
        return (r->m_Options & to) != 0;
    case BT_GROUP:
        if (!downstream)
            return false;
        if (isServerId(r->m_PlayerId))
            return true;
        if (!s)
            return false;
        if (s == r)
            return true;
        if (!groupListHolds(groupList, r->m_PlayerId))
            return false;
        // A server whose id has bits 31 and 29 both set applies the personal filters. Other
        // servers deliver to everyone on the group list.
        if ((m_MyId & 0xA0000000u) == 0xA0000000u)
            return takesFriendTraffic(r->m_State) && !(r->m_Options & 0x40000) && !r->IsBlocked(s->m_PlayerId) &&
                   !s->IsBlocked(r->m_PlayerId);
        return true;
    default:
        return false;
    }
}

// Closes slots that have been silent too long and sends heartbeats on quiet ones. Ages are in
// seconds since the slot's activity time, measured against its own period, so a peer with a longer
// period is given more patience.
void QVL_Comm_Api::CheckHeartbeats()
{
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        const int64_t d = m_PollDate - c->m_ActivityTime;
        const int64_t p = c->m_HeartbeatPeriod;
        if (c->m_State == CS_FREE)
            continue;
        if (c->m_State == CS_DISCONNECTING || c->m_State == CS_CLOSING) {
            if (d >= p / 2)
                c->CloseConnection(true);
            continue;
        }
        if (QVL_IsLostState(c->m_State)) {
            // With a period of 30, a lost slot is passed to HandleConnectionLost up to 149 seconds
            // and closed from 150 on.
            if (d < 5 * p)
                HandleConnectionLost(c, int(d), int(6 * p));
            else
                c->CloseConnection(true);
            continue;
        }
        if (!QVL_IsWorkingState(c->m_State))
            continue;
        // A period of 0 turns heartbeats off for a working slot.
        if (p == 0 || d < p)
            continue;
        // Bytes that wait unread (a box holds the reading back) are news from the peer, as a long packet's
        // pieces are: the heartbeat goes, but the slot is not given up while they wait.
        if (SocketApi::IsDataAvailable(c->m_pSocket))
            c->m_MissedHeartbeats = 0;
        // With a period of 30 and a silent downstream peer, six heartbeats go out at 30 to 180
        // seconds and the slot is closed at 210. An upstream is given up sooner, by the test for 3
        // below, at 120.
        if (c->m_MissedHeartbeats > 5) {
            QVL_Comm_Errorf(0,
                            "Didn't receive anything on Connection to %s - %d(0x%x) on slot %d for way too long (%d "
                            "seconds). Closing and awaiting reconnect at %s\n",
                            nameOrEmpty(c->m_pPlayerName), c->m_PlayerId, c->m_PlayerId, c->m_SlotIndex,
                            int(p * c->m_MissedHeartbeats), GetQVL_CommTimestring());
            c->CloseConnection(false);
            continue;
        }
        if (c->HasValidSocket()) {
            if (!c->m_Upstream || c->m_MissedHeartbeats < 3) {
                if (QVL_Comm_Debug >= 9)
                    QVL_Comm_Errorf(9, "Sending 0x%lx a heartbeat (%ld s data gap) at %s. Missed heartbeats %d \n",
                                    static_cast<unsigned long>(c->m_PlayerId), long(d), GetQVL_CommTimestring(),
                                    c->m_MissedHeartbeats);
                // Queued output gets a chance to leave before the heartbeat is sent.
                if (c->m_pOutQueue)
                    c->DrainOutputQueue(0.25f);
                c->HeartbeatSendAlive();
            } else {
                c->CloseConnection(false);
            }
        }
        c->m_MissedHeartbeats++;
        // Restarting the interval spaces the heartbeats a full period apart; otherwise one would
        // go out on each check.
        c->m_ActivityTime = m_PollDate;
    }
}

// Gives the state a returning peer resumes: lost states map to their live counterparts and live
// ones to themselves. Anything else is logged and falls back to logged in, so the caller receives
// a usable state.
ConnectionStates QVL_Comm_Api::LostToLiveState(int32_t s)
{
    // The flag is carried over from non-negative states alone, since the set bits of a negative
    // number do not stand for flags.
    const int32_t flag = s >= 0 ? (s & QVL_StateFlag40) : 0;
    switch (QVL_StateBase(s)) {
    case CS_LOGGED_IN:
    case CS_LOST_LOGGED_IN:
        return ConnectionStates(CS_LOGGED_IN | flag);
    case CS_LOST_ONLINE:
    case CS_ONLINE:
        return ConnectionStates(CS_ONLINE | flag);
    case CS_LOST_BUSY:
    case CS_BUSY:
        return ConnectionStates(CS_BUSY | flag);
    case CS_LOST_DND:
    case CS_DND:
        return ConnectionStates(CS_DND | flag);
    case CS_LOST_APPEAR_OFFLINE:
    case CS_APPEAR_OFFLINE:
        return ConnectionStates(CS_APPEAR_OFFLINE | flag);
    case CS_LOST_STATUS_20:
    case CS_STATUS_20:
        return ConnectionStates(CS_STATUS_20 | flag);
    default:
        QVL_Comm_Errorf(0, "!!!Error - Reconnecting with unexpected state %d\n", s);
        return ConnectionStates(CS_LOGGED_IN | flag);
    }
}
