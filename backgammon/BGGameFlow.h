#pragma once

// The rest of the game object that the rules call into: drawing, the end of a move, game and
// match, the match log and its autosave, the server-stored match and the match clock.
class BGGameFlow
{
public:
    virtual ~BGGameFlow() = default;

    // Removes the hot spots, draws the board and tests the hot spot under the mouse again.
    virtual void Redraw() = 0;
    virtual void EndMove() = 0;
    virtual void DoEndGame_Loser(int points) = 0;
    virtual void DoEndMatch_Loser(int points) = 0;
    // One half-move entry of the running log record (side 0 own, 1 other) without checker moves.
    virtual void ML_addMove(int side, int kind, int value) = 0;
    virtual void ML_WriteFile() = 0;
    virtual void Do_RatedMatchStart() = 0;
    virtual void Do_RatedMatchSave(bool final) = 0;
    // The stored match's state owner becomes the own nick.
    virtual void SetStateOwnerToSelf() = 0;
    // The match clock counts the own side's, or the other side's, move time.
    virtual void SetOwnMoveTimer() = 0;
    virtual void SetOpponentMoveTimer() = 0;
};
