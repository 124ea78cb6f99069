// The match clock strip under the board and the pause panels with their three counters. The
// strip scales with the board; the pause drawing is in board units unscaled.
#include "QVLGame.h"

#include <QFont>
#include <QFontMetrics>

#include <cstdio>

namespace
{

const int kWhite = 0xFFFFFF;
const int kBlack = 0x000000;
const int kGreen = 0x00FF00;
const int kDarkGreen = 0x466900;
const int kPaleGreen = 0xBDD78B;

bool isMovingPhase(int phase)
{
    return phase == PhaseOpeningRoll || phase == PhaseBeforeRoll || phase == PhaseMoving ||
           phase == PhaseAnswerResign || phase == PhaseAnswerDouble;
}

bool isPaused(int phase)
{
    return phase == PhasePaused || phase == PhasePausedReady;
}

// Tahoma 24 bold, or smaller where the platform's stand-in face is wider than Tahoma: each
// "Reserve Time:" must end before the time that follows it (176 units on).
int stripFontSize()
{
    const QString label = QStringLiteral("Reserve Time:");
    int pixels = 24;
    for (; pixels > 12; --pixels) {
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(pixels);
        font.setBold(true);
        if (QFontMetrics(font).horizontalAdvance(label) <= 170)
            break;
    }
    return pixels;
}

// Clock texts come from the clock as "%02d:%02d" into a small buffer.
QString clockText(const BGClock& clock, void (BGClock::*getter)(char*) const)
{
    char buffer[32] = {};
    (clock.*getter)(buffer);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLatin1(buffer);
}

// A second counter as hours, minutes and seconds, no part below 0.
QString counterText(const char* format, int n)
{
    const int hours = qMax(0, n / 3600);
    const int minutes = qMax(0, (n - 3600 * hours) / 60);
    const int seconds = qMax(0, n - 3600 * hours - 60 * minutes);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, hours, minutes, seconds);
    return QString::fromLatin1(buffer);
}

struct Bar {
    int x, y, w, h;
    int textX, textY, textW;
};

// One counter bar per style: 3D first, flat second.
struct Counter {
    const char* format;
    Bar bars[2];
};

const Counter kPauseCounter = {"Match Clock Game Paused %02d:%02d:%02d ago",
                               {{174, 81, 440, 24, 177, 81, 440}, {107, 131, 440, 24, 110, 131, 440}}};
const Counter kOwnReadyCounter = {"Clicked to start playing %02d:%02d:%02d ago",
                                  {{194, 279, 390, 24, 200, 279, 390}, {127, 329, 390, 24, 133, 329, 390}}};
const Counter kOppReadyCounter = {"Opponent ready to continue playing %02d:%02d:%02d ago",
                                  {{134, 121, 480, 24, 140, 123, 480}, {67, 171, 480, 24, 73, 173, 480}}};

// The pause panel's elements per style: 3D first, flat second.
struct PauseLayout {
    int buttonX, buttonY, buttonW, buttonH;
    int requestX, requestY, requestW;
    int pauseX, pauseY, pauseW;
    int shadowX, shadowY; // the panel is 534 x 249, 4 up and to the left of its shadow
    int waitX, waitY, waitW;
    int resumeX, resumeY; // the resume box is 256 x 34
    int clickX, clickY, clickW;
};

const PauseLayout kPause[2] = {
    {481, 419, 80, 52, 487, 424, 80, 497, 447, 80, 108, 71, 271, 123, 230, 228, 234, 232, 241, 300},
    {680, 306, 74, 52, 683, 311, 74, 692, 334, 74, 41, 121, 204, 173, 230, 161, 284, 165, 291, 300},
};

} // namespace

// The strip of whichever side is to move; when both are, the opponent's covers the own one.
static void drawClockStrip(QVLGame& g, int rectY, int width, int textY)
{
    if (!g.matchClockOn)
        return;
    const bool ownTurn = isMovingPhase(g.ownPhase);
    const bool oppTurn = isMovingPhase(g.oppPhase) || g.ownPhase == PhaseAwaitDoubleAnswer;
    for (int strip = 0; strip < 2; ++strip) {
        if ((strip == 0 && !ownTurn) || (strip == 1 && !oppTurn))
            continue;
        g.SetFont(QStringLiteral("Tahoma"), stripFontSize(), true, false, false);
        g.SetForegroundColor(kBlack);
        g.FillRectangle(int(2 * g.drawScale), int(rectY * g.drawScale), int(width * g.drawScale),
                        int(31 * g.drawScale));
        g.SetForegroundColor(kWhite);
        g.DrawSizeString(QStringLiteral("Reserve Time:"), 6, textY, 200);
        g.SetForegroundColor(kGreen);
        g.DrawSizeString(clockText(g.matchClock, &BGClock::GetOpponentGametime), 182, textY, 200);
        if (strip == 0)
            g.DrawSizeString(QStringLiteral("-->> ") + clockText(g.matchClock, &BGClock::GetOwnMovetime), 360, textY,
                             200);
        else
            g.DrawSizeString(clockText(g.matchClock, &BGClock::GetOpponentMovetime) + QStringLiteral(" <<--"), 305,
                             textY, 200);
        g.SetForegroundColor(kWhite);
        g.DrawSizeString(QStringLiteral("Reserve Time:"), 532, textY, 200);
        g.SetForegroundColor(kGreen);
        g.DrawSizeString(clockText(g.matchClock, &BGClock::GetOwnGametime), 711, textY, 200);
    }
}

void QVLGame::DrawTimer()
{
    drawClockStrip(*this, 481, 784, 495);
}

void QVLGame::DrawFlatTimer()
{
    drawClockStrip(*this, 470, 789, 484);
}

void QVLGame::DrawPausePanels()
{
    if (!matchClockOn || pauseAllowed != 1)
        return;
    const PauseLayout& at = kPause[flatBoard ? 1 : 0];
    if (!isPaused(ownPhase)) {
        SetFont(QStringLiteral("Arial"), 14, true, false, false);
        SetForegroundColor(kDarkGreen);
        FillRectangle(at.buttonX, at.buttonY, at.buttonW, at.buttonH);
        SetForegroundColor(kPaleGreen);
        DrawRectangle(at.buttonX, at.buttonY, at.buttonW, at.buttonH);
        SetForegroundColor(kWhite);
        DrawString(QStringLiteral("Request"), at.requestX, at.requestY, at.requestW);
        DrawString(QStringLiteral("Pause"), at.pauseX, at.pauseY, at.pauseW);
        return;
    }
    SetFont(QStringLiteral("Arial"), 18, false, false, false);
    SetForegroundColor(kBlack);
    FillRectangle(at.shadowX, at.shadowY, 534, 249);
    SetForegroundColor(kDarkGreen);
    FillRectangle(at.shadowX - 4, at.shadowY - 4, 534, 249);
    SetForegroundColor(kPaleGreen);
    DrawRectangle(at.shadowX, at.shadowY, 526, 241);
    DrawPauseTimer();
    if (oppPhase == PhasePausedReady) {
        DrawPauseOppWaitingForYou();
    } else {
        SetForegroundColor(kWhite);
        DrawString(QStringLiteral("Waiting for Opponent"), at.waitX, at.waitY, at.waitW);
    }
    if (ownPhase == PhasePaused) {
        SetForegroundColor(kPaleGreen);
        DrawRectangle(at.resumeX, at.resumeY, 256, 34);
        SetForegroundColor(kWhite);
        DrawString(QStringLiteral("Click to start playing again"), at.clickX, at.clickY, at.clickW);
    } else {
        DrawPauseWaitForOpp();
    }
}

// One counter: its bar, its text, and the canvas shown.
static void drawCounter(QVLGame& g, const Counter& counter, int n)
{
    const Bar& bar = counter.bars[g.flatBoard ? 1 : 0];
    g.SetFont(QStringLiteral("Arial"), 18, false, false, false);
    g.SetForegroundColor(kDarkGreen);
    g.FillRectangle(bar.x, bar.y, bar.w, bar.h);
    g.SetForegroundColor(kWhite);
    g.DrawString(counterText(counter.format, n), bar.textX, bar.textY, bar.textW);
    g.UpdateScreen();
}

void QVLGame::DrawPauseTimer()
{
    drawCounter(*this, kPauseCounter, pauseSeconds);
}

void QVLGame::DrawPauseWaitForOpp()
{
    drawCounter(*this, kOwnReadyCounter, pauseWaitSeconds);
}

void QVLGame::DrawPauseOppWaitingForYou()
{
    drawCounter(*this, kOppReadyCounter, pauseOppWaitSeconds);
}
