/*
 * Serves the friends room: presence, friend, block and ignore lists, private chats, conversations
 * and broadcasts. Commands arrive in OnCommand, which drops everything but an enter command until
 * Enter has marked the member as entered. List changes are written to the store first and only
 * then reported to the owner and to those they affect. What one player learns about another's
 * presence goes through StatusSeen, so blocking and appearing offline look like being away.
 * Conversations live only in m_Convos, and a member who leaves is taken out of them.
 */
#include "LocalFriendsServer.h"

#include "LocalAccounts.h"
#include "LocalFriendsStore.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"

namespace
{
// 0x1 status and requests, 0x10 logged in (lists), 0x20 private chat, 0x80 where-is, 0x100 broadcasts to
// friends or a group; staff may also broadcast to everybody (0x8000000).
constexpr uint32_t kMemberBits = 0x1 | 0x10 | 0x20 | 0x80 | 0x100;
constexpr uint32_t kStaffBits = 0x8000000;
constexpr int kMaxGroupList = 200;
const char* const kServerNick = "Quorvel Friends";
// What a relayed line costs besides its text: the sender's nick and the packet around them.
constexpr int64_t kRelayOverhead = 64;
} // namespace

LocalFriendsServer::LocalFriendsServer(LocalAccounts* accounts, LocalFriendsStore* store, uint32_t serverId)
    : LocalServerBase(accounts, serverId, QStringLiteral("friends")), m_Store(store)
{
}

// The member bits add up to 0x1B1, and a staff account gets 0x80001B1.
uint32_t LocalFriendsServer::MemberPermissions(bool staff)
{
    return kMemberBits | (staff ? kStaffBits : 0);
}

// Returns 0 for a null or unknown nick, and callers treat 0 as no such member. The account need
// not be connected.
uint32_t LocalFriendsServer::IdOf(const char* nick) const
{
    LocalAccounts::Account a;
    return nick && m_Accounts->find(QString::fromLatin1(nick), &a) ? a.id : 0;
}

// Blocking has a direction: this asks only whether who has blocked whom. Chat calls it both ways
// round, while StatusSeen needs one direction.
bool LocalFriendsServer::Blocks(uint32_t who, uint32_t whom) const
{
    return m_Store->Of(who).blocked.contains(whom);
}

// Gives 0 for a player who is not connected, has not entered, blocks the viewer or appears
// offline, so the viewer cannot tell these cases apart. A viewer's own block on the other player
// does not hide that player's status.
uint16_t LocalFriendsServer::StatusSeen(uint32_t about, uint32_t viewer)
{
    Member* m = FindMember(about);
    if (!m || !m->entered || Blocks(about, viewer) || m->status == CS_APPEAR_OFFLINE)
        return 0;
    return uint16_t(m->status);
}

// The text is dropped without a word when the member is not connected. Unlike the list replies, it
// does not need the member to have entered.
void LocalFriendsServer::Notice(uint32_t to, const QByteArray& text)
{
    if (Member* m = FindMember(to))
        Send(*m, [&](QVL_Cmd* c) { c->SetCommand_2SL(CM_MESSAGE, kServerNick, text.constData(), 0); });
}

// Charges a request as a relay of 64 bytes with no text. The tell and busy results are discarded,
// so a refused request ends silently, whereas Chat may explain a held back line.
bool LocalFriendsServer::MayNotify(Member& m)
{
    bool tell = false, busy = false;
    return MayRelay(m, Relay::Notice, kRelayOverhead, &tell, &busy);
}

void LocalFriendsServer::OnLoggedIn(Member& m)
{
    Send(m, [](QVL_Cmd* c) {
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "friends", "", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0);
    });
}

// Sends the whole list of members who block id, not a change to it, so an empty list goes out too
// once the last block is lifted. It reads the store, so call it after a change has been stored.
void LocalFriendsServer::SendBlockers(uint32_t id)
{
    Member* m = FindMember(id);
    if (!m || !m->entered)
        return;
    const QList<uint32_t> list = m_Store->Blockers(id);
    const QVector<uint32_t> ids(list.begin(), list.end());
    Send(*m, [&](QVL_Cmd* c) { c->SetCommand_AL(CM_BLOCKERS, uint16_t(ids.size()), ids.constData()); });
}

// The status is worked out anew for each owner of a list that holds id, because the answer can
// differ: if 7 blocks 9 but not 12, then 9 is sent 0 and 12 the real status.
void LocalFriendsServer::FanOutStatus(uint32_t id)
{
    for (uint32_t owner : m_Store->FriendsOf(id)) {
        Member* o = FindMember(owner);
        if (o && o->entered) {
            const uint16_t status = StatusSeen(id, owner);
            Send(*o, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, id, status); });
        }
    }
}

void LocalFriendsServer::Enter(Member& m)
{
    if (m.entered)
        return;
    // This must come before the rest: SendBlockers returns early for a member who has not entered,
    // and FanOutStatus would report 0 to the friends.
    m.entered = true;
    m.status = CS_ONLINE;
    m.conn->m_State = CS_ONLINE;
    Send(m, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_ROOM_ENTRY_GRANTED, m.id, CS_ONLINE); });
    Send(m, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, m.id, CS_ONLINE); });
    const LocalFriendsStore::Lists& lists = m_Store->Of(m.id);
    for (auto it = lists.friends.constBegin(); it != lists.friends.constEnd(); ++it) {
        LocalAccounts::Account a;
        // A list entry whose account can no longer be found is skipped, not sent with an empty
        // nick.
        if (!m_Accounts->findId(it.key(), &a))
            continue;
        const QByteArray nick = a.nick.toLatin1(), group = it.value().toUtf8();
        const uint16_t status = StatusSeen(a.id, m.id);
        const bool staff = m_Accounts->isStaff(a.id);
        Send(m, [&](QVL_Cmd* c) {
            c->SetCommand_2S3L3W(CM_FRIEND_ADD, nick.constData(), group.constData(), m.id, a.id,
                                 MemberPermissions(staff), status, staff ? 90 : 10, 0);
        });
    }
    for (const QSet<uint32_t>* set : {&lists.blocked, &lists.ignored}) {
        // Both sets go through the same loop, and the address of the set tells which command its
        // entries are sent under.
        const uint16_t id = set == &lists.blocked ? CM_FRIEND_BLOCK : CM_FRIEND_IGNORE;
        for (uint32_t other : *set) {
            LocalAccounts::Account a;
            if (!m_Accounts->findId(other, &a))
                continue;
            const QByteArray nick = a.nick.toLatin1();
            Send(m, [&](QVL_Cmd* c) {
                c->SetCommand_S3L3W(id, nick.constData(), m.id, a.id, MemberPermissions(false), StatusSeen(a.id, m.id),
                                    10, 0);
            });
        }
    }
    const uint32_t count = uint32_t(lists.friends.size());
    Send(m, [&](QVL_Cmd* c) { c->SetCommand_L(CM_FRIENDS_COUNT, count); });
    SendBlockers(m.id);
    // Last, the friends who are online learn of the arrival. The member's own copy of their
    // statuses was sent with the list above.
    FanOutStatus(m.id);
}

void LocalFriendsServer::OnLeave(const Member& m)
{
    // LeaveConvo may erase entries from m_Convos, so the loop walks a copy of the keys and looks
    // each conversation up again.
    const QList<uint32_t> convos = m_Convos.keys();
    for (uint32_t convo : convos)
        if (m_Convos.value(convo).contains(m.id))
            LeaveConvo(convo, m.id);
    if (m.entered)
        FanOutStatus(m.id); // the member is no longer found: offline
}

// Works in three steps: find the target by nick or id, change a copy of the owner's lists, then
// store the copy and report it. A request that does not parse, or an id not named here, ends
// without an answer.
void LocalFriendsServer::HandleListRequest(uint32_t ownerId, QVL_Cmd* cmd)
{
    const uint16_t id = cmd->m_CmdId;
    char* nick = nullptr;
    char* group = nullptr;
    uint32_t l1 = 0, l2 = 0;
    uint32_t target = 0;
    switch (id) {
    case CM_ASK_ADD_FRIEND:
        if (!cmd->GetCommand_2S(id, &nick, &group))
            return;
        target = IdOf(nick);
        break;
    case CM_ASK_REMOVE_FRIEND:
    case CM_ASK_BLOCK:
    case CM_ASK_UNBLOCK:
    case CM_ASK_IGNORE:
    case CM_ASK_UNIGNORE:
        if (!cmd->GetCommand_S(id, &nick))
            return;
        target = IdOf(nick);
        break;
    case CM_ASK_REMOVE_FRIEND_ID:
    case CM_ASK_BLOCK_ID:
    case CM_ASK_UNBLOCK_ID:
    case CM_ASK_IGNORE_ID:
    case CM_ASK_UNIGNORE_ID:
        if (!cmd->GetCommand_L(id, &target))
            return;
        break;
    case CM_ASK_DELETE_ALL:
        if (!cmd->GetCommand_2L(id, &l1, &l2))
            return;
        break;
    default:
        return;
    }
    // This is a copy. If storing fails, it is thrown away and the client is not told of a change
    // that was not kept.
    LocalFriendsStore::Lists lists = m_Store->Of(ownerId);
    Member* owner = FindMember(ownerId);
    // Replies go only to an owner who is connected and has entered; the stored change does not
    // depend on that.
    auto reply = [&](const Fill& fill) {
        if (owner && owner->entered)
            Send(*owner, fill);
    };
    if (id == CM_ASK_DELETE_ALL) {
        // The cleared ids are needed for the removal messages, and after the clearing only this
        // copy still has them.
        const LocalFriendsStore::Lists before = lists;
        // The low three bits of l2 choose the lists: 1 friends, 2 blocked, 4 ignored. So 5 clears
        // friends and ignored and leaves the blocks alone.
        if (l2 & 1)
            lists.friends.clear();
        if (l2 & 2)
            lists.blocked.clear();
        if (l2 & 4)
            lists.ignored.clear();
        if (!m_Store->Set(ownerId, lists))
            return Notice(ownerId, "Your lists could not be stored.");
        for (uint32_t f : before.friends.keys())
            if (l2 & 1)
                reply([&](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_REMOVE, ownerId, f); });
        for (uint32_t b : before.blocked)
            if (l2 & 2)
                reply([&](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNBLOCK, ownerId, b); });
        for (uint32_t i : before.ignored)
            if (l2 & 4)
                reply([&](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNIGNORE, ownerId, i); });
        // Each player who was blocked gets a fresh blockers list, which is right only because the
        // cleared lists are already stored.
        if (l2 & 2)
            for (uint32_t b : before.blocked)
                SendBlockers(b);
        return;
    }
    LocalAccounts::Account a;
    // Rejects an unknown nick (0), the owner's own id and an id without an account. For requests
    // by id, nick is still null, hence the test in the message.
    if (target == 0 || target == ownerId || !m_Accounts->findId(target, &a))
        return Notice(ownerId, QByteArray("There is no other member named ") + (nick ? nick : "") + ".");
    const QByteArray targetNick = a.nick.toLatin1();
    const bool staff = m_Accounts->isStaff(target);
    const uint32_t perms = MemberPermissions(staff);
    const uint16_t status = StatusSeen(target, ownerId);
    uint16_t answer = 0;
    switch (id) {
    case CM_ASK_ADD_FRIEND: {
        // The limit applies to new entries only: with a full list, a friend already on it can
        // still be added again, which just replaces the group label.
        if (!lists.friends.contains(target) && lists.friends.size() >= LocalFriendsStore::kMaxEntries)
            return Notice(ownerId, "Your friends list is full.");
        // A missing or empty group becomes "Friend", and a longer label is cut to 64 characters.
        QString label = group && *group ? QString::fromUtf8(group) : QStringLiteral("Friend");
        lists.friends.insert(target, label.left(64));
        answer = CM_FRIEND_ADD;
        break;
    }
    case CM_ASK_REMOVE_FRIEND:
    case CM_ASK_REMOVE_FRIEND_ID:
        lists.friends.remove(target);
        answer = CM_FRIEND_REMOVE;
        break;
    case CM_ASK_BLOCK:
    case CM_ASK_BLOCK_ID:
        if (lists.blocked.size() >= LocalFriendsStore::kMaxEntries)
            return;
        lists.blocked.insert(target);
        answer = CM_FRIEND_BLOCK;
        break;
    case CM_ASK_UNBLOCK:
    case CM_ASK_UNBLOCK_ID:
        lists.blocked.remove(target);
        answer = CM_FRIEND_UNBLOCK;
        break;
    case CM_ASK_IGNORE:
    case CM_ASK_IGNORE_ID:
        if (lists.ignored.size() >= LocalFriendsStore::kMaxEntries)
            return;
        lists.ignored.insert(target);
        answer = CM_FRIEND_IGNORE;
        break;
    // Only the two unignore commands can get here, since the first switch returned for unknown ids
    // and the delete-all case has already returned.
    default:
        lists.ignored.remove(target);
        answer = CM_FRIEND_UNIGNORE;
        break;
    }
    if (!m_Store->Set(ownerId, lists))
        return Notice(ownerId, "Your lists could not be stored.");
    // Read back from the edited lists, so the client gets the label as stored, after any cut.
    const QByteArray label = lists.friends.value(target).toUtf8();
    reply([&](QVL_Cmd* c) {
        switch (answer) {
        case CM_FRIEND_ADD:
            c->SetCommand_2S3L3W(answer, targetNick.constData(), label.constData(), ownerId, target, perms, status,
                                 staff ? 90 : 10, 0);
            break;
        case CM_FRIEND_BLOCK:
        case CM_FRIEND_IGNORE:
            c->SetCommand_S3L3W(answer, targetNick.constData(), ownerId, target, perms, status, staff ? 90 : 10, 0);
            break;
        // Removing, unblocking and unignoring need no nick or status, so the two ids are enough.
        default:
            c->SetCommand_2L(answer, ownerId, target);
            break;
        }
    });
    if (answer == CM_FRIEND_ADD || answer == CM_FRIEND_REMOVE) {
        const uint32_t count = uint32_t(lists.friends.size());
        reply([&](QVL_Cmd* c) { c->SetCommand_L(CM_FRIENDS_COUNT, count); });
    }
    if (answer == CM_FRIEND_BLOCK || answer == CM_FRIEND_UNBLOCK) {
        // A block changes two things for the target: its blockers list and, if it has the owner as
        // a friend, the owner's status, which drops to 0 on a block and returns on an unblock.
        SendBlockers(target);
        if (Member* t = FindMember(target)) // the blocked member's view of the owner changes
            if (t->entered && m_Store->Of(target).friends.contains(ownerId)) {
                const uint16_t seen = StatusSeen(ownerId, target);
                Send(*t, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, ownerId, seen); });
            }
    }
}

// Checks the line once for the sender (gag, length, relay allowance), then chooses the recipients
// by broadcast kind. Each recipient is checked again in deliver.
void LocalFriendsServer::Chat(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    char* text = nullptr;
    uint64_t date = 0;
    uint32_t to = 0, sender = 0, font = 0;
    uint16_t w1 = 0, w2 = 0;
    if (!cmd->GetCommand_2SX3L2W(CM_FRIENDS_CHAT, nullptr, &text, &date, &to, &sender, &font, &w1, &w2) || !text)
        return;
    if (m.gagEnd > GetQVL_CommDate())
        return;
    const QByteArray line(text);
    if (line.size() > kMaxLineBytes)
        return Notice(m.id, LongLineText());
    bool tell = false, busy = false;
    // The cost is text, nick and overhead: 100 bytes from a sender with a 6-byte nick count as
    // 170. It is charged once per line, not once per recipient.
    if (!MayRelay(m, Relay::Chat, line.size() + m.nick.size() + kRelayOverhead, &tell, &busy)) {
        if (tell)
            Notice(m.id, HeldBackText(busy, "friends server"));
        return;
    }
    // Only the low four bits name the kind, so 0x97 would be read as 7.
    const uint8_t kind = packet->m_Broadcast & 0x0F;
    auto deliver = [&](uint32_t target, uint32_t key) {
        Member* t = FindMember(target);
        if (!t || !t->entered)
            return;
        // A block in either direction or an ignore by the target stops the line silently. The
        // sender's own copy skips these tests.
        if (target != m.id &&
            (Blocks(target, m.id) || Blocks(m.id, target) || m_Store->Of(target).ignored.contains(m.id)))
            return;
        Send(
            *t,
            [&](QVL_Cmd* c) {
                c->SetCommand_2SX3L2W(CM_FRIENDS_CHAT, m.nick.constData(), line.constData(), date, key, m.id, font,
                                      m.sortWeight, m.icon);
            },
            m.id, kind, key);
    };
    switch (kind) {
    case BT_DIRECT: {
        if (!(m.permissions & 0x20) || to == m.id)
            return;
        Member* t = FindMember(to);
        // A block gets the same notice as an absent member. An ignore does not: deliver drops the
        // line and the sender still sees it in the chat.
        if (!t || !t->entered || Blocks(to, m.id) || Blocks(m.id, to))
            return Notice(m.id, "That member is not online.");
        // Each side keys a private chat by the other player's id.
        deliver(to, m.id);
        // If 7 writes to 9, then 9 gets the line under key 7, and 7 gets a copy under key 9.
        deliver(m.id, to);
        return;
    }
    case BT_CONVO: {
        // An unknown conversation gives an empty set, so the membership test below refuses it as
        // well. The sender is in the set and so gets the line back.
        const QSet<uint32_t> members = m_Convos.value(to);
        if (!(m.permissions & 0x20) || !members.contains(m.id))
            return;
        for (uint32_t id : members)
            deliver(id, to);
        return;
    }
    case BT_ROOM:
        if (!(m.permissions & 0x8000000))
            return;
        // Blocks and ignores still count in deliver, so even a staff line does not reach a member
        // who blocks its sender.
        for (Member* t : Members())
            if (t->id != m.id)
                deliver(t->id, m.id);
        return;
    case BT_FRIENDS:
        if (!(m.permissions & 0x100))
            return;
        // Goes to the sender's own friends list, whether or not those players list the sender in
        // return.
        for (uint32_t id : m_Store->Of(m.id).friends.keys())
            deliver(id, m.id);
        return;
    case BT_GROUP: {
        const uint32_t* list = packet->m_pGroupList;
        if (!(m.permissions & 0x100) || !list)
            return;
        // The first element is the count and the ids follow it: {2, 11, 12} goes to 11 and 12. A
        // count of 500 is cut to 200.
        const uint32_t n = qMin<uint32_t>(list[0], kMaxGroupList);
        for (uint32_t i = 1; i <= n; ++i)
            if (list[i] != m.id)
                deliver(list[i], m.id);
        return;
    }
    default:
        return;
    }
}

// Adds a player to a conversation, first turning a private chat into one if needed. The meaning of
// chat depends on kind: the other player's id for a private chat, the conversation's id otherwise.
void LocalFriendsServer::AddToConvo(QVL_Cmd* cmd, Member& m)
{
    char* nick = nullptr;
    uint32_t chat = 0;
    uint16_t kind = 0;
    if (!(m.permissions & 0x20) || !cmd->GetCommand_SLW(CM_ASK_ADD_TO_CONVO, &nick, &chat, &kind) || !nick ||
        !MayNotify(m))
        return;
    Member* added = FindMemberByNick(nick);
    if (!added || !added->entered || Blocks(added->id, m.id))
        return Notice(m.id, QByteArray(nick) + " is not online.");
    uint32_t convo = chat;
    // Only the low byte of kind is compared, as a signed value; the high byte is ignored.
    if (int8_t(kind) == BT_DIRECT) {
        // A private chat becomes a conversation: both sides re-key their page.
        Member* peer = FindMember(chat);
        if (!peer || !peer->entered || peer->id == m.id)
            return;
        convo = m_NextConvo++;
        m_Convos[convo] = {m.id, peer->id};
        Send(m, [&](QVL_Cmd* c) {
            c->SetCommand_S3L2W(CM_CHAT_TO_CONVO, peer->nick.constData(), peer->id, convo, 0, peer->sortWeight,
                                peer->icon);
        });
        Send(*peer, [&](QVL_Cmd* c) {
            c->SetCommand_S3L2W(CM_CHAT_TO_CONVO, m.nick.constData(), m.id, convo, 0, m.sortWeight, m.icon);
        });
    } else if (int8_t(kind) != BT_CONVO || !m_Convos.value(chat).contains(m.id)) {
        return;
    }
    // Taken only after a new conversation has been inserted above, since an insertion could
    // invalidate the reference. Nothing is added to m_Convos while it is in use.
    QSet<uint32_t>& members = m_Convos[convo];
    if (members.contains(added->id))
        return;
    auto join = [&](Member& to, const Member& about) {
        Send(to, [&](QVL_Cmd* c) {
            c->SetCommand_S3L3W(CM_ADD_TO_CONVO, about.nick.constData(), about.id, convo, 0, BT_CONVO, about.sortWeight,
                                about.icon);
        });
    };
    // Introductions go both ways. If 7 and 9 let in 12, then 12 is told of 7 and 9, and each of
    // them is told of 12.
    for (uint32_t id : members) {
        Member* existing = FindMember(id);
        if (!existing)
            continue;
        join(*added, *existing);
        join(*existing, *added);
    }
    // Inserted after the loop, so the newcomer is not introduced to itself.
    members.insert(added->id);
}

void LocalFriendsServer::LeaveConvo(uint32_t convo, uint32_t id)
{
    auto it = m_Convos.find(convo);
    // The leaver is removed before the others are told, so it gets no message itself. A player who
    // was not a member changes nothing.
    if (it == m_Convos.end() || !it->remove(id))
        return;
    for (uint32_t other : *it)
        if (Member* o = FindMember(other))
            Send(
                *o, [&](QVL_Cmd* c) { c->SetCommand_2LW(CM_LEAVE_CHAT, id, convo, BT_CONVO); }, id, BT_CONVO, convo);
    // One member is no conversation. When 7 leaves {7, 9}, 9 is told first and then the entry
    // goes; the erase stays last because it invalidates the iterator.
    if (it->size() < 2)
        m_Convos.erase(it);
}

void LocalFriendsServer::Leave(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    uint32_t who = 0, chat = 0;
    uint16_t kind = 0;
    if (!cmd->GetCommand_2LW(CM_LEAVE_CHAT, &who, &chat, &kind) || !MayNotify(m))
        return;
    Q_UNUSED(packet);
    if (int8_t(kind) == BT_CONVO)
        return LeaveConvo(chat, m.id);
    // A private chat has no entry in m_Convos, so there is nothing to remove and the peer is
    // simply told.
    if (Member* peer = FindMember(chat))
        if (peer->entered && peer->id != m.id)
            Send(
                *peer, [&](QVL_Cmd* c) { c->SetCommand_2LW(CM_LEAVE_CHAT, m.id, chat, 0); }, m.id, BT_DIRECT, chat);
}

void LocalFriendsServer::OnCommand(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    const uint16_t id = cmd->m_CmdId;
    if (id == CM_ENTER_ROOM || id == CM_ENTER_ROOM_INVISIBLE)
        return Enter(m);
    // Until a member enters, nothing below runs, so the handlers can rely on m having entered.
    if (!m.entered)
        return;
    char* nick = nullptr;
    uint32_t l1 = 0, l2 = 0, l3 = 0;
    uint16_t w = 0;
    switch (id) {
    case CM_ONLINE_STATUS:
        // The second copy (kind 0x97) is meant for other servers.
        if (packet->m_Broadcast != BT_STATUS || !cmd->GetCommand_LW(id, &l1, &w) || w < CS_ONLINE ||
            w > CS_APPEAR_OFFLINE || !MayNotify(m))
            return;
        m.status = w;
        // The member gets back the status it chose, even appearing offline, while FanOutStatus
        // sends friends 0 in that case.
        Send(m, [&](QVL_Cmd* c) { c->SetCommand_LW(id, m.id, w); });
        return FanOutStatus(m.id);
    case CM_REQUEST_STATUS:
        if (cmd->GetCommand_L(id, &l1)) {
            const uint16_t status = StatusSeen(l1, m.id);
            Send(m, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_STATUS_REPLY, l1, status); });
        }
        return;
    case CM_CHAT_OPTIONS:
        // The options go back to the sender only, with the first id replaced by the member's own.
        if (cmd->GetCommand_2LW(id, &l1, &l2, &w))
            Send(m, [&](QVL_Cmd* c) { c->SetCommand_2LW(id, m.id, l2, w); });
        return;
    case CM_SYSTEM_OPTIONS:
        if (cmd->GetCommand_3L(id, &l1, &l2, &l3))
            Send(m, [&](QVL_Cmd* c) { c->SetCommand_3L(id, m.id, l2, l3); });
        return;
    case CM_ASK_TALK_TO_NICK:
    case CM_ASK_TALK_TO_ID: {
        if (!(m.permissions & 0x20))
            return;
        Member* t = nullptr;
        if (id == CM_ASK_TALK_TO_NICK ? cmd->GetCommand_S(id, &nick) && nick : cmd->GetCommand_L(id, &l1))
            t = id == CM_ASK_TALK_TO_NICK ? FindMemberByNick(nick) : FindMember(l1);
        // A zero status covers absent, blocking and appearing offline, and all of them get the
        // same notice.
        if (!t || t->id == m.id || StatusSeen(t->id, m.id) == 0)
            return Notice(m.id, "That member is not online.");
        const uint16_t status = StatusSeen(t->id, m.id);
        Send(m, [&](QVL_Cmd* c) {
            c->SetCommand_SL3W(CM_FRIEND_GRANT_TALK, t->nick.constData(), t->id, status, t->sortWeight, t->icon);
        });
        return;
    }
    case CM_ASK_BROADCAST: {
        char* text = nullptr;
        if (!cmd->GetCommand_SL(id, &text, &l1))
            return;
        // This only grants the wish to broadcast. Chat tests the same permission bits again when
        // the line itself arrives.
        const bool allowed = (l1 == BT_ROOM && (m.permissions & 0x8000000)) ||
                             ((l1 == BT_FRIENDS || l1 == BT_GROUP) && (m.permissions & 0x100));
        if (!allowed)
            return;
        const QByteArray label(text ? text : "");
        Send(m, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_FRIEND_GRANT_BROADCAST, label.constData(), l1); });
        return;
    }
    case CM_FRIENDS_CHAT:
        return Chat(packet, cmd, m);
    case CM_ASK_ADD_TO_CONVO:
        return AddToConvo(cmd, m);
    case CM_LEAVE_CHAT:
        return Leave(packet, cmd, m);
    case CM_ASK_WHERE_IS:
        if ((m.permissions & 0x80) && cmd->GetCommand_SL(id, &nick, &l1) && nick) {
            // IdOf also finds accounts that are not connected; StatusSeen then gives 0, so they
            // read as not online, just like an unknown nick.
            const uint32_t other = IdOf(nick);
            Notice(m.id, QByteArray(nick) + (other && StatusSeen(other, m.id) ? " is online." : " is not online."));
        }
        return;
    case CM_ASK_ADD_FRIEND:
    case CM_ASK_REMOVE_FRIEND:
    case CM_ASK_REMOVE_FRIEND_ID:
    case CM_ASK_BLOCK:
    case CM_ASK_UNBLOCK:
    case CM_ASK_BLOCK_ID:
    case CM_ASK_UNBLOCK_ID:
    case CM_ASK_IGNORE:
    case CM_ASK_UNIGNORE:
    case CM_ASK_IGNORE_ID:
    case CM_ASK_UNIGNORE_ID:
    case CM_ASK_DELETE_ALL:
        if ((m.permissions & 0x10) && MayNotify(m))
            HandleListRequest(m.id, cmd);
        return;
    default:
        return;
    }
}
