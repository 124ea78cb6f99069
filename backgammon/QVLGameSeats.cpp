// The game's start at its table and the people who come and go there.
#include "BGMessageCodes.h"
#include "BGTableLink.h"
#include "BGTableOptions.h"
#include "QVLGame.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Sets up the game at its table and keeps the record of who plays and who watches. InitializeGame
// prepares the window, lets Do_Initialize zero the match state, then takes over the own name and
// seat. Later arrivals and departures pass through Do_UserEnter and Do_UserExit, which share
// seatUserIds, playerNames and the seat counters: slot 0 is the own (or watched) side, slot 1 the
// other side, and watchers go from slot 2 up. Depending on phase and seat, an arrival opens the
// match-start panel, sends a ready message or sends the running match. OnMatchQuery opens the
// panel when no stored match fits the pair.
enum {
    EvtDoMatchQuery = 11,
    EvtSend = 16,
    EvtUserEnter = 22,
    EvtUserExit = 23,
    EvtInitialize = 24,
    EvtUserReconnect = 25
};

const int kVersionMajor = 5;
const int kVersionMinor = 5;
const int kVersionBuild = 16;

// Reads at most n bytes, so a name with no terminator within that length is not read past it. A
// null name gives a null array.
QByteArray head(const char* nick, int n)
{
    return nick ? QByteArray(nick, int(qstrnlen(nick, size_t(n)))) : QByteArray();
}

// Null equals nothing here, not even another null.
bool sameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// The result is never null, since a null text becomes an empty string. The caller owns it and must
// free it with delete[].
char* copyText(const char* text)
{
    const char* from = text ? text : "";
    const size_t n = std::strlen(from);
    char* copy = new char[n + 1];
    std::memcpy(copy, from, n + 1);
    return copy;
}

} // namespace

// The old name is freed before the new one is copied, so nick must not point at the name already
// held in this slot.
void QVLGame::setName(int position, const char* nick)
{
    delete[] playerNames[position];
    playerNames[position] = copyText(nick);
}

void QVLGame::InitializeGame(int userId, char* nick, int seat, int humans, int table)
{
    lobbyName = getLobbyName();
    Options_Read();
    sizeForBoard();
    playersAtTable = quint8(humans);
    SetTableScrollColor(0x7DC0D7, 0);
    SetBackgroundColor(0xFFFFFF);
    Do_Initialize(userId, nick, seat);
    SRand(unsigned(currentTime()));
    // The sign of the table number is dropped first: 7 and -7 both give -7. OnMatchQuery compares
    // the third value of a stored entry with this.
    storedMatchTableId = -std::abs(table);
    if (ownSeat >= 0) {
        // Major version, minor version and seat share one number: version 5.5 at seat 1 gives
        // 0x05050001. The mask keeps the seat out of the version bytes.
        const int value = (kVersionMajor << 24) | (kVersionMinor << 16) | (seat & 0xff);
        debugLog.FMessage({EvtSend, MSG_MYNAME, 0, value, 0}, QByteArray(), true);
        sendRaw(MSG_MYNAME, value, nick, 0);
    }
    ownUserId = userId;
    delete[] ownNick;
    // A private copy, so the name outlives the caller's buffer.
    ownNick = copyText(nick);
    ownSeat = seat;
    if (ownSeat >= 0) {
        setName(0, nick);
        ++seatedCount;
        ++seatedCount2;
    }
    Options_Write();
    SetRandomizedNumbers();
    debugLog.FMessage({EvtInitialize, userId, seat, humans, table}, head(nick, 40), true);
}

// Also called by Ok on the start panel, so it must leave a clean match behind: no length, no
// scores, a new board and empty dice. It ends in PhaseIdle with length 0, so a caller that starts
// a match sets phase and length afterwards.
void QVLGame::Do_Initialize(int userId, const char* nick, int seat)
{
    Q_UNUSED(nick);
    ownTurn = true;
    ownSeat = seat;
    ownUserId = userId;
    if (chatCommandsOn) {
        // Only the number goes into the query text.
        CallDatabase(QString::asprintf("Select protected_rooms.index from protected_rooms where userid = %d and "
                                       "Roomkey = 'BGS'",
                                       userId),
                     0);
    }
    ownPhase = PhaseIdle;
    // matchDecided counts a length of 0 as decided, so Do_RatedMatchSave stores nothing until a
    // real length is set.
    setrealmatchlength(0);
    setrealscore(0, 0);
    setrealscore(1, 0);
    SetNewBoard();
    for (int i = 0; i < 4; ++i)
        setrealdice(i, 0);
    SetBackgroundColor(0xFFFFFF);
    SetForegroundColor(0xFFFFFF);
    SetFont(QStringLiteral("Verdana"), 10, true, false, false);
    if (ownSeat >= 0) {
        startButtons();
        seatUserIds[0] = userId;
        Redraw();
    } else {
        // Keeps the low three bits and sets 0x80, 0x10 and 0x08; 0x67 becomes 0x9F. A watcher gets
        // the bits that startButtons would set, but sends no messages.
        ownButtons = qint8((quint8(ownButtons) & 0x07) | 0x98);
    }
    AddChatLine(BGServer, QString::asprintf("BG Version : %d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild));
}

// Sends the state after each step, five messages in all. From 0 the bits run 0x08, 0x88, 0x88,
// 0x88, 0x98; as a signed byte the last one goes out as -104.
void QVLGame::startButtons()
{
    const int steps[5][2] = {{0x08, 1}, {0x80, 1}, {0x40, 0}, {0x20, 0}, {0x10, 1}};
    for (const auto& step : steps) {
        ownButtons = qint8(step[1] ? (quint8(ownButtons) | step[0]) : (quint8(ownButtons) & ~step[0]));
        Do_SendGameMsg(MSG_MYBUTTONS, int(ownButtons));
    }
}

void QVLGame::UserEnter(int userId, char* nick, int seat)
{
    Do_UserEnter(userId, nick, seat);
}

// Server dice are only requested here. Local dice give slot 0 a value from 1 to 6 and leave slot 1
// at an encrypted 0.
void QVLGame::prepareOpeningDie()
{
    if (serverDice) {
        GetNewRandomNumbers(2, TagOpening);
        return;
    }
    nextRoll[0] = encrypt(int(Rand(0) % 6) + 1);
    nextRoll[1] = encrypt(0);
    doublesRolled = nonDoublesRolled = 0;
}

// A length chosen earlier is kept; only a value of 0 or less falls back to 3, or to 1 under
// noHitRule.
void QVLGame::openMatchStartPanel(const char* oppName)
{
    ML_AddPlayers(ownNick, oppName);
    ownPhase = PhaseMatchStart;
    if (chosenMatchLength <= 0)
        chosenMatchLength = noHitRule ? 1 : 3;
    DrawOpeningOptions();
    UpdateScreen();
    prepareOpeningDie();
    Redraw();
}

// Gives one side an interval of 1000 and the other 0, so the two never run together. If neither
// side is about to roll or moving, the timers stay as they are.
void QVLGame::restartMoveClock()
{
    if (ownPhase == PhaseBeforeRoll || ownPhase == PhaseMoving) {
        StartTimer(TimerOwnMove, 1000);
        StartTimer(TimerOppMove, 0);
        matchClock.SetOwnMoveTimer();
    } else if (oppPhase == PhaseBeforeRoll || oppPhase == PhaseMoving) {
        StartTimer(TimerOppMove, 1000);
        StartTimer(TimerOwnMove, 0);
        matchClock.SetOpponentMoveTimer();
    }
}

void QVLGame::watcherRedraw()
{
    if (seatUserIds[0] && seatUserIds[1] && matchClockOn)
        restartMoveClock();
    Redraw();
}

// A negative seat marks a watcher, and its absolute value is the seat being watched. Watchers are
// handled first and return, so the seat logic below deals only with players.
void QVLGame::Do_UserEnter(int userId, const char* nick, int seat)
{
    if (seat < 0) {
        const int watched = -seat;
        // Only the watched player's client sends the match, so the watcher does not get it twice.
        // In a bot match the one human answers, whichever seat is watched.
        if (ownSeat >= 0 && (ownSeat == watched || botMatch)) {
            SendCurrentGameStats(userId);
            ML_SendAllMat(userId);
        }
        for (int p = 2; p < 256; ++p) {
            // Takes the first slot that is free or already holds this id: with 2 and 3 used by
            // others, the next watcher gets 4. When slots 2 to 255 are all taken, the watcher is
            // not recorded.
            if (seatUserIds[p] == 0 || seatUserIds[p] == userId) {
                seatUserIds[p] = userId;
                setName(p, nick);
                break;
            }
        }
        if (ownSeat >= 0)
            Redraw();
        else
            watcherRedraw();
        return;
    }

    // Distance from the own seat: seat 2 seen from seat 1 gives 1, as does seat 1 seen from seat
    // 2, and the own seat gives 0. A watcher of seat 2 (ownSeat -2) has seat 2 in slot 0.
    const int r = std::abs(std::abs(ownSeat) - seat) % 4;
    if (r == 1 && seatUserIds[1] != userId)
        gameStateTaken = false; // a new player at the other seat may hand over the game once
    // Must follow the comparison above, which needs the old id to tell a new player from a
    // returning one.
    seatUserIds[r] = userId;
    debugLog.FMessage({EvtUserEnter, userId, seat, r}, head(nick, 40), true);
    // Only a slot without a name raises the counters. InitializeGame has already named and counted
    // slot 0, so the own entry is not counted again.
    if (!playerNames[r]) {
        setName(r, nick);
        ++seatedCount;
        ++seatedCount2;
    } else if (!sameText(playerNames[r], nick ? nick : "")) {
        setName(r, nick);
    }
    // Only seats 1 and 2 have an icon; a larger seat number names none.
    if (seat <= 2 && playerIcons[seat].isNull())
        playerIcons[seat] = tableLink ? QPixmap() : GetPlayerIcon(userId);
    if (!sameText(nick, ownNick) && soundOn)
        SoundStart(soundIds[2]);

    // The branches below are tried in order and the first that fits decides. Seat 1 greets seat 2
    // only before a match has begun; in later phases the arrival falls through to the branches
    // that resend or redraw.
    if (seat == 2 && ownSeat == 1 && (ownPhase == PhaseIdle || ownPhase == PhaseMatchStart)) {
        const QByteArray me = nickData();
        Do_SendGameMsg2(seatUserIds[1], MSG_READYTOSTART, 100, me.isNull() ? nullptr : me.constData(), 0);
        Redraw();
    } else if (ownSeat < 0) {
        watcherRedraw();
    } else if (playersAtTable == 1 && botPlayerOptionAvailable && seatUserIds[1] == 0) {
        // With nobody in slot 1 and bot play on offer, the own entry opens the panel at once
        // instead of waiting for a second player.
        if (r != 0)
            Redraw();
        else
            openMatchStartPanel(ownNick);
    } else if (playersAtTable == 1 && ownPhase > PhaseIdle) {
        // Somebody joins a game already under way, for instance after Do_UserExit has set
        // playersAtTable back to 1. Bot play ends and the newcomer is sent the current match.
        botMatch = false;
        SendCurrentGameStats(userId);
        ML_SendAllMat(userId);
        Redraw();
    } else if (ownSeat == 1 && botPlayerOptionAvailable) {
        // The panel opens only from PhaseIdle, because opening it overwrites ownPhase and would
        // lose the place in a running game.
        if (ownPhase != PhaseIdle)
            Redraw();
        else
            openMatchStartPanel(nick);
    } else if (seat == 1 && ownSeat == 2) {
        ML_AddPlayers(ownNick, nick);
        prepareOpeningDie();
        Redraw();
    } else {
        Redraw();
    }
}

void QVLGame::UserExit(int userId, char* nick, int seat)
{
    Do_UserExit(userId, nick, seat);
}

void QVLGame::leaveTable()
{
    if (tableLink)
        tableLink->ExitGame();
    else
        ExitGame();
}

// A departing watcher only frees a slot. When a player leaves, a match under way is saved first,
// and then this client either leaves too or waits for someone to return.
void QVLGame::Do_UserExit(int userId, const char* nick, int seat)
{
    if (seat < 0) {
        for (int p = 2; p < 256; ++p) {
            if (seatUserIds[p] == userId) {
                delete[] playerNames[p];
                playerNames[p] = nullptr;
                seatUserIds[p] = 0;
                break;
            }
        }
        return;
    }
    debugLog.FMessage({EvtUserExit, userId, seat, seat}, head(nick, 40), true);
    --seatedCount;
    --seatedCount2;
    if (seat <= 2)
        playerIcons[seat] = QPixmap();
    if (ownSeat < 0) {
        Redraw();
        return;
    }
    const int length = getrealmatchlength();
    // With length 5, a score of 4 to 3 is under way and 5 to 3 is not.
    const bool underWay = length > 0 && getrealscore(0) < length && getrealscore(1) < length;
    if (underWay) {
        // Save before slot 1 is cleared below: the storage key is built from both user ids, and a
        // 0 there would file the match under another key.
        Do_RatedMatchSave(false);
        ReportFinalResults(0);
        if (lobbyType() & 0x100) {
            leaveTable();
        } else {
            setName(1, "Waiting");
            // With id 0 the next arrival counts as a new player, so Do_UserEnter clears
            // gameStateTaken for it.
            seatUserIds[1] = 0;
            playersAtTable = 1;
            Redraw();
        }
    } else {
        leaveTable();
    }
    if (seatedCount != 1)
        Redraw();
}

void QVLGame::UserReconnect(int userId, char* nick, int seat)
{
    debugLog.FMessage({EvtUserReconnect, userId, seat}, head(nick, 50), true);
    // The own id has come in again, so this instance gives up its place. For anybody else the
    // event is only logged.
    if (userId == ownUserId)
        leaveTable();
}

void QVLGame::Error_ThemMajorDownlevel(const char* name)
{
    MsgBox(QString::fromLatin1(name) +
               QStringLiteral(" Has an older version of the game and must leave the lobby and come back in order to "
                              "play"),
           QStringLiteral("Incompatible Versions"), 0);
}

void QVLGame::Error_ThemMinorDownlevel(const char* name)
{
    MsgBox(QString::fromLatin1(name) + QStringLiteral(" should to leave the lobby and come back after this game."),
           QStringLiteral("Incompatible Versions"), 0);
}

void QVLGame::Error_UsMajorDownlevel()
{
    MsgBox(QStringLiteral("You have an older version of the game and must leave the lobby and come back in order to "
                          "play"),
           QStringLiteral("Incompatible Versions"), 0);
    versionTooOld = true;
}

void QVLGame::Error_UsMinorDownlevel()
{
    MsgBox(QStringLiteral("You should leave the lobby and come back after this game."),
           QStringLiteral("Incompatible Versions"), 0);
}

// ---------------------------------------------------------------------------------------------
// The stored-match query: only its "nothing stored" answer here; the restore comes with the
// stored matches.

void QVLGame::Do_RatedMatchQuery()
{
    debugLog.FMessage({EvtDoMatchQuery, seatUserIds[0], seatUserIds[2], storedMatchTableId});
    // Only seat 1 asks, so a pair sends one query and not two.
    if (ownSeat != 1)
        return;
    if (tableLink)
        tableLink->MatchQuery(ownUserId);
    else
        MatchQuery(ownUserId);
}

// The values are a flat list of groups: lower id, higher id and, with multiTableOn, the table id.
// Only seat 1 handles the answer.
void QVLGame::OnMatchQuery(int, int count, int* values)
{
    if (ownSeat != 1)
        return;
    if (count > 0 && values) {
        const int lower = qMin(seatUserIds[0], seatUserIds[1]);
        const int higher = qMax(seatUserIds[0], seatUserIds[1]);
        const int group = multiTableOn ? 3 : 2;
        // Only whole groups are read: with groups of 3 and a count of 7, those at 0 and 3 are
        // checked and the last value is ignored.
        for (int i = 0; i + group <= count; i += group) {
            if (values[i] == lower && values[i + 1] == higher &&
                (!multiTableOn || values[i + 2] == storedMatchTableId)) {
                // A stored match exists for this pair, so the panel stays closed and timer 109
                // takes over.
                StartTimer(109, 1000);
                return;
            }
        }
    }
    ownPhase = PhaseMatchStart;
    if (chosenMatchLength < 1)
        chosenMatchLength = noHitRule ? 1 : 3;
    if (ownSeat >= 0)
        DrawOpeningOptions();
    UpdateScreen();
}
