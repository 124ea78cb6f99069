/*
 * Decides from a permission word and the request's arguments whether a gag, a boot or a player
 * level change may be sent, and which bit a broadcast needs. Gag and boot requests first pass a
 * gate on the permission word, then a table of duration rows shared through one template. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "QVL_SenderRules.h"

#include <cstring>

namespace QvlSenderRules
{

const char* const kCannotChatCaption = "Cannot Chat";
const char* const kNoChatPermission = "You do not have permissions to enable your chat.";
const char* const kNotAskingOrModerating = "You cannot chat unless your are 'Asking' or 'Moderating'.";
const char* const kGagged = "You cannot chat when you have been gagged.";
const char* const kOfflineOrDnd = "You cannot chat when you are offline or DND.";

const char* const kUserSoundLabels[10] = {
    "<Fog Horn> (Alt+0)", "<Applause> (Alt+1)",     "<Boathorn> (Alt+2)",   "<Thunderclap> (Alt+3)",
    "<Bird> (Alt+4)",     "<Yahoooo> (Alt+5)",      "<Junglebird> (Alt+6)", "<Baby Cry> (Alt+7)",
    "<Laugh> (Alt+8)",    "<Toilet flush> (Alt+9)",
};

namespace
{

constexpr uint32_t kForever = 0xFFFFFFFFu;
constexpr uint32_t kFiveMinutes = 300;
constexpr uint32_t kOneHour = 3600;
constexpr uint32_t kOneWeek = 604800;

// Rows of the duration rules: the request passes when seconds is within the limit and the word has any of the
// bits (bits 0: no bit needed).
struct DurationRow {
    uint32_t maxSeconds;
    uint32_t anyBits;
};

// A gag of 1800 seconds is past the first row, so it needs 0x10000000, 0x100000 or 0x20000; one of
// 7200 seconds no longer passes with 0x20000.
constexpr DurationRow kGagRows[] = {
    {kFiveMinutes, 0},
    {kOneHour, 0x10120000u},
    {kOneWeek, 0x10100000u},
    {kForever, 0x10000000u},
};

// Unlike the gag table, even the shortest boot needs a bit here.
constexpr DurationRow kBootRows[] = {
    {kFiveMinutes, 0x10000u},
    {kOneHour, 0x10120000u},
    {kOneWeek, 0x10100000u},
    {kForever, 0x10000000u},
};

template <size_t N> bool PassesDuration(const DurationRow (&rows)[N], uint32_t permits, uint32_t seconds)
{
    // A row that fits the time but lacks the bit does not end the search. A 60 second boot without
    // 0x10000 still passes on the second row when 0x20000 is set. The explicit test for 0 is
    // needed because HasAny with no bits is false.
    for (const DurationRow& row : rows) {
        if (seconds <= row.maxSeconds && (row.anyBits == 0 || HasAny(permits, row.anyBits)))
            return true;
    }
    return false;
}

} // namespace

bool MayGag(uint32_t permits, uint32_t seconds)
{
    if (!HasAny(permits, 0x2000u))
        return false;
    return seconds == kForever || PassesDuration(kGagRows, permits, seconds);
}

bool MayBoot(uint32_t permits, uint32_t seconds)
{
    if (!HasAny(permits, 0x12000u))
        return false;
    return seconds == 0 || seconds == kForever || PassesDuration(kBootRows, permits, seconds);
}

bool MaySetPlayerLevel(uint32_t permits, const char* myNick, const char* nick, uint32_t level, uint16_t word1,
                       uint16_t word3)
{
    if (HasAny(permits, 0x10000000u))
        return true;
    // 0x400 refuses the request even when 0x40 is granted.
    if (!HasAny(permits, 0x40u) || HasAny(permits, 0x400u))
        return false;
    if (!myNick || !nick || std::strcmp(myNick, nick) != 0)
        return false;
    // All three values must be all ones, so a request carrying any other level or word is refused.
    return level == 0xFFFFFFFFu && word1 == 0xFFFF && word3 == 0xFFFF;
}

uint32_t BroadcastPermission(uint16_t kind)
{
    switch (kind) {
    case 1:
        return 0x8000000u;
    case 5:
    case 10:
        return 0x100u;
    default:
        // HasAny with 0 is false for every permission word, so a caller testing the result that
        // way refuses these kinds.
        return 0;
    }
}

const char* UserSoundLabel(int key)
{
    if (key < '0' || key > '9')
        return nullptr;
    // The range test above keeps the index within 0 to 9; key '3' gives the Thunderclap label.
    return kUserSoundLabels[key - '0'];
}

} // namespace QvlSenderRules
