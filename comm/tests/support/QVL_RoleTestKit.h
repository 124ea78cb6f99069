#pragma once
// Helpers for the protocol-role tests: feeding a role a received command directly, without a connection.

#include "QVL_Cmd.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"

#include <QList>

#include <functional>

// The addressing of a received packet.
struct QVL_FeedFrom {
    uint32_t from = 0x90000001u;
    uint8_t broadcast = 0;
    int64_t date = 1704110400;
    uint32_t to = 0;
};

// Builds one received packet whose commands fill() adds (it gets the packet; add with NewCommand) and hands
// each command to the role's HandleCommand in order, as the poll does. The result of the last call.
int QVL_FeedPacket(QVL_Comm_Api& role, const std::function<void(QVL_Packet&)>& fill, QVL_FeedFrom from = {},
                   QVL_Conn* conn = nullptr);
// The same for a packet with one command.
int QVL_FeedCommand(QVL_Comm_Api& role, const std::function<void(QVL_Cmd*)>& fill, QVL_FeedFrom from = {},
                    QVL_Conn* conn = nullptr);
// A login grant (3S3L3W) fed without a connection: sets my id, permissions, lobby type and levels.
void QVL_FeedLoginGrant(QVL_Comm_Api& role, uint32_t myId, uint32_t result, uint32_t lobbyType = 0,
                        const char* lobbyName = "Room", uint16_t level1 = 1, uint16_t level2 = 2, uint16_t level3 = 3,
                        const char* nick = "me");

// One received lobby command and the calls of the lobby window that it must cause, joined by "; " ("" for
// none). Written for my id QVL_LobbyRowsMe, another player 42 and packets dated QVL_LobbyRowsDate (the fake
// clock's start), so that a test can feed them to the role directly or push them through a server.
struct QVL_LobbyIncomingRow {
    const char* name;
    std::function<void(QVL_Cmd*)> build;
    QVL_FeedFrom from;
    const char* expected;
    bool retires = false; // the connection is retired after it: every later command reports a disconnect
};
constexpr uint32_t QVL_LobbyRowsMe = 77;
constexpr int64_t QVL_LobbyRowsDate = 1704110400;
const QList<QVL_LobbyIncomingRow>& QVL_LobbyIncomingRows();
