#pragma once

#include "QVL_Conn.h" // ConnectionStates

#include <QString>
#include <QtGlobal>

// One member of the site as the lobby, the friends list, the friends tree and the chat tracker
// know it. A plain value: the servers fill the constructor fields, the owner the rest.
class PlayerItem
{
public:
    PlayerItem() = default;
    PlayerItem(uint userid, const char* name, const char* groupName, ushort status, uint permits, ushort sortOrder,
               ushort icon, short moderatedNode);

    QString name;
    QString groupName;
    quint32 userid = 0;
    quint32 permits = 0;
    quint16 sortOrder = 0; // higher first; 41 and above is staff
    qint16 icon = 0;
    ConnectionStates status = ConnectionStates(0);
    // Values the servers send along that nothing here reads.
    quint64 extra64 = 0;
    quint32 extra32 = 0;
    quint8 extra8[3] = {0, 0, 0};
    quint16 extra16 = 0;
    // 0 rating, 1 matches, 2 won, 3 lost, 4 neither, 5 unfinished, 6 experience, 7 last rating value.
    qint32 ratings[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    qint32 ranking = 0;
    qint16 moderatedNode = 0; // -1 moderating, -2 asking, -3 waiting, -4 watching, 0 none
    quint32 extraTail = 0;
};
