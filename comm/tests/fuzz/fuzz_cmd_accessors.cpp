// Fuzz entry for the typed accessors: the input is one command as it travels (length, id, kind mask,
// sections). It is decoded, then read through every typed accessor under its own id, and through the
// special accessors; strings handed out must end inside the command. Nothing may read outside the
// decoded data (AddressSanitizer) nor crash.
#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>

namespace
{

// Every out-parameter of a getter points at a zeroed local of its type; strings are walked to their end.
template <typename... Out> void readThrough(QVL_Cmd* cmd, bool (QVL_Cmd::*get)(uint16_t, Out...))
{
    std::tuple<std::remove_pointer_t<Out>...> outs{};
    const bool ok = std::apply([&](auto&... o) { return (cmd->*get)(cmd->m_CmdId, &o...); }, outs);
    if (!ok)
        return;
    std::apply(
        [](auto&... o) {
            auto touch = [](auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, char*>) {
                    if (v)
                        (void)std::strlen(v);
                }
            };
            (touch(o), ...);
        },
        outs);
}

#define ACCESSOR(name) [](QVL_Cmd* c) { readThrough(c, &QVL_Cmd::name); }
using Reader = void (*)(QVL_Cmd*);
const Reader kReaders[] = {
    ACCESSOR(GetCommand_2L),
    ACCESSOR(GetCommand_2LW),
    ACCESSOR(GetCommand_2S),
    ACCESSOR(GetCommand_2S2L),
    ACCESSOR(GetCommand_2S2L2W),
    ACCESSOR(GetCommand_2S3L),
    ACCESSOR(GetCommand_2S3L2W),
    ACCESSOR(GetCommand_2S3L3W),
    ACCESSOR(GetCommand_2S3LW),
    ACCESSOR(GetCommand_2S3LX),
    ACCESSOR(GetCommand_2S4L),
    ACCESSOR(GetCommand_2SASAL3W),
    ACCESSOR(GetCommand_2SL),
    ACCESSOR(GetCommand_2SL2W),
    ACCESSOR(GetCommand_2SL3W),
    ACCESSOR(GetCommand_2SLW),
    ACCESSOR(GetCommand_2SW),
    ACCESSOR(GetCommand_2SX2L),
    ACCESSOR(GetCommand_2SX2L2W),
    ACCESSOR(GetCommand_2SX2LW),
    ACCESSOR(GetCommand_2SX3L2W),
    ACCESSOR(GetCommand_2SXL),
    ACCESSOR(GetCommand_2SXL2W),
    ACCESSOR(GetCommand_2SXLW),
    ACCESSOR(GetCommand_3L),
    ACCESSOR(GetCommand_3LAL),
    ACCESSOR(GetCommand_3S2L),
    ACCESSOR(GetCommand_3S2LX),
    ACCESSOR(GetCommand_3S3L),
    ACCESSOR(GetCommand_3S3L3W),
    ACCESSOR(GetCommand_3SAS2AL5W),
    ACCESSOR(GetCommand_3SL),
    ACCESSOR(GetCommand_5L),
    ACCESSOR(GetCommand_8L),
    ACCESSOR(GetCommand_AL),
    ACCESSOR(GetCommand_AL2W),
    ACCESSOR(GetCommand_AL2WAW),
    ACCESSOR(GetCommand_ALW),
    ACCESSOR(GetCommand_ASL2AL),
    ACCESSOR(GetCommand_B2LW),
    ACCESSOR(GetCommand_BAL2W),
    ACCESSOR(GetCommand_BAL3W),
    ACCESSOR(GetCommand_BS3L),
    ACCESSOR(GetCommand_BS3L4W),
    ACCESSOR(GetCommand_L),
    ACCESSOR(GetCommand_L2W),
    ACCESSOR(GetCommand_L3W),
    ACCESSOR(GetCommand_LALW),
    ACCESSOR(GetCommand_LW),
    ACCESSOR(GetCommand_S),
    ACCESSOR(GetCommand_S2L),
    ACCESSOR(GetCommand_S2L3W),
    ACCESSOR(GetCommand_S2LW),
    ACCESSOR(GetCommand_S3L),
    ACCESSOR(GetCommand_S3L2W),
    ACCESSOR(GetCommand_S3L3W),
    ACCESSOR(GetCommand_S6LW),
    ACCESSOR(GetCommand_SAS2L),
    ACCESSOR(GetCommand_SASALW),
    ACCESSOR(GetCommand_SL),
    ACCESSOR(GetCommand_SL2W),
    ACCESSOR(GetCommand_SL3W),
    ACCESSOR(GetCommand_SLW),
    ACCESSOR(GetCommand_SW),
    ACCESSOR(GetCommand_SX),
    ACCESSOR(GetCommand_SXL),
    ACCESSOR(GetCommand_SXLW),
    ACCESSOR(GetCommand_XL)
};
#undef ACCESSOR

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QVL_Comm_Debug = -1; // the mismatch lines would only slow the run down
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    // A block of exactly the input's size: a read past it is a heap overflow under AddressSanitizer.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size > 0)
        std::memcpy(block.get(), data, size);
    QVL_Cmd cmd;
    if (cmd.Unpack(block.get(), 0, uint32_t(size)) == 0)
        return 0;
    for (Reader read : kReaders)
        read(&cmd);

    char* name = nullptr;
    bool flag = false;
    if (cmd.GetCommandFileTransferDenied(&name, &flag) && name)
        (void)std::strlen(name);
    _Transfer_File t;
    std::memset(&t, 0, sizeof t);
    cmd.GetCommandReceiveFilePiece(&t);
    return 0;
}
