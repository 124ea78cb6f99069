#pragma once

// The board's hot spots: ids and the rectangles the drawing gives them, in board units. Every hot
// spot is defined with z equal to its id, so where two rectangles overlap (Accept and Reject,
// Cancel and Ok) the higher id is the current one after the host's hit test.
namespace BGHotSpot
{

enum Id : int {
    None = 0,
    Make3D = 1,
    Make2D = 2,
    Sound = 3,
    Resign = 4,
    CountOff = 5,
    MatchLog = 6,
    AutoDone = 7,
    AutoBear = 8,
    AutoRoll = 9,
    Stone1 = 10,
    Stone2 = 11,
    Board = 12,
    HighLight = 13,
    Roll = 14,
    Cube = 15,
    Undo = 16,
    Accept = 20,
    Reject = 21,
    LengthDown = 22,
    LengthUp = 23,
    Cancel = 24,
    Ok = 25,
    OwnDice = 26,
    // 100 + n: board position n (101..124 the points, 125 the bar).
    Position = 100,
};

struct Rect {
    int x;
    int y;
    int w;
    int h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// ---- Side panels ----

// An option box with its label: the hot spot covers the 12 x 16 box and `extra` units of label.
struct OptionBox {
    const char* label;
    Id id;
    int x3D, y3D, extra3D;
    int xFlat, yFlat, extraFlat;
};

inline constexpr int kOptionBoxWidth = 12;
inline constexpr int kOptionBoxHeight = 16;

// In drawing order; "Count Off" is last in both styles.
inline constexpr OptionBox kOptionBoxes[7] = {
    {"Sound", Sound, 4, 12, 65, 722, 89, 65},         {"MatchLog", MatchLog, 4, -3, 65, 722, 76, 62},
    {"AutoDone", AutoDone, 4, 53, 65, 653, 89, 60},   {"AutoBear", AutoBear, 4, 41, 65, 653, 76, 60},
    {"AutoRoll", AutoRoll, 4, 65, 65, 653, 103, 60},  {"HighLight", HighLight, 4, 77, 65, 653, 117, 60},
    {"Count Off", CountOff, 4, 29, 62, 722, 103, 60},
};

// The action and style buttons: picture position per style (x -1: not in that style); the hot
// spot has the picture's size (68 x 32 action buttons, 49 x 20 style buttons).
struct Button {
    Id id;
    int x3D, y3D;
    int xFlat, yFlat;
};

inline constexpr int kActionButtonWidth = 68;
inline constexpr int kActionButtonHeight = 32;
inline constexpr int kStyleButtonWidth = 49;
inline constexpr int kStyleButtonHeight = 20;

inline constexpr Button kResignButton = {Resign, 224, 411, 646, 271};
inline constexpr Button kUndoButton = {Undo, 224, 445, 716, 271};
inline constexpr Button kRollButton = {Roll, 334, 163, 271, 221};
inline constexpr Button kStone1Button = {Stone1, 725, 30, 660, 157};
inline constexpr Button kStone2Button = {Stone2, 725, 55, 725, 157};
inline constexpr Button kBoardButton = {Board, 725, 5, 660, 135};
inline constexpr Button kMake2DButton = {Make2D, 725, 80, -1, -1};
inline constexpr Button kMake3DButton = {Make3D, -1, -1, 725, 135};

// ---- The in-board question: the Accept-and-Reject picture (146 x 30), Reject 71 to the right ----

inline constexpr int kAnswerWidth = 146;
inline constexpr int kAnswerHeight = 30;
inline constexpr int kRejectOffset = 71;
inline constexpr Rect kAccept3D = {472, 187, kAnswerWidth, kAnswerHeight};
inline constexpr Rect kReject3D = {472 + kRejectOffset, 187, kAnswerWidth, kAnswerHeight};
inline constexpr Rect kAcceptFlat = {400, 246, kAnswerWidth, kAnswerHeight};
inline constexpr Rect kRejectFlat = {400 + kRejectOffset, 246, kAnswerWidth, kAnswerHeight};

// ---- The match-start panel (the same in both styles) ----

// The panel's geometry for its four conditions: wide = the match clock is offered at all; bot =
// the bot is offered; promptNoHit = the no-hit choice is offered; clockOn = the match clock runs.
struct StartPanel {
    bool wide;
    int extra; // B + P + C: 30 for the bot row, 30 for the no-hit row, 70 for the clock presets
    Rect shadow;
    Rect panel;
    Rect lengthDown;
    Rect lengthUp;
    Rect cancel; // the whole Cancel-and-Ok picture, 146 x 30
    Rect ok;     // its right part, 75 x 23
    int titleX, titleY;
    int promptX, promptY;
    int lengthX, lengthY;
    int noHitX, noHitY;
    int playX, playY;
};

inline constexpr int kArrowWidth = 31;
inline constexpr int kArrowHeight = 18;
inline constexpr int kCancelOkWidth = 146;
inline constexpr int kCancelOkHeight = 30;
inline constexpr int kOkWidth = 75;
inline constexpr int kOkHeight = 23;

inline constexpr StartPanel startPanel(bool wide, bool bot, bool promptNoHit, bool clockOn)
{
    const int extra = (bot ? 30 : 0) + (promptNoHit ? 30 : 0) + (clockOn ? 70 : 0);
    const int h = 165 + extra;
    const int y = 218 + extra;
    if (wide)
        return {true,
                extra,
                {193, 24, 400, h + 80},
                {189, 20, 400, h + 80},
                {482, 93, kArrowWidth, kArrowHeight},
                {482, 75, kArrowWidth, kArrowHeight},
                {315, y, kCancelOkWidth, kCancelOkHeight},
                {390, y, kOkWidth, kOkHeight},
                302,
                44,
                244,
                83,
                440,
                83,
                267,
                170 + extra,
                213,
                118};
    return {false,
            extra,
            {238, 119, 310, h},
            {234, 115, 310, h},
            {485, 188, kArrowWidth, kArrowHeight},
            {485, 170, kArrowWidth, kArrowHeight},
            {315, y + 5, kCancelOkWidth, kCancelOkHeight},
            {390, y + 5, kOkWidth, kOkHeight},
            306,
            139,
            248,
            178,
            440,
            178,
            312,
            185 + extra,
            258,
            213};
}

// The human-or-bot picture (or the "only human" text in its place), the no-hit picture and the
// two timer pictures: the click areas are the pictures' rectangles.
inline constexpr int kPlayWidth = 254;
inline constexpr int kPlayHeight = 27;
inline constexpr int kNoHitWidth = 154;
inline constexpr int kNoHitHeight = 27;
inline constexpr int kRandomTimerWidth = 340;
inline constexpr int kClockOnlyWidth = 159;
inline constexpr int kTimerHeight = 27;

inline constexpr Rect playChoice(const StartPanel& at)
{
    return {at.playX, at.playY, kPlayWidth, kPlayHeight};
}
inline constexpr Rect noHitChoice(const StartPanel& at)
{
    return {at.noHitX, at.noHitY, kNoHitWidth, kNoHitHeight};
}

// In the wide panel the bot row shares its height with the timer row: with the bot offered, the
// timer picture and the clock presets go one row (30 units) lower.
inline constexpr int timerRowShift(bool bot)
{
    return bot ? 30 : 0;
}
inline constexpr Rect timerChoice(bool randomTimer, bool bot)
{
    return randomTimer ? Rect{221, 127 + timerRowShift(bot), kRandomTimerWidth, kTimerHeight}
                       : Rect{310, 124 + timerRowShift(bot), kClockOnlyWidth, kTimerHeight};
}

// The four clock presets of the wide panel: box, name and value positions (without the bot row).
struct ClockPreset {
    const char* name;
    int boxX, boxY;
    int nameX, nameY;
    int valueX, valueY;
};

inline constexpr ClockPreset kClockPresets[4] = {
    {"Normal", 254, 162, 278, 162, 238, 185},
    {"Speed", 357, 162, 381, 162, 356, 185},
    {"Casual", 444, 162, 468, 162, 453, 185},
    {"REVIVadaz", 357, 223, 381, 223, 356, 246},
};

} // namespace BGHotSpot
