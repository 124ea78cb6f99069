/*
 * Counts down a match clock made of a delay per move and a reserve per side, one second per call.
 * Both timer checks go through tick, which uses up the delay, then the reserve, and reports when
 * the reserve is gone. A side's move timer has to be set again for its next move; that does not
 * refill the reserve. Snapshots copy the whole state, convert to and from a fixed byte image, and
 * the live values can be swapped to the other side's view.
 */
#include "BGClock.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace
{

qint64 calendarSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// At most 12 characters: the widest minutes of a 32-bit value take 9.
void putText(char* text, int minutes, int seconds)
{
    char wide[32];
    // Two int values, the colon and the NUL need at most 24 bytes, so wide holds them whole. Only
    // the copy is cut, and text must have room for TextSize bytes.
    std::snprintf(wide, sizeof wide, "%02d:%02d", minutes, seconds);
    std::memcpy(text, wide, qstrnlen(wide, BGClock::TextSize - 1));
    text[qstrnlen(wide, BGClock::TextSize - 1)] = 0;
}

void moveText(int v, char* text)
{
    if (v > 0)
        putText(text, v / 60, v % 60);
    else
        putText(text, 0, 0);
}

// A negative reserve keeps its minutes: -61 reads "-1:00".
void reserveText(int v, char* text)
{
    // Division rounds toward zero: -61 gives -1 minutes and -1 seconds, and the seconds are then
    // raised to 0. A reserve of -30 therefore reads "00:00".
    const int minutes = v / 60;
    int seconds = v - 60 * minutes;
    if (seconds < 0)
        seconds = 0;
    putText(text, minutes, seconds);
}

// One less, without wrapping: clock values restored from a peer may hold anything.
qint32 lessOne(qint32 v)
{
    return v == std::numeric_limits<qint32>::min() ? v : v - 1;
}

int clampToInt(double v)
{
    // The negated test also catches NaN, whose conversion to int would be undefined.
    if (!(v > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(v);
}

} // namespace

qint64 (*BGClock::timeSource)() = calendarSeconds;

void _BGClockSave::toBytes(char* out) const
{
    // This order fixes the byte offsets and must match the one in fromBytes: eight 4-byte values
    // fill bytes 0 to 31, the two start times 32 to 47.
    const qint32 ints[8] = {moveLimit,      reserveLimit,   ownMoveLeft, oppMoveLeft,
                            ownReserveLeft, oppReserveLeft, spareOwn,    spareOpp};
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<qint32>(ints[i], out + 4 * i);
    qToLittleEndian<qint64>(ownMoveStart, out + 32);
    qToLittleEndian<qint64>(oppMoveStart, out + 40);
}

bool _BGClockSave::fromBytes(const char* in, int len)
{
    if (!in || len < Size)
        return false;
    qint32* ints[8] = {&moveLimit,      &reserveLimit,   &ownMoveLeft, &oppMoveLeft,
                       &ownReserveLeft, &oppReserveLeft, &spareOwn,    &spareOpp};
    for (int i = 0; i < 8; ++i)
        *ints[i] = qFromLittleEndian<qint32>(in + 4 * i);
    ownMoveStart = qFromLittleEndian<qint64>(in + 32);
    oppMoveStart = qFromLittleEndian<qint64>(in + 40);
    return true;
}

void BGClock::Initialize(int delay, int reserve)
{
    moveLimit = delay;
    reserveLimit = reserve;
    ownMoveLeft = oppMoveLeft = delay;
    ownReserveLeft = oppReserveLeft = reserve;
    // A start time of 0 means that no second of the move has been counted yet; tick then fills it
    // in.
    ownMoveStart = oppMoveStart = 0;
}

int BGClock::ReserveFor(int presetIndex, int presetReserve, int matchLength)
{
    if (presetIndex != 0)
        return clampToInt(double(presetReserve) * matchLength);
    // Adding 0.99999 before trunc rounds a part minute up. 90 seconds at length 3 make 4.5
    // minutes, so 5.49999 is cut to 5 and the result is 300; another preset gives exactly 270.
    return clampToInt(60.0 * std::trunc((presetReserve / 60.0) * matchLength + 0.99999));
}

void BGClock::SetOwnMoveTimer()
{
    ownMoveLeft = moveLimit;
    ownMoveStart = 0;
}

void BGClock::SetOpponentMoveTimer()
{
    oppMoveLeft = moveLimit;
    oppMoveStart = 0;
}

bool BGClock::tick(qint32& moveLeft, qint32& reserveLeft, qint64& moveStart, bool delayNeedsReserve)
{
    if (moveStart == 0)
        moveStart = timeSource();
    const qint32 m = moveLeft;
    const qint32 r = reserveLeft;
    moveLeft = lessOne(m);
    // The last second of the delay already costs a second of reserve. With delay 3 and reserve 2,
    // two ticks are free, the third leaves a reserve of 1, and the fourth leaves 0 and returns
    // true. With delayNeedsReserve, an empty reserve ends the delay at once.
    if (m >= 2 && (!delayNeedsReserve || r > 0))
        return false;
    moveLeft = 0;
    reserveLeft = lessOne(r);
    // r is the reserve before this tick, so 1 means it has just reached 0. Later ticks go on
    // returning true.
    return r < 2;
}

bool BGClock::CheckOwnTimer()
{
    return tick(ownMoveLeft, ownReserveLeft, ownMoveStart, true);
}

// The other side's delay runs whatever its reserve: that client declares its own time-out.
bool BGClock::CheckOpponentTimer()
{
    return tick(oppMoveLeft, oppReserveLeft, oppMoveStart, false);
}

void BGClock::SaveValues(_BGClockSave* save) const
{
    save->moveLimit = moveLimit;
    save->reserveLimit = reserveLimit;
    save->ownMoveLeft = ownMoveLeft;
    save->oppMoveLeft = oppMoveLeft;
    save->ownReserveLeft = ownReserveLeft;
    save->oppReserveLeft = oppReserveLeft;
    save->spareOwn = spareOwn;
    save->spareOpp = spareOpp;
    save->ownMoveStart = ownMoveStart;
    save->oppMoveStart = oppMoveStart;
}

void BGClock::RestoreValues(const _BGClockSave* save)
{
    moveLimit = save->moveLimit;
    reserveLimit = save->reserveLimit;
    ownMoveLeft = save->ownMoveLeft;
    oppMoveLeft = save->oppMoveLeft;
    ownReserveLeft = save->ownReserveLeft;
    oppReserveLeft = save->oppReserveLeft;
    spareOwn = save->spareOwn;
    spareOpp = save->spareOpp;
    ownMoveStart = save->ownMoveStart;
    oppMoveStart = save->oppMoveStart;
}

void BGClock::SwapValues()
{
    // The two limits apply to both sides and are not swapped.
    std::swap(ownMoveLeft, oppMoveLeft);
    std::swap(ownReserveLeft, oppReserveLeft);
    std::swap(spareOwn, spareOpp);
    std::swap(ownMoveStart, oppMoveStart);
}

void BGClock::GetOwnMovetime(char* text) const
{
    moveText(ownMoveLeft, text);
}

void BGClock::GetOpponentMovetime(char* text) const
{
    moveText(oppMoveLeft, text);
}

void BGClock::GetOwnGametime(char* text) const
{
    reserveText(ownReserveLeft, text);
}

void BGClock::GetOpponentGametime(char* text) const
{
    reserveText(oppReserveLeft, text);
}
