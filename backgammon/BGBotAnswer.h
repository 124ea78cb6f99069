#pragma once

#include <QByteArray>

// Reads the engine's TutorResult as text, the way the bot has always read it, but never past the
// answer: every searched value must be there, open with its quote and close before the end.
class BGBotAnswer
{
public:
    explicit BGBotAnswer(QByteArray text) : m_text(std::move(text)) {}

    // A whole answer: "<TutorResult>" or, for a position without a legal move, "<TutorResult />".
    bool complete() const;
    bool hasCubeDecision() const { return m_text.contains("cubeDecision"); }
    // The value of "owner" or "other" after "cubeDecision"; false when missing or cut short.
    bool cubeValue(bool owner, QByteArray* value) const;
    // The values of "MWP green" and "greenWinG"; false when missing or cut short.
    bool winValues(QByteArray* mwpGreen, QByteArray* greenWinG) const;

    // The rank-1 move: *first is where its first "movePart" starts (-1 when it has none) and *end
    // where its "probabilities" start. False for a ranked move without its end.
    bool rankOneMove(int* first, int* end) const;
    struct Part {
        int from = 0;  // 25 for "bar"
        int to = 0;    // 0 for "off"
        int next = -1; // the following "movePart" before end, -1 when none
    };
    // The move part at `at` (a "movePart" before end); false when its places are missing, cut
    // short or not a place the bot can move from and to.
    bool movePart(int at, int end, Part* part) const;

    const QByteArray& text() const { return m_text; }

private:
    // The text from `skip` characters after `name` (found from `from` on) up to the next double
    // quote; the two characters before the value must be '=' and '"'.
    bool valueAfter(const char* name, int from, QByteArray* value) const;
    QByteArray m_text;
};
