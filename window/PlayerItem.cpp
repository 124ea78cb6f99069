/*
 * Builds a member record from raw server values, reading the names as Latin-1 and the icon as
 * signed, so 65535 becomes -1.
 */
#include "PlayerItem.h"

PlayerItem::PlayerItem(uint userid, const char* name, const char* groupName, ushort status, uint permits,
                       ushort sortOrder, ushort icon, short moderatedNode)
    : name(QString::fromLatin1(name)), groupName(QString::fromLatin1(groupName)), userid(userid), permits(permits),
      sortOrder(sortOrder), icon(qint16(icon)), status(ConnectionStates(quint32(status))), moderatedNode(moderatedNode)
{
}
