/*
 * Packs game messages into 32-bit values or fixed-size byte arrays and unpacks them again. Each
 * writer puts a field at a fixed byte position, and its reader must use the same position and the
 * same signedness, so a layout change has to be made on both sides. Nothing is kept between calls.
 * Payload readers check pointer and length first and leave the output untouched when they return
 * false.
 */
#include "BGGameMsgCodec.h"

#include <QtEndian>

#include <cstring>

namespace
{

// Keeps the low eight bits: -6 is stored as 0xFA and comes back as -6 through readSigned, while
// 200 survives only through readUnsigned.
char sbyte(int v)
{
    return char(qint8(v));
}

// The cast gives the same result whether plain char is signed or unsigned on the platform.
int readSigned(const char* data, int at)
{
    return int(qint8(data[at]));
}

int readUnsigned(const char* data, int at)
{
    return int(quint8(data[at]));
}

// A name into its 25-byte field: at most 24 characters, always NUL-terminated.
void putName(char* field, const char* name)
{
    // Clearing first supplies the terminator and leaves no stale bytes after a short name. A null
    // name becomes an empty field.
    std::memset(field, 0, 25);
    if (name)
        std::memcpy(field, name, qstrnlen(name, 24));
}

} // namespace

// Byte 0 is the seat and byte 1 stays zero: seat 2 gives 0x05050002.
quint32 BGGameMsgCodec::myNameValue(int seat)
{
    return quint32(seat & 0xff) | 5u << 16 | 5u << 24;
}

// Length 7 with the match clock on, the move timer off and clock index 2 gives 0x02000107.
quint32 BGGameMsgCodec::matchLengthValue(const BGMatchLengthValue& v)
{
    return quint32(v.matchLength & 0xff) | quint32(v.matchClockOn ? 1 : 0) << 8 | quint32(v.moveTimerOn ? 1 : 0) << 16 |
           quint32(v.clockIndex & 0xff) << 24;
}

BGMatchLengthValue BGGameMsgCodec::readMatchLength(quint32 value)
{
    BGMatchLengthValue v;
    // Fields come back unsigned, so a clock index sent as -1 reads as 255. The flags count as set
    // only when their byte is exactly 1.
    v.matchLength = byteOf(value, 0);
    v.matchClockOn = byteOf(value, 1) == 1;
    v.moveTimerOn = byteOf(value, 2) == 1;
    v.clockIndex = byteOf(value, 3);
    return v;
}

// The top byte stays zero: 6, 5 and 5 give 0x00050506.
quint32 BGGameMsgCodec::diceValue(int first, int second, int secondCopy)
{
    return quint32(first & 0xff) | quint32(second & 0xff) << 8 | quint32(secondCopy & 0xff) << 16;
}

// A move from 24 to 18 with die slot 0 and a hit on 7 gives 0x07001218.
quint32 BGGameMsgCodec::moveValue(const BGMoveValue& move)
{
    return quint32(move.from & 0xff) | quint32(move.to & 0xff) << 8 | quint32(move.dieSlot & 0xff) << 16 |
           quint32(move.hitPoint & 0xff) << 24;
}

BGMoveValue BGGameMsgCodec::readMove(quint32 value)
{
    BGMoveValue m;
    m.from = byteOf(value, 0);
    m.to = byteOf(value, 1);
    m.dieSlot = byteOf(value, 2);
    m.hitPoint = byteOf(value, 3);
    return m;
}

quint32 BGGameMsgCodec::buttonsValue(int ownButtons)
{
    // Bit 7 is carried into the upper bytes: 0x80 becomes 0xFFFFFF80, while 0x05 stays 5.
    return quint32(qint32(qint8(quint8(ownButtons & 0xff))));
}

QByteArray BGGameMsgCodec::gameState(const BGGameStateData& s)
{
    // The buffer starts zeroed, so bytes 52 to 61 and those after 84 are sent as zero.
    char d[BGGameStateData::Size] = {};
    for (int i = 0; i < 26; ++i) {
        d[i] = sbyte(s.ownBoard[i]);
        d[26 + i] = sbyte(s.oppBoard[i]);
    }
    d[62] = sbyte(s.matchLength);
    d[63] = sbyte(s.ownScore);
    d[64] = sbyte(s.oppScore);
    d[65] = sbyte(s.cubeOwner);
    d[66] = sbyte(s.cubeExponent);
    d[67] = s.ownTurn ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        d[68 + i] = sbyte(s.ownDice[i]);
        d[72 + i] = sbyte(s.oppDice[i]);
    }
    d[76] = sbyte(s.ownButtons);
    d[77] = sbyte(s.ownPhase);
    d[78] = sbyte(s.ownSeat);
    d[79] = s.botMatch ? 1 : 0;
    d[80] = sbyte(s.oppPhase);
    d[81] = sbyte(s.oppButtons);
    d[82] = s.matchClockOn ? 1 : 0;
    d[83] = s.moveTimerOn ? 1 : 0;
    d[84] = sbyte(s.clockIndex);
    return QByteArray(d, BGGameStateData::Size);
}

bool BGGameMsgCodec::readGameState(const char* d, int len, BGGameStateData* s)
{
    // Byte 81 is the last one read unconditionally, hence 82.
    if (!d || len < 82)
        return false;
    for (int i = 0; i < 26; ++i) {
        s->ownBoard[i] = readSigned(d, i);
        s->oppBoard[i] = readSigned(d, 26 + i);
    }
    // Scores and match length are unsigned, so up to 255 fits. Dice, buttons and seat are read
    // signed because they can be negative.
    s->matchLength = readUnsigned(d, 62);
    s->ownScore = readUnsigned(d, 63);
    s->oppScore = readUnsigned(d, 64);
    s->cubeOwner = readUnsigned(d, 65);
    s->cubeExponent = readUnsigned(d, 66);
    s->ownTurn = d[67] != 0;
    for (int i = 0; i < 4; ++i) {
        s->ownDice[i] = readSigned(d, 68 + i);
        s->oppDice[i] = readSigned(d, 72 + i);
    }
    s->ownButtons = readSigned(d, 76);
    s->ownPhase = readUnsigned(d, 77);
    s->ownSeat = readSigned(d, 78);
    s->botMatch = d[79] != 0;
    s->oppPhase = readUnsigned(d, 80);
    s->oppButtons = readSigned(d, 81);
    // With 82 to 84 bytes the three clock fields keep what the caller's structure held, so test
    // hasClockFields before using them.
    s->hasClockFields = len >= 85;
    if (s->hasClockFields) {
        s->matchClockOn = d[82] != 0;
        s->moveTimerOn = d[83] != 0;
        s->clockIndex = readUnsigned(d, 84);
    }
    return true;
}

// The board order is the reverse of gameState: the sender's oppBoard comes first.
QByteArray BGGameMsgCodec::rehash(const int* senderOppBoard, const int* senderOwnBoard)
{
    char d[52] = {};
    for (int i = 0; i < 26; ++i) {
        d[i] = sbyte(senderOppBoard[i]);
        d[26 + i] = sbyte(senderOwnBoard[i]);
    }
    return QByteArray(d, 52);
}

bool BGGameMsgCodec::readRehash(const char* data, int len, int* senderOppBoard, int* senderOwnBoard)
{
    if (!data || len < 52)
        return false;
    for (int i = 0; i < 26; ++i) {
        senderOppBoard[i] = readSigned(data, i);
        senderOwnBoard[i] = readSigned(data, 26 + i);
    }
    return true;
}

QByteArray BGGameMsgCodec::logHeader(const BGLogHeaderData& h)
{
    char d[BGLogHeaderData::Size] = {};
    putName(d, h.ownName);
    putName(d + 25, h.oppName);
    // 50..55 zero; 56..215 the block references, zero: no receiver reads them.
    qToLittleEndian<qint32>(h.gameNumber, d + 216);
    // Each number is written byte by byte in little-endian order, whatever the host's order or the
    // buffer's alignment.
    qToLittleEndian<qint32>(h.recordIndex, d + 220);
    qToLittleEndian<qint32>(h.turnCounter, d + 224);
    qToLittleEndian<qint32>(h.blockIndex, d + 228);
    return QByteArray(d, BGLogHeaderData::Size);
}

bool BGGameMsgCodec::readLogHeader(const char* d, int len, BGLogHeaderData* h)
{
    if (!d || len < BGLogHeaderData::Size)
        return false;
    // Only 24 bytes are copied and the terminator is set here, so a field that arrives without one
    // still ends.
    std::memcpy(h->ownName, d, 24);
    h->ownName[24] = 0;
    std::memcpy(h->oppName, d + 25, 24);
    h->oppName[24] = 0;
    h->gameNumber = qFromLittleEndian<qint32>(d + 216);
    h->recordIndex = qFromLittleEndian<qint32>(d + 220);
    h->turnCounter = qFromLittleEndian<qint32>(d + 224);
    h->blockIndex = qFromLittleEndian<qint32>(d + 228);
    return true;
}

int BGGameMsgCodec::logBlockValue(bool firstBlock, bool toTable, int toUser)
{
    // The low byte alone decides for a user: id 256 counts like 0.
    return firstBlock && (toTable || (toUser & 0xff) == 0) ? 0 : 1;
}

int BGGameMsgCodec::currentLogBlockBytes(int recordIndex)
{
    // Records take 76 bytes and the index counts from 0: index 2 gives 228. A negative index still
    // gives one record.
    return recordIndex < 0 ? 76 : (recordIndex + 1) * 76;
}
