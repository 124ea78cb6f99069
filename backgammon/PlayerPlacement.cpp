/*
 * Keeps a fixed table of users, each with a side and the role of player or watcher. Initialize
 * empties the table, fills place 0 and sets ownSide, which Add needs to sort later users, so it
 * has to come first. The replacement calls hand a side's player role to another place. The names
 * are heap copies owned by the table, while sideOneName and sideTwoName only point into it.
 */
#include "PlayerPlacement.h"

#include <cstring>

namespace
{

// The caller owns the returned array and must release it with delete[]; a null name is stored as
// an empty string.
char* copyName(const char* name)
{
    const char* from = name ? name : "";
    const size_t n = std::strlen(from);
    char* copy = new char[n + 1];
    std::memcpy(copy, from, n + 1);
    return copy;
}

bool ownSideCode(quint8 code)
{
    return code == PlayerPlacement::OwnPlayer || code == PlayerPlacement::OwnWatcher;
}

} // namespace

PlayerPlacement::~PlayerPlacement()
{
    for (int i = 0; i < Places; ++i)
        delete[] names[i];
}

void PlayerPlacement::clearPlace(int i)
{
    // The side pointers borrow from names, so they are reset before the text is freed; otherwise
    // they would dangle.
    if (names[i] == sideOneName)
        sideOneName = nullptr;
    if (names[i] == sideTwoName)
        sideTwoName = nullptr;
    delete[] names[i];
    names[i] = nullptr;
    userIds[i] = -1;
    sideCodes[i] = Free;
}

int PlayerPlacement::placeOf(int userId) const
{
    for (int i = 0; i < Places; ++i) {
        // A cleared place has user id -1, so the side code is tested too: looking up -1 must not
        // hit an empty place.
        if (sideCodes[i] != Free && userIds[i] == userId)
            return i;
    }
    return -1;
}

int PlayerPlacement::placeNamed(const char* name) const
{
    for (int i = 0; name && i < Places; ++i) {
        if (sideCodes[i] != Free && names[i] && std::strcmp(names[i], name) == 0)
            return i;
    }
    return -1;
}

void PlayerPlacement::Initialize(int userId, const char* name, int side)
{
    for (int i = 0; i < Places; ++i)
        clearPlace(i);
    userIds[0] = userId;
    names[0] = copyName(name);
    sideCodes[0] = side <= 0 ? OwnWatcher : OwnPlayer;
    ownSide = side;
    if (side == 1)
        sideOneName = names[0];
    if (side == 2)
        sideTwoName = names[0];
    count = 1;
}

void PlayerPlacement::Add(int position, int userId, const char* name)
{
    // A user already listed is cleared and refilled in the same place, so count goes up only for a
    // new one. When the table is full, a new user is dropped without a trace.
    int i = placeOf(userId);
    if (i < 0) {
        for (i = 0; i < Places && sideCodes[i] != Free; ++i) {
        }
        if (i == Places)
            return;
        ++count;
    } else {
        clearPlace(i);
    }
    // The sign of a position separates players from watchers, its size gives the side. With
    // ownSide 1 or -1, position 1 is the own player, 2 the other player, -1 an own watcher and -2
    // a watcher of the other side.
    const int own = ownSide < 0 ? -ownSide : ownSide;
    quint8 code = OtherWatcher;
    if (position == own)
        code = OwnPlayer;
    else if (position > 0)
        code = OtherPlayer;
    else if (position + own == 0)
        code = OwnWatcher;
    userIds[i] = userId;
    names[i] = copyName(name);
    sideCodes[i] = code;
    if (code == OwnPlayer)
        sideOneName = names[i];
    if (code == OtherPlayer)
        sideTwoName = names[i];
}

void PlayerPlacement::Remove(int userId)
{
    for (int i = 0; i < Places; ++i) {
        if (sideCodes[i] != Free && userIds[i] == userId) {
            clearPlace(i);
            --count;
        }
    }
}

void PlayerPlacement::GetNextReplacement(char* name, int size)
{
    if (!name || size <= 0)
        return;
    const int at = placeNamed(name);
    int found = -1;
    // Walks round the table from the place after the given name and reaches that place last, so an
    // own-side name comes back itself when no other is found. An unknown name starts the walk at
    // place 0.
    for (int step = 1; step <= Places; ++step) {
        const int i = ((at < 0 ? -1 : at) + step) % Places;
        if (ownSideCode(sideCodes[i]) && names[i]) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return;
    std::strncpy(name, names[found], size_t(size - 1));
    name[size - 1] = 0;
}

bool PlayerPlacement::SetOwnSideReplacement(const char* name)
{
    const int next = placeNamed(name);
    int current = -1;
    for (int i = 0; i < Places; ++i) {
        if (sideCodes[i] == OwnPlayer)
            current = i;
    }
    if (next < 0 || current < 0)
        return false;
    // Taking the role away before giving it keeps the result right when next and current are the
    // same place, which then ends as OwnPlayer again.
    sideCodes[current] = OwnWatcher;
    sideCodes[next] = OwnPlayer;
    lastOwnSideUserId = userIds[next];
    sideOneName = names[next];
    return true;
}

bool PlayerPlacement::SetOpponentSideReplacement(const char* name)
{
    const int next = placeNamed(name);
    int current = -1;
    for (int i = 0; i < Places; ++i) {
        if (sideCodes[i] == OtherPlayer)
            current = i;
    }
    if (next < 0 || current < 0)
        return false;
    sideCodes[current] = OtherWatcher;
    sideCodes[next] = OtherPlayer;
    sideTwoName = names[next];
    return true;
}

bool PlayerPlacement::OnMySide(int userId) const
{
    const int i = placeOf(userId);
    return i >= 0 && ownSideCode(sideCodes[i]);
}

int PlayerPlacement::OwnSideUserId() const
{
    for (int i = 0; i < Places; ++i) {
        if (sideCodes[i] == OwnPlayer)
            return userIds[i];
    }
    return 0;
}

int PlayerPlacement::OpponentSideUserId() const
{
    for (int i = 0; i < Places; ++i) {
        if (sideCodes[i] == OtherPlayer)
            return userIds[i];
    }
    return 0;
}

bool PlayerPlacement::AmPlayer() const
{
    return sideCodes[0] == OwnPlayer || sideCodes[0] == OtherPlayer;
}

bool PlayerPlacement::IsPlayer(int userId) const
{
    const int i = placeOf(userId);
    return i >= 0 && (sideCodes[i] == OwnPlayer || sideCodes[i] == OtherPlayer);
}

int PlayerPlacement::GetPlayerPosition(int userId) const
{
    const int i = placeOf(userId);
    if (i < 0)
        return -1;
    // 1 and 2 mean own and other side here, whatever ownSide is, and cover watchers as well as
    // players.
    if (ownSideCode(sideCodes[i]))
        return 1;
    if (sideCodes[i] == OtherPlayer || sideCodes[i] == OtherWatcher)
        return 2;
    return -1;
}
