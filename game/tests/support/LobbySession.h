#pragma once
// A lobby connection logged in to the loopback test server (as "me", id 1001, lobby type 0x210,
// permissions 1) and in its room: what a game's host services send through it, as the server
// receives it. Link the suite with qvl_comm_rolerig.

#include "FileTransfer.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"

#include <QJsonArray>
#include <QStringList>

#include <functional>

class LobbySession
{
public:
    LobbySession() : rig(QByteArray(kScenario)), comm(&cb)
    {
        ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
             rig.until([&] { return cb.log.count("InitializeLobby") == 1; }) && comm.Snd_Ask2EnterRoom(0) > 0 &&
             rig.until([&] { return cb.log.count("Msg_StartLobby") == 1; });
    }
    ~LobbySession() { rig.forget(&comm); }
    LobbySession(const LobbySession&) = delete;
    LobbySession& operator=(const LobbySession&) = delete;

    bool setPermissions(uint32_t word) { return rig.setPermissions(comm, cb.log, word); }

    // The commands the server received from what `call` sent, with the buffer sizes after "|".
    QStringList received(const std::function<void()>& call)
    {
        const int mark = rig.logSize();
        if (!rig.sendWithBarrier(comm, call))
            return {"(barrier never arrived)"};
        QStringList out;
        for (const QJsonObject& e : rig.commandsSince(mark)) {
            const QString name = e.value("name").toString();
            if (name == "CM_AM_NOW_IN_LOBBY" || name == "CM_I_AM_ALIVE" || name == "CM_GENERAL_ACK")
                continue;
            QStringList sizes;
            for (const QJsonValue& v : e.value("bufferSizes").toArray())
                sizes << QString::number(v.toInt());
            out << QVL_LoggedCommand(e) + (sizes.isEmpty() ? QString() : " |" + sizes.join(','));
        }
        return out;
    }
    // %S: the server's id, %D: the comm clock's time.
    QStringList expand(QStringList lines)
    {
        for (QString& line : lines)
            line.replace("%S", QString::number(rig.server.GetMyId())).replace("%D", QString::number(rig.clock.now()));
        return lines;
    }

    static constexpr uint32_t kMe = 1001;
    static constexpr const char* kScenario = R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Backgammon 1", 1001, 528, 1, 5, 6, 7] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-7", "", "", [], [], [], 300, 1, 1999, 30, 2] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })";

    QVL_RoleRig rig;
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm;
    bool ok = false;
};
