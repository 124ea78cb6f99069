#pragma once
// The one list of every command id: name, signature, direction and who sends and reads it.
// Diagnostics look names up here; tests walk it to check the accessors against the ids that use them.

#include <cstddef>
#include <cstdint>

// Direction in which this client uses a command.
enum class QVL_CmdDirection : uint8_t {
    Up,   // client to server
    Down, // server to client
    Both, // the client sends and receives it
};

struct QVL_CommandInfo {
    uint16_t id;
    const char* name;
    // The accessor signature ("2SX2LW"); empty for a command without parameters, "RFP" for the file piece.
    const char* signature;
    // The other shape that a few ids take (NACK or denial, login by comm version, reconnect grant before
    // version 7); null for the rest.
    const char* altSignature;
    QVL_CmdDirection direction;
    const char* parameters; // in signature order
    const char* sentBy;     // the operation that builds it; null when the client never sends it
    const char* onReceipt;  // the handler and the callback it reaches; null when the client never reads it
};

namespace QVL_CommandCatalogue
{

// Entries in ascending id order.
std::size_t count();
const QVL_CommandInfo& at(std::size_t index);

// The entry of an id, or null for an id that no command of this system uses.
const QVL_CommandInfo* find(uint16_t id);
// The name of an id, or "unknown command" for an id that is not listed.
const char* name(uint16_t id);
// The signature of an id, or null for an id that is not listed.
const char* signature(uint16_t id);
// True when sig is the signature or the alternative signature of the id.
bool usesSignature(uint16_t id, const char* sig);

} // namespace QVL_CommandCatalogue
