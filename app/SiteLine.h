#ifndef SITELINE_H
#define SITELINE_H

#include <QString>

// One row of the lobby listing. A row with an empty game name is a group header.
class SiteLine
{
public:
    SiteLine() = default;
    SiteLine(QString gamename, QString roomname, QString gametype, QString ipaddress, int roomtype, int numpeople,
             QString roomparams);

    QString gamename() const { return m_gamename; }
    QString roomname() const { return m_roomname; }
    QString gametype() const { return m_gametype; }
    QString ipaddress() const { return m_ipaddress; }
    QString roomparams() const { return m_roomparams; }
    int roomtype() const { return m_roomtype; }
    int numpeople() const { return m_numpeople; }
    int index() const { return m_index; }

    void updateGamename(QString value) { m_gamename = value; }
    void updateRoomname(QString value) { m_roomname = value; }
    void updateGametype(QString value) { m_gametype = value; }
    void updateIPAddress(QString value) { m_ipaddress = value; }
    void updateRoomParams(QString value) { m_roomparams = value; }
    void updateRoomType(int value) { m_roomtype = value; }
    void updateNumPeople(int value) { m_numpeople = value; }
    void updateIndex(int value) { m_index = value; }

private:
    QString m_gamename;
    QString m_roomname; // the lobby port as text; "Group" or empty in a header row
    QString m_gametype;
    QString m_ipaddress;
    QString m_roomparams;
    int m_roomtype = 0;
    int m_numpeople = 0;
    int m_index = 0;
};

#endif // SITELINE_H
