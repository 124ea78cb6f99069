/*
 * Translates the game state into the XML request for the bot's engine. fromState copies the values
 * into plain fields and text only formats them, so a value can be read or changed between the two
 * steps. The own side is red throughout. In the points green's checkers are negative numbers,
 * while the bar and off counts are passed on as they are stored.
 */
#include "BGBotRequest.h"

#include "BGMatchState.h"

#include <QtGlobal>

namespace
{
const char* truth(bool b)
{
    return b ? "true" : "false";
}
} // namespace

QByteArray BGBotRequest::pointsText(const int* own, const int* opp)
{
    QByteArray points;
    for (int p = 24; p >= 1; --p) {
        // Red's point p is point 25 - p on green's board: two green checkers on green's 24 point
        // give -2 at p = 1, the last number.
        const int n = own[p] > 0 ? own[p] : (opp[25 - p] > 0 ? -opp[25 - p] : 0);
        if (p != 24)
            points += ',';
        points += QByteArray::number(n);
    }
    return points;
}

BGBotRequest BGBotRequest::fromState(const BGMatchState& s, bool noDice)
{
    BGBotRequest r;
    r.noise = s.botNoise;
    r.cubeful = !s.botCubeless;
    r.ply = s.botPly;
    // With noDice both dice keep their default of 0.
    if (!noDice) {
        r.diceRed = s.ownTurn ? s.getrealdice(0) : s.oppDice[0];
        r.diceGreen = s.ownTurn ? s.getrealdice(1) : s.oppDice[1];
    }
    r.scoreRed = s.getrealscore(0);
    r.scoreGreen = s.getrealscore(1);
    // A money game is sent as match length 0.
    r.matchLength = s.botMoneyGame == 1 ? 0 : s.getrealmatchlength();
    r.redOnRoll = s.ownTurn;
    r.crawford = s.TestCrawfordRule() && !s.botIgnoreCrawford;
    // Exponent 3 gives 8. A negative exponent counts as 0 and one above 6 as 6, so the value stays
    // within 1 to 64.
    r.cube = 1 << qBound(0, s.cubeExponent, 6);
    // A cube of 1 has no owner, whatever cubeOwner holds. Above that, 1 means green and any other
    // value red.
    r.cubeOwner = r.cube == 1 ? "none" : (s.cubeOwner == 1 ? "green" : "red");
    r.points = pointsText(s.ownBoard, s.oppBoard);
    r.barRed = s.ownBoard[25];
    r.barGreen = s.oppBoard[25];
    r.offRed = s.ownBoard[0];
    r.offGreen = s.oppBoard[0];
    return r;
}

// Nothing is escaped: fromState fills the fields with numbers, commas and fixed words. A text
// field set by hand must not contain a quote or '<'.
QByteArray BGBotRequest::text() const
{
    auto n = [](int v) { return QByteArray::number(v); };
    // QByteArray::number ignores the locale: the noise keeps its decimal point.
    QByteArray t = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TutorRequest>";
    // Fixed notation with two decimals: a noise of 0.001 is sent as 0.00.
    t += "<attr name='noise' value='" + QByteArray::number(noise, 'f', 2) + "'/>";
    t += "<attr name='cubeful' value='" + QByteArray(truth(cubeful)) + "'/>\t\t";
    t += "<attr name='gammons' value='on'/><attr name='backgammons' value='on'/>";
    t += "<attr name='noOfMoves' value='" + n(noOfMoves) + "'/>";
    t += "<attr name='ply' value='" + n(ply) + "'/>\t\t";
    t += "<position><dice red='" + n(diceRed) + "' green='" + n(diceGreen) + "'/>";
    t += "<score red='" + n(scoreRed) + "' green='" + n(scoreGreen) + "'/>";
    t += "<attr name='matchLength' value='" + n(matchLength) + "'/>";
    t += "<attr name='whosOn' value='" + QByteArray(whosOn()) + "'/>\t\t";
    t += "<attr name='crawford' value='" + QByteArray(truth(crawford)) + "'/>";
    t += "<attr name='usecube' value='" + QByteArray(truth(cubeful)) + "'/>";
    t += "<attr name='jacoby' value='false'/><attr name='beaver' value='false'/>\t\t";
    t += "<attr name='board'><board cube='" + n(cube) + "' cubeowner='" + cubeOwner + "'>";
    t += "<points>" + points + "</points>";
    t += "<bar red='" + n(barRed) + "' green='" + n(barGreen) + "'/>";
    t += "<off red='" + n(offRed) + "' green='" + n(offGreen) + "'/>";
    t += "</board></attr></position></TutorRequest>";
    return t;
}
