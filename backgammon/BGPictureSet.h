#pragma once

#include <QVector>

// Every board picture the game loads from ":/res/<id>": its size and the colour (0x00BBGGRR)
// that the game makes transparent when it loads it, -1 for none. The picture generator draws
// from this table and the tests check the bundle against it; click areas depend on the sizes.
struct BGPictureSpec {
    int id;
    int width;
    int height;
    int key;
};

namespace BGPictures
{

// Transparent colours.
constexpr int kKeyPanel = 0x000005; // boards, 3D checkers, cubes, buttons and panels
constexpr int kKeyFlat = 0xFF00FF;  // flat checkers
constexpr int kKeyNone = -1;        // flat dice
// 3D dice, by board colour: the board's own colour around the die. (Black would make the pips
// of the white dice transparent.)
constexpr int kKeyDice[3] = {0x1F3E74, 0xC2B9B1, 0x69947F};

constexpr int kBoards = 3;
constexpr int kStones3D = 6;
constexpr int kStonesFlat = 8;

// Base ids of the picture families.
constexpr int kBoard3D = 3730;       // + board
constexpr int kBoardFlat = 3938;     // + board
constexpr int kStone3D = 3700;       // + colour, lower points and the bar
constexpr int kStoneTop3D = 3740;    // + colour, upper points
constexpr int kStoneTray3D = 3720;   // + colour, borne off
constexpr int kStoneFlat = 3914;     // + colour
constexpr int kStoneTrayFlat = 4026; // + colour
// 3D dice: base + 7 * board + 21 * set + value (0 the used die); set 0 is seat 1.
constexpr int kDiceRight = 3600;
constexpr int kDiceLeft = 3642;
constexpr int kDiceRightHalf = 1584;
constexpr int kDiceLeftHalf = 1626;
constexpr int kDiceFlat = 3950;   // + 7 * set + value
constexpr int kCubeMiddle = 3500; // + board
constexpr int kCubeOwn = 3510;    // + 3 * (exponent - 1) + board
constexpr int kCubeOpp = 3528;    // + 3 * (exponent - 1) + board
constexpr int kCubeFlatMiddle = 3900;
constexpr int kCubeFlatOwn = 3901; // + exponent - 1
constexpr int kCubeFlatOpp = 3907; // + exponent - 1

// Board sizes in board units.
constexpr int kBoard3DWidth = 788;
constexpr int kBoard3DHeight = 479;
constexpr int kBoardFlatWidth = 793;
constexpr int kBoardFlatHeight = 468;

inline QVector<BGPictureSpec> all()
{
    QVector<BGPictureSpec> list;
    auto add = [&list](int id, int w, int h, int key) { list.append({id, w, h, key}); };
    for (int b = 0; b < kBoards; ++b) {
        add(kBoard3D + b, kBoard3DWidth, kBoard3DHeight, kKeyPanel);
        add(kBoardFlat + b, kBoardFlatWidth, kBoardFlatHeight, kKeyPanel);
    }
    for (int s = 0; s < kStones3D; ++s) {
        add(kStone3D + s, 40, 38, kKeyPanel);
        add(kStoneTop3D + s, 38, 34, kKeyPanel);
        add(kStoneTray3D + s, 46, 11, kKeyPanel);
    }
    for (int s = 0; s < kStonesFlat; ++s) {
        add(kStoneFlat + s, 36, 35, kKeyFlat);
        add(kStoneTrayFlat + s, 44, 8, kKeyFlat);
    }
    for (int base : {kDiceRight, kDiceLeft, kDiceRightHalf, kDiceLeftHalf})
        for (int set = 0; set < 2; ++set)
            for (int b = 0; b < kBoards; ++b)
                for (int v = 0; v <= 6; ++v)
                    add(base + 7 * b + 21 * set + v, 48, 53, kKeyDice[b]);
    for (int set = 0; set < 2; ++set)
        for (int v = 0; v <= 6; ++v)
            add(kDiceFlat + 7 * set + v, 38, 38, kKeyNone);
    for (int b = 0; b < kBoards; ++b) {
        add(kCubeMiddle + b, 57, 46, kKeyPanel);
        for (int e = 1; e <= 6; ++e) {
            add(kCubeOwn + 3 * (e - 1) + b, 61, 48, kKeyPanel);
            add(kCubeOpp + 3 * (e - 1) + b, 48, 34, kKeyPanel);
        }
    }
    add(kCubeFlatMiddle, 45, 44, kKeyPanel);
    for (int e = 1; e <= 6; ++e) {
        add(kCubeFlatOwn + e - 1, 45, 41, kKeyPanel);
        add(kCubeFlatOpp + e - 1, 45, 41, kKeyPanel);
    }
    // Action buttons, the answer box, the side buttons.
    for (int id : {3571, 3573, 3574})
        add(id, 68, 32, kKeyPanel);
    add(3575, 53, 22, kKeyPanel);
    add(3576, 146, 30, kKeyPanel);
    add(3577, 63, 18, kKeyPanel);
    for (int id = 3578; id <= 3585; ++id)
        add(id, 49, 20, kKeyPanel);
    add(1583, 110, 60, kKeyPanel);
    for (int id = 5000; id <= 5002; ++id)
        add(id, 12, 16, kKeyPanel);
    // Match-start panel.
    add(160, 254, 27, kKeyPanel);
    add(161, 254, 27, kKeyPanel);
    add(162, 154, 27, kKeyPanel);
    add(163, 154, 27, kKeyPanel);
    add(164, 340, 27, kKeyPanel);
    add(165, 340, 27, kKeyPanel);
    add(166, 21, 21, kKeyPanel);
    add(167, 21, 21, kKeyPanel);
    add(168, 159, 27, kKeyPanel);
    add(169, 159, 27, kKeyPanel);
    add(3800, 31, 18, kKeyPanel);
    add(3801, 31, 18, kKeyPanel);
    add(3804, 75, 23, kKeyPanel);
    add(3805, 146, 30, kKeyPanel);
    return list;
}

} // namespace BGPictures
