/*
 * Records for tests what a game asks of its host. Requests that act append one formatted line to
 * calls in order of arrival, player lookups answer from the players table without a line, and
 * GetOptions does both. The constructor remembers the registered host and takes its place, and the
 * destructor puts it back, so nested fakes must go in reverse order of creation.
 */
#include "FakeHost.h"

#include "QVLImageProvider.h"

FakeHost::FakeHost() : previous(qvlImageProvider ? qvlImageProvider->host() : nullptr)
{
    // Without a provider nothing is registered, so a test sets qvlImageProvider before it makes
    // the fake.
    if (qvlImageProvider)
        qvlImageProvider->setLobbyWindow(this);
}

FakeHost::~FakeHost()
{
    // This runs before the base destructor, which then finds previous registered instead of this
    // object and leaves it alone.
    if (qvlImageProvider && qvlImageProvider->host() == this)
        qvlImageProvider->setLobbyWindow(previous);
}

void FakeHost::setGameSize(int table, int width, int height)
{
    calls << QStringLiteral("setGameSize(%1,%2,%3)").arg(table).arg(width).arg(height);
    if (callPage)
        VelmorHost::setGameSize(table, width, height);
}

void FakeHost::addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int fontKey,
                              unsigned short icon, long date, bool flag)
{
    // A positive date is logged as "now", so expected lines do not depend on the clock.
    calls << QStringLiteral("addToTableChat(%1,%2,%3,%4,%5,%6,%7,%8)")
                 .arg(table)
                 .arg(userId)
                 .arg(name, text)
                 .arg(fontKey)
                 .arg(icon)
                 .arg(date > 0 ? QStringLiteral("now") : QStringLiteral("0"))
                 .arg(flag ? "true" : "false");
}

void FakeHost::setOptions(int table, unsigned short a, unsigned short b)
{
    calls << QStringLiteral("setOptions(%1,%2,%3)").arg(table).arg(a).arg(b);
}

int FakeHost::GetOptions(int table, unsigned long userId)
{
    calls << QStringLiteral("GetOptions(%1,%2)").arg(table).arg(userId);
    return optionsAtTable.value(table);
}

void FakeHost::exitGame(int table)
{
    calls << QStringLiteral("exitGame(%1)").arg(table);
}

QString FakeHost::getLobbyPlayerNamebyUserid(unsigned long userId)
{
    return players.value(userId).nick;
}

int FakeHost::getPlayerIcon(unsigned long userId)
{
    return players.value(userId).icon;
}

int FakeHost::getPlayerRatings(unsigned long userId, int* a, int* b, int* c, int* d, int* e, int* f)
{
    // An unknown id yields a default Player, hence zeros. ratings[0] is the return value and
    // ratings[1] to ratings[6] fill a to f.
    const Player p = players.value(userId);
    int* out[] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = p.ratings[i + 1];
    return p.ratings[0];
}

int FakeHost::getPlayerSortOrder(unsigned long userId)
{
    return players.value(userId).sortOrder;
}

unsigned int FakeHost::getPlayerPermits(unsigned long userId)
{
    return players.value(userId).permits;
}

void FakeHost::setBotsAvailable(bool available)
{
    calls << QStringLiteral("setBotsAvailable(%1)").arg(available ? "true" : "false");
}

void FakeHost::setMinPlayersToStart(int players)
{
    calls << QStringLiteral("setMinPlayersToStart(%1)").arg(players);
}

void FakeHost::setUpHandHistory(QHash<int, QStringList> rows)
{
    calls << QStringLiteral("setUpHandHistory(%1)").arg(rows.size());
}
