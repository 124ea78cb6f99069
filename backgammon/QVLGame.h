#pragma once

#include "BGGameRules.h"
#include "VelmorGame.h"

#include <QPixmap>
#include <QString>

// The backgammon game at one table: the rules core on the game host. This file holds the members
// the board drawing reads and the drawing operations (BGDraw*.cpp); the match engine adds the rest.
class QVLGame : public VelmorGame, public BGGameRules
{
    Q_OBJECT

public:
    explicit QVLGame(char* tableOptions = nullptr);
    ~QVLGame() override;

    // ---- Board drawing: frame (BGDrawFrame.cpp) ----
    // The steps of a redraw are virtual so that a test can see their order.
    void MainDraw();
    void MainDraw2();
    void MainDraw2_Flat();
    virtual void DrawBG();
    virtual void DrawBG_Flat();
    void DrawSizePic(QPixmap picture, int x, int y);
    void DrawSizePic2(QPixmap picture, int x, int y, int w, int h);
    void DrawSizeString(QString text, int x, int y, int w);
    void DrawSizeStringCentered(QString text, int x, int y, int w);
    void DrawSizeRectangle(int x, int y, int w, int h);
    void DrawSizeOval(int x, int y, int w, int h);
    void FillSizeRectangle(int x, int y, int w, int h);
    void FillSizeOval(int x, int y, int w, int h);
    void HighlightPic(QPixmap& picture);
    static char* ToString(int n);
    void UpdatePlates();
    void DrawPlates();
    void DrawPlates_Flat();
    void InitializeGameGeography();
    // ---- Points and checkers (BGDrawPieces.cpp) ----
    virtual void DrawAllPieces();
    virtual void DrawAllPieces_Flat();
    void DrawOnePoint(int n);
    void DrawOnePoint_Flat(int n);
    // ---- Dice and cube (BGDrawDice.cpp) ----
    virtual void DrawDice();
    virtual void DrawDice_Flat();
    virtual void DrawCube();
    virtual void DrawCube_Flat();
    // ---- Side panels, clock strip, pause panels, match-start panel, board messages ----
    virtual void DrawPanels();
    virtual void DrawPanels_Flat();
    virtual void DrawTimer();
    virtual void DrawFlatTimer();
    virtual void DrawPausePanels();
    virtual void DrawOpeningOptions();
    virtual void DrawMessages();
    virtual void CenterBox(QString text);
    virtual void MsgBox4(QString first, QString second);

    // ---- State the drawing reads ----
    double drawScale = 1.0;
    // Persistent game options.
    bool flatBoard = false;
    int boardColour = 0;
    int flatBoardColour = 0;
    int stone1 = 0;
    int stone2 = 1;
    int flatStone1 = 0;
    int flatStone2 = 0;
    bool showHints = false;
    bool pipsOff = false;

    // ---- Pictures, loaded once by the constructor ----
    QPixmap boardPics[3];
    QPixmap flatBoardPics[3];
    QPixmap checkerPicsA[6];  // lower points and the bar
    QPixmap checkerPicsB[12]; // borne off; 6-11 stay empty
    QPixmap checkerPicsC[6];  // upper points
    QPixmap flatCheckerPics[8];
    QPixmap flatCheckerSidePics[8];
    // [set][board colour][7 * colour set + value]: sets 0 right and 1 left half, 2 and 3 their
    // half-used faces; colour set 0 is the seat-1 player's; value 0 the used die.
    QPixmap diePics[4][3][14];
    QPixmap cubePics[3];
    QPixmap cubeValuePics[6][3];      // own side, by exponent - 1 and board colour
    QPixmap cubeValueSmallPics[6][3]; // the opponent's side
    QPixmap flatDiePics[2][7];
    QPixmap flatCubePic;
    QPixmap flatCubeValuePics[6][3]; // column 0 used
    QPixmap flatCubeValueSmallPics[6][3];
    QPixmap pointPics[3][26];
    QPixmap flatPointPics[3][26];

    // The checker pictures of the running DrawAllPieces, by side.
    QPixmap myStonePic, myStoneTopPic, myStoneTrayPic;
    QPixmap oppStonePic, oppStoneTopPic, oppStoneTrayPic;

private:
    // Board units to canvas pixels, truncated toward zero.
    int scaled(double v) const { return int(v * drawScale); }
};
