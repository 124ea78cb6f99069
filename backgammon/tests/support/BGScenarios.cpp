#include "BGScenarios.h"

#include "BGBoardGeometry.h"
#include "QVLGame.h"
#include "QVLImageProvider.h"

#include <algorithm>
#include <iterator>

namespace
{

void setBoards(QVLGame& g, std::initializer_list<std::pair<int, int>> own,
               std::initializer_list<std::pair<int, int>> opp)
{
    std::fill(std::begin(g.ownBoard), std::end(g.ownBoard), 0);
    std::fill(std::begin(g.oppBoard), std::end(g.oppBoard), 0);
    for (const auto& p : own)
        g.ownBoard[p.first] = p.second;
    for (const auto& p : opp)
        g.oppBoard[p.first] = p.second;
}

// The highlight pictures, cut as the game's initialisation cuts them.
void cutHighlights(QVLGame& g)
{
    for (int b = 0; b < 3; ++b)
        for (int n = 0; n <= 24; ++n) {
            const BGSlotRect& r = Slot_Number[n];
            const BGSlotRect& f = Slot_Number_Flat[n];
            g.pointPics[b][n] = g.GetPic(g.boardPics[b], int(r.x), int(r.y), int(r.w), int(r.h));
            g.HighlightPic(g.pointPics[b][n]);
            g.flatPointPics[b][n] = g.GetPic(g.flatBoardPics[b], int(f.x), int(f.y), int(f.w), int(f.h));
            g.HighlightPic(g.flatPointPics[b][n]);
        }
}

} // namespace

QStringList BGScenarios::names()
{
    return {QStringLiteral("opening"), QStringLiteral("running"), QStringLiteral("bearoff"), QStringLiteral("cube")};
}

bool BGScenarios::setUp(QVLGame& g, const QString& name)
{
    g.maskKey = 0x2C49A713;
    g.ownSeat = 1;
    g.stone1 = 0;
    g.stone2 = 1;
    g.flatStone1 = 0;
    g.flatStone2 = 1;
    g.cubeExponent = 0;
    g.cubeOwner = 0;
    for (int i = 0; i < 4; ++i) {
        g.setrealdice(i, 0);
        g.oppDice[i] = 0;
    }
    std::fill(std::begin(g.canMoveToSlot), std::end(g.canMoveToSlot), false);
    cutHighlights(g);
    if (name == QLatin1String("opening")) {
        g.SetNewBoard();
        g.ownPhase = PhaseOpeningRoll;
        g.setrealdice(0, 5);
        g.oppDice[0] = 3;
    } else if (name == QLatin1String("running")) {
        // Own checker on the bar with 6-4 to enter; the opponent owns the cube at 2.
        setBoards(g, {{25, 1}, {24, 1}, {13, 3}, {8, 2}, {6, 4}, {5, 2}, {3, 2}},
                  {{24, 2}, {13, 4}, {8, 3}, {6, 4}, {4, 2}});
        g.boardColour = 1;
        g.flatBoardColour = 1;
        g.ownPhase = PhaseMoving;
        g.setrealdice(0, 6);
        g.setrealdice(1, 4);
        g.canMoveToSlot[19] = g.canMoveToSlot[21] = true;
        g.cubeExponent = 1;
        g.cubeOwner = 1;
    } else if (name == QLatin1String("bearoff")) {
        // Both sides bearing off; the own double of 4s is half played.
        setBoards(g, {{0, 6}, {1, 2}, {2, 3}, {3, 2}, {4, 1}, {6, 1}},
                  {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}});
        g.boardColour = 2;
        g.flatBoardColour = 2;
        g.stone2 = 2;
        g.flatStone2 = 2;
        g.ownPhase = PhaseMoving;
        g.setrealdice(0, -4);
        g.setrealdice(1, -4);
        g.setrealdice(2, 4);
        g.setrealdice(3, 4);
        g.canMoveToSlot[0] = true;
        g.cubeExponent = 1;
        g.cubeOwner = 0;
    } else if (name == QLatin1String("cube")) {
        // Before the own roll with the own cube at 8, after the opponent's 5-2.
        setBoards(g, {{24, 2}, {13, 4}, {11, 1}, {8, 2}, {6, 4}, {4, 2}}, {{21, 2}, {13, 4}, {8, 3}, {6, 4}, {5, 2}});
        g.ownPhase = PhaseBeforeRoll;
        g.stone1 = 3;
        g.flatStone1 = 3;
        g.cubeExponent = 3;
        g.cubeOwner = 0;
    } else {
        return false;
    }
    return true;
}

QImage BGScenarios::render(const QString& name, bool flat)
{
    QVLImageProvider provider;
    QVLImageProvider* previous = qvlImageProvider;
    qvlImageProvider = &provider;
    QImage out;
    {
        QVLGame game(nullptr);
        game.tableNumber = 1;
        game.flatBoard = flat;
        if (setUp(game, name)) {
            game.SetGameSize(flat ? 793 : 788, flat ? 468 : 479);
            game.MainDraw();
            QSize size;
            out = provider.requestPixmap(QStringLiteral("red/1"), &size, QSize()).toImage();
        }
    }
    qvlImageProvider = previous;
    return out.convertToFormat(QImage::Format_RGB32);
}
