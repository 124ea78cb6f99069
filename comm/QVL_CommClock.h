// The comm clock: the comm date (seconds since 1970) and comm time (milliseconds of the UTC day), both kept
// as offsets from the machine clock so that the server can set them, plus the time-zone values.
#pragma once

#include <cstdint>
#include <functional>

extern int64_t QVL_CommDateOffset;
extern int64_t QVL_CommTimeOffset;
extern int16_t QVL_CommTimeZone;
extern char QVL_CommTimeZoneName[4];

// One reading of the machine clock.
struct QVL_MachineTime {
    int64_t seconds = 0; // since 1970, UTC
    int32_t micros = 0;  // 0 to 999,999
};

// The seam behind every reading of the machine clock. Tests install a fake "now"; an empty function restores
// the system clock. Returns the previous source (empty when it was the system clock).
using QVL_MachineClock = std::function<QVL_MachineTime()>;
QVL_MachineClock QVL_SetMachineClock(QVL_MachineClock clock);
QVL_MachineTime QVL_MachineNow();

uint32_t TimeStampNow();
uint32_t GetQVL_CommTime();
void SetQVL_CommTime(uint32_t ms);
int64_t GetQVL_CommDate();
int64_t SetQVL_CommDate(int64_t date);
void GetQVL_CommDateAndTime(int64_t* date, uint32_t* ms);
// ctime rendering of the comm date in one static buffer that every call overwrites.
char* GetQVL_CommTimestring();
// Renders any date as ctime does, into the same static buffer; a date ctime cannot render gives "\n".
char* QVL_CommCtime(int64_t date);
bool IsClearlyBogusDate(int64_t date);
void InitQVL_CommTimeZone();
void SetQVL_CommTimeZone(short zone, const char* name);
