#pragma once

#include "BGClock.h"
#include "BGGameRules.h"

#include <QString>

// The match state of the game object beyond the rules: the table-option members, the fields of
// the 2080-byte match-state block that the rules do not keep, and the block's codec. The block is
// written and read field by field at its fixed offsets (little-endian), never as a memory image.
class BGMatchState : public BGGameRules
{
public:
    enum : int { BlockSize = 2080, ClockSlot = 1608 };

    BGMatchState(BGHostServices* host, BGGameMessages* messages, BGGameFlow* flow);

    // The 2080 bytes of the block from the members.
    void writeStateBlock(char* out) const;
    QByteArray stateBlock() const;
    // Every field of the block into the members (the direct restore). A depth outside its stack
    // is read as 0 and a text field without its terminator is cut at its last byte, each with a
    // trace. False, and nothing changed, when fewer than 2080 bytes are given.
    bool readStateBlock(const char* in, int len);
    // True when a block from outside (a stored match, MSG_DORESTORE) may be used: at least 2080
    // bytes, every depth, preset, board count, move record, die, the cube exponent and the match
    // length in range and every text field terminated within its size. A trace names what fails.
    static bool stateBlockValid(const char* in, int len);

    // Table-option members (the room's option string) kept in the block or beside it.
    quint8 playersAtTable = 0;
    bool botOffered = false;
    bool resignHaltsClock = false;
    qint32 clockPresets[4][2] = {{9, 75}, {7, 24}, {15, 180}, {12, 120}};
    qint32 clockDelay = 9;
    qint32 clockReserve = 0;
    quint8 botPly = 2;
    double botNoise = 0.0;
    bool promptNoHit = false;
    bool hintsAllowed = true;
    bool mouseOverHints = true;
    bool showCrawfordLabel = true;
    bool chatCommandsOn = false;
    bool protectedRoom = false;
    int chosenMatchLength = 0;
    int multiTableOn = 0;
    int storedMatchTableId = 0;
    QString notesText = QStringLiteral("Please Enter Notes here");

    // Block fields written when a match is stored and read back on restore.
    qint32 savedClockIndex = 0;
    qint32 savedOwnScore = 0;
    qint32 savedOppScore = 0;
    qint16 savedMatchLength = 0;
    qint8 oppButtons = 0;
    char stateOwnerNick[26] = {};
    char ownMatchDateText[16] = {};
    char matchDateText[16] = {};
    char boardLineText[402] = {};
    bool botCubeless = false;
    bool botIgnoreCrawford = false;
    quint8 botMoneyGame = 0;
    qint32 blitzField20 = 0;
    qint32 blitzField19 = 0;
    _BGClockSave clockSlot;
    char blitzRecordText[272] = {};
    qint32 botNoOfMoves = 0;
};
