/*
 * Turns a game position into the colon-separated text that GNU Backgammon reads. The stored board
 * line and the evaluation request wrap the same field list, so they can't disagree about a
 * position. Each side's checkers are numbered from its own side in the rules object, and the list
 * mirrors the other side's onto the own numbering.
 */
#include "BGBoardExport.h"

#include "BGGameRules.h"

#include <cstdlib>

namespace
{

// The line's fields are split at ':'; a nick must not add fields of its own.
QByteArray fieldName(QByteArray name)
{
    for (char& c : name) {
        // Bytes of 0x80 and above are negative where char is signed; the c >= 0 test keeps them in
        // the name.
        if (c == ':' || (c >= 0 && c < 0x20))
            c = '_';
    }
    return name;
}

QByteArray number(int v)
{
    return QByteArray::number(v);
}

} // namespace

int BGBoardExport::mayDouble(const BGGameRules& r)
{
    return r.TestCrawfordRule() ? 0 : 1;
}

int BGBoardExport::matchPoint(const BGGameRules& r)
{
    // The Crawford game gives 0 although one side is a point away. Otherwise a 5-point match at
    // 4-2 gives 1, since 5 - 4 = 1.
    if (r.TestCrawfordRule())
        return 0;
    const int length = r.getrealmatchlength();
    return length - r.getrealscore(0) <= 1 || length - r.getrealscore(1) <= 1 ? 1 : 0;
}

int BGBoardExport::doubled(const BGGameRules& r)
{
    return r.ownPhase == PhaseAnswerDouble ? 1 : 0;
}

QByteArray BGBoardExport::fields(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1)
{
    QByteArray out = fieldName(name0) + ':' + fieldName(name1) + ':' + number(r.getrealmatchlength()) + ':' +
                     number(r.getrealscore(0)) + ':' + number(r.getrealscore(1)) + ':';
    // Board position 0 is the bar of the side moving from 1 to 24 (the other side), position 25
    // the own bar: that is where GNU Backgammon reads them.
    out += number(r.oppBoard[25]) + ':';
    // Point i is 25 - i on the other side's board: three of its checkers on its 6 point are
    // written as -3 at point 19.
    for (int i = 1; i <= 24; ++i) {
        int v = 0;
        if (r.ownBoard[i] > 0)
            v = r.ownBoard[i];
        else if (r.oppBoard[25 - i] > 0)
            v = -r.oppBoard[25 - i];
        out += number(v) + ':';
    }
    out += number(r.ownBoard[25]) + ":1:";
    out += number(std::abs(r.getrealdice(0))) + ':' + number(std::abs(r.getrealdice(1))) + ':' +
           number(std::abs(r.oppDice[0])) + ':' + number(std::abs(r.oppDice[1])) + ':';
    // The bound keeps the shift inside an int; exponent 3 is written as 8.
    out += number(1 << qBound(0, r.cubeExponent, 30)) + ":1:1:" + number(doubled(r)) + ":1:-1:" + number(mayDouble(r)) +
           ':' + number(matchPoint(r)) + ":0:0:0:0:0:0:0:0";
    return out;
}

QByteArray BGBoardExport::boardLine(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1)
{
    // An overlong line loses its tail, the closing marker first.
    return ("GNUBG:" + fields(r, name0, name1) + ":GNUBG:").left(BoardLineSize - 1);
}

QByteArray BGBoardExport::evaluationLine(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1)
{
    return "EVALUATION FIBSBOARD board:" + fields(r, name0, name1) + " PLIES 2 CUBEFUL";
}
