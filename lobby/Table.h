#pragma once

#include "Seat.h"

#include <QList>
#include <QString>

// One table of the room: its seats with their occupants and watchers, the option words, the gag
// flag, the running boot vote's text and whether a game runs. Seat numbers are 1-based.
class Table
{
public:
    explicit Table(int numSeats = 0);

    bool isUserIDAtTable(quint64 id) const;
    bool isKibberIDAtTable(quint64 id) const;
    bool usersAtTable(const QList<quint64>& ids) const;
    int numPlayersAtATable() const;
    int getNumberHumansCount() const;
    // +s for the player in seat s, -s for a watcher of seat s, 0 when absent.
    int getSeatNumber(quint64 id) const;
    quint64 useridAtTableSeat(int seat) const;
    // Seats 1 to 4 only.
    bool updateUserIdAtTable(int seat, quint64 id);
    // Whether id was at the table; a table left with no player is cleared, watchers and all.
    bool removeFromTable(quint64 id);
    void clearTable();
    void setActive(bool on) { active = on; }
    bool getActiveState() const { return active; }
    void setChairSetting(int seat, int value);
    int getChairSetting(int seat) const;
    bool isABot(int seat) const;
    // Boot votes against a seat: the mask has one bit per other seat, set by its yes vote.
    void initVotes(int seat);
    void setVote(quint64 voter, int, int seat, unsigned int);
    void resetVote(int seat);
    static quint32 voteBit(int seatIndex) { return 1u << ((seatIndex + 31) % 32); }

    // The seat, or null outside 1..numSeats.
    Seat* seat(int s) { return validSeat(s) ? &seats[s - 1] : nullptr; }
    const Seat* seat(int s) const { return validSeat(s) ? &seats[s - 1] : nullptr; }

    quint16 optionMask = 0;
    quint16 tableOptions = 0;
    quint8 gagged = 0;
    QList<Seat> seats;
    QString voteText;
    bool active = false;
    // I have asked to leave: exits that arrive before my own say nothing more in the room chat.
    bool leaveAsked = false;
    int numSeats = 0;

private:
    bool validSeat(int s) const { return s >= 1 && s <= numSeats && s <= seats.size(); }
};
