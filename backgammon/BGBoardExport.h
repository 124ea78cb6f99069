#pragma once

#include <QByteArray>

class BGGameRules;

// The position as GNU Backgammon reads it: the FIBS board line kept in the match-state block and
// the evaluation request line, both seen from the own side (colour 1, moving from 24 to 1).
class BGBoardExport
{
public:
    enum : int { BoardLineSize = 402 };

    // "GNUBG:<name0>:<name1>:...:GNUBG:", at most BoardLineSize - 1 bytes.
    static QByteArray boardLine(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1);
    static QByteArray evaluationLine(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1);
    // The three values the Match ID shares with the lines.
    static int mayDouble(const BGGameRules& r);
    static int matchPoint(const BGGameRules& r);
    static int doubled(const BGGameRules& r);

private:
    static QByteArray fields(const BGGameRules& r, const QByteArray& name0, const QByteArray& name1);
};
