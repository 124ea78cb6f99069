// The board drawing frame: the full redraw, the order of its steps by phase, the board
// background, the scaled drawing family and the highlight pictures.
#include "BGPictureIndex.h"
#include "QVLGame.h"

#include <QImage>

#include <cstdio>

// Redraws the whole board in the current style and rebuilds its hot spots. MainDraw drops the old
// hot spots first, the drawing steps define new ones as they go, and CheckHotSpot runs once they
// are complete. Both styles paint background, checkers, panels, dice and cube in that order, with
// messages and boxes last so that they lie on top. The scaled drawing methods at the end turn
// board units into canvas pixels for these steps.
void QVLGame::MainDraw()
{
    RemoveAllHotSpots();
    if (flatBoard)
        MainDraw2_Flat();
    else
        MainDraw2();
    CheckHotSpot();
}

void QVLGame::MainDraw2()
{
    SetBackgroundColor(0xFFFFFF);
    // A white band with a black strip inside it, 2 units in at the sides and 4 at top and bottom.
    // It wipes the last clock texts; if no side is to move, DrawTimer adds nothing and the strip
    // stays black.
    if (matchClockOn) {
        SetForegroundColor(0xFFFFFF);
        FillSizeRectangle(0, 479, 788, 35);
        SetForegroundColor(0x000000);
        FillSizeRectangle(2, 483, 784, 27);
    }
    DrawBG();
    DrawAllPieces();
    DrawPanels();
    if (ownPhase != PhaseIdle)
        DrawDice();
    DrawCube();
    // Only a seated player gets the opening options; a watcher's negative seat skips them.
    if (ownPhase == PhaseMatchStart && ownSeat >= 0) {
        DrawOpeningOptions();
        UpdateScreen();
    }
    DrawMessageOverlays();
}

void QVLGame::MainDraw2_Flat()
{
    SetBackgroundColor(0xFFFFFF);
    // The same band as under the 3D board, 11 units higher and 5 wider.
    if (matchClockOn) {
        SetForegroundColor(0xFFFFFF);
        FillSizeRectangle(0, 468, 793, 35);
        SetForegroundColor(0x000000);
        FillSizeRectangle(2, 472, 789, 27);
    }
    DrawBG_Flat();
    DrawAllPieces_Flat();
    DrawPanels_Flat();
    if (ownPhase != PhaseIdle)
        DrawDice_Flat();
    DrawCube_Flat();
    if (ownPhase == PhaseMatchStart && ownSeat >= 0) {
        DrawOpeningOptions();
        UpdateScreen();
    }
    DrawMessageOverlays();
}

// Board messages, pause panels and the question or waiting box of the phase, over either board.
void QVLGame::DrawMessageOverlays()
{
    DrawMessages();
    DrawPausePanels();
    // The phase picks at most one question here and at most one waiting box below, drawn over the
    // messages and pause panels.
    if (ownPhase == PhaseAnswerResign)
        MsgBox4(QStringLiteral("Your opponent offered to"),
                gamePoints == 1 ? QStringLiteral("resign for 1 point. ")
                                : QStringLiteral("resign for %1 points. ").arg(gamePoints));
    else if (ownPhase == PhaseAnswerDouble)
        MsgBox4(QStringLiteral("Your opponent doubled"), QString());
    else if (ownPhase == PhaseAnswerTimeout)
        MsgBox4(QStringLiteral("Your opponent has frozen"), QStringLiteral("Take Win?"));
    if (ownPhase == PhaseAwaitDoubleAnswer)
        CenterBox(QStringLiteral("You doubled your opponent - waiting for response"));
    else if (ownPhase == PhaseAwaitResignAnswer)
        CenterBox(QStringLiteral("You offered to resign - waiting for response"));
    else if (ownPhase == PhaseAwaitTimeoutAnswer)
        CenterBox(QStringLiteral("You timed out, waiting for opponent"));
    // Both lines are read by index, so any other number of lines shows no box.
    if (ownPhase == PhaseMatchOver && matchResultLines.size() == 2)
        CenterBox2(matchResultLines.at(0), matchResultLines.at(1));
    UpdateScreen();
}

void QVLGame::DrawBG()
{
    DrawSizePic(bgPicture(boardPics, boardColour), 0, 0);
    SetForegroundColor(0x00AC00);
    // This pen width stays in force for later outlines until a step sets its own.
    SetPenSize(2);
    SetFont(QStringLiteral("Verdana"), 14, true, false, false);
    if (matchClockOn)
        DrawTimer();
}

void QVLGame::DrawBG_Flat()
{
    DrawSizePic(bgPicture(flatBoardPics, flatBoardColour), 0, 0);
    SetForegroundColor(0x00AC00);
    SetPenSize(2);
    SetFont(QStringLiteral("Verdana"), 14, true, false, false);
    // No test is needed here, since the strip drawing returns at once when the match clock is off.
    DrawFlatTimer();
}

// ---- The scaled drawing family: board units through drawScale to canvas pixels ----

// An empty picture draws nothing, so it is not handed on.
void QVLGame::DrawSizePic(QPixmap picture, int x, int y)
{
    if (picture.isNull())
        return;
    // The picture's own pixel size counts as board units: at a drawScale of 1.5, a picture 40 wide
    // at x 100 lands at 150 and is 60 wide.
    DrawPic2(picture, scaled(x), scaled(y), scaled(PicWidth(picture)), scaled(PicHeight(picture)));
}

void QVLGame::DrawSizePic2(QPixmap picture, int x, int y, int w, int h)
{
    if (picture.isNull())
        return;
    // The caller gives the size in board units, which lets the flat dice shrink a face.
    DrawPic2(picture, scaled(x), scaled(y), scaled(w), scaled(h));
}

void QVLGame::DrawSizeString(QString text, int x, int y, int w)
{
    // Position and width are scaled here, but the font stays as the last SetFont left it.
    DrawString(text, scaled(x), scaled(y), scaled(w));
}

void QVLGame::DrawSizeStringCentered(QString text, int x, int y, int w)
{
    DrawStringCentered(text, scaled(x), scaled(y), scaled(w));
}

void QVLGame::DrawSizeRectangle(int x, int y, int w, int h)
{
    DrawRectangle(scaled(x), scaled(y), scaled(w), scaled(h));
}

void QVLGame::DrawSizeOval(int x, int y, int w, int h)
{
    DrawOval(scaled(x), scaled(y), scaled(w), scaled(h));
}

void QVLGame::FillSizeRectangle(int x, int y, int w, int h)
{
    FillRectangle(scaled(x), scaled(y), scaled(w), scaled(h));
}

void QVLGame::FillSizeOval(int x, int y, int w, int h)
{
    FillOval(scaled(x), scaled(y), scaled(w), scaled(h));
}

// Inverts red, green and blue and keeps the transparency, in the caller's picture.
void QVLGame::HighlightPic(QPixmap& picture)
{
    if (picture.isNull())
        return;
    QImage image = picture.toImage();
    if (image.sizeInBytes() == 0)
        return;
    image.invertPixels(QImage::InvertRgb);
    // The caller's pixmap is replaced, so other copies of the same picture keep their colours. A
    // second call inverts it back.
    picture = QPixmap::fromImage(image);
}

char* QVLGame::ToString(int n)
{
    // One static buffer serves all calls: the next call overwrites the text, so a caller must use
    // or copy it first. The longest int, with sign and end mark, takes 12 of the 16 bytes.
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", n);
    return buffer;
}

void QVLGame::UpdatePlates() {}
void QVLGame::DrawPlates() {}
void QVLGame::DrawPlates_Flat() {}
void QVLGame::InitializeGameGeography() {}
