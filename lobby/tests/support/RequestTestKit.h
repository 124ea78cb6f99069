#pragma once
// The numbered requests against the loopback test server: a lobby role and a friends role each
// logged in to their own server, a recording stand-in for the friends window, and the request
// rows with the commands each server must receive.

#include "FileTransfer.h"
#include "QVLFriendsFacade.h"
#include "QVL_FriendsComm.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace RequestTestKit
{

inline QByteArray lobbyScenario()
{
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Backgammon 1", 1001, 0, 1, 5, 6, 7] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-7", "", "", [], [], [], 300, 1, 1999, 30, 2] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })");
}

inline QByteArray friendsScenario()
{
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, 177, 5, 6, 3] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })");
}

// A role logged in as "me" (id 1001) to its own loopback server and in its room (broadcasts go out
// only then).
template <class Role, class Callback> class RoleSession
{
public:
    explicit RoleSession(const QByteArray& scenario) : rig(scenario), comm(&cb)
    {
        ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
             rig.until([&] { return cb.log.count("InitializeLobby") >= 1; }) && comm.Snd_Ask2EnterRoom(0) > 0 &&
             rig.until([&] { return cb.log.count("Msg_StartLobby") >= 1; });
    }
    ~RoleSession() { rig.forget(&comm); }

    // The commands the server received from what `call` sent, heartbeats and the barrier left out;
    // %S in the lines stands for the server's id.
    QStringList sent(const std::function<void()>& call)
    {
        const int mark = rig.logSize();
        if (!rig.sendWithBarrier(comm, call))
            return {"(barrier never arrived)"};
        QStringList out;
        for (const QStringList& packet :
             rig.packetsSince(mark, {"CM_AM_NOW_IN_LOBBY", "CM_I_AM_ALIVE", "CM_GENERAL_ACK"}))
            for (const QString& line : packet)
                out << QString(line).replace(QStringLiteral("to=%1 ").arg(rig.server.GetMyId()),
                                             QStringLiteral("to=%S "));
        return out;
    }
    bool setPermissions(uint32_t word) { return rig.setPermissions(comm, cb.log, word); }

    QVL_RoleRig rig;
    Callback cb;
    Role comm;
    bool ok = false;
};

class LobbySession : public RoleSession<QVL_LobbyComm, QVL_RecordingLobbyCallback>
{
public:
    LobbySession() : RoleSession(lobbyScenario()) {}
};

class FriendsSession : public RoleSession<QVL_FriendsComm, QVL_RecordingFriendsCallback>
{
public:
    FriendsSession() : RoleSession(friendsScenario()) {}
};

// The friends window as the lobby sees it, recording the calls that do not go to its connection.
class RecordingFriends : public QVLFriendsFacade
{
public:
    QVL_FriendsComm* friendsConnection() const override { return comm; }
    QList<uint> getGroupList(QString group) const override { return groups.value(group); }
    long getLobbyUseridByPlayerName(QString name) const override { return ids.value(name.toLower(), -1); }
    QString loginToFriendsServer() override
    {
        calls << "loginToFriendsServer()";
        return "okay";
    }
    void logout() override { calls << "logout()"; }
    void requestBroadcastToAllFriends() override { calls << "requestBroadcastToAllFriends()"; }
    void requestBroadcastToAGroup(QString group) override { calls << "requestBroadcastToAGroup(" + group + ")"; }
    void requestBroadcastToEveryone() override { calls << "requestBroadcastToEveryone()"; }

    QVL_FriendsComm* comm = nullptr;
    QHash<QString, QList<uint>> groups;
    QHash<QString, long> ids;
    mutable QStringList calls;
};

} // namespace RequestTestKit
