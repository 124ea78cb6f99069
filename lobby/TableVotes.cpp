// Boot-vote bits of a table: seat position j (0-based) owns bit (j - 1) mod 32.
#include "Table.h"

namespace
{
bool isPlayer(quint64 id)
{
    return id != 0 && id != Seat::kBotId && id != Seat::kReservedId;
}
} // namespace

void Table::initVotes(int target)
{
    Seat* voted = seat(target);
    if (!voted)
        return;
    // Starts as all ones and loses one bit per player who may vote, so it is all ones again once
    // they all have. With players in seats 1 to 4 and target 1 it starts at 0xFFFFFFF8; the vote
    // of seat 2 makes it 0xFFFFFFF9.
    quint32 mask = 0xFFFFFFFFu;
    for (int j = 0; j < numSeats && j < seats.size(); ++j) {
        if (j != target - 1 && isPlayer(seats[j].userid))
            mask &= ~voteBit(j);
    }
    voted->voteMask = mask;
}

void Table::setVote(quint64 voter, int, int target, unsigned int)
{
    Seat* voted = seat(target);
    if (!voted)
        return;
    for (int j = 0; j < numSeats && j < seats.size(); ++j) {
        if (seats[j].userid == voter)
            voted->voteMask |= voteBit(j);
    }
}

void Table::resetVote(int target)
{
    if (Seat* voted = seat(target))
        voted->voteMask = 0;
    // Cleared even when target names no seat.
    voteText.clear();
}
