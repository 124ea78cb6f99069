// Small helpers shared by the comm library's sources; not part of its interface.
#pragma once

#include "QVL_CommClock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace QVL_Helpers
{

// A name for a trace line: the empty text for none.
inline const char* nameOrEmpty(const char* s)
{
    return s ? s : "";
}

// Server ids carry the top bit.
inline bool isServerId(uint32_t id)
{
    return (id & 0x80000000u) != 0;
}

// A malloc copy of text (release with free), or null for none or when memory runs out.
inline char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Replaces a malloc'd text field with a copy of text.
inline void replaceText(char*& field, const char* text)
{
    char* copy = copyText(text);
    std::free(field);
    field = copy;
}

// Milliseconds from start to now on the comm clock (milliseconds of the day); a passage of midnight
// counts as a whole day on.
inline int64_t msSince(uint32_t start)
{
    const uint32_t now = GetQVL_CommTime();
    return now >= start ? int64_t(now - start) : int64_t(now) + 86400000 - start;
}

} // namespace QVL_Helpers
