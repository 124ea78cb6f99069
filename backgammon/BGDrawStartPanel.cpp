// The match-start panel over the board, the same in both styles: match length with its arrows,
// human or bot, no-hit, the timer choice with the clock presets, and Cancel and Ok.
#include "BGHotSpots.h"
#include "BGTableOptions.h"
#include "QVLGame.h"

#include <cstdio>

namespace
{

const int kWhite = 0xFFFFFF;
const int kShadow = 0x1C1C1C;
const int kDarkGreen = 0x466900;
const QString kVerdana = QStringLiteral("Verdana");

// matchStartPics indexes.
enum {
    HumanChosen = 0,
    BotChosen = 1,
    ClockChosen = 2,
    RandomTimerChosen = 3,
    ClockOnlyOn = 4,
    ClockOnlyOff = 5,
    PresetTicked = 6,
    PresetEmpty = 7,
    NoHitOn = 8,
    NoHitOff = 9,
};
// startPanelPics indexes.
enum { ArrowDown = 0, ArrowUp = 1, OkPic = 2, CancelOkPic = 3 };

// The first preset shows two decimals, the others one: a delay of 12 and a reserve of 45 seconds
// read "12s + 0.75m" in the first.
const char* const kPresetFormats[4] = {"%ds + %0.2fm", "%ds + %0.1fm", "%ds + %0.1fm", "%ds + %0.1fm"};

// Formats from the table, with the C locale's decimal point whatever the user's locale.
QString presetText(int preset, qint32 delay, qint32 reserve)
{
    // Two 32-bit values in these formats stay far below 64 characters, and snprintf would cut the
    // text rather than overrun.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, kPresetFormats[preset], int(delay), double(reserve) / 60.0);
    return QString::fromLatin1(buffer);
}

} // namespace

// Takes every position from one layout, so pictures and hot spots move together when options widen
// or shift the panel. The layout depends on the same flags that are tested again below, so both
// must see the same values.
void QVLGame::DrawOpeningOptions()
{
    using namespace BGHotSpot;
    const StartPanel at = startPanel(matchClockAvailable, botPlayerOptionAvailable, promptNoHit, matchClockOn);
    const int titleWidth = at.wide ? 400 : 310;

    // The shadow goes first, since the panel is painted over it.
    SetForegroundColor(kShadow);
    FillSizeOval(at.shadow.x, at.shadow.y, at.shadow.w, at.shadow.h);
    SetForegroundColor(kDarkGreen);
    FillSizeOval(at.panel.x, at.panel.y, at.panel.w, at.panel.h);

    SetForegroundColor(kWhite);
    SetFont(kVerdana, 24, true, false, false);
    DrawSizeString(QStringLiteral("Start Match"), at.titleX, at.titleY, titleWidth);
    SetFont(kVerdana, 16, true, false, false);
    DrawSizeString(QStringLiteral("Choose Match Length:"), at.promptX, at.promptY, titleWidth);

    // The prompt flag decides whether the no-hit box is shown; the rule flag only picks its ticked
    // or empty picture.
    if (promptNoHit)
        DrawSizePic(matchStartPics[noHitRule ? NoHitOn : NoHitOff], at.noHitX, at.noHitY);

    DrawSizePic(startPanelPics[ArrowDown], at.lengthDown.x, at.lengthDown.y);
    DrawSizePic(startPanelPics[CancelOkPic], at.cancel.x, at.cancel.y);
    DrawSizePic(startPanelPics[ArrowUp], at.lengthUp.x, at.lengthUp.y);

    // Each hot spot takes its size from a picture. OkPic is not drawn here: it only measures the
    // Ok area, while the drawn picture is the combined one at the Cancel position.
    DefineHotSpot(LengthDown, at.lengthDown.x, at.lengthDown.y, PicWidth(startPanelPics[ArrowDown]),
                  PicHeight(startPanelPics[ArrowDown]), LengthDown);
    DefineHotSpot(Cancel, at.cancel.x, at.cancel.y, PicWidth(startPanelPics[CancelOkPic]),
                  PicHeight(startPanelPics[CancelOkPic]), Cancel);
    DefineHotSpot(Ok, at.ok.x, at.ok.y, PicWidth(startPanelPics[OkPic]), PicHeight(startPanelPics[OkPic]), Ok);
    DefineHotSpot(LengthUp, at.lengthUp.x, at.lengthUp.y, PicWidth(startPanelPics[ArrowUp]),
                  PicHeight(startPanelPics[ArrowUp]), LengthUp);

    SetForegroundColor(kWhite);
    SetFont(kVerdana, 16, true, false, false);
    // The number is padded to five places; even the longest int takes 11 characters and fits with
    // its terminator.
    char length[16];
    std::snprintf(length, sizeof length, "%5d", int(chosenMatchLength));
    DrawSizeString(QString::fromLatin1(length), at.lengthX, at.lengthY, 200);

    // The order matters: a chosen bot match wins, then the human picture needs an empty second
    // seat. With the bot option available but neither case true, the text stands in; without the
    // option nothing is drawn.
    if (botOffered && botMatch)
        DrawSizePic(matchStartPics[BotChosen], at.playX, at.playY);
    else if (botOffered && seatUserIds[1] == 0)
        DrawSizePic(matchStartPics[HumanChosen], at.playX, at.playY);
    else if (botPlayerOptionAvailable)
        DrawSizeString(QStringLiteral("Only Human Play is available."), at.playX, at.playY, 300);

    // A narrow panel has no timer section, so nothing below may be drawn on it.
    if (!at.wide)
        return;
    const Rect timer = timerChoice(randomTimerAvailable, botPlayerOptionAvailable);
    // Presets belong to the match clock. Without it one picture shows the random timer or the
    // unticked clock, and the preset rows are left out.
    if (!matchClockOn) {
        DrawSizePic(matchStartPics[randomTimerAvailable ? RandomTimerChosen : ClockOnlyOff], timer.x, timer.y);
        return;
    }
    DrawSizePic(matchStartPics[randomTimerAvailable ? ClockChosen : ClockOnlyOn], timer.x, timer.y);
    // The same shift goes to names, boxes and values, which keeps each preset on one line.
    const int dy = timerRowShift(botPlayerOptionAvailable);
    SetFont(kVerdana, 14, false, false, false);
    for (const ClockPreset& preset : kClockPresets)
        DrawSizeString(QString::fromLatin1(preset.name), preset.nameX, preset.nameY + dy, 200);
    // An index outside 0 to 3 leaves out the tick boxes, but the names and values still appear.
    if (defaultClockIndex >= 0 && defaultClockIndex < 4) {
        for (int i = 0; i < 4; ++i)
            DrawSizePic(matchStartPics[i == defaultClockIndex ? PresetTicked : PresetEmpty], kClockPresets[i].boxX,
                        kClockPresets[i].boxY + dy);
    }
    // Entry 0 of a preset is its delay in seconds and entry 1 its reserve in seconds, which
    // presetText turns into minutes.
    for (int i = 0; i < 4; ++i)
        DrawSizeString(presetText(i, clockPresets[i][0], clockPresets[i][1]), kClockPresets[i].valueX,
                       kClockPresets[i].valueY + dy, 100);
}

// A length below 1 is replaced before drawing: 1 under the no-hit rule, otherwise 3. A watcher
// gets the default too, but no panel.
void QVLGame::AskNumVal2()
{
    if (chosenMatchLength < 1)
        chosenMatchLength = noHitRule ? 1 : 3;
    if (ownSeat >= 0)
        DrawOpeningOptions();
}
