#pragma once

#include "BGMoveGenerator.h"
#include "GmPhs.h"

#include <QtGlobal>

class BGHostServices;
class BGGameMessages;
class BGGameFlow;

// One move of a turn: the place it started from (0 = empty record), the dice slot it used and,
// for an own move, the opponent point (its numbering) of a checker it hit.
struct BGMoveRecord {
    int from = 0;
    int dieSlot = 0;
    int hitPoint = 0;
};

// The rules of one backgammon game as one client keeps it: board and moves, the opening roll and
// the forced-move rule, dice and their masking, the phase stacks, the Crawford test and the GNU
// Backgammon ids. Everything is seen from the own side. The game object holds this state under
// these member names; what the rules send, draw or time goes through the three interfaces.
class BGGameRules
{
public:
    BGGameRules(BGHostServices* host, BGGameMessages* messages, BGGameFlow* flow);
    virtual ~BGGameRules() = default;

    // Button bits of ownButtons used here.
    enum : int { ButtonDone = 0x04, ButtonRoll = 0x08, ButtonUndo = 0x20 };
    // Random-number tags.
    enum : int { TagOpening = 101, TagRollButton = 102, TagAutoRoll = 103, TagCorrected = 200, TagBot = 400 };
    // Timers started here.
    enum : int {
        TimerOpeningTie = 100,
        TimerNoMove = 106,
        TimerOwnMove = 107,
        TimerAutoBearOff = 108,
        TimerOppMove = 110,
        TimerBot = 115,
        TimerPause = 122,
        TimerOwnReady = 123,
        TimerOppReady = 124,
    };

    // --- Board model and move rules ---
    void SetNewBoard();
    int GetGameStatus(int side) const;
    int GetTmpGameStatus(const int* board) const;
    int IsEndofGame() const;
    int calcpips(int side) const;
    int ScoreModifier(int side) const;
    bool TestValidMove(int from, int die);
    int CanIMoveFromTo(int from, int die);
    void InitCanMoveToSlot(int from);
    void ClearCanMoveToSlots();
    void DoClickNMove(int from, int button);
    bool FinishedMove_own() const;
    void UndoMove();
    void Do_AutoBearOff();
    void Do_HandleNoHit();

    // --- Opening roll and forced moves ---
    void HandleOpeningRoll();
    bool CheckHighDice() const;
    bool CheckTwoDicePossible() const;
    // Own dice slots for a roll: both dice, and on doubles the same value in slots 2 and 3.
    void setRoll(int d0, int d1);
    bool TestHighDiceForcedMove(int from, int die);
    bool TestTwoDiceForcedMove(int from, int die);

    // --- Crawford rule ---
    bool TestCrawfordRule() const;

    // --- Dice and random numbers ---
    void InitMaskKey();
    int encrypt(int v) const { return int(quint32(v) ^ maskKey); }
    int decrypt(int v) const { return int(quint32(v) ^ maskKey); }
    int getrealdice(int slot) const;
    void setrealdice(int slot, int v);
    int getrealscore(int side) const;
    void setrealscore(int side, int v);
    void increalscore(int side, int n);
    int getrealmatchlength() const { return decrypt(matchLength); }
    void setrealmatchlength(int v) { matchLength = encrypt(v); }
    int getRandNumber(int n);
    void SetRandomBuffer();
    void SetRandomizedNumbers();
    void GenerateLocalRandomNumbers(int ignored, int tag);
    void OnNewRandomNumbers(int userId, unsigned short count, const quint32* numbers, quint32 tag);
    void GetStoredRandomNumbers(int tag);
    void HandleBGRandomNumbers(int tag, const int pair[2]);
    void RollDice();
    int GetDiceRoll(int kind);
    static void ResetDiceStatistics();
    void ClearDiceCorrection();

    // --- Game phases ---
    void pushGamePhase(GmPhs phase);
    void pushOpponentGamePhase(GmPhs phase);
    GmPhs popGamePhase();
    GmPhs popOpponentGamePhase();
    // Both sides ready again after a pause.
    void EndPause();

    // --- GNU Backgammon ids ---
    // Writes "<position id>:<match id>" with its terminating zero: 28 bytes.
    enum : int { GnubgIdSize = 28 };
    void CreateGNUBGID(char* out, int mayDouble, int matchPoint, int doubled) const;

    // ---- State (names as the game object uses them) ----
    // Phases.
    int ownPhase = PhaseIdle;
    int oppPhase = PhaseIdle;
    int ownPhaseDepth = 0;
    int oppPhaseDepth = 0;
    int ownPhaseStack[12] = {};
    int oppPhaseStack[12] = {};
    int savedOwnPhaseDepth = 0;
    int savedOppPhaseDepth = 0;
    int savedOwnPhaseStack[12] = {};
    int savedOppPhaseStack[12] = {};
    quint8 botStep = 0;
    int pauseSeconds = 0;
    int pauseWaitSeconds = 0;
    int pauseOppWaitSeconds = 0;
    int pauseAllowed = 0;
    int ownTickPaused = 0;
    int oppTickPaused = 0;
    int resignBeforeRollOnly = 0;
    int pauseSpare[3] = {}; // cleared with the pause counters, read by nothing

    // Board and the running turn.
    int ownBoard[26] = {};
    int oppBoard[26] = {};
    BGMoveRecord turnMoves[4];
    BGMoveRecord oppTurnMoves[4];
    int dice[4] = {}; // masked
    int usedDice[4] = {};
    int oppDice[4] = {};
    bool diceSwapped = false;
    bool canMoveToSlot[26] = {};
    qint8 ownButtons = 0;
    bool ownTurn = false;
    bool highDieForced = false;
    bool bothDiceForced = false;

    // Cube and match.
    int cubeExponent = 0;
    int cubeOwner = 0;
    int lastGameWinner = 0;
    int score[2] = {};   // masked
    int matchLength = 0; // masked
    int gamePoints = 0;
    bool ownNoHitLoss = false;

    // Dice preparation.
    quint32 maskKey = 0;
    int nextRoll[2] = {}; // masked
    int botRoll[2] = {};  // masked
    bool diceCorrection = false;
    double doublesLimit = 100.0;
    int doublesRolled = 0;
    int nonDoublesRolled = 0;
    bool serverDice = false;
    // Dice statistics, one set for the whole program.
    static int lastdiceroll;
    static int samedicecount;
    static int doublescount;

    // Table and user options, seat and identity read by the rules.
    bool noHitRule = false;
    bool soundOn = false;
    bool diceRollSound = false;
    bool autoDone = false;
    bool autoBearOff = false;
    bool botMatch = false;
    bool matchClockOn = false;
    bool moveTimerOn = false;
    int moveTimerBase = 60000;
    int moveTimerRandom = 60000;
    int ownSeat = 0;
    int ownUserId = 0;
    int seatUserIds[256] = {};
    int soundIds[11] = {4017, 4008, 4009, 4010, 4011, 4012, 4013, 4014, 4015, 4017, 4016};

protected:
    // Board, dice and flags as one value, so that a search can try moves on a copy.
    struct TurnState {
        BGPosition pos;
        int dice[4]; // plain
    };
    TurnState currentTurnState() const;
    // Most dice of an unplayed non-double the position lets one play use, -1 for anything else;
    // higher tells whether that play can use the higher die.
    int rollMaxPlayable(int* higher) const;
    bool testValidMoveOn(const TurnState& state, int from, int die) const;
    bool highDieCheckOn(const TurnState& state, int from, int die) const;
    bool twoDiceCheckOn(const TurnState& state, int from, int die) const;
    void sendButtons();
    void sendIfSeated(int code, int value);
    void playSound(int index);
    int ownMoveTime();
    int rollDie();
    void prepareRoll(int tag, const quint32* numbers, int count);
    void correctDoubles(int pair[2], bool kindB);
    void reportDiceStatistics(int roll, int status, int seatText);
    void reportRoll(const char* gameName, int roll);
    bool isCrawfordGame() const;
    void clickSlot(int from, int slot);

    BGHostServices* m_host;
    BGGameMessages* m_messages;
    BGGameFlow* m_flow;
};
