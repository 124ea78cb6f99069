// The local site as tests start it: every port free, cheap password hashing, quick polls, gnubg only
// when asked for.
#pragma once

#include "LocalSite.h"

#include <QString>

inline LocalSiteConfig LocalTestConfig(const QString& dataDir, bool gnubg = false)
{
    LocalSiteConfig c;
    c.dataDir = dataDir;
    c.webPort = 0;
    c.friendsPort = 0;
    for (uint16_t& p : c.roomPorts)
        p = 0;
    c.passwordIterations = 1000;
    c.useGnubg = gnubg;
    c.pollMs = 5;
    return c;
}
