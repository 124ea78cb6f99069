#include "BGRangeCheck.h"

#include "BGMessageCodes.h"

#include <QDebug>

#include <cstring>

namespace
{

struct Range {
    const char* name;
    int low;
    int high;
};

// One row per kind, in the order of BGRangeCheck::Kind.
const Range kRanges[BGRangeCheck::KindCount] = {
    {"board index", 0, 25},      {"move from", 1, 25},         {"move to", 0, 24},     {"die slot", 0, 3},
    {"hit point", 0, 24},        {"die value", 1, 6},          {"opening die", 0, 6},  {"cube exponent", 0, 6},
    {"match length", 1, 64},     {"clock preset index", 0, 3}, {"phase depth", 0, 11}, {"stone colour", 0, 5},
    {"flat stone colour", 0, 7}, {"board colour", 0, 2},       {"points", 1, 192},     {"checker count", 0, 15},
    {"stored die", -6, 6},       {"move record from", 0, 25},
};

struct Payload {
    int code;
    int minimum;
};

const Payload kPayloads[] = {
    {MSG_GAMESTATE, BGRangeCheck::GameStateRead},
    {MSG_2REHASH, BGRangeCheck::RehashSize},
    {MSG_TIMERINFO, BGRangeCheck::TimerInfoSize},
    {MSG_DORESTORE, BGRangeCheck::StoredBlockSize},
};

bool validKind(BGRangeCheck::Kind kind)
{
    return kind >= 0 && kind < BGRangeCheck::KindCount;
}

} // namespace

int BGRangeCheck::lowest(Kind kind)
{
    return validKind(kind) ? kRanges[kind].low : 0;
}

int BGRangeCheck::highest(Kind kind)
{
    return validKind(kind) ? kRanges[kind].high : -1;
}

const char* BGRangeCheck::name(Kind kind)
{
    return validKind(kind) ? kRanges[kind].name : "unknown";
}

bool BGRangeCheck::inRange(Kind kind, int value)
{
    return validKind(kind) && value >= kRanges[kind].low && value <= kRanges[kind].high;
}

bool BGRangeCheck::check(Kind kind, int value, const char* where)
{
    if (inRange(kind, value))
        return true;
    qWarning().nospace() << "Backgammon: " << (where ? where : "") << ": " << name(kind) << " " << value
                         << " out of range, ignored";
    return false;
}

int BGRangeCheck::orZero(Kind kind, int value, const char* where)
{
    return check(kind, value, where) ? value : 0;
}

bool BGRangeCheck::textFits(const char* text, int size)
{
    return text && size > 0 && std::memchr(text, 0, size_t(size)) != nullptr;
}

int BGRangeCheck::payloadMinimum(int code)
{
    for (const Payload& p : kPayloads) {
        if (p.code == (code & 0xff))
            return p.minimum;
    }
    return 0;
}

bool BGRangeCheck::payloadFits(int code, int len)
{
    const int minimum = payloadMinimum(code);
    if (len >= minimum)
        return true;
    qWarning().nospace() << "Backgammon: game message " << (code & 0xff) << " with " << len << " bytes, " << minimum
                         << " needed, ignored";
    return false;
}
