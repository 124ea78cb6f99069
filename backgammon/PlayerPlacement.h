#pragma once

#include <QtGlobal>

// Who sits on which side of a table and who watches which side. Side codes: 1 a player of the
// own side, 2 a player of the other side, 100 a watcher of the own side, 200 a watcher of the
// other side, 255 a free place.
class PlayerPlacement
{
public:
    enum : int { Places = 255 };
    enum : quint8 { OwnPlayer = 1, OtherPlayer = 2, OwnWatcher = 100, OtherWatcher = 200, Free = 255 };

    PlayerPlacement() = default;
    ~PlayerPlacement();
    PlayerPlacement(const PlayerPlacement&) = delete;
    PlayerPlacement& operator=(const PlayerPlacement&) = delete;

    void Initialize(int userId, const char* name, int ownSide);
    void Add(int position, int userId, const char* name);
    void Remove(int userId);
    // Replaces name (a buffer of size bytes) by the next own-side participant after it.
    void GetNextReplacement(char* name, int size);
    bool SetOwnSideReplacement(const char* name);
    bool SetOpponentSideReplacement(const char* name);
    bool OnMySide(int userId) const;
    int OwnSideUserId() const;
    int OpponentSideUserId() const;
    bool AmPlayer() const;
    bool IsPlayer(int userId) const;
    int GetPlayerPosition(int userId) const;

    char* names[Places] = {};
    const char* sideOneName = nullptr;
    const char* sideTwoName = nullptr;
    qint32 ownSide = 0;
    qint32 count = 0;
    qint32 userIds[Places] = {};
    quint8 sideCodes[Places] = {};
    qint32 lastOwnSideUserId = 0;

private:
    int placeOf(int userId) const;
    int placeNamed(const char* name) const;
    void clearPlace(int i);
};
