#pragma once

#include <QtGlobal>

struct BGGameStateData;

// The one range check for everything that comes from a peer, the room's option string, a stored
// block or the settings store. A value that fails is never used as an index: the caller ignores
// the message (or reads the value as 0) and the check leaves a trace.
class BGRangeCheck
{
public:
    // Any int is a value of the type, so a kind out of the list reaches inRange's own check.
    enum Kind : int {
        BoardIndex,      // 0..25: [0] borne off, [25] the bar
        MoveFrom,        // 1..25
        MoveTo,          // 0..24
        DieSlot,         // 0..3
        HitPoint,        // 0..24 (0: no hit)
        DieValue,        // 1..6, a die as received
        OpeningDie,      // 0..6: the second die of an opening throw is 0
        CubeExponent,    // 0..6
        MatchLength,     // 1..64
        ClockPreset,     // 0..3
        PhaseDepth,      // 0..11
        StoneColour,     // 0..5, checker colour of the 3D board
        FlatStoneColour, // 0..7, checker colour of the flat board
        BoardColour,     // 0..2, both board styles
        Points,          // 1..192: points at stake in an offer (at most 3 times the highest cube)
        CheckerCount,    // 0..15, checkers on one place of a board
        StoredDie,       // -6..6, a dice slot as stored (negative: played, 0: none)
        MoveRecordFrom,  // 0..25, a stored move record (0: empty record)
        Phase,           // 0..23, a side's phase (GmPhs)
        CubeOwner,       // 0..1: 0 the sender's side, 1 the other; with cube exponent 0 the cube is centred
        KindCount
    };

    // Least data lengths of the fixed layouts that peers send and the server stores.
    enum : int {
        GameStateRead = 82, // MSG_GAMESTATE: bytes 0..81 are read
        RehashSize = 52,
        TimerInfoSize = 48,
        StoredBlockSize = 2080,
    };

    static int lowest(Kind kind);
    static int highest(Kind kind);
    static const char* name(Kind kind);
    static bool inRange(Kind kind, int value);
    // inRange, with a trace naming the value and where it came from when it fails.
    static bool check(Kind kind, int value, const char* where);
    // The value when it is in range, else 0 (with a trace).
    static int orZero(Kind kind, int value, const char* where);

    // True when a NUL ends the text within its field of size bytes.
    static bool textFits(const char* text, int size);
    // A position one player hands to another client (MSG_GAMESTATE), the one check for a player
    // and a watcher alike: every value in range, 15 checkers a side; while either side is in play
    // the rule of playFits, after a match no score past the length by more than a game.
    static bool gameStateFits(const BGGameStateData& state, const char* where);
    // The one check for every message that puts a side in play or keeps it there: a match
    // length and both scores short of it; a match that starts does so at 0-0. A trace when it
    // fails.
    static bool playFits(int matchLength, int ownScore, int oppScore, const char* where, bool starting = false);

    // The least data length that a game message of this code (its low byte) must carry; 0 for
    // codes without a fixed layout.
    static int payloadMinimum(int code);
    // True when the message's data covers its layout; a trace when it does not.
    static bool payloadFits(int code, int len);
};
