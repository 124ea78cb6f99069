/*
 * Records a match as small entries and turns them into a compact text log. Entries go through
 * addmove into blocks of 200 that are allocated on demand, while a game's start value and two
 * numbers sit in games and are looked up when text meets a G entry. savematch writes what text
 * builds. The object owns its name copies and blocks, and the destructor releases them through
 * destroy.
 */
#include "BGMatchSave.h"

#include <QDir>
#include <QSaveFile>

#include <cstring>

namespace
{

// The copy includes the terminator and belongs to the caller, who frees it with delete[]; a null
// name stays null.
char* copyName(const char* name)
{
    if (!name)
        return nullptr;
    const size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

bool twoValues(char kind)
{
    return kind == 'R' || kind == 'V' || kind == 'W' || kind == 'X' || kind == 'Y';
}

} // namespace

BGMatchSave::~BGMatchSave()
{
    destroy();
}

// Drops every old block before the count restarts, then allocates block 0 afresh. The names and
// the length stay until newmatch.
void BGMatchSave::init()
{
    for (int i = 0; i < MaxBlocks; ++i)
        delmovearrayitem(i);
    addmovearrayitem(0);
    moveCount = 0;
    for (Game& g : games)
        g.start = 0;
    flag = 0;
}

void BGMatchSave::newmatch(const char* name1, const char* name2, unsigned char matchLength)
{
    delete[] player1;
    delete[] player2;
    player1 = copyName(name1);
    player2 = copyName(name2);
    length = matchLength;
}

void BGMatchSave::newgamestart(int game, int value)
{
    if (game >= 0 && game < MaxGames)
        games[game].start = quint8(value);
}

void BGMatchSave::newgame(int game, unsigned char a, unsigned char b)
{
    if (game < 0 || game >= MaxGames)
        return;
    games[game].a = a;
    games[game].b = b;
    const unsigned char values[2] = {quint8(game), 0};
    addmove('G', values);
}

// Makes sure the block for the next entry exists: at moveCount 200 the index is 200 / 200 = 1, so
// block 1 is allocated just before its first entry.
void BGMatchSave::adjustindex()
{
    const int block = moveCount / BlockRecords;
    if (block < MaxBlocks && !moveBlocks[block])
        addmovearrayitem(block);
}

bool BGMatchSave::addmove(char kind, const unsigned char* values)
{
    if (moveCount >= MaxBlocks * BlockRecords)
        return false;
    adjustindex();
    Move& m = moveBlocks[moveCount / BlockRecords][moveCount % BlockRecords];
    m.kind = quint8(kind);
    m.b1 = values[0];
    m.b2 = twoValues(kind) ? values[1] : 0;
    ++moveCount;
    return true;
}

void BGMatchSave::addmovearrayitem(int i)
{
    if (i >= 0 && i < MaxBlocks && !moveBlocks[i])
        moveBlocks[i] = new Move[BlockRecords];
}

void BGMatchSave::delmovearrayitem(int i)
{
    if (i >= 0 && i < MaxBlocks) {
        delete[] moveBlocks[i];
        moveBlocks[i] = nullptr;
    }
}

// The pointers are nulled after deletion, so a second call, such as the destructor's, frees
// nothing twice.
void BGMatchSave::destroy()
{
    delete[] player1;
    delete[] player2;
    player1 = player2 = nullptr;
    for (int i = 0; i < MaxBlocks; ++i)
        delmovearrayitem(i);
}

QByteArray BGMatchSave::text() const
{
    QByteArray out =
        QString::asprintf("M%d|%s|%s|\n", int(length), player1 ? player1 : "", player2 ? player2 : "").toUtf8();
    for (int n = 0; n < moveCount; ++n) {
        const Move* block = moveBlocks[n / BlockRecords];
        if (!block)
            continue;
        const Move& m = block[n % BlockRecords];
        switch (m.kind) {
        case 'A':
        case 'D':
        case 'P':
            out += QString::asprintf("\n%c%d", m.kind, int(m.b1)).toUtf8();
            break;
        case 'R':
            out += QString::asprintf("\nR%d%d", int(m.b1), int(m.b2)).toUtf8();
            break;
        // These add no line break and continue the preceding entry's line: R with 3 and 1, then V
        // with 8 and 5, gives R31V0805.
        case 'V':
        case 'W':
        case 'X':
        case 'Y':
            out += QString::asprintf("%c%02d%02d", m.kind, int(m.b1), int(m.b2)).toUtf8();
            break;
        case 'G':
            out += QString::asprintf("G%d|%d|%d|%d|", int(m.b1), int(games[m.b1].start), int(games[m.b1].a),
                                     int(games[m.b1].b))
                       .toUtf8();
            break;
        default:
            break;
        }
    }
    return out;
}

bool BGMatchSave::savematch(const QString& folder) const
{
    if (folder.isEmpty())
        return false;
    QSaveFile file(QDir(folder).filePath(QStringLiteral("matchlog.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // A failed write shows up in commit, which then returns false and leaves an earlier
    // matchlog.txt in place.
    file.write(text());
    return file.commit();
}
