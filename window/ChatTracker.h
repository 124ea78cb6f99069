#pragma once

#include "IconMacroTable.h"

#include <QString>

// Chat time stamps and emoticon macro matching, shared by every chat of the client.
// The window-facing forms (taking the window whose macro table is searched) forward here.
class ChatTracker
{
public:
    // Chat option bits that choose the time stamp; 0x100 wins when both are set.
    static constexpr ushort kStampDateAndTime = 0x100;
    static constexpr ushort kStampTimeOnly = 0x200;

    // "[yyyy-MM-dd hh:mm:ss AP PST]" or "[hh:mm:ss AP PDT]" in Los Angeles time, or "" when the
    // option word asks for no stamp. Only the low 32 bits of `time` count, read unsigned.
    static QString formatDateTime(long time, ushort chatOptions);
    // The zone letters for a zone's standard-time abbreviation: capitals only, "GMT" read as
    // "PDT", then standard or daylight letters by whether daylight time is in force.
    static QString zoneLetters(const QString& standardAbbreviation, bool observesDaylightTime, bool inDaylightTime);

    // The next macro of `macros` at or after `from`: its icon number, *pos and *len; -1 when none.
    static int FindNextEmot(const QString& text, int from, int* pos, int* len, const IconMacroTable& macros);
    // A typed icon reference: a decimal number as it is, else the macro's icon number, else 0.
    static int returnEmotIndex(const QString& s, const IconMacroTable& macros);
};
