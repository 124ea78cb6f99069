#pragma once

#include <QByteArray>
#include <QtGlobal>

// The position that MSG_GAMESTATE hands to a user who enters the table, in the sender's view.
struct BGGameStateData {
    enum : int { Size = 256 };

    int ownBoard[26] = {};
    int oppBoard[26] = {};
    int matchLength = 0;
    int ownScore = 0;
    int oppScore = 0;
    int cubeOwner = 0;
    int cubeExponent = 0;
    bool ownTurn = false;
    int ownDice[4] = {}; // a played die is negative
    int oppDice[4] = {};
    int ownButtons = 0;
    int ownPhase = 0;
    int ownSeat = 0;
    bool botMatch = false;
    int oppPhase = 0;
    int oppButtons = 0;
    // Bytes 82..84: sent, but only read when the data reaches them.
    bool matchClockOn = false;
    bool moveTimerOn = false;
    int clockIndex = 0;
    bool hasClockFields = false;
};

// The sender's match-log header as KIB_MLVALS carries it.
struct BGLogHeaderData {
    enum : int { Size = 232 };

    char ownName[25] = {};
    char oppName[25] = {};
    int gameNumber = -1;
    int recordIndex = -1;
    int turnCounter = 0;
    int blockIndex = 0;
};

// The fields of a MSG_DELIVEREDMOVE or MSG_DELIVEREDUNDO value.
struct BGMoveValue {
    int from = 0;     // the mover's numbering, 25 = the bar
    int to = 0;       // 0 = borne off
    int dieSlot = 0;  // 0..3
    int hitPoint = 0; // receiver's numbering, 0 = no hit
};

// The fields of a MSG_MATCHLENGTH value.
struct BGMatchLengthValue {
    int matchLength = 0;
    bool matchClockOn = false;
    bool moveTimerOn = false;
    int clockIndex = 0;
};

// Game-message values and payloads written and read field by field: every record has a fixed
// little-endian layout, whatever the compiler makes of the structures above.
class BGGameMsgCodec
{
public:
    // Byte n (0 lowest) of a value, unsigned and signed.
    static int byteOf(quint32 value, int n) { return int((value >> (8 * n)) & 0xff); }
    static int signedByteOf(quint32 value, int n) { return int(qint8(quint8(byteOf(value, n)))); }

    static quint32 myNameValue(int seat);
    static quint32 matchLengthValue(const BGMatchLengthValue& v);
    static BGMatchLengthValue readMatchLength(quint32 value);
    static quint32 diceValue(int first, int second, int secondCopy);
    static quint32 moveValue(const BGMoveValue& move);
    static BGMoveValue readMove(quint32 value);
    // The own buttons as a signed byte widened to 32 bits.
    static quint32 buttonsValue(int ownButtons);

    static QByteArray gameState(const BGGameStateData& state);
    // False, and nothing read, when the data is shorter than the part that is read (82 bytes).
    static bool readGameState(const char* data, int len, BGGameStateData* state);

    // Bytes 0-25 the sender's oppBoard, 26-51 its ownBoard, each a signed byte.
    static QByteArray rehash(const int* senderOppBoard, const int* senderOwnBoard);
    static bool readRehash(const char* data, int len, int* senderOppBoard, int* senderOwnBoard);

    static QByteArray logHeader(const BGLogHeaderData& header);
    static bool readLogHeader(const char* data, int len, BGLogHeaderData* header);

    // The value of one KIB_BGSTORE message: 0 on the first block sent to the table or to a user id
    // whose low byte is 0, else 1.
    static int logBlockValue(bool firstBlock, bool toTable, int toUser);
    // Bytes of the block sent for the current block with its record index.
    static int currentLogBlockBytes(int recordIndex);
};
