// The doubling cube: the own offer with its refusals, the answer to the other side's offer, and
// the board areas that offer, answer and pause.
#include "BGMessageCodes.h"
#include "QVLGame.h"

#include <QDebug>
#include <QPointer>

namespace
{

// Lets the own side offer a double, answers the other side's, and turns clicks on the board into
// these actions. Do_MouseDown_Offers looks at ownPhase to decide what a click means; a click on
// the cube leads to DoACube, which asks doubleBar before it offers anything. Both phases are
// pushed when a double is offered and popped when it is answered, so the two stacks stay level.
// The functions at the end start and stop the two move ticks, change button bits and choose
// between the end of a game and of the match.
enum { TimerCubeBox = 105, SoundRefused = 10, ButtonResign = 0x40 };

bool inside(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// A button placed at (left, top): its picture's size as loaded, both ends included.
bool onPicture(int x, int y, int left, int top, const QPixmap& picture)
{
    return inside(x, y, left, top, left + picture.width(), top + picture.height());
}

} // namespace

// The first bar that applies is the one reported, so the order decides which text the player sees.
// Dead cube example: in a match to 5 with score 3 and exponent 1, 2 + 3 reaches 5 and the double
// is barred; with score 2 the sum is 4 and it is allowed.
QVLGame::DoubleBar QVLGame::doubleBar(int side) const
{
    // The cube pictures end at 64: no double past it, whatever the peer or the bot asks.
    if (cubeExponent >= 6)
        return DoubleCubeAtMost;
    if (noHitRule)
        return DoubleNoHit;
    if (TestCrawfordRule())
        return DoubleCrawford;
    // The current cube would already win the match: a double gains nothing.
    if ((1 << cubeExponent) + getrealscore(side == 0 ? 0 : 1) >= getrealmatchlength())
        return DoubleDeadCube;
    return DoubleAllowed;
}

void QVLGame::DoACube()
{
    const DoubleBar bar = doubleBar(0);
    // This bar is logged without a box: the cube areas in Do_MouseDown_Offers lead here with
    // exponents 0 to 5.
    if (bar == DoubleCubeAtMost) {
        qWarning() << "Backgammon: no double past cube exponent" << cubeExponent;
        return;
    }
    // Shows one or two lines and starts the box timer for ms milliseconds. It returns nothing, so
    // "return refuse(...)" shows the refusal and leaves DoACube in one step.
    auto refuse = [this](const QString& line1, const QString& line2, int ms) {
        if (line2.isEmpty())
            CenterBox(line1);
        else
            CenterBox2(line1, line2);
        StartTimer(TimerCubeBox, ms);
        if (soundOn)
            SoundStart(soundIds[SoundRefused]);
        UpdateScreen();
    };
    if (bar == DoubleNoHit)
        return refuse(QStringLiteral("No doubling per NoHit rules"), QString(), 2000);
    if (bar == DoubleCrawford)
        return refuse(QStringLiteral("No double, Crawford Rule"), QString(), 2000);
    if (bar == DoubleDeadCube)
        return refuse(QStringLiteral("Your current score plus the current cube"),
                      QStringLiteral("meets or exceeds the matchlength."), 4000);

    // Taken before the question opens and compared after it; all four must be unchanged for a yes
    // to count.
    const int askedOwn = ownPhase;
    const int askedOpp = oppPhase;
    const int askedExponent = cubeExponent;
    const int askedOwner = cubeOwner;
    QPointer<QVLGame> self(this);
    const bool yes = MsgBox3(QStringLiteral("Do you want to double the cube?"), QStringLiteral("Cube Action"));
    // self is tested before any member is read, because the object can be destroyed while the box
    // is open.
    if (!self || !yes)
        return;
    // The box is modal but messages and ticks go on meanwhile: the answer stands only for the
    // situation it was given in.
    if (ownPhase != askedOwn || oppPhase != askedOpp || cubeExponent != askedExponent || cubeOwner != askedOwner) {
        qInfo() << "Backgammon: double answered after the game moved on, dropped";
        return;
    }

    // The message carries the exponent and the move list the cube value: from exponent 1, 2 is
    // sent and 4 is recorded. cubeExponent itself stays as it is until the take arrives, since a
    // drop is scored at the old value.
    const int e = cubeExponent + 1;
    if (ownSeat >= 0)
        Do_SendGameMsg(MSG_CUBING, e);
    ML_addMove(0, MovDouble, 1 << e);
    // Saved before the waiting phases overwrite them; the receiver pops both on a take or a drop.
    pushGamePhase(GmPhs(ownPhase));
    pushOpponentGamePhase(GmPhs(oppPhase));
    ownPhase = PhaseAwaitDoubleAnswer;
    oppPhase = PhaseAnswerDouble;
    // The other side now has to decide, so its tick runs and the own one stops.
    if (moveTimerOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, matchClockOn ? 1000 : ownMoveTime());
    }
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        matchClock.SetOpponentMoveTimer();
        StartTimer(TimerOppMove, 1000);
    }
    Redraw();
}

void QVLGame::AnswerDouble(bool take)
{
    // Tested before the pops, so a refused take leaves both phases and both stacks untouched.
    if (take && cubeExponent >= 6) {
        qWarning() << "Backgammon: no take past cube exponent" << cubeExponent;
        return;
    }
    // The popped phases are overwritten at once, but the pops are still needed to remove what the
    // offer pushed.
    ownPhase = popGamePhase();
    oppPhase = popOpponentGamePhase();
    ownPhase = PhaseOpponentTurn;
    oppPhase = PhaseBeforeRoll;
    ownTurn = false;
    if (take) {
        // The taker owns the cube; 0 is the own side, which the cube area tests before it lets the
        // player redouble.
        cubeOwner = 0;
        cubeExponent += 1;
        clearButton(ButtonRoll);
        // In a bot match the take also asks for the bot's roll (the send rule).
        Do_SendGameMsg(MSG_ACCEPTCUBE, gamePoints);
        // Read after the increase: a take at exponent 1 gives 4, and both the double and the take
        // are recorded with it.
        const int cube = 1 << cubeExponent;
        ML_addMove(1, MovDouble, cube);
        ML_addMove(0, MovTake, cube);
        Redraw();
        resumeOppTurnTimer();
        return;
    }
    clearButton(ButtonRoll);
    Do_SendGameMsg(MSG_REJECTCUBE, gamePoints);
    // A drop loses the cube as it stood before the double: at exponent 1 the other side scores 2,
    // while its double is recorded as 4.
    const int cube = 1 << cubeExponent;
    // The points must be in the score before endGameLost compares it with the match length.
    increalscore(1, cube);
    ML_addMove(1, MovDouble, cube * 2);
    ML_addMove(0, MovDrop, cube);
    // The end of the game may show a modal box, inside which the game can go away.
    QPointer<QVLGame> self(this);
    endGameLost(cube);
    if (self)
        stopBothTicks();
}

// ---------------------------------------------------------------------------------------------
// Board areas

bool QVLGame::Do_MouseDown_Offers(int x, int y)
{
    const bool onResign =
        flatBoard ? onPicture(x, y, 646, 271, actionButtonPics[0]) : onPicture(x, y, 224, 411, actionButtonPics[0]);
    // The Resign button of every phase.
    if (onResign && (ownButtons & ButtonResign) && ownPhase != PhaseLocked) {
        // A resign that is not allowed here falls through to the tests below.
        const bool allowed = flatBoard ? ((!matchClockOn && !moveTimerOn) || ownPhase == PhaseBeforeRoll)
                                       : (ownPhase == PhaseBeforeRoll || resignBeforeRollOnly == 0);
        if (allowed) {
            SendResign();
            Redraw();
            return true;
        }
    }
    // The pause button under the clock.
    if (matchClockOn && (flatBoard ? inside(x, y, 680, 306, 754, 358) : inside(x, y, 481, 419, 561, 471))) {
        RequestPause();
        return true;
    }

    switch (ownPhase) {
    case PhaseBeforeRoll:
        if (onResign) {
            SendResign();
            Redraw();
            return true;
        }
        // A cube at exponent 0 belongs to nobody, yet cubeOwner is also 0 after a reset, so the
        // exponent is what tells a centred cube from an owned one.
        if (cubeExponent == 0 &&
            (flatBoard ? onPicture(x, y, 580, 213, flatCubePic) : onPicture(x, y, 665, 150, cubePics[0]))) {
            DoACube();
            return true;
        }
        // Exponents 1 to 5 are cubes of 2 to 32; 64 cannot be turned further. The first value
        // picture gives the size of the area for all of them.
        if (cubeOwner == 0 && cubeExponent >= 1 && cubeExponent <= 5 &&
            (flatBoard ? onPicture(x, y, 580, 400, flatCubeValuePics[0][0])
                       : onPicture(x, y, 696, 333, cubeValuePics[0][0]))) {
            DoACube();
            return true;
        }
        return false;
    case PhaseMoving:
        if (onResign && (flatBoard ? !matchClockOn : resignBeforeRollOnly == 0)) {
            SendResign();
            Redraw();
            return true;
        }
        return false;
    case PhaseAnswerResign:
    case PhaseAnswerDouble:
    case PhaseAnswerTimeout: {
        // The accept half is tested first, so the shared column accepts.
        const bool accept = flatBoard ? inside(x, y, 400, 246, 471, 276) : inside(x, y, 472, 187, 543, 217);
        const bool reject =
            !accept && (flatBoard ? inside(x, y, 471, 246, 539, 264) : inside(x, y, 543, 187, 611, 205));
        if (!accept && !reject)
            return false;
        // The three questions share the same two areas, so the phase decides which answer is
        // given.
        if (ownPhase == PhaseAnswerResign)
            AnswerResign(accept);
        else if (ownPhase == PhaseAnswerDouble)
            AnswerDouble(accept);
        else
            AnswerTimeout(accept);
        return true;
    }
    case PhasePaused:
        if (!(flatBoard ? inside(x, y, 161, 284, 481, 318) : inside(x, y, 228, 234, 548, 268)))
            return false;
        if (!matchClockOn || pauseAllowed != 1)
            return false;
        PauseReady();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Shared steps

void QVLGame::resumeOppTurnTimer()
{
    if (moveTimerOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, matchClockOn ? 1000 : ownMoveTime());
    }
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 1000);
    }
}

// Starts the own tick without stopping the other side's, which callers must do themselves. The
// clock needs a tick every second, so its 1000 ms replaces the whole move time.
void QVLGame::startOwnMoveTimer(bool resetClock)
{
    if (moveTimerOn)
        StartTimer(TimerOwnMove, matchClockOn ? 1000 : ownMoveTime());
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 1000);
        if (resetClock)
            matchClock.SetOwnMoveTimer();
    }
}

void QVLGame::stopBothTicks()
{
    if (moveTimerOn || matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
    }
}

// The cast to quint8 keeps bit 0x80 from being treated as a sign while masking. Example: 0x48
// without 0x08 leaves 0x40.
void QVLGame::clearButton(int bit)
{
    ownButtons = qint8(quint8(ownButtons) & ~bit);
    sendButtons();
}

void QVLGame::setButton(int bit)
{
    ownButtons = qint8(quint8(ownButtons) | bit);
    sendButtons();
}

// The score must already include the points: at 3 in a match to 5, winning 2 makes 5, which is not
// below 5, so the match ends. reason is used for a match end alone.
void QVLGame::endGameWon(int points, short reason)
{
    if (getrealscore(0) < getrealmatchlength())
        DoEndGame_Winner(points);
    else
        DoEndMatch_Winner(points, reason);
}

void QVLGame::endGameLost(int points)
{
    if (getrealscore(1) < getrealmatchlength())
        DoEndGame_Loser(points);
    else
        DoEndMatch_Loser(points);
}
