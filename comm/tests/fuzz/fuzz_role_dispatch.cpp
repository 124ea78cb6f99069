// Fuzz entry for the protocol roles' command dispatch after a granted login: the lobby, friends and
// plain client roles each get one received packet of commands, as the poll hands them over, with a
// recording window behind them.
//
// Input: byte 0 picks the role, byte 1 is the broadcast kind, bytes 2-5 the sender id, bytes 6-9 the
// granted permission word (all big-endian); then commands as they travel (length, id, kind mask,
// sections). The commands that decode go into the packet; the first that does not ends the list.
#include "FileTransfer.h"
#include "QVL_ClientComm.h"
#include "QVL_CommDiag.h"
#include "QVL_FriendsComm.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void feed(QVL_Comm_Api& role, const char* data, uint32_t size, QVL_FeedFrom from, uint32_t permissions)
{
    // As the login does: the object's packets and connection slots first.
    role.Initialize(1, 2);
    QVL_FeedLoginGrant(role, QVL_LobbyRowsMe, permissions);
    QVL_FeedPacket(
        role,
        [&](QVL_Packet& packet) {
            uint32_t pos = 0;
            while (pos < size) {
                QVL_Cmd probe;
                const uint32_t n = probe.Unpack(data, pos, size);
                if (n == 0 || n > size - pos)
                    break;
                packet.NewCommand()->Unpack(data, pos, size);
                pos += n;
            }
        },
        from);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        QVL_Comm_Debug = -1; // the diagnostics would only slow the run down
        // Received (and deleted) files live under the data folder: one of the run's own in the
        // working folder (the build tree under CTest), never the user's.
        const std::filesystem::path home = std::filesystem::current_path() / "fuzz_role_dispatch-home";
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        return true;
    }();
    (void)ready;
    if (size < 10 || size > (1u << 20))
        return 0;
    QVL_FeedFrom from;
    from.broadcast = data[1];
    from.from = read32(data + 2);
    const uint32_t permissions = read32(data + 6);
    // A block of exactly the commands' size: a read past it is a heap overflow under AddressSanitizer.
    const uint32_t length = uint32_t(size - 10);
    std::unique_ptr<char[]> block(new char[length ? length : 1]);
    if (length > 0)
        std::memcpy(block.get(), data + 10, length);

    switch (data[0] % 3) {
    case 0: {
        QVL_RecordingLobbyCallback window;
        QVL_LobbyComm lobby(&window);
        feed(lobby, block.get(), length, from, permissions);
        break;
    }
    case 1: {
        QVL_RecordingFriendsCallback window;
        QVL_FriendsComm friends(&window);
        feed(friends, block.get(), length, from, permissions);
        break;
    }
    default: {
        QVL_RecordingClientCallback window;
        QVL_ClientComm client(&window);
        feed(client, block.get(), length, from, permissions);
        break;
    }
    }
    return 0;
}
