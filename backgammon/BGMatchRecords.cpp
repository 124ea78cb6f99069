/*
 * Keeps a match log as fixed-size records in blocks allocated on demand, and turns them into
 * display text or bytes. A write position, made of block and record index, moves through
 * incPointers; the recording methods fill the record that current() returns. A match starts with
 * newMatch, each game with newGame, then addMove fills one side of a turn at a time and endEntry
 * closes the game. Once the last block is used up the log is marked full, current() returns null
 * and further entries are dropped.
 */
#include "BGMatchRecords.h"

#include <QtEndian>

#include <cstring>

namespace
{

// "%d-%d" and ", %d-%d" for a column's moves, "*" after a hit.
QString movesText(quint8 code, const qint32* cells)
{
    // Code 31 with cells 805 and -605 gives "31 8-5, 6-5*" after the padding.
    QString text = QString::asprintf("%6d ", int(code));
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        const qint32 slot = cells[i];
        if (slot == 0)
            continue;
        const qint32 v = slot < 0 ? -slot : slot;
        text += QString::asprintf(first ? "%d-%d" : ", %d-%d", int(v / 100), int(v % 100));
        if (slot < 0)
            text += QLatin1Char('*');
        first = false;
    }
    return text;
}

QString columnText(quint8 code, const qint32* cells, bool own)
{
    const QString lead = own ? QString() : QString(30, QLatin1Char(' '));
    switch (code) {
    case 0:
        // An empty own column still takes up space so that the opponent's text stays to the right;
        // an empty opponent column needs none.
        return own ? QString(19, QLatin1Char(' ')) : QString();
    case 1:
        return QString::asprintf("    Doubles => %d", int(cells[0]));
    case 2:
        return QStringLiteral("    Takes ");
    case 3:
        return QStringLiteral("    Drops ");
    case _bgstore::EntryWinsGame:
        return lead + QString::asprintf(cells[0] == 1 ? "     Wins %d point" : "     Wins %d points", int(cells[0]));
    case _bgstore::EntryWinsMatch:
        return lead + QString::asprintf(cells[0] == 1 ? "     Wins %d point and the match"
                                                      : "     Wins %d points and the match",
                                        int(cells[0]));
    default:
        return code > 10 ? movesText(code, cells) : QString();
    }
}

} // namespace

bool _bgstore::isEmpty() const
{
    if (kind != KindEmpty || ownCode != 0 || oppCode != 0)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (ownSlots[i] != 0 || oppSlots[i] != 0)
            return false;
    }
    return true;
}

void _bgstore::toBytes(char* out) const
{
    // The fields leave gaps at bytes 5 to 7 and 41 to 43; clearing first makes equal records give
    // equal bytes.
    std::memset(out, 0, Size);
    qToLittleEndian<qint32>(kind, out);
    out[4] = char(ownCode);
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<qint32>(ownSlots[i], out + 8 + 4 * i);
    out[40] = char(oppCode);
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<qint32>(oppSlots[i], out + 44 + 4 * i);
}

bool _bgstore::fromBytes(const char* in, int len)
{
    // Refused input leaves the record as it was.
    if (!in || len < Size)
        return false;
    kind = qFromLittleEndian<qint32>(in);
    ownCode = quint8(in[4]);
    for (int i = 0; i < 8; ++i)
        ownSlots[i] = qFromLittleEndian<qint32>(in + 8 + 4 * i);
    oppCode = quint8(in[40]);
    for (int i = 0; i < 8; ++i)
        oppSlots[i] = qFromLittleEndian<qint32>(in + 44 + 4 * i);
    return true;
}

BGMatchRecords::BGMatchRecords()
{
    init();
}

BGMatchRecords::~BGMatchRecords()
{
    destroy();
}

void BGMatchRecords::init()
{
    // Frees the blocks of an earlier log, so init also serves as a reset.
    destroy();
    logBlocks[0] = new _bgstore[BlockRecords];
    initMatchPlayGroup(logBlocks[0]);
    logGameNumber = -1;
    // One before the first record: the first incPointers call then lands on index 0.
    logRecordIndex = -1;
    logTurnCounter = 0;
    logBlockIndex = 0;
    full = false;
}

void BGMatchRecords::destroy()
{
    for (_bgstore*& block : logBlocks) {
        delete[] block;
        // The null pointer makes a second destroy harmless and lets record() see that the block is
        // gone.
        block = nullptr;
    }
}

void BGMatchRecords::initMatchPlayGroup(_bgstore* block)
{
    for (int i = 0; i < BlockRecords; ++i)
        block[i] = _bgstore();
}

// Steps to the next record, moving into a new block after the last index of the current one.
// Callers must fetch current() again afterwards, since the old pointer still names the previous
// record.
void BGMatchRecords::incPointers()
{
    if (full)
        return;
    const int old = logRecordIndex;
    logRecordIndex = old + 1;
    if (old < BlockRecords - 1)
        return;
    if (logBlockIndex + 1 >= MaxBlocks) {
        // Forty thousand records: the log stops here rather than write past its last block.
        logRecordIndex = BlockRecords - 1;
        full = true;
        return;
    }
    ++logBlockIndex;
    logRecordIndex = 0;
    if (!logBlocks[logBlockIndex]) {
        logBlocks[logBlockIndex] = new _bgstore[BlockRecords];
        initMatchPlayGroup(logBlocks[logBlockIndex]);
    }
}

_bgstore* BGMatchRecords::record(int block, int index) const
{
    // Null covers both a bad index and a block not yet allocated, so callers can probe without
    // checking first.
    if (block < 0 || block >= MaxBlocks || index < 0 || index >= BlockRecords || !logBlocks[block])
        return nullptr;
    return &logBlocks[block][index];
}

_bgstore* BGMatchRecords::current() const
{
    return full ? nullptr : record(logBlockIndex, logRecordIndex);
}

void BGMatchRecords::newMatch(int matchLength)
{
    // newGame raises the number before storing it, so the first game of each match is stored as 0.
    logGameNumber = -1;
    incPointers();
    if (_bgstore* r = current()) {
        r->kind = _bgstore::KindNewMatch;
        r->ownCode = quint8(matchLength);
    }
}

void BGMatchRecords::newGame(int ownScore, int oppScore)
{
    incPointers();
    ++logGameNumber;
    if (_bgstore* r = current()) {
        r->kind = _bgstore::KindNewGame;
        r->ownCode = quint8(logGameNumber);
        r->ownSlots[0] = ownScore;
        r->ownSlots[1] = oppScore;
    }
    // Leaves the header behind, so the first move gets a record of its own.
    incPointers();
}

// Side 0 writes the left half of the current record and leaves it open; side 1 writes the right
// half and closes it. For a roll, value is the dice as two digits, and each entry of moves holds
// the starting point, a die selector and a hit flag.
void BGMatchRecords::addMove(int side, int kind, int value, const int moves[4][3])
{
    if (logRecordIndex < 0)
        logRecordIndex = 0;
    _bgstore* r = current();
    if (!r)
        return;
    // The counter rises after side 1 has moved, so both halves of a turn store the same number.
    r->kind = logTurnCounter;
    quint8& code = side == 0 ? r->ownCode : r->oppCode;
    qint32* cells = side == 0 ? r->ownSlots : r->oppSlots;
    if (kind >= MovDouble && kind <= MovForfeit) {
        code = quint8(kind);
        cells[0] = value;
    } else if (kind == MovRoll) {
        code = quint8(value);
        const int d1 = value / 10;
        const int d2 = value % 10;
        for (int i = 0; i < 4; ++i) {
            const int from = moves ? moves[i][0] : 0;
            if (from == 0)
                continue;
            // With value 31, selector 1 picks the 1 and any other selector the 3.
            const int die = moves[i][1] == 1 ? d2 : d1;
            int to = from - die;
            // A move past the last point counts as borne off: from 2 with a 3 gives -1, stored as
            // 0, so the slot is 200.
            if (to < 1)
                to = 0;
            const int slot = from * 100 + to;
            // The sign carries the hit, so 8 to 5 is 805, or -805 when it hits. A slot of 0 means
            // no move, which works because from is not 0 here.
            cells[i] = moves[i][2] > 0 ? -slot : slot;
        }
    }
    if (side == 1) {
        incPointers();
        ++logTurnCounter;
    }
}

void BGMatchRecords::endEntry(int side, int points, int code)
{
    if (logRecordIndex < 0)
        logRecordIndex = 0;
    if (code == _bgstore::EntryWinsMatch && side == 1 && logRecordIndex <= 0)
        logRecordIndex = 1;
    if (side == 0 || side == 1) {
        _bgstore* r = current();
        // If this side's half is already taken, as when its own last roll won the game, the result
        // goes into a new record with the next turn number. Otherwise it shares the line with the
        // other side's last move.
        if (r && (side == 0 ? r->ownCode : r->oppCode) != 0) {
            incPointers();
            ++logTurnCounter;
            r = current();
        }
        // The step above may have filled the log, so the record has to be tested again.
        if (r) {
            r->kind = logTurnCounter;
            if (side == 0) {
                r->ownCode = quint8(code);
                r->ownSlots[0] = points;
            } else {
                r->oppCode = quint8(code);
                r->oppSlots[0] = points;
            }
        }
    }
    // Runs even for a side other than 0 or 1: the game is closed without a result and the next one
    // counts its turns from 0.
    incPointers();
    logTurnCounter = 0;
}

void BGMatchRecords::addPlayers(const char* own, const char* opp)
{
    // Clearing first removes what is left of an earlier name; a null argument then leaves that
    // name empty.
    std::memset(logOwnName, 0, sizeof logOwnName);
    std::memset(logOppName, 0, sizeof logOppName);
    if (own)
        std::strncpy(logOwnName, own, 24);
    if (opp)
        std::strncpy(logOppName, opp, 24);
}

QString BGMatchRecords::interpretMove(int index, int block, const QString& ownNick, const QString& oppNick) const
{
    const _bgstore* r = record(block, index);
    if (!r)
        return QString();
    if (r->kind == _bgstore::KindNewMatch)
        return QString::asprintf(" %d point match", int(r->ownCode));
    if (r->kind == _bgstore::KindNewGame) {
        return QStringLiteral("  %1 : %2                              %3 : %4")
            .arg(ownNick)
            .arg(r->ownSlots[0])
            .arg(oppNick)
            .arg(r->ownSlots[1]);
    }
    // Turns are stored from 0 and shown from 1.
    return QString::asprintf("%5d", int(r->kind) + 1) + columnText(r->ownCode, r->ownSlots, true) +
           columnText(r->oppCode, r->oppSlots, false);
}

QByteArray BGMatchRecords::blockBytes(int block, int count) const
{
    if (block < 0 || block >= MaxBlocks || !logBlocks[block] || count <= 0)
        return QByteArray();
    // A count above the block size is cut to it, so the result can be shorter than asked for. The
    // caller should go by the returned size.
    if (count > BlockRecords)
        count = BlockRecords;
    QByteArray out(count * _bgstore::Size, '\0');
    for (int i = 0; i < count; ++i)
        logBlocks[block][i].toBytes(out.data() + i * _bgstore::Size);
    return out;
}
