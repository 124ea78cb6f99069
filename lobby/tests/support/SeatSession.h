#pragma once
// A lobby window and its table index logged in to the loopback test server as user 77 ("me"), with
// the table commands the server receives read back in a short form ("SIT 5 -2", "UNSIT 5",
// "BOOT 5 4 1 0") and the message boxes the window shows recorded as "kind|title|text".

#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"
#include "support/LobbyTestKit.h"

#include <QJsonArray>

#include <functional>

constexpr uint kSeatMe = 77;
constexpr uint kBob = 42;
constexpr uint kCarol = 43;
constexpr uint kDave = 44;

class RecordingLobby : public QVLMobileLobby
{
public:
    void showMessageToUser(QTMessageType kind, QString title, QString message) override
    {
        boxes << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(title, message);
    }
    QStringList boxes;
};

class SeatSession
{
public:
    // permissions: the login grant's word (bit 0 set); 0x7 may sit and start, 0x400 is staff.
    // windowHears: the lobby window is the role's callback (the session as it runs); otherwise a
    // recording callback hears the server and the test sets the tables up by hand.
    explicit SeatSession(uint permissions = 0x7, int seats = 2, bool windowHears = false)
        : rig(scenario(permissions)), index(seats), comm(windowHears ? static_cast<QVL_LobbyCallback*>(&lobby) : &cb)
    {
        index.connectMobileLobby(&lobby);
        lobby.setLobbyTables(&index);
        lobby.lobbyComm = &comm;
        lobby.comm = &comm;
        for (QAbstractItemModel* m : QList<QAbstractItemModel*>{&index, &index.pop, &index.lobbyChat, &index.tableChat})
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
        if (windowHears) {
            // The window asks to enter the room itself; the members arrive with the grant.
            ok = rig.ok() && rig.start(comm, "me", "secret") == 0 && rig.until([&] { return index.inLobby(kDave); });
        } else {
            ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
                 rig.until([&] { return cb.log.count("InitializeLobby") == 1; });
            // Room broadcasts (the seat commands) leave only once the room is entered.
            ok = ok && comm.Snd_Ask2EnterRoom(0) >= 0 && rig.until([&] { return cb.log.count("Msg_StartLobby") == 1; });
        }
        index.addToLobbyList(lobbyPlayer(kSeatMe, "me"));
        index.addToLobbyList(lobbyPlayer(kBob, "bob"));
        index.addToLobbyList(lobbyPlayer(kCarol, "carol"));
        index.addToLobbyList(lobbyPlayer(kDave, "dave"));
        mark = rig.logSize();
    }
    ~SeatSession()
    {
        rig.forget(&comm);
        lobby.lobbyComm = nullptr;
        lobby.comm = nullptr;
    }

    // One command from another player (or the server, from 0), and polls until cond holds.
    bool push(uint32_t from, const std::function<void(QVL_Cmd*)>& build, const std::function<bool()>& cond)
    {
        return rig.push([&](QVL_Packet& p) { build(p.NewCommand()); }, 0, from) && rig.until(cond);
    }

    static QByteArray scenario(uint permissions)
    {
        return QStringLiteral(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Backgammon 1", 77, 0, %1, 5, 6, 7] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-7", "", "", [], [], [], 300, 1, 1999, 30, 2] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [77, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["me", 77, 7, 10, 3, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["bob", 42, 7, 10, 3, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["carol", 43, 7, 10, 3, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["dave", 44, 7, 10, 3, 16] } ] },
  { "on": "CM_SIT_AT_TABLE", "echo": "sender" },
  { "on": "CM_THUMBS_UP_AT_TABLE", "echo": "sender" },
  { "on": "CM_START_GAME_AT_TABLE", "echo": "sender" },
  { "on": "CM_UNSIT_AT_TABLE", "echo": "sender" } ] })")
            .arg(permissions)
            .toUtf8();
    }

    // The table commands the server received since the last call.
    QStringList sent()
    {
        if (!rig.sendWithBarrier(comm))
            return {"(barrier never arrived)"};
        QStringList out;
        const QList<QJsonObject> commands = rig.commandsSince(mark);
        mark = rig.logSize();
        for (const QJsonObject& e : commands) {
            const QString name = e.value("name").toString();
            QList<qint64> shorts;
            for (const QJsonValue& v : e.value("shorts").toArray())
                shorts << qint64(v.toDouble());
            QList<qint64> longs;
            for (const QJsonValue& v : e.value("longs").toArray())
                longs << qint64(v.toDouble());
            if (name == "CM_SIT_AT_TABLE" || name == "CM_THUMBS_UP_AT_TABLE" || name == "CM_START_GAME_AT_TABLE") {
                const QString shortName = name == "CM_SIT_AT_TABLE"         ? "SIT"
                                          : name == "CM_THUMBS_UP_AT_TABLE" ? "THUMBS"
                                                                            : "START";
                out << QStringLiteral("%1 %2 %3").arg(shortName).arg(shorts.value(0)).arg(qint16(shorts.value(1)));
            } else if (name == "CM_UNSIT_AT_TABLE") {
                out << QStringLiteral("UNSIT %1").arg(shorts.value(0));
            } else if (name == "CM_PLAYER_TABLE_BOOT") {
                const quint32 word = quint32(longs.value(0));
                out << QStringLiteral("BOOT %1 %2 %3 %4")
                           .arg(shorts.value(0))
                           .arg(int(qint8(word & 0xFF)))
                           .arg((word >> 8) & 0xFF)
                           .arg((word >> 16) & 0xFF);
            } else if (name != "CM_AM_NOW_IN_LOBBY" && name != "CM_I_AM_ALIVE" && name != "CM_GENERAL_ACK") {
                out << QVL_LoggedCommand(e);
            }
        }
        return out;
    }

    // Puts an occupant into a seat of a table directly, with its state flags.
    void seat(int table, int s, quint64 userid, quint32 flags = Seat::kTakenIdle)
    {
        Seat* seat = index.table(table)->seat(s);
        seat->userid = userid;
        seat->state = quint32(s - 1) | flags;
    }
    void blockers(const QList<uint>& ids)
    {
        const QVector<uint> list = ids.toVector();
        comm.Set_Blockers(list.size(), list.isEmpty() ? nullptr : list.constData());
    }

    QVL_RoleRig rig;
    QVL_RecordingLobbyCallback cb;
    RecordingLobby lobby;
    QVLTableIndex index;
    QVL_LobbyComm comm;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    bool ok = false;
    int mark = 0;
};
