#include "BGScenarios.h"

#include "BGBoardGeometry.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "QVLImageProvider.h"

#include <algorithm>
#include <cstring>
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

// The game deletes the names it holds.
void setName(QVLGame& g, int side, const char* nick)
{
    delete[] g.playerNames[side];
    const size_t n = std::strlen(nick) + 1;
    g.playerNames[side] = new char[n];
    std::memcpy(g.playerNames[side], nick, n);
}

// Both names, a 5-point match at 1 to 2, and the clock of a match under way.
void matchUnderWay(QVLGame& g)
{
    setName(g, 0, "Annika");
    setName(g, 1, "Bartholomew");
    g.setrealmatchlength(5);
    g.setrealscore(0, 1);
    g.setrealscore(1, 2);
    g.matchClock.ownMoveLeft = 9;
    g.matchClock.oppMoveLeft = 0;
    g.matchClock.ownReserveLeft = 4 * 60 + 31;
    g.matchClock.oppReserveLeft = 6 * 60 + 2;
}

} // namespace

QStringList BGScenarios::names()
{
    return {QStringLiteral("opening"),    QStringLiteral("running"),     QStringLiteral("bearoff"),
            QStringLiteral("cube"),       QStringLiteral("clock"),       QStringLiteral("paused"),
            QStringLiteral("matchstart"), QStringLiteral("matchnarrow"), QStringLiteral("question"),
            QStringLiteral("endofgame"),  QStringLiteral("resign"),      QStringLiteral("botstart"),
            QStringLiteral("matchwon"),   QStringLiteral("matchlost"),   QStringLiteral("matchwatched")};
}

QSize BGScenarios::boardSize(const QString& name, bool flat)
{
    const int extra = name == QLatin1String("clock") || name == QLatin1String("paused") ? 35 : 0;
    return flat ? QSize(793, 468 + extra) : QSize(788, 479 + extra);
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
    matchClockAvailable = botPlayerOptionAvailable = randomTimerAvailable = false;
    defaultClockIndex = 0;
    // Scores and length are held masked: zero them under the scenario's key.
    g.setrealscore(0, 0);
    g.setrealscore(1, 0);
    g.setrealmatchlength(0);
    cutHighlights(g);
    if (name == QLatin1String("opening")) {
        // The opponent threw a 3 for the opening; the own side is still to throw: its nick is marked.
        g.SetNewBoard();
        setName(g, 0, "Annika");
        setName(g, 1, "Bartholomew");
        g.ownPhase = PhaseOpeningRoll;
        g.oppPhase = PhaseOpeningRolled;
        g.ownButtons = 0x08;
        g.setrealdice(0, 5);
        g.oppDice[0] = 3;
    } else if (name == QLatin1String("running")) {
        // Own checker on the bar with 6-4 to enter; the opponent owns the cube at 2.
        setBoards(g, {{25, 1}, {24, 1}, {13, 3}, {8, 2}, {6, 4}, {5, 2}, {3, 2}},
                  {{24, 2}, {13, 4}, {8, 3}, {6, 4}, {4, 2}});
        g.boardColour = 1;
        g.flatBoardColour = 1;
        setName(g, 0, "Annika");
        setName(g, 1, "Bartholomew");
        g.ownPhase = PhaseMoving;
        g.oppPhase = PhaseOpponentTurn;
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
    } else if (name == QLatin1String("clock")) {
        // The match clock runs and the own side moves: the strip under the board, Request Pause.
        g.SetNewBoard();
        matchUnderWay(g);
        g.matchClockOn = true;
        g.pauseAllowed = 1;
        g.ownPhase = PhaseMoving;
        g.oppPhase = PhaseOpponentTurn;
        g.setrealdice(0, 3);
        g.setrealdice(1, 1);
        g.ownButtons = 0x40 | 0x20;
    } else if (name == QLatin1String("paused")) {
        // Paused for an hour; the opponent is ready again, the own side not yet.
        g.SetNewBoard();
        matchUnderWay(g);
        g.matchClockOn = true;
        g.pauseAllowed = 1;
        g.ownPhase = PhasePaused;
        g.oppPhase = PhasePausedReady;
        g.pauseSeconds = 3725;
        g.pauseOppWaitSeconds = 42;
    } else if (name == QLatin1String("matchstart") || name == QLatin1String("matchnarrow")) {
        // Seat 1 sets up the match with the no-hit choice: wide with the match clock and its
        // presets, or narrow (no clock in this room) with the bot offered.
        g.SetNewBoard();
        setName(g, 0, "Annika");
        g.ownPhase = PhaseMatchStart;
        g.chosenMatchLength = 7;
        g.promptNoHit = true;
        g.noHitRule = true;
        if (name == QLatin1String("matchstart")) {
            matchClockAvailable = true;
            randomTimerAvailable = true;
            g.matchClockOn = true;
            defaultClockIndex = 1;
        } else {
            botPlayerOptionAvailable = true;
            g.botOffered = true;
        }
    } else if (name == QLatin1String("botstart")) {
        // Seat 1 in a room with the bot and the match clock with the random timer, the clock on.
        g.SetNewBoard();
        setName(g, 0, "Annika");
        g.ownPhase = PhaseMatchStart;
        g.chosenMatchLength = 5;
        matchClockAvailable = true;
        randomTimerAvailable = true;
        botPlayerOptionAvailable = true;
        g.botOffered = true;
        g.matchClockOn = true;
        defaultClockIndex = 0;
    } else if (name == QLatin1String("resign")) {
        // The opponent offers to resign for 2 points.
        setBoards(g, {{24, 2}, {13, 4}, {8, 3}, {6, 4}, {5, 2}}, {{24, 2}, {13, 5}, {8, 3}, {6, 4}, {3, 1}});
        matchUnderWay(g);
        g.ownPhase = PhaseAnswerResign;
        g.oppPhase = PhaseAwaitResignAnswer;
        g.gamePoints = 2;
    } else if (name == QLatin1String("matchwon") || name == QLatin1String("matchlost") ||
               name == QLatin1String("matchwatched")) {
        // The match is over at 7 to 3: the result box stays until the next match's panel.
        setBoards(g, {{0, 15}}, {{0, 9}, {1, 2}, {3, 2}, {5, 2}});
        matchUnderWay(g);
        g.setrealmatchlength(7);
        const bool won = name != QLatin1String("matchlost");
        g.setrealscore(0, won ? 7 : 3);
        g.setrealscore(1, won ? 3 : 7);
        g.ownPhase = g.oppPhase = PhaseMatchOver;
        g.ownButtons = 0x40;
        if (name == QLatin1String("matchwon")) {
            // The winner's side clears the length and the other score once the box is drawn.
            g.setrealmatchlength(0);
            g.setrealscore(1, 0);
            g.matchResultLines = QStringList{QStringLiteral("Match Over!"), QStringLiteral("You won the match 7 - 3")};
        } else if (name == QLatin1String("matchlost")) {
            g.matchResultLines =
                QStringList{QStringLiteral("Match Over"), QStringLiteral("Bartholomew won the match 7 - 3")};
        } else {
            g.ownSeat = -1;
            g.matchResultLines =
                QStringList{QStringLiteral("Annika won the match"), QStringLiteral("Final score 7 - 3")};
        }
    } else if (name == QLatin1String("question")) {
        // The opponent doubled: Accept or Reject.
        setBoards(g, {{24, 2}, {13, 4}, {8, 3}, {6, 4}, {5, 2}}, {{24, 2}, {13, 5}, {8, 3}, {6, 4}, {3, 1}});
        matchUnderWay(g);
        g.ownPhase = PhaseAnswerDouble;
        g.oppPhase = PhaseAwaitDoubleAnswer;
        g.boardColour = 1;
        g.flatBoardColour = 1;
    } else if (name == QLatin1String("endofgame")) {
        // The last checker is off: the two-line box over the board with the new score.
        setBoards(g, {{0, 15}}, {{0, 9}, {1, 2}, {3, 2}, {5, 2}});
        matchUnderWay(g);
        g.setrealscore(0, 3);
        g.ownPhase = PhaseOpponentTurn;
        g.cubeExponent = 1;
        g.cubeOwner = 1;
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
            const QSize board = boardSize(name, flat);
            game.SetGameSize(board.width(), board.height());
            game.MainDraw();
            if (name == QLatin1String("endofgame")) {
                game.CenterBox2(QStringLiteral("Annika wins 1 point"), QStringLiteral("Game Over"));
                game.UpdateScreen();
            }
            QSize size;
            out = provider.requestPixmap(QStringLiteral("red/1"), &size, QSize()).toImage();
        }
    }
    qvlImageProvider = previous;
    return out.convertToFormat(QImage::Format_RGB32);
}
