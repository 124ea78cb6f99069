// The bot: for each of its decisions the client asks the engine relay on the site's web server
// and acts for the bot, applying the action here as if the other player had sent it and sending
// it to the table with the bot flag, so that watchers follow. "red" is this client's user,
// "green" the bot.
#include "BGBotAnswer.h"
#include "BGBotRequest.h"
#include "BGMessageCodes.h"
#include "BGMoveGenerator.h"
#include "BGTableLink.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "networkConnect.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool testServerRunning = false;
QByteArray BGBLITZ_RESULTS;
char BGBLITZ_allmoves[256] = {};
int BGBLITZ_parse1 = -1;
int BGBLITZ_turn = -1;

namespace
{
const char* const kAlive[2] = {"games/testBGBlitza.php", "games/testBGBlitz2a.php"};
const char* const kEngine[2] = {"games/getBGBlitz.php", "games/getBGBlitz2.php"};
// Each GET ends at GetURL's own time limit; three tries (timer 2, 7, 12) bound the wait.
const int kTries = 3;
const int kAliveBytes = 200;
const char* const kNotAvailable = "BGBLITZ not available.   Please restart BGBLITZ";

QString relayUrl(const char* const paths[2])
{
    return networkConnect::siteBaseUrl() + QLatin1String(paths[serverChoice == 2 ? 1 : 0]);
}

const char* placeText(int place, char* buffer)
{
    if (place == 25)
        return "bar";
    if (place == 0)
        return "off";
    std::snprintf(buffer, 4, "%d", place);
    return buffer;
}
} // namespace

int QVLGame::botGetUrl(const QString& url, char* buffer, int len)
{
    return tableLink ? tableLink->GetURL(url, buffer, len) : VelmorGame::GetURL(url, buffer, len);
}

bool QVLGame::TestForBGBlitz()
{
    char answer[kAliveBytes + 1];
    auto ask = [&] {
        answer[0] = '\0';
        botGetUrl(relayUrl(kAlive) + QStringLiteral("?timer=%1").arg(1), answer, int(sizeof answer));
        return QByteArray(answer);
    };
    QByteArray text = ask();
    if (!text.contains("BGBlitz")) {
        serverChoice = serverChoice == 2 ? 1 : 2;
        text = ask();
    }
    return text.contains("BGBlitz Server is alive!");
}

void QVLGame::BOT_DoMove(int step)
{
    if (step == 1 || step == 2)
        BOT_CalcBOTMove();
}

void QVLGame::BOT_CalcBlitzRequest(char* out, bool tutor)
{
    Q_UNUSED(tutor);
    // A resignation is judged on the position alone, without dice.
    const QByteArray text = BGBotRequest::fromState(*this, botStep == 4).text();
    qstrncpy(out, text.constData(), BotBufferSize);
}

bool QVLGame::BOT_RetrieveMove(char* buffer)
{
    const QString query = QString::fromLatin1(QUrl::toPercentEncoding(QByteArray(buffer)));
    std::vector<char> answer(BotBufferSize);
    int timer = 2;
    for (int attempt = 0; attempt < kTries; ++attempt, timer += 5) {
        answer[0] = '\0';
        botGetUrl(relayUrl(kEngine) + QStringLiteral("?query=") + query + QStringLiteral("&timer=%1").arg(timer),
                  answer.data(), BotBufferSize);
        if (BGBotAnswer(QByteArray(answer.data())).complete()) {
            qstrncpy(buffer, answer.data(), BotBufferSize);
            return true;
        }
    }
    return false;
}

void QVLGame::botAnswerRefused(const char* what)
{
    qWarning() << "Backgammon: bot engine answer refused:" << what;
    MsgBox(QLatin1String(kNotAvailable), QStringLiteral("SYSTEM ERROR"), 0);
}

void QVLGame::actForBot(int sender, int code, int value)
{
    const QByteArray name(playerNames[1] ? playerNames[1] : "");
    QByteArray data = name;
    Do_Receive_Player(sender, code, value, data.data(), data.size());
    Do_BOTSendGameMsg(code, value, name.constData(), name.size());
}

void QVLGame::BotGameMsg(int code, int value)
{
    const QByteArray name(playerNames[1] ? playerNames[1] : "");
    Do_BOTSendGameMsg(code, value, name.constData(), name.size());
}

int QVLGame::BOT_CalcBOTMove()
{
    std::vector<char> buffer(BotBufferSize);
    BOT_CalcBlitzRequest(buffer.data(), false);
    if (!BOT_RetrieveMove(buffer.data())) {
        MsgBox(QLatin1String(kNotAvailable), QStringLiteral("SYSTEM ERROR"), 0);
        return -1;
    }
    // Timers, lobby commands and clicks ran while the engine was asked.
    if (!botMatch)
        return -1;
    const BGBotAnswer answer{QByteArray(buffer.data())};
    if (answer.hasCubeDecision())
        return botCubeStep(answer);
    if (ownTurn)
        return -1;

    BGBLITZ_RESULTS = answer.text();
    BGBLITZ_allmoves[0] = '\0';
    BGBLITZ_parse1 = BGBLITZ_turn = -1;
    int first = -1, end = -1;
    bool ok = answer.rankOneMove(&first, &end);
    // The whole play is checked before the first part is played: a refused answer moves nothing.
    // Each part must be a legal step with the die it will be played with, in the order given, so
    // that no checker passes a point the member holds; then the end must be a legal play's.
    // The bot sees its own checkers as its side of the board, the member's as the other.
    BGPosition played;
    std::copy(oppBoard, oppBoard + 26, played.own);
    std::copy(ownBoard, ownBoard + 26, played.opp);
    const BGPosition start = played;
    int left[4];
    std::copy(oppDice, oppDice + 4, left);
    for (int at = first; ok && at >= 0;) {
        BGBotAnswer::Part part;
        ok = answer.movePart(at, end, &part);
        const int slot = ok ? botDieSlot(left, part.from, part.to) : -1;
        ok = slot >= 0;
        if (ok) {
            const int die = left[slot];
            // A bear-off may use a larger die than the distance, where the rules allow it.
            const bool lands = part.from - die == part.to || (part.to == 0 && part.from < die);
            ok = lands && BGMoveGenerator::canStep(played, part.from, die);
            if (ok) {
                BGMoveGenerator::step(played, part.from, die);
                left[slot] = -die;
            }
        }
        at = part.next;
    }
    // An answer without a ranked move passes the turn, as the engine does when the bot cannot move.
    if (ok && end >= 0) {
        int dice[4];
        int count = 0;
        for (int slot = 0; slot < 4; ++slot)
            if (oppDice[slot] > 0)
                dice[count++] = oppDice[slot];
        ok = BGMoveGenerator::endsLegalPlay(start, dice, count, played);
    }
    if (!ok) {
        botAnswerRefused("move");
        BOT_CycleBOTMove();
        return -1;
    }
    BGBLITZ_parse1 = first;
    BGBLITZ_turn = end;
    BOT_CycleBOTMove();
    return 2;
}

int QVLGame::botCubeStep(const BGBotAnswer& answer)
{
    const bool offerPending = botStep == 3 || botStep == 4;
    // The bot doubles only where the member's own double would pass, with the cube its own or centred.
    const bool mayDouble = doubleBar(1) == DoubleAllowed && (cubeExponent == 0 || cubeOwner == 1);
    if (!offerPending && !mayDouble) {
        GetStoredRandomNumbers(TagBot);
        return 0;
    }
    QByteArray value;
    if (!answer.cubeValue(!ownTurn, &value)) {
        botAnswerRefused("cube value");
        return -1;
    }
    const int next = cubeExponent + 1;
    if (value.contains("double")) {
        if (botStep == 4) {
            QByteArray mwp, winGammon;
            if (!answer.winValues(&mwp, &winGammon)) {
                botAnswerRefused("winning chances");
                return -1;
            }
            const bool reject = (mwp.contains("0.9") || mwp.contains("1.")) &&
                                (winGammon.contains("0.8") || winGammon.contains("1.") || winGammon.contains("0.9"));
            if (reject)
                actForBot(0, MSG_REJECTRESIGN, gamePoints);
            else
                actForBot(-1, MSG_ACCEPTRESIGN, pauseSeconds);
        } else if (!mayDouble) {
            // A double the member could not offer in its place: the bot rolls instead.
            GetStoredRandomNumbers(TagBot);
        } else {
            actForBot(0, MSG_CUBING, next);
        }
    } else if (value.contains("accept")) {
        if (botStep == 4)
            actForBot(-1, MSG_ACCEPTRESIGN, pauseSeconds);
        else
            actForBot(0, MSG_ACCEPTCUBE, next);
    } else if (value.contains("resign")) {
        if (botStep == 4)
            actForBot(-1, MSG_ACCEPTRESIGN, pauseSeconds);
        else
            actForBot(0, MSG_REJECTCUBE, next);
    } else {
        GetStoredRandomNumbers(TagBot);
    }
    return 0;
}

// The slot of the bot's dice (played ones negated) that a move part uses, -1 when none fits.
int QVLGame::botDieSlot(const int* dice, int from, int to)
{
    const int need = from - to;
    auto open = [dice](int slot) { return dice[slot] > 0; };
    if (dice[0] != 0 && std::abs(dice[0]) == std::abs(dice[1])) {
        for (int slot = 0; slot < 4; ++slot) {
            if (open(slot))
                return dice[slot] >= need ? slot : -1;
        }
        return -1;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (open(slot) && dice[slot] == need)
            return slot;
    }
    if (to == 0 && open(0) != open(1)) {
        const int slot = open(0) ? 0 : 1;
        return dice[slot] > need ? slot : -1;
    }
    int best = -1;
    for (int slot = 0; slot < 2; ++slot) {
        if (open(slot) && dice[slot] >= need && (best < 0 || dice[slot] < dice[best]))
            best = slot;
    }
    return best;
}

void QVLGame::BOT_CycleBOTMove()
{
    if (!botMatch || ownTurn)
        return; // the bot's turn is over already
    if (BGBLITZ_parse1 < 0 || BGBLITZ_parse1 >= BGBLITZ_turn) {
        StartTimer(TimerBotReplayEnd, 500);
        return;
    }
    const BGBotAnswer answer(BGBLITZ_RESULTS);
    BGBotAnswer::Part part;
    if (!answer.movePart(BGBLITZ_parse1, BGBLITZ_turn, &part)) {
        BGBLITZ_parse1 = -1;
        botAnswerRefused("move part");
        StartTimer(TimerBotReplayEnd, 500);
        return;
    }
    BGBLITZ_parse1 = part.next;
    const int slot = botDieSlot(oppDice, part.from, part.to);
    if (slot < 0 || oppBoard[part.from] <= 0) {
        // The engine's move does not fit the bot's dice or checkers: the turn ends here.
        BGBLITZ_parse1 = -1;
        botAnswerRefused("move part against the position");
        StartTimer(TimerBotReplayEnd, 500);
        return;
    }
    char a[4], b[4];
    char step[16];
    std::snprintf(step, sizeof step, "%s to %s", placeText(part.from, a), placeText(part.to, b));
    if (BGBLITZ_allmoves[0] != '\0')
        qstrncpy(BGBLITZ_allmoves + std::strlen(BGBLITZ_allmoves), ", ",
                 sizeof BGBLITZ_allmoves - std::strlen(BGBLITZ_allmoves));
    qstrncpy(BGBLITZ_allmoves + std::strlen(BGBLITZ_allmoves), step,
             sizeof BGBLITZ_allmoves - std::strlen(BGBLITZ_allmoves));

    const int hit = part.to > 0 && ownBoard[25 - part.to] == 1 ? 25 - part.to : 0;
    oppDice[slot] = -oppDice[slot];
    const int value = part.from | part.to << 8 | slot << 16 | hit << 24;
    actForBot(-1, MSG_DELIVEREDMOVE, value);
    StartTimer(TimerBotReplay, 500);
}

void QVLGame::BOT_CalcTutorMove(bool tutor)
{
    std::vector<char> buffer(BotBufferSize);
    BOT_CalcBlitzRequest(buffer.data(), tutor);
    if (!BOT_RetrieveMove(buffer.data())) {
        AddChatLine(QStringLiteral("SYSTEM ERROR"), QLatin1String(kNotAvailable));
        return;
    }
    const BGBotAnswer answer{QByteArray(buffer.data())};
    if (answer.hasCubeDecision()) {
        QByteArray value;
        answer.cubeValue(ownTurn, &value);
        QString advice = QStringLiteral("Hold");
        if (value.contains("togood") || value.contains("toogood"))
            advice = QStringLiteral("Too good to double");
        else if (value.contains("double"))
            advice = QStringLiteral("Double");
        else if (value.contains("resign"))
            advice = QStringLiteral("Reject");
        else if (value.contains("accept"))
            advice = QStringLiteral("Accept");
        AddChatLine(QStringLiteral("Cube Decision"), advice);
        return;
    }
    int first = -1, end = -1;
    QStringList steps;
    if (answer.rankOneMove(&first, &end)) {
        for (int at = first; at >= 0;) {
            BGBotAnswer::Part part;
            if (!answer.movePart(at, end, &part)) {
                steps.clear();
                break;
            }
            char a[4], b[4];
            steps << QStringLiteral("%1 to %2")
                         .arg(QLatin1String(placeText(part.from, a)), QLatin1String(placeText(part.to, b)));
            at = part.next;
        }
    }
    AddChatLine(QStringLiteral("Suggested Move"),
                steps.isEmpty() ? QStringLiteral("No Move Possible") : steps.join(QStringLiteral(", ")));
}
