// The other player's match messages as this side applies them. Values pass the range check; a
// message from anyone but the other seat's player (or the local bot by direct call, sender 0 or
// -1) changes nothing. Legality is not judged again: the other client may follow looser rules.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGTableOptions.h"
#include "QVLGame.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

int b(int value, int n)
{
    return BGGameMsgCodec::signedByteOf(quint32(value), n);
}

} // namespace

// Each code handled here returns true, even when the message is ignored. Only codes without a case
// go on to ReceiveCubeMessage, whose answer is passed back.
bool QVLGame::Do_Receive_Match(int fromUser, int low, int value, char* data, int len)
{
    const bool fromOpponent = isFromOpponent(fromUser);
    switch (low) {
    case MSG_MYNAME: {
        const int seat = b(value, 0);
        if (seat < 0)
            return true;
        // The distance between the seats: 0 is the own seat and 1 the other player's. With own
        // seat 1, a name for seat 0 gives 1 and is accepted.
        const int p = std::abs(std::abs(ownSeat) - seat) & 3;
        // Only the user the lobby reported at the other seat names it.
        if (p != 1 || seatUserIds[1] != fromUser) {
            qWarning() << "Backgammon: name of seat" << seat << "from user" << fromUser << "ignored";
            return true;
        }
        // A seat is counted only when its first name arrives. A repeated message just replaces the
        // name; counting it again would upset the tests for a lone player.
        if (!playerNames[p]) {
            ++seatedCount;
            ++seatedCount2;
        }
        char name[25] = {};
        // At most 24 bytes go into the zeroed 25, so the name is terminated even if the message
        // carries no end mark.
        if (data && len > 0)
            std::memcpy(name, data, qstrnlen(data, size_t(qMin(len, 24))));
        setName(p, name);
        Redraw();
        return true;
    }
    case MSG_MATCHLENGTH:
        if (fromOpponent)
            startMatchFrom(fromUser, value);
        return true;
    case MSG_DELIVEREDDICE:
        if (fromOpponent)
            ReceiveDice(fromUser, value);
        return true;
    case MSG_DELIVEREDMOVE:
        if (fromOpponent)
            ReceiveMove(value);
        return true;
    case MSG_DELIVEREDUNDO:
        if (fromOpponent)
            ReceiveUndo(value);
        return true;
    case MSG_ENDMOVE:
        if (fromOpponent)
            ReceiveEndMove();
        return true;
    case MSG_NEWMATCH:
        if (!fromOpponent)
            return true;
        Do_Initialize(ownUserId, ownNick, ownSeat);
        return true;
    case MSG_GAMESTATE:
        // A state is taken once, from a real user, addressed to this user, and only before play
        // has begun. Otherwise a late or repeated message could overwrite a running match.
        if (!fromOpponent || fromUser <= 0 || value != ownUserId || gameStateTaken ||
            (ownPhase != PhaseIdle && ownPhase != PhaseMatchStart)) {
            qWarning() << "Backgammon: game state from user" << fromUser << "ignored";
            return true;
        }
        takeGameState(data, len);
        return true;
    case MSG_NONEWMATCH: {
        if (!fromOpponent)
            return true;
        char name[25] = {};
        if (data && len > 0)
            std::memcpy(name, data, qstrnlen(data, size_t(qMin(len, 24))));
        AddChatLine(BGServer, QString::fromLatin1(name) + QStringLiteral(" has chosen not to start a New Match"));
        AddChatLine(BGServer, QStringLiteral("Players must leave the table and sit down again to start a new match"));
        return true;
    }
    case MSG_2REHASH:
        if (!fromOpponent)
            return true;
        {
            // Both boards are read into local arrays and all 52 counts checked before anything is
            // copied, so one bad count leaves the position unchanged.
            int own[26], opp[26];
            if (!BGGameMsgCodec::readRehash(data, len, own, opp))
                return true;
            for (int i = 0; i < 26; ++i) {
                if (!BGRangeCheck::check(BGRangeCheck::CheckerCount, own[i], "board message") ||
                    !BGRangeCheck::check(BGRangeCheck::CheckerCount, opp[i], "board message"))
                    return true;
            }
            std::copy(own, own + 26, ownBoard);
            std::copy(opp, opp + 26, oppBoard);
            Redraw();
            return true;
        }
    case MSG_READYTOSTART:
        // Sender 0 or -1 is the local bot, which has no user id that the reply could be sent to.
        if (!fromOpponent || fromUser <= 0)
            return true;
        // The value 100 asks whether this side is ready, and the reply is 1 only while the own
        // phase is below 1. An incoming 1 is such a yes, and it starts the preparation of the
        // match.
        if (value == 100) {
            const QByteArray me = nickData();
            Do_SendGameMsg2(fromUser, MSG_READYTOSTART, ownPhase < 1 ? 1 : 0, me.isNull() ? nullptr : me.constData(),
                            0);
        } else if (value == 1) {
            ML_AddPlayers(ownNick, playerNames[1]);
            // This lobby bit marks a rated table, the same one that puts "Rated" in the options
            // line.
            if (lobbyType() & 0x100)
                Do_RatedMatchRestore(false);
            else
                Do_RatedMatchQuery();
            prepareOpeningDie();
            Redraw();
        }
        return true;
    case MSG_NOHITPLAYON:
        if (fromOpponent)
            noHitRule = value == 1;
        return true;
    case MSG_BOOT:
        if (fromOpponent)
            leaveTable();
        return true;
    case MSG_PLAYER_INFO: {
        if (!fromOpponent)
            return true;
        const QString text = QString::fromLatin1(data, qMax(0, int(qstrnlen(data, size_t(qMax(0, len))))));
        MsgBox(text, QStringLiteral("Game Alert"), 0);
        // The wording itself is the signal to drop the autosave, so the text must match the
        // sender's exactly.
        if (text == QLatin1String("Your opponent cancelled a previously saved Match"))
            DeleteMLXFile();
        return true;
    }
    case MSG_DORESTORE:
        // The other player's block, checked whole before anything is taken.
        if (fromOpponent && stateBlockValid(data, qMin(len, int(BlockSize))))
            takeOverOpponentBlock(data);
        return true;
    case MSG_REMOVESAVEDFILE:
        // The other player cancelled the stored match: its autosave here goes too.
        if (fromOpponent)
            DeleteMLXFile();
        return true;
    default:
        return ReceiveCubeMessage(fromUser, low, value, data, len);
    }
}

// Takes the position as the other player describes it. Nothing is changed until the data has been
// read, found in range and seen not to be a bot match.
void QVLGame::takeGameState(const char* data, int len)
{
    BGGameStateData s;
    if (!BGGameMsgCodec::readGameState(data, len, &s) || !BGRangeCheck::gameStateFits(s, "game state"))
        return;
    // The player at the other seat is a person: taking his word for a bot match would give his
    // seat to the bot and drop his messages. Only a watcher follows a bot match by its state.
    if (s.botMatch) {
        qWarning() << "Backgammon: game state of a bot match from the other player ignored";
        return;
    }
    // Set only after the checks, so a refused state does not block a correct one that follows.
    gameStateTaken = true;
    setrealmatchlength(s.matchLength);
    cubeExponent = s.cubeExponent;
    botMatch = false;
    // If the state is written from this player's seat it is copied as it stands. Otherwise the
    // sender's own side is the opponent here, and everything that belongs to a side changes over.
    if (std::abs(ownSeat) == s.ownSeat) {
        std::copy(s.ownBoard, s.ownBoard + 26, ownBoard);
        std::copy(s.oppBoard, s.oppBoard + 26, oppBoard);
        setrealscore(0, s.ownScore);
        setrealscore(1, s.oppScore);
        cubeOwner = s.cubeOwner;
        ownTurn = s.ownTurn;
        for (int i = 0; i < 4; ++i) {
            setrealdice(i, s.ownDice[i]);
            oppDice[i] = s.oppDice[i];
        }
        ownButtons = qint8(s.ownButtons);
        oppButtons = qint8(s.oppButtons);
        ownPhase = s.ownPhase;
        oppPhase = s.oppPhase;
    } else {
        std::copy(s.oppBoard, s.oppBoard + 26, ownBoard);
        std::copy(s.ownBoard, s.ownBoard + 26, oppBoard);
        setrealscore(0, s.oppScore);
        setrealscore(1, s.ownScore);
        // Owner 0 becomes 1 and owner 1 becomes 0, because the two sides are numbered from each
        // player's own view.
        cubeOwner = 1 - s.cubeOwner;
        ownTurn = !s.ownTurn;
        for (int i = 0; i < 4; ++i) {
            setrealdice(i, s.oppDice[i]);
            oppDice[i] = s.ownDice[i];
        }
        ownButtons = qint8(s.oppButtons);
        oppButtons = qint8(s.ownButtons);
        ownPhase = s.oppPhase;
        oppPhase = s.ownPhase;
        // The Roll button is derived from turn and phase and not taken over: it is on only if the
        // sender is not on turn and this side is about to roll.
        if (!s.ownTurn && ownPhase == PhaseBeforeRoll) {
            ownButtons = qint8(quint8(ownButtons) | ButtonRoll);
        } else {
            ownButtons = qint8(quint8(ownButtons) & ~ButtonRoll);
        }
        Do_SendGameMsg(MSG_MYBUTTONS, int(ownButtons));
        // In the opening both players roll, so this side gets its button whatever the turn says.
        // The step above has just cleared the bit and sent that, so the buttons are sent a second
        // time.
        if (ownPhase == PhaseOpeningRoll) {
            ownTurn = true;
            ownButtons = qint8(quint8(ownButtons) | ButtonRoll);
            Do_SendGameMsg(MSG_MYBUTTONS, int(ownButtons));
        }
    }
    Redraw();
}

void QVLGame::startMatchFrom(int fromUser, int value)
{
    // One number carries four bytes: length, match clock, move timer and clock preset, from the
    // lowest up. For example, 0x02010107 is a match to 7 with both clocks on and preset 2.
    const int length = b(value, 0);
    // The sides go into play: only at 0-0, as the new match that comes first leaves them.
    if (!BGRangeCheck::check(BGRangeCheck::MatchLength, length, "match length message") ||
        !BGRangeCheck::playFits(length, getrealscore(0), getrealscore(1), "match length message", true))
        return;
    // From here on the match is changed, so every test that can refuse the message has to stand
    // above this line.
    setrealmatchlength(length);
    matchClockOn = (value & 0xff00) == 0x100;
    moveTimerOn = (value & 0xff0000) == 0x10000;
    defaultClockIndex = BGRangeCheck::orZero(BGRangeCheck::ClockPreset, b(value, 3), "match length message");

    // The new match must be opened in the log before its first game, which starts at 0-0.
    ML_NewMatch(length);
    ML_NewGame(0, 0);
    debugLog.FMessage({30, MSG_MATCHLENGTH}, QString::asprintf("Match Length: %d", length).toLatin1(), true);
    startButtons();
    for (int i = 0; i < 4; ++i)
        setrealdice(i, 0);
    // Both sides enter the opening roll together, with the dice already cleared, so nothing from
    // an earlier match is shown or played.
    ownPhase = oppPhase = PhaseOpeningRoll;
    StartTimer(TimerOwnMove, 0);
    StartTimer(TimerOppMove, 0);
    Do_SendGameMsg2(fromUser, MSG_PLAYSOUND, 4017, nullptr, 0);
    sizeForBoard();
    if (matchClockOn) {
        const int preset = defaultClockIndex;
        // The reserve depends on the match length as well as the preset, so the clock can be set
        // only once the length is known.
        matchClock.Initialize(clockPresets[preset][0], BGClock::ReserveFor(preset, clockPresets[preset][1], length));
    }
    AddMatchOptionsLine();
    Redraw();
}

bool QVLGame::playFits(const char* where) const
{
    return BGRangeCheck::playFits(getrealmatchlength(), getrealscore(0), getrealscore(1), where);
}

// The table chat line that names the match's options, when it has any.
void QVLGame::AddMatchOptionsLine()
{
    QStringList options;
    if (moveTimerOn)
        options << QStringLiteral("Timer On");
    if (matchClockOn)
        options << QStringLiteral("Match Clock On");
    if (botMatch)
        options << QStringLiteral("Bot Play");
    if (noHitRule)
        options << QStringLiteral("No Hit");
    if (lobbyType() & 0x100)
        options << QStringLiteral("Rated");
    // With the move timer on at a rated table the line reads "Timer On, Rated"; with no option
    // set, no line is added.
    if (!options.isEmpty())
        AddChatLine(QStringLiteral("Match Options"), options.join(QStringLiteral(", ")));
}
