/*
 * Builds a listing row from its fields; the index stays 0 until updateIndex sets the position.
 */
#include "SiteLine.h"

SiteLine::SiteLine(QString gamename, QString roomname, QString gametype, QString ipaddress, int roomtype, int numpeople,
                   QString roomparams)
    : m_gamename(gamename), m_roomname(roomname), m_gametype(gametype), m_ipaddress(ipaddress),
      m_roomparams(roomparams), m_roomtype(roomtype), m_numpeople(numpeople)
{
}
