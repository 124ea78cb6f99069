#pragma once

#include <QByteArray>

class BGMatchState;

// What the bot's engine is told about a position: the values of a TutorRequest and of the
// "BGBLITZ|" record of a stored match, and the request text itself. "red" is the user of this
// client, "green" the bot.
struct BGBotRequest {
    double noise = 0.0;
    bool cubeful = true; // also "usecube"
    int noOfMoves = 3;
    int ply = 2;
    int diceRed = 0;   // the first die of the side on turn
    int diceGreen = 0; // the second die of the side on turn
    int scoreRed = 0;
    int scoreGreen = 0;
    int matchLength = 0;
    bool redOnRoll = false;
    bool crawford = false;
    int cube = 1;
    QByteArray cubeOwner = "none";
    QByteArray points; // 24 numbers for red's points 24 down to 1, the bot's checkers negative
    int barRed = 0, barGreen = 0;
    int offRed = 0, offGreen = 0;

    // The values for the game's state; the dice of the side on turn unless noDice.
    static BGBotRequest fromState(const BGMatchState& s, bool noDice);
    static QByteArray pointsText(const int* own, const int* opp);

    // The request text. Numbers are written in the C locale whatever the program's locale.
    QByteArray text() const;
    const char* whosOn() const { return redOnRoll ? "red" : "green"; }
};
