#pragma once

// Connection and online-status values. They belong to the comm library; until its header
// exists this folder carries the same values, and picks up the comm one as soon as it is there.
#if __has_include("QVL_ConnectionStates.h")
#include "QVL_ConnectionStates.h"
#elif __has_include("QVL_Conn.h")
#include "QVL_Conn.h"
#else
#include <cstdint>

enum ConnectionStates : int32_t {
    CS_FREE = 0,
    CS_CLOSING = 1,
    CS_DOWNSTREAM_WAIT = 2,
    CS_DOWNSTREAM_REPLY = 3,
    CS_CONNECTING = 4,
    CS_HANDSHAKE_START = 5,
    CS_HANDSHAKE_WAIT = 6,
    CS_DISCONNECTING = 7,
    CS_CONNECTED = 8,
    CS_LOGGED_IN = 9,
    CS_LOST_LOGGED_IN = 10,
    CS_LOST_ONLINE = 11,
    CS_LOST_BUSY = 12,
    CS_LOST_DND = 13,
    CS_LOST_APPEAR_OFFLINE = 14,
    CS_LOST_STATUS_20 = 15,
    CS_ONLINE = 16,
    CS_BUSY = 17,
    CS_DND = 18,
    CS_APPEAR_OFFLINE = 19,
    CS_STATUS_20 = 20,
    CS_LOST_UPSTREAM = -2,
    CS_FAILED = -3,
};
#endif
