#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The kind of a half-entry of the match log.
enum BGMovPhs : int { MovRoll = 0, MovDouble = 1, MovTake = 2, MovDrop = 3, MovForfeit = 4 };

// One match-log record: a 76-byte little-endian image in blocks, autosaves and KIB_BGSTORE.
struct _bgstore {
    enum : int { Size = 76, KindEmpty = -5, KindNewMatch = -1, KindNewGame = -2 };
    enum : int { EntryWinsGame = 200, EntryWinsMatch = 201 };

    qint32 kind = KindEmpty;
    quint8 ownCode = 0;
    qint32 ownSlots[8] = {};
    quint8 oppCode = 0;
    qint32 oppSlots[8] = {};

    bool isEmpty() const;
    void toBytes(char* out) const;
    bool fromBytes(const char* in, int len);
};

// The match log's records and counters: up to 20 blocks of 2000 records, appended to by the
// game's event handlers. The game adds what goes around an entry (score reports, the sound of a
// new game, the autosave); this class only keeps the records.
class BGMatchRecords
{
public:
    enum : int { BlockRecords = 2000, MaxBlocks = 20, BlockBytes = BlockRecords * _bgstore::Size };

    BGMatchRecords();
    ~BGMatchRecords();
    BGMatchRecords(const BGMatchRecords&) = delete;
    BGMatchRecords& operator=(const BGMatchRecords&) = delete;

    void init();
    void destroy();
    // The advance step; past the last record of the last block the log is full and every later
    // entry is dropped.
    void incPointers();
    static void initMatchPlayGroup(_bgstore* block);

    void newMatch(int matchLength);
    void newGame(int ownScore, int oppScore);
    // moves: four {from, die slot, hit} triples in play order, from 0 = none.
    void addMove(int side, int kind, int value, const int moves[4][3]);
    // code 200 for a game, 201 for the match.
    void endEntry(int side, int points, int code);
    void addPlayers(const char* own, const char* opp);
    QString interpretMove(int record, int block, const QString& ownNick, const QString& oppNick) const;

    _bgstore* record(int block, int index) const;
    _bgstore* current() const;
    // The block's bytes as KIB_BGSTORE and the autosave carry them, count records long.
    QByteArray blockBytes(int block, int count) const;
    bool isFull() const { return full; }
    // After the records were loaded from a file: appending goes on from the loaded counters.
    void resumeAppending() { full = false; }

    char logOwnName[25] = {};
    char logOppName[25] = {};
    _bgstore* logBlocks[MaxBlocks] = {};
    qint32 logGameNumber = -1;
    qint32 logRecordIndex = -1;
    qint32 logTurnCounter = 0;
    qint32 logBlockIndex = 0;

private:
    bool full = false;
};
