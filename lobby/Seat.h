#pragma once

#include <QList>
#include <QtGlobal>

// One seat of a table as the lobby sees it. Seats are plain values: copying a table copies them.
class Seat
{
public:
    Seat() = default;
    explicit Seat(int index) : state(quint32(index)) {}

    // The int argument is kept for callers that pass the seat; it is not needed.
    void addKibber(int, quint64 id);
    // Empty again: no occupant, no flags, the chair back at 1; the watchers stay.
    void vacate();

    // 0 empty, 0x80000000 the bot, 0x80000001 a reserved id that is never a player.
    quint64 userid = 0;
    // Bits 0-4 the seat's 0-based index; 0x20 taken at an idle table, not ready; 0x40 ready.
    quint32 state = 0;
    quint32 options = 0;
    quint32 voteMask = 0;
    quint32 chairSetting = 1;
    QList<quint64> kibbers;

    static constexpr quint64 kBotId = 0x80000000u;
    static constexpr quint64 kReservedId = 0x80000001u;
    static constexpr quint32 kTakenIdle = 0x20;
    static constexpr quint32 kReady = 0x40;
};
