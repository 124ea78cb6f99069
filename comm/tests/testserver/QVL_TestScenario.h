#pragma once
// The scenario of the loopback test server: which received commands it answers and with what, which it
// echoes, and which faults it injects. A scenario is a JSON file:
//
//   { "id": "0x90000001",                          optional server id (the top bit is always set)
//     "silenceLimit": 20,                           optional: a client that sends nothing for 20 s (comm
//                                                   clock) is dropped and forgotten (default 0: never)
//     "rules": [
//       { "on": "CM_LOGIN",                         command name that triggers the rule
//         "count": 2,                               optional: only its 2nd occurrence (default: every one)
//         "send": [ { "cmd": "CM_GRANT_LOGIN",      commands sent back to the sender, in one packet
//                     "args": ["$nick", "", "Room 1", "$userId", 0, 3, 1, 2, 3] } ],
//         "echo": "sender" | "room",                the received command back to its sender, or to every
//                                                   connected client (the sender included)
//         "broadcast": 4,                           optional: the broadcast byte of the packet "send" goes
//                                                   out in (default 0, direct)
//         "fault": { "kind": "drop" } } ] }         see below
//
// Arguments follow the command's signature from the command catalogue: strings for S, numbers (or "0x..."
// text) for L, W and X, hex text for a raw run B, JSON arrays for the counted arrays of 3SAS2AL5W. In any
// argument "$nick" is the nick of the sender's last login, "$from" the sender's id, "$userId" the id the
// sender logged in as, "$state" the sender's connection state. A command may give its sections instead:
//   { "cmd": "...", "sections": { "strings": [..], "longs": [..], "shorts": [..], "long64s": [..] } }
//
// Faults: "corrupt-crc" (one packet whose body CRC does not match), "bad-magic" (bytes with a wrong magic),
// "silent" (the connection sends nothing more), "drop" (the TCP connection is aborted),
// "disconnect" (CM_DISCONNECT with "title" and "text", then the connection closes).

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>

class QVL_Cmd;

struct QVL_ScenarioCommand {
    uint16_t id = 0;
    QString name;
    QJsonArray args;
    QJsonValue sections; // undefined unless the command gives its sections
};

struct QVL_ScenarioFault {
    QString kind; // empty: none
    QString title;
    QString text;
};

struct QVL_ScenarioRule {
    uint16_t on = 0;
    int count = 0; // 0: every occurrence
    QList<QVL_ScenarioCommand> send;
    QString echo;          // "", "sender" or "room"
    uint8_t broadcast = 0; // of the packet that carries "send"
    QVL_ScenarioFault fault;
    int seen = 0;
};

// What "$..." arguments stand for when a rule fires.
struct QVL_ScenarioContext {
    QString nick;
    uint32_t from = 0;
    uint32_t userId = 0;
    int32_t state = 0;
};

struct QVL_TestScenario {
    uint32_t serverId = 0x90000001u;
    int silenceLimit = 0; // seconds; 0: none
    QList<QVL_ScenarioRule> rules;

    // Reads a scenario; on failure returns false and describes the problem in *error.
    static bool Parse(const QByteArray& json, QVL_TestScenario* out, QString* error);
    static bool Load(const QString& path, QVL_TestScenario* out, QString* error);
};

// The id of a command name from the catalogue ("CM_LOGIN" or "0x8"); 0 when unknown.
uint16_t QVL_CommandIdByName(const QString& name);

// Fills cmd (fresh) from a scenario command; false with *error when the arguments do not fit.
bool QVL_BuildScenarioCommand(const QVL_ScenarioCommand& spec, const QVL_ScenarioContext& context, QVL_Cmd* cmd,
                              QString* error);
