#pragma once
// One room of the local site: logins, room information and entry, the population with its table
// records, room and table chat, sounds and score reports at the relay rates, seats, game messages,
// random numbers, stored matches and the commands a real server would take and a stand-in only logs.

#include "LocalServerBase.h"

#include <QByteArray>
#include <QMap>
#include <QVector>

class LocalMatchStore;

struct LocalRoomConfig {
    QByteArray name;    // lobby name of the grant and the listing
    QByteArray key;     // room key of the room information
    QByteArray options; // the room's option string (game parameter)
    uint32_t lobbyType = 0;
    int roomType = 1; // listing group
    int tables = 50;
    uint16_t port = 0;
};

class LocalLobbyServer : public LocalServerBase
{
public:
    static constexpr int kSeats = 2;
    static constexpr int64_t kChatWindowMs = kRelayWindowMs;

    struct Table {
        uint32_t seats[kSeats] = {0, 0};
        bool ready[kSeats] = {false, false};
        uint16_t options[kSeats] = {0, 0};
        QMap<uint32_t, int> watchers; // id -> seat watched
        bool started = false;
    };

    LocalLobbyServer(LocalAccounts* accounts, LocalMatchStore* matches, const LocalRoomConfig& config,
                     uint32_t serverId);

    const LocalRoomConfig& Config() const { return m_Config; }
    void SetFriendsServer(uint16_t port) { m_FriendsPort = port; }
    // Friend-list requests that members send through the room (relay kind) go on to this.
    std::function<void(uint32_t from, QVL_Cmd* cmd)> friendRelay;

    int Population();
    const Table* TableAt(int table) const;
    // 1-based seat of the member at the table, -seat for a watcher, 0 when absent.
    int PositionOf(int table, uint32_t id) const;

    static uint32_t MemberPermissions(bool staff);

protected:
    void OnLoggedIn(Member& m) override;
    void OnCommand(QVL_Packet* packet, QVL_Cmd* cmd, Member& m) override;
    void OnLeave(const Member& m) override;
    uint32_t PermissionsFor(bool staff) const override { return MemberPermissions(staff); }
    QByteArray LobbyName() const override { return m_Config.name; }
    uint32_t LobbyType() const override { return m_Config.lobbyType; }

private:
    bool ValidTable(int table) const { return table >= 1 && table <= m_Config.tables; }
    Table& At(int table) { return m_Tables[table - 1]; }
    // Everyone in the room, or everyone at the table (players and watchers).
    void ToRoom(const Fill& fill, uint32_t from);
    void ToTable(int table, const Fill& fill, uint32_t from);
    void SendUserRecord(Member& to, const Member& about);
    QByteArray TablesRecord(uint32_t id) const;
    void LeaveTable(int table, uint32_t id, bool tell);

    void Enter(Member& m, bool invisible);
    void Chat(QVL_Packet* packet, QVL_Cmd* cmd, Member& m, bool table);
    // Whether the member's line may go on; a chatter held back is told once a burst.
    bool Relays(Member& m, Relay kind, int64_t bytes, bool table, uint16_t tableNo);
    // A line from the server's persona to the member, in the room's chat or at the table.
    void Tell(Member& m, bool table, uint16_t tableNo, const QByteArray& text);
    void Sit(QVL_Cmd* cmd, Member& m);
    void Unsit(QVL_Cmd* cmd, Member& m);
    void ReadyOrStart(QVL_Cmd* cmd, Member& m);
    void GameMessage(QVL_Packet* packet, QVL_Cmd* cmd, Member& m);
    void RandomNumbers(QVL_Cmd* cmd, Member& m);
    void MatchCommand(QVL_Cmd* cmd, Member& m);
    void Moderation(QVL_Cmd* cmd, Member& m);
    void TableRelay(QVL_Packet* packet, QVL_Cmd* cmd, Member& m);

    LocalMatchStore* m_Matches;
    LocalRoomConfig m_Config;
    QVector<Table> m_Tables;
    uint16_t m_FriendsPort = 1999;
    bool m_Silenced = false;
};
