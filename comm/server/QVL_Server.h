#pragma once
// A server-side comm object on 127.0.0.1: it listens there only, runs the server half of the handshake
// and the generic commands (heartbeats, goodbye, pings) through the comm layer, and serves no files.
// The local site's servers and the tests' scripted server build on it.

#include "QVL_Comm_Api.h"

#include <cstdint>

class QVL_Server : public QVL_Comm_Api
{
public:
    // slotCount is bounded to 1..QVL_MaxServerConnections; the top bit of serverId is always set.
    QVL_Server(uint32_t serverId, int slotCount);

    // Initialises the comm object and listens on 127.0.0.1 at port (0: the system picks one). False when the
    // port cannot be bound.
    bool Start(uint16_t port);
    uint16_t Port() const;
    QVL_Conn* Slot(int i) { return GetConn(i); }

    // A connection that was told to keep quiet (shut up, disconnect, a refused login) gets no answers.
    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;

    int Do_DeleteFileFrom(uint32_t, uint32_t, const char*) override { return 1001; }
    char* HandleGetFileDescription(uint32_t, const char*) override { return nullptr; }
    void HandleFreeMemory(uint32_t, char*) override {}
    const char* HandleGetLocalFilename(uint32_t, const char*, const char*, int64_t, uint32_t) override
    {
        return nullptr;
    }

protected:
    const int m_Slots;

private:
    const uint32_t m_ServerId;
};
