// Clicks on the match-start panel: the match length, bot play, the clock and its presets, the
// no-hit variant, Cancel, and Ok, which starts the match here and on the other client. The rows
// move with what the room offers (clock, bot) and with what the player has switched on.
#include "BGGameMsgCodec.h"
#include "BGHotSpots.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"

#include <QStringList>

#include <cstring>

namespace
{

// Turns a click on the match-start panel into a changed setting, a Cancel or the start of a match.
// Do_MouseDown_MatchStart computes the areas afresh for each click, because the rows depend on the
// settings that clicks change, then tests them in turn; the first hit acts and returns. The
// choices stay in members of the game until Ok, which resets the match through Do_Initialize, puts
// both sides in the opening roll and sends length and clock settings to the other client in one
// message.
struct Span {
    int low, high;
    bool holds(int v) const { return v >= low && v <= high; }
};

// Allocated with new[] to match the delete[] used on playerNames. The text must not be null.
char* heapText(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

void QVLGame::Do_MouseDown_MatchStart(int x, int y)
{
    using namespace BGHotSpot;
    const bool c = matchClockAvailable;
    const StartPanel at = startPanel(c, botPlayerOptionAvailable, promptNoHit, matchClockOn);
    auto in = [x, y](Span xs, Span ys) { return xs.holds(x) && ys.holds(y); };

    const int x0 = c ? 482 : 485;
    const Span arrowX{x0, x0 + 31};
    // Spans include both ends, so the two arrows share a row: y 93 with the clock, 188 without.
    // The down arrow is tested first and wins there.
    const Span downY = c ? Span{93, 111} : Span{188, 206};
    const Span upY = c ? Span{75, 93} : Span{170, 188};
    const int yc = at.cancel.y;
    // The presets' areas (box, name and value) sit under the timer row.
    const int dy = timerRowShift(botPlayerOptionAvailable);
    const Span presetY{162 + dy, 204 + dy};
    const Span lastPresetY{223 + dy, 265 + dy};
    // Presets 1 and 3 have the same x range; only the lower row, lastPresetY, tells them apart.
    const Span presetX[4] = {{254, 328}, {357, 431}, {444, 518}, {357, 431}};
    const Rect timer = timerChoice(randomTimerAvailable, botPlayerOptionAvailable);

    auto prepareOpeningDice = [this]() {
        if (serverDice) {
            GetNewRandomNumbers(2, TagOpening);
            return;
        }
        nextRoll[0] = nextRoll[1] = encrypt(0);
        nextRoll[0] = encrypt(int(Rand(0) % 6) + 1);
        doublesRolled = nonDoublesRolled = 0;
    };

    if (in(arrowX, downY)) {
        // Wraps around: going down from 1 gives 64, and the up arrow goes from 64 back to 1.
        chosenMatchLength = chosenMatchLength <= 1 ? 64 : chosenMatchLength - 1;
        DrawOpeningOptions();
        UpdateScreen();
        return;
    }
    // The preset areas count only while the match clock is on; otherwise a click there goes on to
    // the tests below.
    if (c && matchClockOn) {
        for (int p = 0; p < 4; ++p) {
            if (in(presetX[p], p == 3 ? lastPresetY : presetY)) {
                defaultClockIndex = p;
                Redraw();
                return;
            }
        }
    }
    if (botOffered && playChoice(at).contains(x, y)) {
        // Bot play can be switched on only while no human holds slot 1, and only if the test finds
        // the bot running. If the test fails, botOffered goes off too, so this area stops
        // reacting.
        if (seatUserIds[1] == 0 && !botMatch) {
            testServerRunning = TestForBGBlitz();
            if (testServerRunning) {
                botMatch = botOffered = true;
                Do_SendGameMsg(MSG_BOOT, 0, nullptr, 0);
                SetOptions(8, 8);
                delete[] playerNames[1];
                playerNames[1] = heapText("Bot");
                // The bot has a name but no user id; 0 keeps slot 1 open for a human.
                seatUserIds[1] = 0;
                Redraw();
                prepareOpeningDice();
            } else {
                botMatch = botOffered = false;
                MsgBox(QStringLiteral("Bot Play not Available"),
                       QStringLiteral("            System Status             "), 0);
            }
        } else if (botMatch) {
            botMatch = false;
            SetOptions(0, 8);
            // The name is cleared only if it is still the bot's, so a human who has sat down
            // meanwhile keeps name and id.
            if (playerNames[1] && std::strcmp(playerNames[1], "Bot") == 0) {
                delete[] playerNames[1];
                playerNames[1] = heapText("");
                seatUserIds[1] = 0;
            }
            Redraw();
            prepareOpeningDice();
        }
        return;
    }
    if (c && randomTimerAvailable && timer.contains(x, y)) {
        // Takes the old clock state before the flip, so one click swaps the two timers: clock on
        // and move timer off becomes clock off and move timer on. In the other order both would
        // end up equal.
        moveTimerOn = matchClockOn;
        matchClockOn = !matchClockOn;
        Redraw();
        prepareOpeningDice();
        return;
    }
    if (c && !randomTimerAvailable && timer.contains(x, y)) {
        matchClockOn = !matchClockOn;
        Redraw();
        prepareOpeningDice();
        return;
    }
    if (promptNoHit && noHitChoice(at).contains(x, y)) {
        noHitRule = !noHitRule;
        Do_SendGameMsg(MSG_NOHITPLAYON, noHitRule ? 1 : 0);
        Redraw();
        return;
    }
    // Cancel and Ok meet at x 390, where Cancel is tested first and wins.
    if (in(Span{315, 390}, Span{yc, yc + 30})) {
        ownPhase = oppPhase = PhaseMatchOver;
        Do_SendGameMsg(MSG_NONEWMATCH, 0);
        AddChatLine(BGServer, QStringLiteral("Players must leave the table and sit down again to start a new match"));
        ownPhase = PhaseIdle;
        Redraw();
        return;
    }
    if (in(Span{390, 452}, Span{yc, yc + 23})) {
        Do_SendGameMsg(MSG_NEWMATCH, 0);
        // Zeroes length, scores and dice and sets PhaseIdle, so the length and both phases must be
        // set after it.
        Do_Initialize(ownUserId, ownNick, ownSeat);
        const int length = chosenMatchLength;
        setrealmatchlength(length);
        cubeExponent = 0;
        for (int i = 0; i < 4; ++i)
            setrealdice(i, 0);
        ownPhase = oppPhase = PhaseOpeningRoll;
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
        BGMatchLengthValue v;
        v.matchLength = length;
        v.matchClockOn = matchClockOn;
        v.moveTimerOn = moveTimerOn;
        v.clockIndex = defaultClockIndex;
        Do_SendGameMsg(MSG_MATCHLENGTH, int(BGGameMsgCodec::matchLengthValue(v)));
        sizeForBoard();

        AddMatchOptionsLine();

        if (matchClockOn) {
            // Keeps the index within the four presets before it selects a table row. The reserve
            // also depends on the match length, so the length must be known by now.
            const int preset = qBound(0, defaultClockIndex, 3);
            matchClock.Initialize(clockPresets[preset][0],
                                  BGClock::ReserveFor(preset, clockPresets[preset][1], length));
        }
        ML_NewMatch(length);
        ML_NewGame(0, 0);
        Redraw();
        return;
    }
    if (in(arrowX, upY)) {
        chosenMatchLength = chosenMatchLength >= 64 ? 1 : chosenMatchLength + 1;
        DrawOpeningOptions();
        UpdateScreen();
    }
}
