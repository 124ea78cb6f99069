#pragma once

#include <QtGlobal>

// The clock snapshot: the ten fields of BGClock in their order. Its 48-byte little-endian image
// is the data of MSG_TIMERINFO and the clock slot of the match-state block.
struct _BGClockSave {
    enum : int { Size = 48 };

    qint32 moveLimit = 0;
    qint32 reserveLimit = 0;
    qint32 ownMoveLeft = 0;
    qint32 oppMoveLeft = 0;
    qint32 ownReserveLeft = 0;
    qint32 oppReserveLeft = 0;
    qint32 spareOwn = 0;
    qint32 spareOpp = 0;
    qint64 ownMoveStart = 0;
    qint64 oppMoveStart = 0;

    // Writes the 48 bytes.
    void toBytes(char* out) const;
    // Reads 48 bytes; false (and nothing read) when fewer are given.
    bool fromBytes(const char* in, int len);
};

// The match clock in whole seconds: a delay that every move starts with and a reserve per side
// for the whole match. It has no timer: the game's one-second ticks call CheckOwnTimer and
// CheckOpponentTimer while that side is to act.
class BGClock
{
public:
    enum : int { TextSize = 13 }; // at most 12 characters and the NUL

    BGClock() = default;
    ~BGClock() = default;

    void Initialize(int delay, int reserve);
    // The reserve of a match of length matchLength under a preset: preset 0 rounds up to whole
    // minutes, the others multiply exactly.
    static int ReserveFor(int presetIndex, int presetReserve, int matchLength);

    void SetOwnMoveTimer();
    void SetOpponentMoveTimer();
    // One second of that side's clock; true when its reserve has run out.
    bool CheckOwnTimer();
    bool CheckOpponentTimer();

    void SaveValues(_BGClockSave* save) const;
    void RestoreValues(const _BGClockSave* save);
    void SwapValues();

    void GetOwnMovetime(char* text) const;
    void GetOpponentMovetime(char* text) const;
    void GetOwnGametime(char* text) const;
    void GetOpponentGametime(char* text) const;

    void SetOwnGameTimer() { ownReserveLeft = reserveLimit; }
    void SetOpponentGameTimer() { oppReserveLeft = reserveLimit; }
    void ZeroOutOpponentGameTimer() { oppReserveLeft = 0; }
    void PauseOwnTimer() {}
    void PauseOpponentTimer() {}

    // Calendar seconds for the move start times; tests replace it.
    static qint64 (*timeSource)();

    qint32 moveLimit = 0;
    qint32 reserveLimit = 0;
    qint32 ownMoveLeft = 0;
    qint32 oppMoveLeft = 0;
    qint32 ownReserveLeft = 0;
    qint32 oppReserveLeft = 0;
    qint32 spareOwn = 0;
    qint32 spareOpp = 0;
    qint64 ownMoveStart = 0;
    qint64 oppMoveStart = 0;

private:
    static bool tick(qint32& moveLeft, qint32& reserveLeft, qint64& moveStart, bool delayNeedsReserve);
};
