// Fuzz entry for a stored match block from outside: the check must not read past the given
// bytes, and a block it lets through must decode and encode to a block that passes again.
#include "BGMatchState.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    // An exact copy, so that a read past the end is seen under AddressSanitizer.
    std::vector<char> bytes(data, data + size);
    const int len = int(std::min<size_t>(size, 1 << 20));
    if (!BGMatchState::stateBlockValid(bytes.data(), len))
        return 0;
    BGMatchState state(nullptr, nullptr, nullptr);
    if (!state.readStateBlock(bytes.data(), len))
        std::abort();
    const QByteArray again = state.stateBlock();
    if (!BGMatchState::stateBlockValid(again.constData(), again.size()))
        std::abort();
    return 0;
}
