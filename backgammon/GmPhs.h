#pragma once

// Phases of one side of a backgammon match. Stored as int32; 4, 8, 9, 13 and 18 are never entered,
// but a value received from the other client is kept as it came.
enum GmPhs : int {
    PhaseIdle = 0,
    PhaseOpeningRoll = 1,
    PhaseOpeningRolled = 2,
    PhaseBeforeRoll = 3,
    PhaseNoMoveAuto = 5,
    PhaseMoving = 6,
    PhaseOpponentTurn = 7,
    PhaseMatchOver = 10,
    PhaseLocked = 11,
    PhaseAnswerResign = 12,
    PhaseAnswerDouble = 14,
    PhaseMatchStart = 15,
    PhaseNoMove = 16,
    PhaseAnswerTimeout = 17,
    PhaseAwaitDoubleAnswer = 19,
    PhaseAwaitResignAnswer = 20,
    PhaseAwaitTimeoutAnswer = 21,
    PhasePaused = 22,
    PhasePausedReady = 23,
};
