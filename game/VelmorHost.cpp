/*
 * Gives a host without a lobby its harmless answers: apart from the page call in setGameSize, the
 * services here do nothing or return 0 or an empty string, so a subclass overrides just those it
 * can serve.
 */
#include "VelmorHost.h"

#include "QVLImageProvider.h"
#include "QVLPageBridge.h"

// The identity test matters when another host has registered since: that newer one stays in place.
VelmorHost::~VelmorHost()
{
    // The provider outlives the lobby window in a normal run; never leave it a dangling host.
    if (qvlImageProvider && qvlImageProvider->host() == this)
        qvlImageProvider->setLobbyWindow(nullptr);
}

void VelmorHost::setGameSize(int table, int width, int height)
{
    callPageFunction("setGameSize", {table, width, height});
}
void VelmorHost::addToTableChat(int, unsigned long, QString, QString, unsigned int, unsigned short, long, bool) {}
void VelmorHost::setOptions(int, unsigned short, unsigned short) {}
int VelmorHost::GetOptions(int, unsigned long)
{
    return 0;
}
void VelmorHost::exitGame(int) {}
QString VelmorHost::getLobbyPlayerNamebyUserid(unsigned long)
{
    return QString();
}
int VelmorHost::getPlayerIcon(unsigned long)
{
    return 0;
}
int VelmorHost::getPlayerRatings(unsigned long, int* a, int* b, int* c, int* d, int* e, int* f)
{
    // The out pointers are optional. Those given are zeroed, so ratings left from an earlier user
    // cannot pass for this one's.
    for (int* p : {a, b, c, d, e, f})
        if (p)
            *p = 0;
    return 0;
}
int VelmorHost::getPlayerSortOrder(unsigned long)
{
    return 0;
}
unsigned int VelmorHost::getPlayerPermits(unsigned long)
{
    return 0;
}
void VelmorHost::setBotsAvailable(bool) {}
void VelmorHost::setMinPlayersToStart(int) {}
void VelmorHost::setUpHandHistory(QHash<int, QStringList>) {}
