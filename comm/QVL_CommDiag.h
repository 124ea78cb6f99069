// Comm diagnostics: leveled lines on the standard error stream and the library's fatal error number.
#pragma once

#include <cstdint>
#include <cstdio>

// A line of level L is written when L is at most this value; nothing changes it, so only level 0 shows.
extern int8_t QVL_Comm_Debug;
// 0 while healthy; the code given to Terminate_Program after a fatal condition. Stays set for the process.
extern int32_t QVL_CommErrorNumber;
// Packet dump stream of the receive path and the file transfer; nothing opens it, so it stays null.
extern FILE* fpQVL_PacketLogfile;

// Writes text unchanged (no newline added) when level <= QVL_Comm_Debug; always flushes stderr; returns level.
int QVL_Comm_Error(const char* text, int level);

// printf-style convenience around QVL_Comm_Error. The text is formatted in the C locale, and only when the
// line will actually be written.
int QVL_Comm_Errorf(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// code 0: nothing. Otherwise writes "Terminate Program Signal Caught - Code = %d\n" at level 0, stores the
// code in QVL_CommErrorNumber and throws it as an int.
void Terminate_Program(int code);
