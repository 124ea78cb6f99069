#include "QVLGame.h"

#include "BGPictureBundle.h"
#include "BGPictureSet.h"

QVLGame::QVLGame(char*) : BGGameRules(nullptr, nullptr, nullptr)
{
    bgInitPictures();
    using namespace BGPictures;
    for (int b = 0; b < 3; ++b) {
        boardPics[b] = LoadPic(kBoard3D + b, kKeyPanel);
        flatBoardPics[b] = LoadPic(kBoardFlat + b, kKeyPanel);
    }
    for (int s = 0; s < 6; ++s) {
        checkerPicsA[s] = LoadPic(kStone3D + s, kKeyPanel);
        checkerPicsB[s] = LoadPic(kStoneTray3D + s, kKeyPanel);
        checkerPicsC[s] = LoadPic(kStoneTop3D + s, kKeyPanel);
    }
    for (int s = 0; s < 8; ++s) {
        flatCheckerPics[s] = LoadPic(kStoneFlat + s, kKeyFlat);
        flatCheckerSidePics[s] = LoadPic(kStoneTrayFlat + s, kKeyFlat);
    }
    const int dieBase[4] = {kDiceRight, kDiceLeft, kDiceRightHalf, kDiceLeftHalf};
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 14; ++k)
                diePics[s][c][k] =
                    LoadPic(k < 7 ? dieBase[s] + 7 * c + k : dieBase[s] + 21 + 7 * c + (k - 7), kKeyDice[c]);
    for (int s = 0; s < 2; ++s)
        for (int v = 0; v < 7; ++v)
            flatDiePics[s][v] = LoadPic(kDiceFlat + 7 * s + v, kKeyNone);
    for (int b = 0; b < 3; ++b) {
        cubePics[b] = LoadPic(kCubeMiddle + b, kKeyPanel);
        for (int v = 0; v < 6; ++v) {
            cubeValuePics[v][b] = LoadPic(kCubeOwn + 3 * v + b, kKeyPanel);
            cubeValueSmallPics[v][b] = LoadPic(kCubeOpp + 3 * v + b, kKeyPanel);
        }
    }
    flatCubePic = LoadPic(kCubeFlatMiddle, kKeyPanel);
    for (int v = 0; v < 6; ++v) {
        flatCubeValuePics[v][0] = LoadPic(kCubeFlatOwn + v, kKeyPanel);
        flatCubeValueSmallPics[v][0] = LoadPic(kCubeFlatOpp + v, kKeyPanel);
    }
}

QVLGame::~QVLGame() = default;
