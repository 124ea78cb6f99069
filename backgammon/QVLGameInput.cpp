// The player's clicks and the hover: the areas of every phase (options, board style, colours),
// then the areas of the own phase (roll, checker moves, undo, done, dice). Positions arrive in
// canvas pixels and are divided by the drawing scale; every rectangle includes both ends.
#include "BGMessageCodes.h"
#include "QVLGame.h"

#include <cmath>

namespace
{

// Both ends belong to the area, so a rectangle made by at() with width 68 from x 271 covers 271 to
// 339, which is 69 columns.
struct Area {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// A picture's rectangle at (x, y) with its loaded size, both ends included.
Area at(int x, int y, int w, int h)
{
    return {x, y, x + w, y + h};
}

// Action buttons (pictures 3571 to 3575) and the dice.
const Area kRollFlat = at(271, 221, 68, 32);
const Area kRoll3D = at(334, 163, 68, 32);
const Area kUndoFlat = at(716, 271, 68, 32);
const Area kUndo3D = at(224, 445, 68, 32);
const Area kDone3D = at(500, 170, 53, 22);
// The dice areas are given by their corners, not by position and size as the buttons above are.
const Area kDiceFlat = {400, 220, 518, 258};
const Area kDice3D = {467, 157, 597, 210};

// The order matters: act() saves and redraws once for everything from NextStone1 on. An action
// that does its own saving belongs before NextStone1, and a new colour choice after it.
enum Action {
    OpenOptions,
    Make3D,
    Make2D,
    ToggleSound,
    TogglePips,
    ToggleMatchLog,
    ToggleAutoDone,
    ToggleAutoBearOff,
    ToggleHints,
    ToggleAutoRoll,
    NextStone1,
    NextStone2,
    NextFlatStone1,
    NextFlatStone2,
    NextFlatBoard,
    NextBoard,
};

// The areas of every phase in the order they are tested; the Resign and pause areas of the cube
// part sit between rows 4 and 7 and after the last.
struct StyleArea {
    // The board style in which the row counts. Rows of the other style are skipped, so one place
    // on the canvas can do different things in the two styles.
    bool flat;
    Area area;
    Action action;
};
// The first hit wins, so the order of the rows settles overlaps. A flat click at (725, 95) lies in
// both the options strip and the sound area, and it opens the options.
const StyleArea kCommonBefore[] = {
    {false, {4, -3, 81, 93}, OpenOptions},    {true, {722, 76, 730, 133}, OpenOptions},
    {true, {725, 135, 774, 155}, Make3D},     {false, {725, 80, 774, 100}, Make2D},
    {true, {722, 89, 799, 105}, ToggleSound},
};
// Neighbouring rows overlap by a few pixels and the earlier one takes the click: (700, 90) lies in
// the Auto-Done and the Auto-BearOff areas and toggles Auto-Done. Changing the order moves these
// borders.
const StyleArea kCommonAfter[] = {
    {true, {722, 103, 796, 119}, TogglePips},     {true, {722, 76, 796, 92}, ToggleMatchLog},
    {true, {653, 89, 725, 105}, ToggleAutoDone},  {true, {653, 76, 725, 92}, ToggleAutoBearOff},
    {true, {653, 117, 725, 133}, ToggleHints},    {true, {653, 103, 725, 119}, ToggleAutoRoll},
    {false, {725, 30, 774, 50}, NextStone1},      {false, {725, 55, 774, 75}, NextStone2},
    {true, {660, 157, 709, 177}, NextFlatStone1}, {true, {725, 157, 774, 177}, NextFlatStone2},
    {true, {660, 135, 709, 155}, NextFlatBoard},  {false, {725, 5, 774, 25}, NextBoard},
};

} // namespace

void QVLGame::MouseDown(int x, int y, int button)
{
    if (ownSeat < 0)
        Do_MouseDown_Kibbitzer(x, y, button);
    else
        Do_MouseDown_Player(x, y, button);
}

void QVLGame::HotSpot(int id)
{
    Do_MouseOver(id);
}

void QVLGame::Do_MouseOver(int id)
{
    if (id != hoverSpot) {
        hoverSpot = id;
        if (mouseOverHints && showHints) {
            // Spots 100 to 125 stand for the board places 0 to 25, so spot 113 shows the moves for
            // place 13. Moving on to any other spot clears the marks.
            if (id >= 100 && id <= 125)
                InitCanMoveToSlot(id - 100);
            else
                ClearCanMoveToSlots();
        }
    }
    Redraw();
    // The redraw defines the spots anew; the one under the pointer stays the current one.
    if (id == 0 || hotSpots.contains(id))
        currentHotSpot = id;
}

// Maps a click on the 3D board to a point from 1 to 24, to 25 for the bar, or to -1 for no place.
// The coordinates must already be divided by the drawing scale.
int QVLGame::OnBoardClick(int x, int y) const
{
    // The columns are 40 pixels wide: x 473 gives 19 + 2 = 21. The last pixel, 633, would divide
    // to 25, which is the bar, so it is folded into point 24.
    if (x >= 393 && x <= 633 && y >= 24 && y <= 165)
        return x > 632 ? 24 : 19 + (x - 393) / 40;
    // The lower rows count down in columns 48 pixels wide: x 392 is point 6, and x 680 would come
    // out as 0 without the edge case.
    if (x >= 392 && x <= 680 && y >= 209 && y <= 377)
        return x > 679 ? 1 : 6 - (x - 392) / 48;
    // From x 333 on the division would give 6, a point of the other half, so the rest of the row
    // is held at 7.
    if (x >= 45 && x <= 338 && y >= 212 && y <= 376)
        return x > 332 ? 7 : 12 - (x - 45) / 48;
    if (x >= 77 && x <= 347 && y >= 25 && y <= 172) {
        // The upper left row leans with the perspective; single precision as the board was laid out.
        const float lean = (172.0f - float(y)) * 27.0f / 147.0f;
        // The shift is 0 at y 172 and 27 pixels at y 25. A click at x 120 is therefore point 14 at
        // the bottom of the row, but at the top xs is 93 and it is point 13.
        const int xs = x - int(std::trunc(lean));
        if (xs > 316)
            return 18;
        // Integer division truncates toward zero, so an xs a little left of 77 still gives point
        // 13.
        return xs >= 38 ? 13 + (xs - 77) / 40 : 13;
    }
    // Tested after the rows: the upper left row reaches to x 347, and where it overlaps the bar
    // the click counts as point 18.
    if (x >= 342 && x <= 388 && y >= 20 && y <= 378)
        return 25;
    return -1;
}

// The flat board has upright columns of 40 pixels in all four quarters. At x 450 the column is 3,
// which is point 22 in the upper row and point 3 in the lower. The last pixel of each quarter is
// folded into its outer point.
int QVLGame::OnBoardClick_Flat(int x, int y) const
{
    if (x >= 330 && x <= 570 && y >= 36 && y <= 206)
        return x > 569 ? 24 : 19 + (x - 330) / 40;
    if (x >= 330 && x <= 570 && y >= 266 && y <= 436)
        return x > 569 ? 1 : 6 - (x - 330) / 40;
    if (x >= 44 && x <= 284 && y >= 266 && y <= 436)
        return x > 283 ? 7 : 12 - (x - 44) / 40;
    if (x >= 44 && x <= 284 && y >= 36 && y <= 206)
        return x > 283 ? 18 : 13 + (x - 44) / 40;
    // The right quarters begin at x 330 and are tested first, so the bar gets the pixels 330 to
    // 335 only outside the two rows.
    if (x >= 295 && x <= 335 && y >= 36 && y <= 436)
        return 25;
    return -1;
}

void QVLGame::switchStyle(bool flat)
{
    flatBoard = flat;
    sizeForBoard();
    Redraw();
    Options_Write();
}

// The member is flipped first, so the chat line is chosen by the new value. A null line changes
// the option silently.
void QVLGame::toggleOption(bool& member, const char* onLine, const char* offLine)
{
    member = !member;
    const char* line = member ? onLine : offLine;
    if (line)
        AddChatLine(BGServer, QString::fromLatin1(line));
    Options_Write();
    Redraw();
}

// Works in stages, and the first area that is hit ends the click: the common areas, the offers,
// then more common areas. Only a click that none of them takes reaches the switch on the own
// phase.
void QVLGame::Do_MouseDown_Player(int x, int y, int button)
{
    if (restoredMatch && lobbyName.isEmpty())
        lobbyName = getLobbyName();
    // With a scale of 1.5 a click at canvas x 600 becomes 400. All the areas are in these unscaled
    // units, so this must come before any test.
    x = int(std::trunc(x / drawScale));
    y = int(std::trunc(y / drawScale));

    // The result box of the match just ended gives way to the next match's panel on a click.
    if (startPanelOnClick) {
        // The flag is good for one click. If the match-over phase has already been left, the click
        // goes on as an ordinary one.
        startPanelOnClick = false;
        if (ownPhase == PhaseMatchOver) {
            matchStartAgain();
            Redraw();
            return;
        }
    }

    auto act = [this](Action a) {
        switch (a) {
        case OpenOptions:
            invokeGameOptions();
            break;
        case Make3D:
            switchStyle(false);
            break;
        case Make2D:
            switchStyle(true);
            break;
        case ToggleSound:
            toggleOption(soundOn, "Sound Option turned On", "Sound Option turned Off");
            break;
        case TogglePips:
            // The member says that the count is off, so the text for its true value is the one
            // that reports OFF.
            toggleOption(pipsOff, "PipCount turned OFF", "PipCount turned ON");
            break;
        case ToggleMatchLog:
            toggleOption(matchLogOn, "Auto-Matchlog Save turned ON", "Auto-Matchlog Save turned OFF");
            break;
        case ToggleAutoDone:
            toggleOption(autoDone,
                         "Auto-Done turned ON.  Warning! By selecting Auto-Done, you will lose the ability to undo "
                         "your moves.",
                         "Auto-Done turned OFF");
            break;
        case ToggleAutoBearOff:
            toggleOption(autoBearOff, "Auto-BearOff turned ON", "Auto-BearOff turned OFF");
            break;
        case ToggleHints:
            if (GetPlayerPermits(ownUserId) == 255 || hintsAllowed) {
                toggleOption(showHints, "HighLight turned ON", "HighLight turned OFF");
            } else {
                // Without the permission the switch still works for this session's display, but
                // there is no chat line and no saving.
                showHints = !showHints;
                Redraw();
            }
            break;
        case ToggleAutoRoll:
            toggleOption(autoRoll, "Auto-Roll turned ON", "Auto-Roll turned OFF");
            break;
        case NextStone1:
            stone1 = (stone1 + 1) % 6;
            break;
        case NextStone2:
            stone2 = (stone2 + 1) % 6;
            break;
        case NextFlatStone1:
            flatStone1 = (flatStone1 + 1) % 8;
            break;
        case NextFlatStone2:
            flatStone2 = (flatStone2 + 1) % 8;
            break;
        case NextFlatBoard:
            flatBoardColour = (flatBoardColour + 1) % 3;
            break;
        case NextBoard:
            boardColour = (boardColour + 1) % 3;
            break;
        }
        // The colour cases only step their index; saving and drawing are done here for all of
        // them. The toggles have done both already.
        if (a >= NextStone1) {
            Options_Write();
            Redraw();
        }
    };
    for (const StyleArea& s : kCommonBefore) {
        if (s.flat == flatBoard && s.area.contains(x, y)) {
            act(s.action);
            return;
        }
    }
    // The Resign, Double, answer and pause areas; none of them overlaps the areas around them.
    if (Do_MouseDown_Offers(x, y))
        return;
    for (const StyleArea& s : kCommonAfter) {
        if (s.flat == flatBoard && s.area.contains(x, y)) {
            act(s.action);
            return;
        }
    }

    const Area& roll = flatBoard ? kRollFlat : kRoll3D;
    switch (ownPhase) {
    case PhaseOpeningRoll:
        if (roll.contains(x, y) && (ownButtons & ButtonRoll) && ownPhase == PhaseOpeningRoll) {
            // The phase changes before the dice are asked for, so a second click on Roll cannot
            // ask again.
            ownPhase = PhaseOpeningRolled;
            setButtonBit(ButtonRoll, false);
            GetStoredRandomNumbers(TagOpening);
        }
        break;
    case PhaseBeforeRoll:
        if (roll.contains(x, y)) {
            setButtonBit(ButtonRoll, false);
            if (soundOn && diceRollSound)
                SoundStart(soundIds[0]);
            GetStoredRandomNumbers(TagRollButton);
            Redraw();
        }
        break;
    case PhaseMoving: {
        // Worked out anew on every click, because the previous click may have moved a checker and
        // changed which dice can still be played.
        highDieForced = CheckHighDice();
        bothDiceForced = CheckTwoDicePossible();
        bool endTheMove = false;
        const int place = flatBoard ? OnBoardClick_Flat(x, y) : OnBoardClick(x, y);
        if (place >= 1 && place <= 25) {
            // Once the move is complete, clicks on the board do nothing; it can only be undone or
            // ended.
            if (!FinishedMove_own()) {
                DoClickNMove(place, button);
                if (FinishedMove_own() && autoDone)
                    endTheMove = true;
                else if (ownBoard[0] == 15)
                    EndMove();
            }
        } else if ((flatBoard ? kUndoFlat : kUndo3D).contains(x, y)) {
            UndoMove();
        } else if (!flatBoard && kDone3D.contains(x, y) && FinishedMove_own()) {
            endTheMove = true;
        } else if ((flatBoard ? kDiceFlat : kDice3D).contains(x, y)) {
            // The dice serve two purposes: with the move finished they act as Done, which the flat
            // board has no button for; before that they swap the order of play and tell the other
            // side.
            if (FinishedMove_own()) {
                diceSwapped = false;
                endTheMove = true;
            } else {
                diceSwapped = !diceSwapped;
                Do_SendGameMsg(MSG_SWAPDICE, diceSwapped ? 1 : 0);
                Redraw();
            }
        }
        if (endTheMove) {
            // Under the no-hit rule, a move that leaves an opposing checker on the bar goes to
            // Do_HandleNoHit in place of the normal end.
            if (noHitRule && oppBoard[25] >= 1)
                Do_HandleNoHit();
            else
                EndMove();
        }
        // The flag suppresses the redraw of this one click and is then cleared.
        if (ownNoHitLoss)
            ownNoHitLoss = false;
        else
            Redraw();
        if (ownBoard[0] == 15)
            WinByBearOff();
        break;
    }
    case PhaseMatchStart:
        Do_MouseDown_MatchStart(x, y);
        break;
    default:
        break;
    }
}
