#pragma once

#include <QList>
#include <QString>

class QVL_FriendsComm;

// What the lobby uses of the friends window, which lives above the lobby: its connection, two
// lookups in its friends list, its login and logout, and the three broadcast requests.
class QVLFriendsFacade
{
public:
    virtual ~QVLFriendsFacade() = default;

    // The friends connection, or null while there is none.
    virtual QVL_FriendsComm* friendsConnection() const = 0;
    // The user ids of the members of that friends group (exact name); empty when there is none.
    virtual QList<uint> getGroupList(QString group) const = 0;
    // The first friend, blocked or ignored player of that name (any case); -1 when there is none.
    virtual long getLobbyUseridByPlayerName(QString name) const = 0;

    virtual QString loginToFriendsServer() = 0;
    virtual void logout() = 0;

    // Ask the friends server for leave to broadcast; the page keeps the message meanwhile.
    virtual void requestBroadcastToAllFriends() = 0;
    virtual void requestBroadcastToAGroup(QString group) = 0;
    virtual void requestBroadcastToEveryone() = 0;
};
