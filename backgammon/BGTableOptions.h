#pragma once

class BGMatchState;

// The program-wide results of the room's option string: every game construction resets them and
// sets them from its own string, so the last game constructed decides.
extern bool botPlayerOptionAvailable;
extern bool matchClockAvailable;
extern bool randomTimerAvailable;
extern int defaultClockIndex;
extern int serverChoice;

// The room's table options: a comma-separated list of tokens, each decided by the first key of
// the table that it contains. Numbers are read from fixed places of the token.
class BGTableOptions
{
public:
    // Resets the four availability globals and applies every token of text to state; null or
    // empty text changes nothing else. text is only read.
    static void parse(const char* text, BGMatchState& state);
    // The decimal number from place `from` of the token on (spaces skipped, optional sign, no
    // digits give 0); saturates instead of overflowing.
    static int numberAt(const char* token, int length, int from);
};
