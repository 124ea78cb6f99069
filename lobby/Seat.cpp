/*
 * Keeps a watcher's id at most once per seat and frees seats.
 */
#include "Seat.h"

void Seat::addKibber(int, quint64 id)
{
    if (!kibbers.contains(id))
        kibbers.append(id);
}

void Seat::vacate()
{
    userid = 0;
    state = 0;
    options = 0;
    voteMask = 0;
    chairSetting = 1;
}
