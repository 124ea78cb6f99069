/*
 * Looks up and changes who sits or watches at one table. Numbered seats go through seat(), which
 * gives null out of range; the lookups then answer 0 or false and the setters change nothing. A
 * userid of 0 marks an empty seat, so counting occupants means counting nonzero ids.
 */
#include "Table.h"

Table::Table(int n) : numSeats(n)
{
    for (int i = 0; i < n; ++i)
        seats.append(Seat(i));
}

bool Table::isUserIDAtTable(quint64 id) const
{
    for (const Seat& s : seats) {
        if (s.userid == id)
            return true;
        // The first seat that knows the id decides: for someone who watches seat 1 and plays in
        // seat 3 this is false and isKibberIDAtTable is true.
        if (s.kibbers.contains(id))
            return false;
    }
    return false;
}

bool Table::isKibberIDAtTable(quint64 id) const
{
    bool found = false;
    for (const Seat& s : seats) {
        if (s.userid == id)
            return found;
        if (s.kibbers.contains(id))
            found = true;
    }
    return found;
}

bool Table::usersAtTable(const QList<quint64>& ids) const
{
    for (const Seat& s : seats) {
        if (ids.contains(s.userid))
            return true;
    }
    return false;
}

int Table::numPlayersAtATable() const
{
    int n = 0;
    for (const Seat& s : seats)
        n += s.userid != 0 ? 1 : 0;
    return n;
}

int Table::getNumberHumansCount() const
{
    int n = 0;
    for (int i = 1; i <= numSeats; ++i) {
        const Seat* s = seat(i);
        // Any nonzero id counts, the bot's included.
        n += s && s->userid != 0 ? 1 : 0;
    }
    return n;
}

int Table::getSeatNumber(quint64 id) const
{
    int position = 0;
    for (int i = 1; i <= numSeats; ++i) {
        const Seat* s = seat(i);
        if (!s)
            break;
        if (s->userid == id)
            return i;
        // Only noted, because a seat of his own found later wins: watching seats 1 and 3 gives -3,
        // playing in seat 4 as well gives 4.
        if (s->kibbers.contains(id))
            position = -i;
    }
    return position;
}

quint64 Table::useridAtTableSeat(int s) const
{
    const Seat* p = seat(s);
    return p ? p->userid : 0;
}

bool Table::updateUserIdAtTable(int s, quint64 id)
{
    Seat* p = s <= 4 ? seat(s) : nullptr;
    if (!p)
        return false;
    p->userid = id;
    return true;
}

bool Table::removeFromTable(quint64 id)
{
    if (numSeats < 1) {
        clearTable();
        return false;
    }
    bool found = false;
    bool occupied = false;
    for (int i = 1; i <= numSeats; ++i) {
        Seat* s = seat(i);
        if (!s)
            break;
        if (s->userid == id) {
            s->vacate();
            found = true;
        } else if (s->kibbers.removeAll(id) > 0) {
            found = true;
        }
        // Read after the vacate above, so the seat just freed no longer counts. A bot still does
        // and keeps the table from being cleared.
        occupied = occupied || s->userid != 0;
    }
    if (!occupied)
        clearTable();
    return found;
}

void Table::clearTable()
{
    optionMask = 0;
    tableOptions = 0;
    gagged = 0;
    for (Seat& s : seats) {
        s.vacate();
        // vacate() leaves the watchers in place, so they are dropped here.
        s.kibbers.clear();
    }
    active = false;
    leaveAsked = false;
}

void Table::setChairSetting(int s, int value)
{
    if (Seat* p = seat(s))
        p->chairSetting = quint32(value);
}

int Table::getChairSetting(int s) const
{
    const Seat* p = seat(s);
    return p ? int(p->chairSetting) : 0;
}

bool Table::isABot(int s) const
{
    const Seat* p = seat(s);
    return p && p->userid == Seat::kBotId;
}
