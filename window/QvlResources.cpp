#include "QvlResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundles()
{
    Q_INIT_RESOURCE(crossplatform);
    Q_INIT_RESOURCE(qvlmobilefriends);
    Q_INIT_RESOURCE(tablesounds);
    Q_INIT_RESOURCE(friendsounds);
}

void qvlInitResources()
{
    static const bool done = (initBundles(), true);
    Q_UNUSED(done);
}
