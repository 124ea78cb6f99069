// The side panels of both styles: names, pips, scores and match length, the checker colours and
// icons, the action and style buttons, the option boxes and the table's settings block, with the
// hot spots of the buttons and boxes. Nothing here changes game state.
#include "BGHotSpots.h"
#include "BGPictureIndex.h"
#include "QVLGame.h"

namespace
{

// Draws what surrounds the board, for the 3D style and the flat style, and defines the hot spots
// that make it clickable. Each panel method goes from the text lines to the checkers and icons,
// the buttons and the option boxes, with the settings block on the way. Colour, font and pen width
// are shared state on the game object, so a step inherits what the one before it left, and several
// lines exist only to put them back. Buttons go through drawButton, which ties a hot spot to a
// button that is really drawn.
const int kWhite = 0xFFFFFF;
const int kBlack = 0x000000;
const int kGrey = 0x808080;
// Colours hold blue in the high byte and red in the low one: this one is red 0x00, green 0x69,
// blue 0x46, and 0x00FFFF below is full green and red, which gives yellow.
const int kDarkGreen = 0x466900;
const int kToAct = 0x00FFFF; // yellow: the nick and lines of the side whose turn it is
const QString kVerdana = QStringLiteral("Verdana");

// Indexes into the game's picture arrays.
enum { BoxEmpty = 0, BoxTicked = 1, BoxGrey = 2 };
// These index actionButtonPics, while the box states above index panelIconPics. The values must
// match the order of the pictures in those arrays.
enum { ResignPic = 0, UndoPic = 1, RollPic = 2 };
// Together with the two style switches below, these fill indexes 0 to 7 of boardButtonPics. The
// stones have their 3D pictures first, but the board button has its flat one first.
enum { Stone1Pic3D = 0, Stone2Pic3D = 1, Stone1PicFlat = 2, Stone2PicFlat = 3, BoardPicFlat = 4, BoardPic3D = 5 };
enum { Make2DPic = 6, Make3DPic = 7 };

// One side's lines: the nick, then (unless hidden) the pips, then the score.
struct SideLines {
    int nickY, pipsY, scoreY;
};

// The phases in which a side has to act: roll for the opening, roll, or move.
bool toAct(int phase)
{
    // Answering a double or a resignation does not count here, although the clock strip treats
    // those phases as a turn, so the nick stays white then.
    return phase == PhaseOpeningRoll || phase == PhaseBeforeRoll || phase == PhaseMoving;
}

} // namespace

// The option a box shows, by hot-spot id.
static bool optionOn(const QVLGame& g, BGHotSpot::Id id)
{
    // An id without a case shows an empty box whatever its setting, so a new option box needs a
    // line here as well.
    switch (id) {
    case BGHotSpot::Sound:
        return g.soundOn;
    case BGHotSpot::MatchLog:
        return g.matchLogOn;
    case BGHotSpot::AutoDone:
        return g.autoDone;
    case BGHotSpot::AutoBear:
        return g.autoBearOff;
    case BGHotSpot::AutoRoll:
        return g.autoRoll;
    case BGHotSpot::HighLight:
        return g.showHints;
    case BGHotSpot::CountOff:
        // The box is ticked when the pips are hidden, not when they are shown.
        return g.pipsOff;
    default:
        return false;
    }
}

void QVLGame::DrawPanels()
{
    // Callers may use this method for either style; it hands over when the flat board is on.
    if (flatBoard) {
        DrawPanels_Flat();
        return;
    }
    SetForegroundColor(kWhite);
    SetFont(kVerdana, 12, true, false, false);
    const int ownScore = getrealscore(0);
    const int oppScore = getrealscore(1);
    const int length = getrealmatchlength();
    // Without a name the side's whole block is left out, pips and score included.
    if (playerNames[0]) {
        SetForegroundColor(toAct(ownPhase) ? kToAct : kWhite);
        DrawSizeStringCentered(QString::fromUtf8(playerNames[0]), 579, 435, 116);
        // calcpips counts the sides the other way round from playerNames and getrealscore: the own
        // pips are calcpips(1), the own score is getrealscore(0). Hiding the pips leaves a gap, as
        // the score keeps its line.
        if (!pipsOff)
            DrawSizeStringCentered(QStringLiteral("Pips : %1").arg(calcpips(1)), 579, 449, 116);
        DrawSizeStringCentered(QStringLiteral("Score : %1").arg(ownScore), 579, 461, 116);
    }
    if (playerNames[1]) {
        SetForegroundColor(toAct(oppPhase) ? kToAct : kWhite);
        DrawSizeStringCentered(QString::fromUtf8(playerNames[1]), 77, 435, 116);
        if (!pipsOff)
            DrawSizeStringCentered(QStringLiteral("Pips : %1").arg(calcpips(0)), 77, 449, 116);
        DrawSizeStringCentered(QStringLiteral("Score : %1").arg(oppScore), 77, 461, 116);
    }
    SetForegroundColor(kWhite);
    // A length of 0 means none is set yet. Seat 2 then reads that the opponent is setting it,
    // while seat 1, or someone watching from it (-1), sees the number 0.
    if (ownSeat != 1 && ownSeat != -1 && length == 0) {
        DrawSizeStringCentered(QStringLiteral("Opponent"), 312, 433, 151);
        DrawSizeStringCentered(QStringLiteral("Setting"), 312, 451, 151);
        DrawSizeStringCentered(QStringLiteral("Match Length"), 312, 463, 151);
    } else {
        DrawSizeStringCentered(QStringLiteral("Match Length"), 312, 447, 151);
        DrawSizeStringCentered(QString::number(length), 312, 461, 151);
    }

    // The sign only marks a watcher, so -1 shows the same colours as seat 1. The own checker and
    // icon go to the right, the other side's to the left.
    const bool seatOne = qAbs(ownSeat) == 1;
    const QPixmap seat1Stone = bgPicture(checkerPicsC, stone1);
    const QPixmap seat2Stone = bgPicture(checkerPicsC, stone2);
    DrawSizePic(seatOne ? seat1Stone : seat2Stone, 725, 425);
    DrawSizePic(playerIcons[seatOne ? 1 : 2], 765, 411);
    DrawSizePic(seatOne ? seat2Stone : seat1Stone, 8, 425);
    DrawSizePic(playerIcons[seatOne ? 2 : 1], 42, 411);

    DrawButtons();

    SetFont(kVerdana, 9, true, false, false);
    SetForegroundColor(kBlack);
    // Either the permit value 255 or the table's hintsAllowed makes the highlight option usable.
    const bool highlightAvailable = GetPlayerPermits(ownUserId) == 255 || hintsAllowed;
    for (const BGHotSpot::OptionBox& box : BGHotSpot::kOptionBoxes) {
        // This box is drawn at the end of the method, after the settings block.
        if (box.id == BGHotSpot::CountOff)
            continue;
        // The unavailable option stays visible in grey but gets no hot spot. Black must be set
        // again, because the labels after it rely on the colour in force.
        if (box.id == BGHotSpot::HighLight && !highlightAvailable) {
            DrawSizePic(panelIconPics[BoxGrey], box.x3D, box.y3D);
            SetForegroundColor(kGrey);
            DrawSizeString(QString::fromLatin1(box.label), box.x3D + 12, box.y3D + 3, 200);
            SetForegroundColor(kBlack);
            continue;
        }
        const QPixmap& pic = panelIconPics[optionOn(*this, box.id) ? BoxTicked : BoxEmpty];
        DrawSizePic(pic, box.x3D, box.y3D);
        DrawSizeString(QString::fromLatin1(box.label), box.x3D + 12, box.y3D + 3, 200);
        // The clickable area is wider than the box picture by extra3D, so that it reaches over the
        // label, which starts 12 units from the box's left edge.
        DefineHotSpot(box.id, box.x3D, box.y3D, PicWidth(pic) + box.extra3D, PicHeight(pic), box.id);
    }

    // Bit 0x100 of the lobby type marks a rated table.
    const bool rated = (lobbyType() & 0x100) != 0;
    // The block appears only if it has at least one line to show; otherwise the background stays
    // as it is.
    if (moveTimerOn || botMatch || noHitRule || rated) {
        SetPenSize(1);
        SetForegroundColor(kDarkGreen);
        FillSizeRectangle(1, 99, 52, 36);
        SetForegroundColor(kWhite);
        DrawSizeRectangle(1, 99, 52, 36);
        // The thin pen was for the outline only; 2 is the width DrawBG set.
        SetPenSize(2);
        if (moveTimerOn)
            DrawSizeString(QStringLiteral("Timer On"), 4, 101, 200);
        if (botMatch)
            DrawSizeString(QStringLiteral("Bot Play"), 4, 111, 200);
        if (noHitRule)
            DrawSizeString(QStringLiteral("No Hit"), 4, 111, 200);
        if (rated)
            DrawSizeString(QStringLiteral("Rated"), 4, 122, 200);
        // The texts above were white, and the label of the last box needs black.
        SetForegroundColor(kBlack);
    }

    // The loop above skips this box by its id, but here it is found by position. The entry at
    // index 6 of kOptionBoxes must therefore stay CountOff, or that box would vanish and another
    // be drawn twice.
    const BGHotSpot::OptionBox& countOff = BGHotSpot::kOptionBoxes[6];
    const QPixmap& countPic = panelIconPics[pipsOff ? BoxTicked : BoxEmpty];
    DrawSizePic(countPic, countOff.x3D, countOff.y3D);
    DrawSizeString(QString::fromLatin1(countOff.label), countOff.x3D + 12, countOff.y3D + 3, 200);
    DefineHotSpot(countOff.id, countOff.x3D, countOff.y3D, PicWidth(countPic) + countOff.extra3D, PicHeight(countPic),
                  countOff.id);
    SetFont(kVerdana, 10, true, false, false);
}

void QVLGame::DrawPanels_Flat()
{
    SetForegroundColor(kWhite);
    const int length = getrealmatchlength();
    const SideLines own = {418, 430, 442};
    const SideLines opp = {43, 55, 67};
    // Side 0 is the own one, at the bottom of the right-hand column, and side 1 the opponent, at
    // the top.
    for (int side = 0; side < 2; ++side) {
        const char* nick = playerNames[side];
        if (!nick)
            continue;
        const SideLines& at = side == 0 ? own : opp;
        SetForegroundColor(toAct(side == 0 ? ownPhase : oppPhase) ? kToAct : kWhite);
        SetFont(kVerdana, 10, true, false, false);
        DrawSizeStringCentered(QString::fromUtf8(nick), 662, at.nickY, 116);
        SetFont(kVerdana, 11, true, false, false);
        // The side index is turned round for calcpips, as on the 3D board: side 0 asks for
        // calcpips(1).
        if (!pipsOff)
            DrawSizeStringCentered(QStringLiteral("Pips : %1").arg(calcpips(side == 0 ? 1 : 0)), 662, at.pipsY, 116);
        DrawSizeStringCentered(QStringLiteral("Score : %1").arg(getrealscore(side)), 662, at.scoreY, 116);
    }
    SetForegroundColor(kWhite);
    // The centre lines keep the font last set: the opponent's (Verdana 11) or else Verdana 10.
    if (!playerNames[1])
        SetFont(kVerdana, 10, true, false, false);
    // The same rule as on the 3D board: only a seat other than 1 is told that the opponent is
    // still setting the length.
    if (ownSeat != 1 && ownSeat != -1 && length == 0) {
        DrawSizeStringCentered(QStringLiteral("Opponent"), 662, 232, 116);
        DrawSizeStringCentered(QStringLiteral("Setting"), 662, 244, 116);
        DrawSizeStringCentered(QStringLiteral("Match Length"), 662, 254, 116);
    } else {
        DrawSizeStringCentered(QStringLiteral("Match Length"), 662, 229, 116);
        DrawSizeStringCentered(QString::number(length), 662, 241, 116);
    }

    const bool rated = (lobbyType() & 0x100) != 0;
    if (moveTimerOn || botMatch || noHitRule || rated) {
        SetPenSize(1);
        SetForegroundColor(kDarkGreen);
        // The texts are centred on this box: a column from 662 that is 114 wide has its middle at
        // 719, as does a box from 689 that is 60 wide.
        FillSizeRectangle(689, 343, 60, 42);
        SetForegroundColor(kWhite);
        DrawSizeRectangle(689, 343, 60, 42);
        SetPenSize(2);
        if (moveTimerOn)
            DrawSizeStringCentered(QStringLiteral("Timer On"), 662, 359, 114);
        if (botMatch)
            DrawSizeStringCentered(QStringLiteral("Bot Play"), 662, 371, 114);
        if (noHitRule)
            DrawSizeStringCentered(QStringLiteral("No Hit"), 662, 371, 114);
        if (rated)
            DrawSizeStringCentered(QStringLiteral("Rated"), 662, 383, 114);
    }

    // The seat picks the colours as in the 3D panel, but the checkers come from flatCheckerPics
    // through flatStone1 and flatStone2, a separate choice of colours.
    const bool seatOne = qAbs(ownSeat) == 1;
    const QPixmap seat1Stone = bgPicture(flatCheckerPics, flatStone1);
    const QPixmap seat2Stone = bgPicture(flatCheckerPics, flatStone2);
    DrawSizePic(seatOne ? seat1Stone : seat2Stone, 751, 359);
    DrawSizePic(playerIcons[seatOne ? 1 : 2], 757, 339);
    DrawSizePic(seatOne ? seat2Stone : seat1Stone, 652, 359);
    DrawSizePic(playerIcons[seatOne ? 2 : 1], 658, 339);

    DrawButtons_Flat();

    SetFont(kVerdana, 9, true, false, false);
    SetForegroundColor(kBlack);
    const bool highlightAvailable = GetPlayerPermits(ownUserId) == 255 || hintsAllowed;
    for (const BGHotSpot::OptionBox& box : BGHotSpot::kOptionBoxes) {
        // Here an unavailable highlight option is left out altogether instead of being greyed.
        // CountOff needs no special place and is drawn in this loop with the others.
        if (box.id == BGHotSpot::HighLight && !highlightAvailable)
            continue;
        const QPixmap& pic = panelIconPics[optionOn(*this, box.id) ? BoxTicked : BoxEmpty];
        DrawSizePic(pic, box.xFlat, box.yFlat);
        DrawSizeString(QString::fromLatin1(box.label), box.xFlat + 12, box.yFlat + 3, 200);
        DefineHotSpot(box.id, box.xFlat, box.yFlat, PicWidth(pic) + box.extraFlat, PicHeight(pic), box.id);
    }
    // Later steps that set no font of their own draw with this one.
    SetFont(kVerdana, 10, true, false, false);
}

namespace
{

// One button: drawn when shown, its hot spot only when clickable.
void drawButton(QVLGame& g, const QPixmap& pic, int x, int y, BGHotSpot::Id id, bool shown, bool clickable)
{
    // Returning here also skips the hot spot, so a hidden button cannot be clicked: MainDraw has
    // already removed the one from the last redraw.
    if (!shown)
        return;
    g.DrawSizePic(pic, x, y);
    if (clickable)
        g.DefineHotSpot(id, x, y, g.PicWidth(pic), g.PicHeight(pic), id);
}

} // namespace

// The bit alone is also set while the other side sets the match length or while an own double
// waits; Roll shows only where a click on it rolls.
bool QVLGame::rollShown() const
{
    // With ownButtons at 0x68, for example, the bits for Resign, Undo and Roll are all set, yet
    // Roll stays hidden while the phase is PhaseMoving.
    return (ownButtons & 0x08) && (ownPhase == PhaseOpeningRoll || ownPhase == PhaseBeforeRoll);
}

// Resign goes with the match's end on both sides, whatever bits the winner's side still holds.
void QVLGame::DrawButtons()
{
    using namespace BGHotSpot;
    // A watcher sees the same action buttons as a player, but none of them gets a hot spot.
    const bool player = ownSeat >= 0;
    // Three conditions must hold: the bit is set, the match is not over, and, if resigning is
    // limited to the time before the roll, the phase is PhaseBeforeRoll.
    const bool resignShown =
        (ownButtons & 0x40) && ownPhase != PhaseMatchOver && (resignBeforeRollOnly == 0 || ownPhase == PhaseBeforeRoll);
    // In PhaseLocked the button remains visible but takes no click.
    drawButton(*this, actionButtonPics[ResignPic], kResignButton.x3D, kResignButton.y3D, Resign, resignShown,
               player && ownPhase != PhaseLocked);
    drawButton(*this, actionButtonPics[UndoPic], kUndoButton.x3D, kUndoButton.y3D, Undo, ownButtons & 0x20, player);
    drawButton(*this, actionButtonPics[RollPic], kRollButton.x3D, kRollButton.y3D, Roll, rollShown(), player);
    // From here on the buttons concern only the look of the board, so they are shown in each phase
    // and watchers can click them too.
    drawButton(*this, boardButtonPics[Stone1Pic3D], kStone1Button.x3D, kStone1Button.y3D, Stone1, true, true);
    drawButton(*this, boardButtonPics[Stone2Pic3D], kStone2Button.x3D, kStone2Button.y3D, Stone2, true, true);
    drawButton(*this, boardButtonPics[BoardPic3D], kBoardButton.x3D, kBoardButton.y3D, Board, true, true);
    drawButton(*this, boardButtonPics[Make2DPic], kMake2DButton.x3D, kMake2DButton.y3D, Make2D, true, true);
}

void QVLGame::DrawButtons_Flat()
{
    using namespace BGHotSpot;
    const bool player = ownSeat >= 0;
    // The flat board takes its limit from the clocks: with the match clock or the move timer on,
    // Resign shows only before the roll; with both off, the bit is enough until the match is over.
    const bool resignShown = (ownButtons & 0x40) && ownPhase != PhaseMatchOver &&
                             ((!matchClockOn && !moveTimerOn) || ownPhase == PhaseBeforeRoll);
    drawButton(*this, actionButtonPics[ResignPic], kResignButton.xFlat, kResignButton.yFlat, Resign, resignShown,
               player && ownPhase != PhaseLocked);
    drawButton(*this, actionButtonPics[UndoPic], kUndoButton.xFlat, kUndoButton.yFlat, Undo, ownButtons & 0x20, player);
    drawButton(*this, actionButtonPics[RollPic], kRollButton.xFlat, kRollButton.yFlat, Roll, rollShown(), player);
    drawButton(*this, boardButtonPics[Stone1PicFlat], kStone1Button.xFlat, kStone1Button.yFlat, Stone1, true, true);
    drawButton(*this, boardButtonPics[Stone2PicFlat], kStone2Button.xFlat, kStone2Button.yFlat, Stone2, true, true);
    drawButton(*this, boardButtonPics[BoardPicFlat], kBoardButton.xFlat, kBoardButton.yFlat, Board, true, true);
    // Each style offers the switch to the other one, so the last button is the only one whose id
    // differs between the two methods.
    drawButton(*this, boardButtonPics[Make3DPic], kMake3DButton.xFlat, kMake3DButton.yFlat, Make3D, true, true);
}
