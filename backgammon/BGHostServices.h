#pragma once

#include <QString>

// The host services the rules use: random numbers, the clock, timers, sounds, the server's
// database and random-number requests, and the modal message box. The game object forwards
// them to its game host; tests record them.
class BGHostServices
{
public:
    virtual ~BGHostServices() = default;

    // A uniform 32-bit value when n is 0, else a value in 0..n-1.
    virtual unsigned int Rand(unsigned int n) = 0;
    virtual void SRand(unsigned int seed) = 0;
    // Seconds since the epoch.
    virtual qint64 currentTime() = 0;
    // Starts or restarts a game timer; 0 ms stops it.
    virtual void StartTimer(int id, int ms) = 0;
    virtual void SoundStart(int number) = 0;
    virtual void CallDatabase(const QString& query, short v) = 0;
    virtual void GetNewRandomNumbers(unsigned short count, unsigned long tag) = 0;
    // Modal box; type 0 has OK only. Returns true for OK or Yes.
    virtual bool MsgBox(const QString& informative, const QString& text, int type) = 0;
};
