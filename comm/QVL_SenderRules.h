#pragma once
// Permission and duration rules that the protocol roles test before they send a request.
// Pure functions of the permission word and the arguments, so that they can be tested alone.

#include <cstdint>

namespace QvlSenderRules
{

// Refusal texts and caption of the chat checks (lobby and friends roles).
extern const char* const kCannotChatCaption;     // "Cannot Chat"
extern const char* const kNoChatPermission;      // no chat bit
extern const char* const kNotAskingOrModerating; // moderated lobby
extern const char* const kGagged;                // gag still running
extern const char* const kOfflineOrDnd;          // friends talk requests only

inline bool HasAny(uint32_t permits, uint32_t bits)
{
    return (permits & bits) != 0;
}

// A gag is still running while its end is not before the comm date.
inline bool IsGagged(int64_t gagEnd, int64_t commDate)
{
    return gagEnd >= commDate;
}

// GagUser needs 0x2000 first; then the duration decides with the wider bits.
bool MayGag(uint32_t permits, uint32_t seconds);
// BootUser needs one of 0x12000 first; then the duration decides.
bool MayBoot(uint32_t permits, uint32_t seconds);
// Snd_Ask2SetPlayerLevel: everything with 0x10000000; otherwise only the icon of the own record.
bool MaySetPlayerLevel(uint32_t permits, const char* myNick, const char* nick, uint32_t level, uint16_t word1,
                       uint16_t word3);

// The permission bit that a friends broadcast of this kind needs; 0 for a kind that is always refused.
uint32_t BroadcastPermission(uint16_t kind);

// Labels of the ten user sounds, by the digit of the sound key.
extern const char* const kUserSoundLabels[10];
// Label of the user sound for key '0'..'9', or null for any other key.
const char* UserSoundLabel(int key);

// Sit cool-down: a seat may be taken while it is 10 or less; a leave adds 10, at most 20.
inline bool MaySit(uint32_t sitCoolDown)
{
    return sitCoolDown <= 10;
}
inline uint32_t CoolDownAfterLeave(uint32_t sitCoolDown)
{
    return sitCoolDown + 10 > 20 ? 20 : sitCoolDown + 10;
}
// Every chat line, sound, seat action or game message takes this much off the idle counter.
inline int32_t IdleAfterActivity(int32_t idleCounter)
{
    return idleCounter > 600 ? idleCounter - 600 : 0;
}

// The permission word while entered invisibly: no table play, chat, greeting, silencing, 0x400 or the top bit.
inline uint32_t InvisiblePermissions(uint32_t granted)
{
    return granted & 0x7FFF73F1u;
}

// The packed value of CM_PLAYER_TABLE_BOOT: seat in bits 0-7, flag 1 in bits 8-15, flag 2 in bits 16-23.
inline uint32_t PackTableBoot(char seat, int flag1, int flag2)
{
    return uint32_t(uint8_t(seat)) | (uint32_t(flag1 & 0xFF) << 8) | (uint32_t(flag2 & 0xFF) << 16);
}

// The stored lobby type after CM_SET_LOBBY_TYPE: bit 0x10 changes only with a login grant.
inline uint32_t MergeLobbyType(uint32_t current, uint32_t received)
{
    return (received & ~0x10u) | (current & 0x10u);
}

} // namespace QvlSenderRules
