#pragma once
// The local site's friends server: login, room information and entry, online status and its
// fan-out to friends, option echoes, the friend, block and ignore lists with their replies,
// private chats, conversations and broadcasts.

#include "LocalServerBase.h"

#include <QMap>
#include <QSet>

class LocalFriendsStore;

class LocalFriendsServer : public LocalServerBase
{
public:
    LocalFriendsServer(LocalAccounts* accounts, LocalFriendsStore* store, uint32_t serverId);

    // A friend-list request of a member, from the friends connection or relayed by a lobby server.
    void HandleListRequest(uint32_t ownerId, QVL_Cmd* cmd);
    // What `viewer` sees of `about`'s online status (0 offline, hidden or blocking).
    uint16_t StatusSeen(uint32_t about, uint32_t viewer);
    const QMap<uint32_t, QSet<uint32_t>>& Conversations() const { return m_Convos; }

    static uint32_t MemberPermissions(bool staff);

protected:
    void OnLoggedIn(Member& m) override;
    void OnCommand(QVL_Packet* packet, QVL_Cmd* cmd, Member& m) override;
    void OnLeave(const Member& m) override;
    uint32_t PermissionsFor(bool staff) const override { return MemberPermissions(staff); }
    QByteArray LobbyName() const override { return "Quorvel Friends"; }

private:
    void Enter(Member& m);
    void FanOutStatus(uint32_t id);
    void Notice(uint32_t to, const QByteArray& text);
    // Whether a notice the member causes to others (status, conversations, blocks) may go out now.
    bool MayNotify(Member& m);
    void Chat(QVL_Packet* packet, QVL_Cmd* cmd, Member& m);
    void AddToConvo(QVL_Cmd* cmd, Member& m);
    void Leave(QVL_Packet* packet, QVL_Cmd* cmd, Member& m);
    void LeaveConvo(uint32_t convo, uint32_t id);
    void SendBlockers(uint32_t id);
    bool Blocks(uint32_t who, uint32_t whom) const;
    // The account's id by nick; 0 when there is none.
    uint32_t IdOf(const char* nick) const;

    LocalFriendsStore* m_Store;
    QMap<uint32_t, QSet<uint32_t>> m_Convos; // conversation id -> members
    uint32_t m_NextConvo = 0x40000001u;
};
