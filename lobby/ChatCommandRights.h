#pragma once

#include <QString>

// Which chat commands a member may use, by the lobby connection's permission word and the friends
// connection's. `whereisByFriends` says whose 0x80 rules "/whereis".
namespace ChatCommandRights
{
bool allowed(const QString& command, uint lobbyPermits, uint friendsPermits, bool whereisByFriends);
}
