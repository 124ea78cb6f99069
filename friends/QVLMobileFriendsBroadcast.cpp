// The three broadcast requests: only leave is asked for here; the page sends the message once the
// friends server grants it.
#include "QVLMobileFriends.h"

#include "QVL_FriendsComm.h"

namespace
{
constexpr unsigned short kBroadcastEveryone = 1;
constexpr unsigned short kBroadcastFriends = 5;
constexpr unsigned short kBroadcastGroup = 10;
} // namespace

void QVLMobileFriends::requestBroadcastToAllFriends()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastFriends, nullptr);
}

void QVLMobileFriends::requestBroadcastToAGroup(QString group)
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastGroup, group.toLocal8Bit().constData());
}

void QVLMobileFriends::requestBroadcastToEveryone()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastEveryone, nullptr);
}
