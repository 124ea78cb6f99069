// Points and checkers: every stack on the points, the bar and the trays in both styles, the
// point hot spots 101 to 125 and the highlighted number strips.
#include "BGBoardGeometry.h"
#include "BGPictureIndex.h"
#include "QVLGame.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Checker k (from 1, nearest the base) in rows of five; the third row takes the rest.
int stackRow(int k)
{
    // The division starts a new row after each fifth checker: k 5 gives 0, 6 gives 1 and 11 gives
    // 2. The cap keeps 15 and above in row 2, so the result can index the three entries of
    // kRowShift. Called with a stack's size, it gives the last row to paint.
    return std::min((k - 1) / 5, 2);
}

int stackPlace(int k)
{
    // Counts from 0 within the row: checker 7 is in row 1 at place 1. Since row 2 is open-ended,
    // checker 16 gets place 5.
    return k - 1 - 5 * stackRow(k);
}

} // namespace

// The picture members are set first because DrawOnePoint reads them; calling it alone paints with
// whatever the last full drawing chose.
void QVLGame::DrawAllPieces()
{
    // The seat-1 player's checkers have colour stone1 on every screen, the viewer's or not.
    const bool seatOne = std::abs(ownSeat) == 1;
    const int own = seatOne ? stone1 : stone2;
    const int opp = seatOne ? stone2 : stone1;
    myStonePic = bgPicture(checkerPicsA, own);
    myStoneTopPic = bgPicture(checkerPicsC, own);
    myStoneTrayPic = bgPicture(checkerPicsB, own);
    oppStonePic = bgPicture(checkerPicsA, opp);
    oppStoneTopPic = bgPicture(checkerPicsC, opp);
    oppStoneTrayPic = bgPicture(checkerPicsB, opp);
    for (int n = 0; n <= 25; ++n) {
        DrawOnePoint(n);
        // The highlight comes after the stack of the same point, so it lies on top where the two
        // overlap.
        if (canMoveToSlot[n])
            DrawSizePic(bgPicture(pointPics, boardColour, n), int(Slot_Number[n].x), int(Slot_Number[n].y));
    }
}

// Works like DrawAllPieces, but a single checker picture serves both the lower and the upper
// points, so no top pictures are set.
void QVLGame::DrawAllPieces_Flat()
{
    const bool seatOne = std::abs(ownSeat) == 1;
    const int own = seatOne ? flatStone1 : flatStone2;
    const int opp = seatOne ? flatStone2 : flatStone1;
    myStonePic = bgPicture(flatCheckerPics, own);
    myStoneTrayPic = bgPicture(flatCheckerSidePics, own);
    oppStonePic = bgPicture(flatCheckerPics, opp);
    oppStoneTrayPic = bgPicture(flatCheckerSidePics, opp);
    for (int n = 0; n <= 25; ++n) {
        DrawOnePoint_Flat(n);
        if (canMoveToSlot[n])
            DrawSizePic(bgPicture(flatPointPics, flatBoardColour, n), int(Slot_Number_Flat[n].x),
                        int(Slot_Number_Flat[n].y));
    }
}

namespace
{

// One stack on point n (1..24) of the 3D board: rows painted 0, 1, 2; within a row the checker
// highest on the screen first, so nearer checkers cover farther ones.
template <typename Draw> void stack3D(int n, int count, Draw draw)
{
    using namespace BGGeometry;
    for (int row = 0; row <= stackRow(count); ++row) {
        const int first = 5 * row + 1;
        // Rows 0 and 1 stop at five checkers. A stack of 7 paints 1 to 5, then 6 and 7.
        const int last = row < 2 ? std::min(count, 5 * row + 5) : count;
        if (n <= 12) {
            // On the lower points y shrinks as the place grows (338 at place 0, 214 at place 4 in
            // row 0), so counting down paints the highest checker first.
            for (int k = last; k >= first; --k) {
                const int j = stackPlace(k);
                draw(kPointX3D[n] + kLowerLean3D[n] * j - 2 * row, 338 - 31 * j - 9 * row, false);
            }
        } else {
            // On the upper points the base is at the top edge and y grows with the place, so
            // counting up gives the same far-to-near order.
            for (int k = first; k <= last; ++k) {
                const int j = stackPlace(k);
                draw(kPointX3D[n] + upperLean3D(n, j) - 2 * row, 27 + 29 * j + 7 * row, true);
            }
        }
    }
}

// Same rows and painting order as stack3D, with a fixed 34 pixel step and no lean. Each row is
// shifted right by kRowShift and 10 pixels away from the base, so the row beneath stays visible.
template <typename Draw> void stackFlat(int n, int count, Draw draw)
{
    static const int kRowShift[3] = {0, 3, 7};
    for (int row = 0; row <= stackRow(count); ++row) {
        const int first = 5 * row + 1;
        const int last = row < 2 ? std::min(count, 5 * row + 5) : count;
        const int x = int(Slot_Coord_Flat[n].x) + kRowShift[row];
        if (n <= 12) {
            for (int k = last; k >= first; --k)
                draw(x, 402 - 34 * stackPlace(k) - 10 * row);
        } else {
            for (int k = first; k <= last; ++k)
                draw(x, 36 + 34 * stackPlace(k) + 10 * row);
        }
    }
}

} // namespace

void QVLGame::DrawOnePoint(int n)
{
    if (n < 0 || n > 25)
        return;
    const int mine = ownBoard[n];
    // Only a seated player who is moving can pick up a checker, and only where one of his own
    // stands. Borne-off checkers (n 0) get no hot spot; the bar gets 125.
    if (mine > 0 && ownSeat >= 0 && n >= 1 && ownPhase == PhaseMoving) {
        const BGSlotRect& r = Slot_Coord[n];
        DefineHotSpot(100 + n, int(r.x), int(r.y), int(r.w), int(r.h), 100 + n);
    }
    if (mine > 0) {
        if (n == 0) {
            for (int k = 1; k <= mine; ++k)
                DrawSizePic(myStoneTrayPic, 676 + int(1.55 * k + 0.5), 198 + 7 * (k - 1));
        } else if (n == 25) {
            // Past the fifth, further rows lie a little lower and to the left, so that every
            // checker on the bar stays on the board.
            for (int k = mine; k >= 1; --k) {
                // Checker 5 lies at y 5; checker 6 starts row 1 at x 343, y 130.
                const int row = stackRow(k);
                DrawSizePic(myStonePic, 345 - 2 * row, 121 - 29 * stackPlace(k) + 9 * row);
            }
        } else {
            stack3D(n, mine, [this](int x, int y, bool top) { DrawSizePic(top ? myStoneTopPic : myStonePic, x, y); });
        }
    }
    // The other side counts from its own end, so n 0 shows its bar (index 25) and n 25 its
    // borne-off checkers (index 0).
    const int theirs = oppBoard[25 - n];
    if (theirs > 0) {
        if (n == 0) {
            for (int k = 1; k <= theirs; ++k)
                DrawSizePic(oppStonePic, 345, 216 + 29 * (k - 1));
        } else if (n == 25) {
            for (int k = 1; k <= theirs; ++k)
                DrawSizePic(oppStoneTrayPic, 648 + int(1.2 * k + 0.5), 45 + 6 * (k - 1));
        } else {
            stack3D(n, theirs,
                    [this](int x, int y, bool top) { DrawSizePic(top ? oppStoneTopPic : oppStonePic, x, y); });
        }
    }
}

// Uses the same numbering, hot spot ids and conditions as DrawOnePoint, with the flat board's
// rectangles and positions.
void QVLGame::DrawOnePoint_Flat(int n)
{
    if (n < 0 || n > 25)
        return;
    const int mine = ownBoard[n];
    if (mine > 0 && ownSeat >= 0 && n >= 1 && ownPhase == PhaseMoving) {
        const BGSlotRect& r = Slot_Coord_Flat[n];
        DefineHotSpot(100 + n, int(r.x), int(r.y), int(r.w), int(r.h), 100 + n);
    }
    if (mine > 0) {
        if (n == 0) {
            // The own tray fills upwards from y 383, the other side's downwards from y 85, 7
            // pixels a checker.
            for (int k = 1; k <= mine; ++k)
                DrawSizePic(myStoneTrayPic, 580, 383 - 7 * (k - 1));
        } else if (n == 25) {
            for (int k = mine; k >= 1; --k)
                DrawSizePic(myStonePic, 288 - 2 * stackRow(k), 207 - 34 * k + stackRow(k));
        } else {
            stackFlat(n, mine, [this](int x, int y) { DrawSizePic(myStonePic, x, y); });
        }
    }
    const int theirs = oppBoard[25 - n];
    if (theirs > 0) {
        if (n == 0) {
            for (int k = 1; k <= theirs; ++k)
                DrawSizePic(oppStonePic, 288 - 2 * stackRow(k), 207 + 34 * k + stackRow(k));
        } else if (n == 25) {
            for (int k = 1; k <= theirs; ++k)
                DrawSizePic(oppStoneTrayPic, 580, 85 + 7 * (k - 1));
        } else {
            stackFlat(n, theirs, [this](int x, int y) { DrawSizePic(oppStonePic, x, y); });
        }
    }
}
