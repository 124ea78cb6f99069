/*
 * Pulls the cube decision, the win figures and the best move out of the engine's answer by plain
 * text search, without an XML parser. The value getters share one helper that finds a name and
 * takes the quoted text after it. A move is walked in steps: rankOneMove gives the first part and
 * the end, then movePart reads a part and gives the next one, until that is -1.
 */
#include "BGBotAnswer.h"

#include <cstring>

namespace
{
// Places are "bar", "off" or a number of at most three characters; anything else is refused.
bool place(const QByteArray& v, int* out)
{
    if (v == "bar") {
        *out = 25;
        return true;
    }
    if (v == "off") {
        *out = 0;
        return true;
    }
    if (v.isEmpty() || v.size() > 3)
        return false;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
    }
    *out = v.toInt();
    return true;
}
} // namespace

bool BGBotAnswer::complete() const
{
    return m_text.contains("<TutorResult>") || m_text.contains("<TutorResult />") || m_text.contains("<TutorResult/>");
}

bool BGBotAnswer::valueAfter(const char* name, int from, QByteArray* value) const
{
    const int at = m_text.indexOf(name, from);
    if (at < 0)
        return false;
    // The 2 covers the equals sign and the opening quote: for owner="red" found at 0, the value
    // starts at 5 + 2 = 7. The size test must come first, as it keeps both at() calls inside the
    // text.
    const int start = at + int(std::strlen(name)) + 2;
    if (start > m_text.size() || m_text.at(start - 2) != '=' || m_text.at(start - 1) != '"')
        return false;
    const int end = m_text.indexOf('"', start);
    if (end < 0)
        return false;
    *value = m_text.mid(start, end - start);
    return true;
}

bool BGBotAnswer::cubeValue(bool owner, QByteArray* value) const
{
    // Searching from here on skips an "owner" or "other" that stands earlier in the answer.
    const int decision = m_text.indexOf("cubeDecision");
    return decision >= 0 && valueAfter(owner ? "owner" : "other", decision, value);
}

bool BGBotAnswer::winValues(QByteArray* mwpGreen, QByteArray* greenWinG) const
{
    return valueAfter("MWP green", 0, mwpGreen) && valueAfter("greenWinG", 0, greenWinG);
}

bool BGBotAnswer::rankOneMove(int* first, int* end) const
{
    *first = *end = -1;
    // The closing quote in the pattern keeps rank 10 from matching. An answer without a ranked
    // move is not an error: true, with both positions -1.
    const int move = m_text.indexOf("move rank=\"1\"");
    if (move < 0)
        return true;
    *end = m_text.indexOf("probabilities", move);
    if (*end < 0)
        return false;
    // A part found beyond the end does not belong to this move and counts as none.
    const int part = m_text.indexOf("movePart", move);
    *first = part >= 0 && part < *end ? part : -1;
    return true;
}

bool BGBotAnswer::movePart(int at, int end, Part* part) const
{
    if (at < 0 || at >= end || end > m_text.size())
        return false;
    // The first two values in double quotes, both before the end of the move.
    QByteArray values[2];
    int pos = at;
    for (QByteArray& v : values) {
        const int open = m_text.indexOf('"', pos);
        const int close = open < 0 ? -1 : m_text.indexOf('"', open + 1);
        if (close < 0 || close >= end)
            return false;
        v = m_text.mid(open + 1, close - open - 1);
        pos = close + 1;
    }
    // Filled locally first, so *part is unchanged when the places are refused.
    Part p;
    if (!place(values[0], &p.from) || !place(values[1], &p.to))
        return false;
    // The bot moves toward its point 0: from its bar or a point, to a lower point or off.
    if (p.from < 1 || p.from > 25 || p.to < 0 || p.to > 24 || p.to >= p.from)
        return false;
    // 8 is the length of "movePart"; without it the search would find this same part again.
    const int next = m_text.indexOf("movePart", at + 8);
    p.next = next >= 0 && next < end ? next : -1;
    *part = p;
    return true;
}
