#pragma once

#include <QString>
#include <QtGlobal>

// A compact match recorder with its own text format. The game object holds one and only
// constructs and destroys it; the recording writes into the match folder it is given.
class BGMatchSave
{
public:
    enum : int { MaxGames = 300, MaxBlocks = 100, BlockRecords = 200 };

    struct Game {
        quint8 start = 0;
        quint8 a = 0;
        quint8 b = 0;
    };
    struct Move {
        quint8 kind = 0;
        quint8 b1 = 0;
        quint8 b2 = 0;
    };

    BGMatchSave() = default;
    ~BGMatchSave();
    BGMatchSave(const BGMatchSave&) = delete;
    BGMatchSave& operator=(const BGMatchSave&) = delete;

    void init();
    void newmatch(const char* name1, const char* name2, unsigned char matchLength);
    void newgamestart(int game, int value);
    void newgame(int game, unsigned char a, unsigned char b);
    // Appends {kind, values[0]} and, for R, V, W, X and Y, values[1]; false when the recording
    // is full (20,000 records).
    bool addmove(char kind, const unsigned char* values);
    void adjustindex();
    void addmovearrayitem(int i);
    void delmovearrayitem(int i);
    void destroy();
    // The recording as text into "matchlog.txt" of the folder; false when it cannot be written.
    bool savematch(const QString& folder) const;
    QByteArray text() const;

    char* player1 = nullptr;
    char* player2 = nullptr;
    quint8 length = 0;
    quint8 flag = 0;
    Game games[MaxGames];
    qint32 moveCount = 0;
    Move* moveBlocks[MaxBlocks] = {};
};
