// Dice and cube in both styles, with the own dice's hot spot 26 and the cube's hot spot 15.
// Drawing a double completes its second pair of dice; nothing else changes state.
#include "BGPictureIndex.h"
#include "QVLGame.h"

#include <cstdlib>

namespace
{

// Turns signed dice values and the cube's exponent into pictures and hot spots, for the 3D board
// and for the flat one. Both dice methods pick a picture set from the seat, treat the opening roll
// as one die per side, and otherwise pass four values through sideDice, which decides what a
// side's two slots show. Completing a double writes the own pair back through setrealdice, while
// oppDice is filled in place. The cube methods read the exponent, the owner and the phase.
struct Slot {
    int x;
    int y;
};

// Left and right dice slots of each side.
const Slot kOwnSlots3D[2] = {{467, 157}, {549, 157}};
const Slot kOppSlots3D[2] = {{159, 157}, {239, 157}};
const Slot kOwnSlotsFlat[2] = {{400, 220}, {480, 220}};
const Slot kOppSlotsFlat[2] = {{130, 220}, {210, 220}};

bool inDieRange(int v)
{
    // The sign carries the state: a negative value is a die already used, 0 is no die, so -4 is a
    // used four.
    return v >= -6 && v <= 6;
}

// What one slot shows: a face (value 1..6), its half-used face, the used die (value 0) or nothing.
struct DieShown {
    int value = -1; // -1 nothing
    bool half = false;
};

// The two slots of one side. `dice` are the side's four plain values; `left` is the index (0 or
// 1) of the die that goes to the left slot. A double whose third die is 0 gets its second pair.
void sideDice(int dice[4], int left, DieShown shown[2])
{
    // One bad value leaves both slots at -1, so the side shows no dice and its array stays
    // untouched.
    for (int i = 0; i < 4; ++i)
        if (!inDieRange(dice[i]))
            return;
    // Absolute values are compared because a played die turns negative: {-3, 3} is still a double.
    // The test for 0 keeps two empty dice from counting as one.
    const bool isDouble = dice[0] != 0 && std::abs(dice[0]) == std::abs(dice[1]);
    if (isDouble) {
        // The second pair is filled in as unused dice, so it is positive even if the first pair is
        // already partly played.
        if (dice[2] == 0)
            dice[2] = dice[3] = std::abs(dice[0]);
        // Four dice share two slots, so only the number of used ones matters, not which. With {-3,
        // -3, 3, 3} the count is 2 and both slots show the half-used three.
        int used = 0;
        for (int i = 0; i < 4; ++i)
            used += dice[i] < 0;
        const int v = std::abs(dice[0]);
        // Used dice, left slot then right: 0 both whole, 1 left half, 2 both half, 3 left gone
        // and right half, 4 both gone.
        static const DieShown kTable[5][2] = {{{1, false}, {1, false}},
                                              {{1, true}, {1, false}},
                                              {{1, true}, {1, true}},
                                              {{0, false}, {1, true}},
                                              {{0, false}, {0, false}}};
        // A 1 in the table only means "show the face" and is replaced by v; a 0 stays 0 and
        // selects the used die.
        for (int s = 0; s < 2; ++s)
            shown[s] = {kTable[used][s].value ? v : 0, kTable[used][s].half};
        return;
    }
    // Dice 2 and 3 play no part here. With {-5, 2} and left 0, the left slot shows the used die
    // and the right one a 2; a die of 0 leaves its slot empty.
    const int order[2] = {left, 1 - left};
    for (int s = 0; s < 2; ++s) {
        const int d = dice[order[s]];
        if (d != 0)
            shown[s] = {d > 0 ? d : 0, false};
    }
}

} // namespace

void QVLGame::DrawDice()
{
    const int ownSet = std::abs(ownSeat) == 1 ? 0 : 1;
    const int oppSet = 1 - ownSet;
    const int a = std::abs(getrealdice(0));
    const int b = std::abs(getrealdice(1));
    // The larger die goes left, or the smaller one when diceSwapped is set. Because a and b are
    // absolute, playing a die does not make the two change places.
    const int left = diceSwapped ? (a <= b ? 0 : 1) : (a >= b ? 0 : 1);
    auto face = [this](int family, int set, const DieShown& d) {
        // Each set holds seven pictures, the used die and then faces 1 to 6, so set 1 with value 3
        // is picture 10. Half-used faces lie two families further on.
        return d.value < 0 || d.value > 6
                   ? QPixmap()
                   : bgPicture(diePics[family + (d.half ? 2 : 0)], boardColour, 7 * set + d.value);
    };
    // A die out of range or an unknown board colour draws nothing at all.
    auto draw = [this](const QPixmap& picture, const Slot& slot) {
        if (!picture.isNull())
            DrawSizePic(picture, slot.x, slot.y);
    };

    // Each side has thrown a single die at this point, so only its left slot is used. A match
    // against a bot skips this case and takes the normal path below.
    if ((ownPhase == PhaseOpeningRoll || ownPhase == PhaseOpeningRolled) && !botMatch) {
        const int own = getrealdice(0);
        if (own > 0 && own <= 6) {
            draw(face(0, ownSet, {own, false}), kOwnSlots3D[0]);
            // A negative seat is a watcher, who sees the die but cannot click it.
            if (ownSeat >= 0)
                DefineHotSpot(26, 467, 157, 133, 53, 26);
        }
        if (oppDice[0] >= 1)
            draw(face(1, oppSet, {oppDice[0], false}), kOppSlots3D[0]);
        return;
    }

    int dice[4];
    for (int i = 0; i < 4; ++i)
        dice[i] = getrealdice(i);
    DieShown shown[2];
    sideDice(dice, left, shown);
    // sideDice worked on a copy, so a completed second pair has to be stored, or the game would
    // not know of the two extra dice. Unchanged dice are not written.
    for (int i = 2; i < 4; ++i)
        if (dice[i] != getrealdice(i))
            setrealdice(i, dice[i]);
    for (int s = 0; s < 2; ++s)
        draw(face(0, ownSet, shown[s]), kOwnSlots3D[s]);
    // In these three phases a question box is open with its own Accept and Reject hot spots, so
    // the dice take no clicks. Otherwise one area from x 467 to 600 covers both slots.
    if (ownSeat >= 0 && ownPhase != PhaseAnswerResign && ownPhase != PhaseAnswerDouble &&
        ownPhase != PhaseAnswerTimeout)
        DefineHotSpot(26, 467, 157, 133, 53, 26);

    DieShown theirs[2];
    sideDice(oppDice, left, theirs);
    for (int s = 0; s < 2; ++s)
        draw(face(1, oppSet, theirs[s]), kOppSlots3D[s]);
}

void QVLGame::DrawDice_Flat()
{
    const int ownSet = std::abs(ownSeat) == 1 ? 0 : 1;
    const int oppSet = 1 - ownSet;
    const int a = std::abs(getrealdice(0));
    const int b = std::abs(getrealdice(1));
    const int left = diceSwapped ? (a <= b ? 0 : 1) : (a >= b ? 0 : 1);
    // The flat style has no half-used faces: such a die is its normal face at three quarters of
    // the size, measured on the first picture and rounded down, so 50 would become 37.
    const int halfWidth = int(PicWidth(flatDiePics[0][0]) * 0.75);
    const int halfHeight = int(PicHeight(flatDiePics[0][0]) * 0.75);
    auto draw = [&](int set, const DieShown& d, const Slot& slot) {
        const QPixmap picture = d.value < 0 ? QPixmap() : bgPicture(flatDiePics, set, d.value);
        if (picture.isNull())
            return;
        if (d.half)
            DrawSizePic2(picture, slot.x, slot.y, halfWidth, halfHeight);
        else
            DrawSizePic(picture, slot.x, slot.y);
    };

    if (ownPhase == PhaseOpeningRoll || ownPhase == PhaseOpeningRolled) {
        const int own = getrealdice(0);
        if (own > 0 && own <= 6) {
            draw(ownSet, {own, false}, kOwnSlotsFlat[0]);
            if (ownSeat >= 0)
                DefineHotSpot(26, 438, 220, 42, 38, 26);
        }
        if (oppDice[0] >= 1)
            draw(oppSet, {oppDice[0], false}, kOppSlotsFlat[0]);
        return;
    }

    int dice[4];
    for (int i = 0; i < 4; ++i)
        dice[i] = getrealdice(i);
    DieShown shown[2];
    sideDice(dice, left, shown);
    for (int i = 2; i < 4; ++i)
        if (dice[i] != getrealdice(i))
            setrealdice(i, dice[i]);
    for (int s = 0; s < 2; ++s)
        draw(ownSet, shown[s], kOwnSlotsFlat[s]);
    if (ownSeat >= 0 && ownPhase != PhaseAnswerResign && ownPhase != PhaseAnswerDouble &&
        ownPhase != PhaseAnswerTimeout)
        DefineHotSpot(26, 428, 220, 52, 38, 26);

    DieShown theirs[2];
    sideDice(oppDice, left, theirs);
    for (int s = 0; s < 2; ++s)
        draw(oppSet, theirs[s], kOppSlotsFlat[s]);
}

void QVLGame::DrawCube()
{
    const int e = cubeExponent;
    // Beyond this check e - 1 runs from 0 to 5, the index range of the value pictures.
    if (e < 0 || e > 6)
        return;
    if (e == 0) {
        const QPixmap cube = bgPicture(cubePics, boardColour);
        DrawSizePic(cube, 665, 150);
        if (ownSeat >= 0 && ownPhase == PhaseBeforeRoll)
            DefineHotSpot(15, 665, 150, PicWidth(cube), PicHeight(cube), 15);
    } else if (cubeOwner != 0) {
        // A cube with a nonzero owner is drawn small and gets no hot spot.
        DrawSizePic(bgPicture(cubeValueSmallPics, e - 1, boardColour), boardColour == 0 ? 642 : 639, 12);
    } else {
        const QPixmap cube = bgPicture(cubeValuePics, e - 1, boardColour);
        DrawSizePic(cube, 696, 333);
        // At exponent 6 the cube is still drawn but no longer clickable, as there is no picture
        // for a further double.
        if (ownSeat >= 0 && ownPhase == PhaseBeforeRoll && e <= 5)
            DefineHotSpot(15, 696, 333, PicWidth(cube), PicHeight(cube), 15);
    }
}

void QVLGame::DrawCube_Flat()
{
    const int e = cubeExponent;
    if (e < 0 || e > 6)
        return;
    if (e == 0) {
        DrawSizePic(flatCubePic, 580, 213);
        if (ownSeat >= 0 && ownPhase == PhaseBeforeRoll)
            DefineHotSpot(15, 580, 213, PicWidth(flatCubePic), PicHeight(flatCubePic), 15);
    } else if (cubeOwner != 0) {
        DrawSizePic(flatCubeValueSmallPics[e - 1][0], 580, 32);
    } else {
        DrawSizePic(flatCubeValuePics[e - 1][0], 580, 400);
        // As on the 3D board, a click on the cube counts only for a seated player before the roll
        // and up to exponent 5.
        if (ownSeat >= 0 && ownPhase == PhaseBeforeRoll && e <= 5)
            DefineHotSpot(15, 580, 400, PicWidth(flatCubePic), PicHeight(flatCubePic), 15);
    }
}
