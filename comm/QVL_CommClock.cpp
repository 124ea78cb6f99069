/*
 * Derives the comm date and time of day by adding stored offsets to a machine reading, so setting
 * either one rewrites an offset and leaves the machine clock untouched. Readings come through
 * QVL_MachineNow, which asks the installed source or else gettimeofday. Date and time have
 * separate offsets, so moving one does not move the other. Offsets, zone values and source are
 * shared by the whole process.
 */
#include "QVL_CommClock.h"

#include "QVL_Buffer.h"

#include <QDateTime>
#include <QString>

#include <sys/time.h>
#include <time.h>

int64_t QVL_CommDateOffset = 0;
int64_t QVL_CommTimeOffset = 0;
int16_t QVL_CommTimeZone = 0;
char QVL_CommTimeZoneName[4] = {0, 0, 0, 0};

namespace
{
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMsPerDay = 86400000;

// Built on first use, so a source can be installed even while other files' statics are being
// initialized.
QVL_MachineClock& clockSource()
{
    static QVL_MachineClock source;
    return source;
}

QVL_MachineTime systemNow()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return {int64_t(tv.tv_sec), int32_t(tv.tv_usec)};
}

int64_t msOfDay(const QVL_MachineTime& t)
{
    // The remainder keeps the sign of the dividend: one second before 1970 gives -1, which becomes
    // 86,399.
    int64_t secs = t.seconds % kSecondsPerDay;
    if (secs < 0)
        secs += kSecondsPerDay;
    return secs * 1000 + t.micros / 1000;
}

// Wraps a sum or difference into 0 to 86,399,999: 86,399,000 + 2,000 gives 1,000, and -1,000 gives
// 86,399,000.
int64_t reduceMs(int64_t v)
{
    int64_t r = v % kMsPerDay;
    return r < 0 ? r + kMsPerDay : r;
}
} // namespace

QVL_MachineClock QVL_SetMachineClock(QVL_MachineClock clock)
{
    QVL_MachineClock previous = std::move(clockSource());
    clockSource() = std::move(clock);
    return previous;
}

QVL_MachineTime QVL_MachineNow()
{
    const QVL_MachineClock& source = clockSource();
    return source ? source() : systemNow();
}

uint32_t TimeStampNow()
{
    return uint32_t(msOfDay(QVL_MachineNow()));
}

uint32_t GetQVL_CommTime()
{
    return uint32_t(reduceMs(msOfDay(QVL_MachineNow()) + QVL_CommTimeOffset));
}

void SetQVL_CommTime(uint32_t ms)
{
    QVL_CommTimeOffset = reduceMs(int64_t(ms) - msOfDay(QVL_MachineNow()));
}

int64_t GetQVL_CommDate()
{
    return QVL_MachineNow().seconds + QVL_CommDateOffset;
}

// The result is the machine's seconds, not the comm date that was replaced.
int64_t SetQVL_CommDate(int64_t date)
{
    const int64_t machine = QVL_MachineNow().seconds;
    QVL_CommDateOffset = date - machine;
    return machine;
}

void GetQVL_CommDateAndTime(int64_t* date, uint32_t* ms)
{
    // One reading serves both values, so they cannot fall on different sides of midnight.
    const QVL_MachineTime now = QVL_MachineNow();
    if (date)
        *date = now.seconds + QVL_CommDateOffset;
    if (ms)
        *ms = uint32_t(reduceMs(msOfDay(now) + QVL_CommTimeOffset));
}

char* QVL_CommCtime(int64_t date)
{
    // ctime_r needs 26 bytes; the extra room is for safety against unusual years.
    static char text[64];
    const time_t t = time_t(date);
    if (!ctime_r(&t, text)) {
        // A date the C library cannot render (a year beyond its range) from a peer must not crash a log line.
        text[0] = '\n';
        text[1] = 0;
    }
    return text;
}

char* GetQVL_CommTimestring()
{
    return QVL_CommCtime(GetQVL_CommDate());
}

bool IsClearlyBogusDate(int64_t date)
{
    // Local midnight of 17 September 2007, computed once; that very second already passes as
    // plausible.
    static const int64_t cutOff = [] {
        tm broken{};
        broken.tm_year = 2007 - 1900;
        broken.tm_mon = 8; // September
        broken.tm_mday = 17;
        broken.tm_isdst = 0;
        return int64_t(mktime(&broken));
    }();
    return date < cutOff;
}

void InitQVL_CommTimeZone()
{
    // A default-constructed QDateTime is invalid and names no zone; read the zone at the current moment.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QVL_MachineNow().seconds, Qt::LocalTime);
    QString letters;
    // Dropping everything but A to Z turns "GMT+2" into "GMT"; three letters and the terminator
    // fill the name field.
    for (const QChar c : now.timeZoneAbbreviation()) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letters.append(c);
    }
    QVL_CommTimeZone = int16_t(now.offsetFromUtc());
    const QByteArray name = letters.left(3).toLocal8Bit();
    QVL_CommTimeZoneName[0] = 0;
    QVL__strncpy(QVL_CommTimeZoneName, name.constData(), sizeof QVL_CommTimeZoneName);
}

void SetQVL_CommTimeZone(short zone, const char* name)
{
    QVL_CommTimeZone = zone;
    QVL__strncpy(QVL_CommTimeZoneName, name, sizeof QVL_CommTimeZoneName);
}
