/*
 * Translates a comma-separated option string into fields of a BGMatchState and a few program-wide
 * variables. parse cuts the string into tokens, applyToken looks each one up in the table from
 * rules, and the entry found runs its effect. Tokens are applied from left to right, so a later
 * one overwrites what an earlier one set in the same field. State fields that no token touches
 * keep the values they had before the call.
 */
#include "BGTableOptions.h"

#include "BGMatchState.h"
#include "BGRangeCheck.h"

#include <QByteArray>
#include <QList>

#include <cstring>
#include <limits>

bool botPlayerOptionAvailable = false;
bool matchClockAvailable = false;
bool randomTimerAvailable = false;
int defaultClockIndex = 0;
int serverChoice = 1;

namespace
{

struct Token {
    const char* text;
    int length;
    // Wraps the bytes without copying them. The explicit length is needed because a token can end
    // at a comma instead of a zero byte.
    bool contains(const char* key) const { return QByteArray::fromRawData(text, length).contains(key); }
};

using Effect = void (*)(const Token&, BGMatchState&);

struct Member {
    const char* key;
    Effect effect;
};

// A key with its effect, or a group key whose members are tried in order.
struct Rule {
    const char* key;
    Effect effect;
    QList<Member> group;
};

// Makes a lambda without captures, which converts to the plain function pointer Effect. The body
// may hold several statements, but a comma outside parentheses would split the macro argument.
#define EFFECT(body)                                                                                                   \
    [](const Token& t, BGMatchState& s) {                                                                              \
        (void)t;                                                                                                       \
        (void)s;                                                                                                       \
        body;                                                                                                          \
    }

void setPresetDelay(BGMatchState& s, int preset, int v)
{
    s.clockPresets[preset][0] = v;
}

void setDefCI(const Token& t)
{
    // One character, the sixth of the token; only 0..3 name a preset.
    const int digit = t.length > 5 && t.text[5] >= '0' && t.text[5] <= '9' ? t.text[5] - '0' : 0;
    // defCI2 selects preset 2. A digit such as 7 fails the check and leaves defaultClockIndex as
    // it was, whereas a missing or non-digit character counts as 0.
    if (BGRangeCheck::check(BGRangeCheck::ClockPreset, digit, "table option defCI"))
        defaultClockIndex = digit;
}

const QList<Rule>& rules()
{
    // Order matters, since the first key contained in a token wins: a key that is part of a longer
    // one has to come after it. Matching is case-sensitive, so MC does not catch mcND0. The offset
    // handed to numberAt is the key's length, which fits a key at the start of the token: MT30
    // gives 30. mcNR0 multiplies by the savedMatchLength already in the state, so that must be set
    // before parsing; 60 with a length of 7 gives a clockReserve of 420.
    static const QList<Rule> table = {
        {"NH", EFFECT(s.noHitRule = true), {}},
        {"TOR", EFFECT(s.resignHaltsClock = true), {}},
        {"RBD", EFFECT(s.resignBeforeRollOnly = 1), {}},
        {"PA", EFFECT(s.pauseAllowed = 1), {}},
        {"BP", EFFECT(s.botOffered = true; botPlayerOptionAvailable = true), {}},
        {"MC", EFFECT(matchClockAvailable = true), {}},
        {"SC", nullptr, {{"SC1", EFFECT(serverChoice = 1)}, {"SC2", EFFECT(serverChoice = 2)}}},
        {"PM", nullptr, {{"PM1", EFFECT(s.botPly = 1)}, {"PM2", EFFECT(s.botPly = 2)}, {"PM3", EFFECT(s.botPly = 3)}}},
        {"NS",
         nullptr,
         {{"NS00", EFFECT(s.botNoise = 0.0)},
          {"NS05", EFFECT(s.botNoise = 0.05)},
          {"NS10", EFFECT(s.botNoise = 0.1)},
          {"NS20", EFFECT(s.botNoise = 0.2)},
          {"NS30", EFFECT(s.botNoise = 0.3)},
          {"NS40", EFFECT(s.botNoise = 0.4)},
          {"NS50", EFFECT(s.botNoise = 0.5)}}},
        {"mcND0",
         EFFECT(const int v = BGTableOptions::numberAt(t.text, t.length, 5); setPresetDelay(s, 0, v); s.clockDelay = v),
         {}},
        {"mcNR0",
         EFFECT(const int v = BGTableOptions::numberAt(t.text, t.length, 5); s.clockPresets[0][1] = v;
                s.clockReserve = int(qint64(v) * s.savedMatchLength)),
         {}},
        {"mcND1", EFFECT(setPresetDelay(s, 1, BGTableOptions::numberAt(t.text, t.length, 5))), {}},
        {"mcNR1", EFFECT(s.clockPresets[1][1] = BGTableOptions::numberAt(t.text, t.length, 5)), {}},
        {"mcND2", EFFECT(setPresetDelay(s, 2, BGTableOptions::numberAt(t.text, t.length, 5))), {}},
        {"mcNR2", EFFECT(s.clockPresets[2][1] = BGTableOptions::numberAt(t.text, t.length, 5)), {}},
        {"defCI", EFFECT(setDefCI(t)), {}},
        {"MT", EFFECT(s.moveTimerBase = BGTableOptions::numberAt(t.text, t.length, 2)), {}},
        {"TR", EFFECT(s.moveTimerRandom = BGTableOptions::numberAt(t.text, t.length, 2)), {}},
        {"PromptNoHit", EFFECT(s.promptNoHit = true), {}},
        {"DiceRollOn", EFFECT(s.diceRollSound = true), {}},
        {"NO_DS", EFFECT(s.serverDice = false), {}},
        {"Correction", EFFECT(s.diceCorrection = true), {}},
        {"DR",
         nullptr,
         {{"DR25", EFFECT(s.doublesLimit = 0.25)},
          {"DR24", EFFECT(s.doublesLimit = 0.24)},
          {"DR23", EFFECT(s.doublesLimit = 0.23)},
          {"DR22", EFFECT(s.doublesLimit = 0.22)},
          {"DR21", EFFECT(s.doublesLimit = 0.21)},
          {"DR20", EFFECT(s.doublesLimit = 0.20)},
          {"DR19", EFFECT(s.doublesLimit = 0.19)},
          {"DR18", EFFECT(s.doublesLimit = 0.18)},
          {"DR17", EFFECT(s.doublesLimit = 0.17)},
          {"DR16", EFFECT(s.doublesLimit = 0.16)}}},
        {"CX", EFFECT(s.showCrawfordLabel = false), {}},
        {"CL", EFFECT(s.chatCommandsOn = true), {}},
        {"TON", EFFECT(s.moveTimerOn = true; randomTimerAvailable = true), {}},
        {"MULTITABLEON", EFFECT(s.multiTableOn = 1), {}},
        {"DBOFF", EFFECT(s.notesText.clear()), {}},
        {"NOHINTS", EFFECT(s.mouseOverHints = false; s.hintsAllowed = false), {}},
        {"NO_SH_ALL", EFFECT(s.mouseOverHints = false; s.hintsAllowed = false), {}},
    };
    return table;
}

#undef EFFECT

void applyToken(const Token& token, BGMatchState& state)
{
    for (const Rule& rule : rules()) {
        if (!token.contains(rule.key))
            continue;
        if (rule.effect) {
            rule.effect(token, state);
            return;
        }
        // SC2 matches the group key SC and then its second member; SC3 matches the group key only.
        for (const Member& member : rule.group) {
            if (token.contains(member.key)) {
                member.effect(token, state);
                return;
            }
        }
        return; // a group without a matching member decides the token: no effect
    }
}

} // namespace

int BGTableOptions::numberAt(const char* token, int length, int from)
{
    int i = from;
    while (i < length && token[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && (token[i] == '-' || token[i] == '+')) {
        negative = token[i] == '-';
        ++i;
    }
    // 64 bits leave room for one digit beyond the int range: v stops growing once it passes the
    // int maximum, and further digits are only skipped. The limits below then clamp it, so
    // 99999999999 gives 2147483647.
    qint64 v = 0;
    for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (v <= std::numeric_limits<int>::max())
            v = v * 10 + (token[i] - '0');
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

void BGTableOptions::parse(const char* text, BGMatchState& state)
{
    // The resets come before the null check, so a null text still clears what an earlier call
    // left. serverChoice is not among them and keeps its value until SC1 or SC2 sets it.
    botPlayerOptionAvailable = false;
    matchClockAvailable = false;
    randomTimerAvailable = false;
    defaultClockIndex = 0;
    if (!text)
        return;
    // Work on a copy: the caller's text is only read, however long it is.
    const QByteArray copy(text);
    int start = 0;
    while (start <= copy.size()) {
        int end = copy.indexOf(',', start);
        if (end < 0)
            end = copy.size();
        // Two commas in a row or one at the end give an empty token, which is skipped: MT30,,TR5
        // yields MT30 and TR5.
        if (end > start)
            applyToken(Token{copy.constData() + start, end - start}, state);
        start = end + 1;
    }
}
