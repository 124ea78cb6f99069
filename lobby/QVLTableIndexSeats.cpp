// Seat clicks and table membership: what a click asks of the server, and how the server's seat
// reports change the table records. A click never changes a seat by itself (except clearing an
// idle table's stale record); the server's report does.
#include "QVLTableIndex.h"

#include "QVLMobileLobby.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>
#include <QPointer>

namespace
{

// Turns a click into requests on the lobby connection, and applies reports to two stores that must
// agree: the Table records and the population list pop. One sign convention runs through it: a
// positive number is a chair, its negative is a watcher behind that chair, and 0 is no place at
// the table. cppSlot decides what to ask, updateTableInfo records arrivals and readiness, and
// removeUserFromTable records exits. tableReadyForGame and tableCanContinue, which recount the
// seats when called, decide when a game starts or ends. Games in qvlGame are told separately, and
// their handlers can change the tables, so pointers are looked up again after such calls.
constexpr uint kStaffPermit = 0x400;

const char* const kSitTitle = "Sit at Table";
const char* const kKibitzTitle = "Unable to Kibitz";

// The low 32 bits of an occupant, read as signed: 1 or more is a player.
int occupantSign(quint64 userid)
{
    // The upper half of the id is dropped before the sign is read: 0x00000000FFFFFFFF gives -1, so
    // that occupant does not count as a player, and neither does 0.
    return qint32(quint32(userid));
}

// Compares the full 64 bits with the special ids, unlike occupantSign, which goes by the sign of
// the low half.
bool isPlayerId(quint64 userid)
{
    return userid != 0 && userid != Seat::kBotId && userid != Seat::kReservedId;
}

} // namespace

// Without a lobby there are no permits, so staff checks fail rather than pass.
uint QVLTableIndex::myPermits() const
{
    return mobileLobby ? mobileLobby->getMyPermits() : 0;
}

int QVLTableIndex::myPosition(int tableNumber) const
{
    const Table* t = table(tableNumber);
    const uint me = myUserId();
    return t && me != 0 ? t->getSeatNumber(me) : 0;
}

// Tables count from 1 and model rows from 0, so table 1 is row 0. Numbers outside the model are
// ignored, which lets callers report a change without checking the range first.
void QVLTableIndex::tableRowChanged(int tableNumber)
{
    const int row = tableNumber - 1;
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Uses mobileLobby without a test, so the caller must have made one, as cppSlot does on entry. The
// kind is passed on as the message type.
void QVLTableIndex::showBlockedBox(int tableNumber, quint64 blocker, bool joining, int kind)
{
    // The low 32 bits are sign-extended before the lookup: 0xFFFFFFFF becomes 64 set bits, while
    // an id below 2^31 keeps its value.
    QString name = pop.getLobbyPlayerNamebyUserid(quint64(qint64(qint32(quint32(blocker)))));
    if (name.isEmpty())
        name = QStringLiteral("someone at this table");
    Q_UNUSED(tableNumber);
    if (joining)
        mobileLobby->showMessageToUser(
            QTMessageType(kind), QStringLiteral("Blocked from Joining"),
            QStringLiteral("You cannot join because you are\nbeing blocked by %1!").arg(name));
    else
        mobileLobby->showMessageToUser(
            QTMessageType(kind), QStringLiteral("Blocked from Kibitzing"),
            QStringLiteral("You cannot kibitz because you are\nbeing blocked by %1!").arg(name));
}

// ---- The seat click ----

void QVLTableIndex::askToLeave(int T)
{
    QVL_LobbyComm* comm = lobbyConnection();
    Table* t = table(T);
    if (!comm || !t)
        return;
    // removeUserFromTable reads this flag to keep the room chat quiet, and clears it when my own
    // exit is reported.
    t->leaveAsked = true;
    comm->Snd_UnsitAtTable(quint16(T));
}

void QVLTableIndex::cppSlot(const int& tableNumber, const int& seatNumber, const bool& thumbsUp)
{
    const int T = tableNumber;
    Table* t = table(T);
    if (!t || !mobileLobby) {
        qDebug() << "Seat click on table" << T << "outside the room; ignored";
        return;
    }
    QVL_LobbyComm* comm = lobbyConnection();
    const bool staff = (myPermits() & kStaffPermit) != 0;
    const bool watchingAllowed = mobileLobby->kibitzingAllowed;

    int S = seatNumber;
    const int myPos = myPosition(T);
    // A click on seat 0 means my own place. A chair beyond numSeats, or one whose setting is 0,
    // can only be watched, so it turns negative: seat 5 of a four-seat table becomes -5.
    if (S == 0)
        S = myPos;
    else if (S > 0 && (S > t->numSeats || t->getChairSetting(S) == 0))
        S = -S;
    const int opts = GetTableOptions(T);

    // The sign of the seat carries the request: positive asks for the chair, negative asks to
    // watch behind it. Without a connection nothing is sent.
    auto sit = [&](int seat) {
        if (comm)
            comm->Snd_SitAtTable(quint16(T), char(seat));
    };
    auto box = [&](int kind, const char* title, const char* text) {
        mobileLobby->showMessageToUser(QTMessageType(kind), QString::fromLatin1(title), QString::fromLatin1(text));
    };
    auto boxD = [&] { box(0, kKibitzTitle, "Kibitzing a game in this lobby is not allowed."); };
    auto boxE = [&](int kind) {
        box(kind, kKibitzTitle, "Kibitzing a game has been disabled by a player at the table.");
    };

    if (t->active) {
        // During a game only a click on my own place does something. It asks to leave, for
        // watchers as well as players; other clicks are dropped without a message.
        if (myPos != 0) {
            if (S == myPos && comm)
                askToLeave(T);
            return;
        }
    } else {
        if (myPos > 0) {
            const Seat* mine = t->seat(myPos);
            // Tested before the leave case, since confirming is also done on my own chair. Only a
            // seat still marked kTakenIdle can be confirmed; once it is kReady, the same click
            // asks to leave.
            if (mine && (mine->state & Seat::kTakenIdle) && thumbsUp) {
                if (comm)
                    comm->Snd_ThumbsUpAtTable(quint16(T), char(myPos));
            } else if (S == myPos) {
                if (comm)
                    askToLeave(T);
            } else {
                box(0, kSitTitle, "You are already seated at this table!");
            }
            return;
        }
        // A watcher at an idle table gets no further: neither a new seat nor a leave request comes
        // from this click.
        if (myPos < 0)
            return;
        if (S == 0) {
            // My stale record of a table the server has no more news of.
            t->clearTable();
            tableRowChanged(T);
            return;
        }
        // Before the start, a non-zero occupant stops the click, a bot included. qAbs lets the
        // test look at the real chair even when S was made negative above.
        if (t->useridAtTableSeat(qAbs(S)) != 0) {
            box(0, kSitTitle, "You cannot kibbitz when a game has not started yet!");
            return;
        }
        // The result is the id of the blocking user, with 0 for none, so it serves both as the
        // test and as the source of the name in the message.
        if (const quint64 blocker = IsNickBeingBlocked(T)) {
            showBlockedBox(T, blocker, true, 0);
            return;
        }
        sit(S);
        return;
    }

    // A game runs and I am not at the table.
    if (seatAvailable(T, S)) {
        if (const quint64 blocker = IsNickBeingBlocked(T)) {
            showBlockedBox(T, blocker, true, 2);
            return;
        }
        if (S >= 1 && S <= t->numSeats && t->isABot(S)) {
            // A QPointer turns null if the lobby is destroyed while the box is open. Comparing it
            // with mobileLobby afterwards also catches a lobby that was replaced.
            const QPointer<QVLMobileLobby> lobby = mobileLobby;
            const QMessageBox::StandardButton answer = mobileLobby->promptYesNoCancel(
                QStringLiteral("Sit At Table"),
                QStringLiteral("Do you want to take over this BOT?\nYES = Sit and Take Over for Bot\nNO = Kibitz the "
                               "Bot\nCANCEL = Don't do either"));
            if (answer == QMessageBox::Cancel)
                return;
            // The box ran its own event loop: act only on the table as it was asked about.
            const Table* now = table(T);
            if (!lobby || lobby != mobileLobby || !comm || lobbyConnection() != comm || !now || !now->active ||
                myPosition(T) != 0 || !now->isABot(S)) {
                qDebug() << "Bot question of table" << T << "seat" << S << "outlived its table; answer dropped";
                return;
            }
            // Options may have changed while the box was open, so the value read before the
            // question is not used for the answer.
            const int optsNow = GetTableOptions(T);
            if (answer == QMessageBox::Yes) {
                if (optsNow & gAME_OPT_NO_JOIN) {
                    box(0, "Unable to Sit", "Joining a game has been disabled by a player at the table.");
                    return;
                }
                // The chair is requested first, because the start request names that same chair as
                // mine.
                comm->Snd_SitAtTable(quint16(T), char(S));
                comm->Snd_StartGameAtTable(quint16(T), char(S));
                return;
            }
            // The room's ban on watching comes first and binds staff too. The table's no-kibitz
            // option is waived for staff.
            if (!watchingAllowed)
                boxD();
            else if (!staff && (optsNow & gAME_OPT_NO_KIBITZ))
                boxE(0);
            else if (const quint64 blocker = IsNickBeingBlocked(T))
                showBlockedBox(T, blocker, false, 0);
            else
                comm->Snd_SitAtTable(quint16(T), char(-S));
            return;
        }
        // An open chair without a bot goes through the kibitz rules as well. Blocking was already
        // tested above for both kinds of open chair.
        if (!watchingAllowed)
            boxD();
        else if (staff || !(opts & gAME_OPT_NO_KIBITZ))
            sit(S);
        else
            boxE(2);
        return;
    }

    // The chair is taken or closed, so only watching is asked for. With -qAbs(S), clicks that
    // arrive as 3 and as -3 both ask for -3.
    if (!watchingAllowed)
        boxD();
    else if (staff)
        sit(-qAbs(S));
    else if (opts & gAME_OPT_NO_KIBITZ)
        boxE(0);
    else if (const quint64 blocker = IsNickBeingBlocked(T))
        showBlockedBox(T, blocker, false, 0);
    else
        sit(-qAbs(S));
}

// ---- The table menu's queries ----

bool QVLTableIndex::seatAvailable(int tableNumber, int seat) const
{
    const Table* t = table(tableNumber);
    if (!t || seat < 1 || seat > playersPerTableCount || !t->seat(seat))
        return false;
    return !t->isUserIDAtTable(myUserId()) && occupantSign(t->seat(seat)->userid) < 1;
}

// The counterpart of seatAvailable: the occupant must read as a player, and a game must be
// running.
bool QVLTableIndex::kibbitzable(int tableNumber, int seat) const
{
    const Table* t = table(tableNumber);
    if (!t || seat < 1 || seat > playersPerTableCount || !t->seat(seat))
        return false;
    return !t->isUserIDAtTable(myUserId()) && occupantSign(t->seat(seat)->userid) >= 1 && t->active;
}

bool QVLTableIndex::isSitting(int tableNumber, int seat) const
{
    const Table* t = table(tableNumber);
    if (!t || seat < 1 || seat > playersPerTableCount || !t->seat(seat))
        return false;
    // Only the low half of the stored id is compared, because my own id is 32 bits wide.
    return quint32(t->seat(seat)->userid) == myUserId();
}

bool QVLTableIndex::isSittingAndNotStarted(int tableNumber, int seat) const
{
    // isSitting has already proved that the table and the seat exist, so the pointers on the right
    // are followed only when they are there.
    return isSitting(tableNumber, seat) && !(table(tableNumber)->seat(seat)->state & Seat::kReady);
}

bool QVLTableIndex::botSitting(int tableNumber, int seat) const
{
    const Table* t = table(tableNumber);
    if (!t || seat < 1 || seat > playersPerTableCount || !t->seat(seat))
        return false;
    return t->seat(seat)->userid == Seat::kBotId;
}

// A watcher counts as playing here, since a negative position is also not 0.
bool QVLTableIndex::isPlaying(int tableNumber) const
{
    return tableActive(tableNumber) && myPosition(tableNumber) != 0;
}

// ---- Records from the server ----

void QVLTableIndex::updateTableInfo(quint64 userid, int tblNumber, int position, bool thumbsUp)
{
    const int T = tblNumber;
    Table* t = table(T);
    if (!t || !pop.inList(userid))
        return;
    // A chair number is the low five bits of the position, so 35 gives seat 3 and index 2. A
    // negative position is kept whole: -3 stays seat -3, and its index is also 2.
    const int seat = position >= 0 ? (position & 31) : position;
    const int index = position >= 0 ? seat - 1 : -position - 1;
    const uint me = myUserId();
    QVL_LobbyComm* comm = lobbyConnection();
    const bool sitting = t->isUserIDAtTable(userid);

    // Called only with a negative seat, so -seat is the chair being watched. The contains test
    // keeps a repeated report from listing a watcher twice. The result is false when that chair
    // does not exist.
    auto addWatcher = [&] {
        Seat* watched = t->seat(-seat);
        if (!watched)
            return false;
        if (!watched->kibbers.contains(userid))
            watched->kibbers.append(userid);
        pop.addUserToTable(userid, T, seat);
        return true;
    };

    // An unconfirmed arrival at an idle table. A user who is already there is left alone,
    // otherwise a repeated report would turn a kReady seat back into kTakenIdle.
    if (!thumbsUp && !t->active) {
        if (sitting)
            return;
        if (seat < 0) {
            // Only the watcher's own client asks for its watching game.
            if (addWatcher() && comm && me != 0 && userid == me)
                comm->Snd_StartGameAtTable(quint16(T), char(seat));
        } else if (seat >= 1 && seat <= 4 && t->seat(seat)) {
            // The state holds the zero-based seat index together with the flag: seat 3 is stored
            // as 2 | kTakenIdle. The whole word is replaced, so older flags do not survive.
            Seat* s = t->seat(seat);
            s->userid = userid;
            s->state = quint32(index) | Seat::kTakenIdle;
            pop.addUserToTable(userid, T, seat);
        }
        tableRowChanged(T);
        return;
    }

    const int pos = t->getSeatNumber(userid);
    const int minStart = mobileLobby ? mobileLobby->getMinPlayersToStart() : 0;
    if (sitting) {
        // Confirms a seat only when the report names the chair the user really has. Writing the
        // state anew drops kTakenIdle, and the vote mask starts from zero.
        if (pos == seat && t->seat(seat)) {
            t->seat(seat)->state = quint32(index) | Seat::kReady;
            t->seat(seat)->voteMask = 0;
        }
        // A bystander has no start to send.
        const int myPos = myPosition(T);
        if (tableReadyForGame(T, minStart) && comm && myPos != 0)
            comm->Snd_StartGameAtTable(quint16(T), char(myPos));
    } else if (seat < 0) {
        addWatcher();
    } else if (seat >= 1 && seat <= 4 && t->seat(seat)) {
        // A newcomer who comes with a thumbs-up, or joins a running table, is ready at once and
        // skips the kTakenIdle step.
        Seat* s = t->seat(seat);
        s->userid = userid;
        s->state = quint32(index) | Seat::kReady;
        pop.addUserToTable(userid, T, seat);
        if (tableReadyForGame(T, minStart)) {
            if (me == 0 || userid != me) {
                setTableActive(T, true);
            } else if (comm) {
                comm->Snd_StartGameAtTable(quint16(T), char(myPosition(T)));
            }
        }
    }
    tableRowChanged(T);
}

// With bots, the ready seats must reach the minimum and equal the number of people: with a minimum
// of 2 and three people, two ready are not enough, but three are. Without bots, each of the
// playersPerTableCount seats must be ready, whatever the minimum. A table with no people is not
// ready.
bool QVLTableIndex::tableReadyForGame(int tableNumber, int minPlayers, bool) const
{
    const Table* t = table(tableNumber);
    if (!t || playersPerTableCount < 1)
        return false;
    int humans = 0;
    int ready = 0;
    for (int s = 1; s <= playersPerTableCount; ++s) {
        const Seat* seat = t->seat(s);
        if (!seat)
            continue;
        if (seat->userid != 0 && seat->userid != Seat::kBotId)
            ++humans;
        if (seat->state & Seat::kReady)
            ++ready;
    }
    if (humans < 1)
        return false;
    const bool bots = mobileLobby && mobileLobby->getBotsAvailable();
    if (!bots)
        return ready == playersPerTableCount;
    return ready >= minPlayers && ready == humans;
}

// Counts occupied seats other than bots, whether ready or not. An unknown table counts 0 players,
// so it can continue only when the minimum is 0 or less.
bool QVLTableIndex::tableCanContinue(int tableNumber, int minPlayers, bool) const
{
    const Table* t = table(tableNumber);
    int players = 0;
    for (int s = 1; t && s <= playersPerTableCount; ++s) {
        const Seat* seat = t->seat(s);
        if (seat && seat->userid != 0 && seat->userid != Seat::kBotId)
            ++players;
    }
    return players >= minPlayers;
}

bool QVLTableIndex::removeUserFromTable(int tblNumber, quint64 userid)
{
    const int T = tblNumber;
    Table* t = table(T);
    if (!t || !mobileLobby)
        return false;
    const uint me = myUserId();
    // Read before the removal, because afterwards the record no longer tells where the user was.
    // UserExit and the choice of chat wording depend on it.
    const int pos = getSeatNumber(T, userid);
    const quint64 uid = userid != 0 ? userid : quint64(me);
    const bool wasActive = t->active;
    // Exits that reach me after I asked to leave are not news to me: the room chat stays quiet.
    const bool leaving = t->leaveAsked;
    const int minContinue = mobileLobby->getMinPlayersToContinue();
    bool done = false;

    if (uid != 0 && t->getSeatNumber(uid) != 0) {
        if (uid == me) {
            t->leaveAsked = false;
            const bool found = t->removeFromTable(uid);
            // Leaving a running game ends it for me in any case, but the table stays active while
            // enough others remain: with a minimum of 2, three remaining players keep it running.
            if (wasActive && found) {
                done = true;
                if (!tableCanContinue(T, minContinue))
                    t->setActive(false);
            }
        } else {
            const bool iAmHere = myPosition(T) != 0;
            const bool found = t->removeFromTable(uid);
            if (iAmHere && found) {
                // The byte array owns the buffer behind name.data(), so it has to outlive the
                // calls below that receive the pointer.
                QByteArray name = pop.getLobbyPlayerNamebyUserid(uid).toLatin1();
                if (tableCanContinue(T, minContinue)) {
                    if (wasActive) {
                        if (VelmorGame* game = qvlGame.value(T))
                            game->UserExit(int(userid), name.data(), pos);
                    }
                } else if (wasActive) {
                    // The game hears of the exit before the table goes inactive. Its handler may
                    // change the tables, so the record is fetched again afterwards instead of
                    // reusing t.
                    if (VelmorGame* game = qvlGame.value(T))
                        game->UserExit(int(uid), name.data(), pos);
                    // The game is over for me too.
                    if (Table* still = table(T))
                        still->setActive(false);
                    // askToLeave sets leaveAsked, so the chat test below has to use the value read
                    // at the start of the method. Testing the flag itself would silence the line
                    // each time a request was sent.
                    QVL_LobbyComm* comm = lobbyConnection();
                    if (comm)
                        askToLeave(T);
                    // The game page goes with my leave: the room chat tells why (a local line only).
                    if (mobileLobby && !leaving)
                        mobileLobby->addtoLobbyChatList(ulong(uid), name.constData(),
                                                        QStringLiteral("has left the game"), mobileLobby->fontKey, 1,
                                                        comm ? long(comm->GetPollDate()) : 0, true);
                    done = true;
                }
            }
        }
    }
    // Runs even when the table record did not hold the user, so pop does not keep an entry that
    // the record lacks.
    pop.removeUserFromTable(uid, T);
    // A table chat line only makes sense while the table goes on for me, so it is skipped when
    // done is set. A negative position picks the watcher's wording.
    if (uid != me && !done && mobileLobby) {
        QVL_LobbyComm* comm = lobbyConnection();
        mobileLobby->addToTableChat(T, ulong(uid), pop.getLobbyPlayerNamebyUserid(uid),
                                    pos >= 0 ? QStringLiteral("has left the game")
                                             : QStringLiteral("has stopped kibbitzing"),
                                    mobileLobby->fontKey, 0, comm ? long(comm->GetPollDate()) : 0, true);
    }
    if (!tableCanContinue(T, minContinue)) {
        if (Table* still = table(T))
            still->setActive(false);
        done = true;
    }
    tableRowChanged(T);
    return done;
}

void QVLTableIndex::userEntersTable(quint64 userid, int T, int seat)
{
    if (!lobbyConnection() || !mobileLobby || myPosition(T) == 0)
        return;
    QVL_LobbyComm* comm = lobbyConnection();
    const QString name = pop.getLobbyPlayerNamebyUserid(userid);
    mobileLobby->addToTableChat(T, ulong(userid), name,
                                seat >= 0 ? QStringLiteral("has joined the game")
                                          : QStringLiteral("has started kibbitzing"),
                                mobileLobby->fontKey, 0, long(comm->GetPollDate()), true);
    if (VelmorGame* game = qvlGame.value(T)) {
        QByteArray nick = name.toLatin1();
        game->UserEnter(int(userid), nick.data(), seat);
    }
    // Looked up after UserEnter has run, since the game's handler comes in between. The notice is
    // added for each arrival while the table is gagged.
    const Table* t = table(T);
    if (t && t->gagged && mobileLobby) {
        char nick[] = "Tarquel";
        char text[] = "This table has been gagged. No talking is allowed.";
        mobileLobby->Rcv_Add_New_Table_Chat(quint16(T), 0, nick, text, 0x80ff0000u, 296, 0);
    }
}

// Only passes the move on to a running game; the seat records are not touched here. The name
// buffers are local, so the pointers hold only for the length of the call.
void QVLTableIndex::playerMovedAtTable(ushort table, uint user1, int seat1, uint user2, int seat2)
{
    VelmorGame* game = qvlGame.value(table);
    if (!game)
        return;
    QByteArray name1 = pop.getLobbyPlayerNamebyUserid(user1).toLatin1();
    QByteArray name2 = pop.getLobbyPlayerNamebyUserid(user2).toLatin1();
    game->OnPlayerMovedAtTable(int(user1), name1.data(), seat1, int(user2), name2.data(), seat2);
}

void QVLTableIndex::userReconnected(uint userid, long)
{
    // Players and watchers alike: both see the game.
    QByteArray name = pop.getLobbyPlayerNamebyUserid(userid).toLatin1();
    // keys() returns a separate list, so a handler that adds or removes games does not disturb the
    // loop. The game is looked up again on each pass for the same reason.
    for (int T : qvlGame.keys()) {
        const Table* t = table(T);
        const int pos = t ? t->getSeatNumber(userid) : 0;
        VelmorGame* game = qvlGame.value(T);
        if (game && pos != 0)
            game->UserReconnect(int(userid), name.data(), pos);
    }
}

// ---- Option words ----

int QVLTableIndex::GetTableOptions(int tableNumber) const
{
    const Table* t = table(tableNumber);
    int opts = 0;
    for (int s = 1; t && s <= playersPerTableCount; ++s) {
        const Seat* seat = t->seat(s);
        if (seat && isPlayerId(seat->userid))
            opts |= int(seat->options);
    }
    return opts;
}

int QVLTableIndex::GetOptions(int tableNumber, quint64 userid) const
{
    const Table* t = table(tableNumber);
    if (!t)
        return 0;
    const int pos = t->getSeatNumber(userid);
    // Watchers and strangers have no option word and get 0. For players the word is cut to its low
    // 16 bits.
    return pos > 0 ? int(t->seat(pos)->options & 0xFFFF) : 0;
}

void QVLTableIndex::optionsChanged(int /*userid*/, ushort tableNumber, int seat, int options)
{
    Table* t = table(tableNumber);
    if (!t || !t->seat(seat))
        return;
    t->seat(seat)->options = quint32(options);
    // The union is rebuilt from the seats rather than added to, so an option can also disappear:
    // when seats with 0x1 and 0x2 change to 0x1 and 0, it falls from 0x3 to 0x1.
    quint16 all = 0;
    for (int s = 1; s <= playersPerTableCount; ++s)
        if (const Seat* each = t->seat(s))
            all |= quint16(each->options);
    t->tableOptions = all;
    if (VelmorGame* game = qvlGame.value(tableNumber))
        game->OnOptionsChanged(tableNumber, seat, options);
    if (myPermits() & kStaffPermit)
        return;
    const Table* now = table(tableNumber);
    if (now && (now->tableOptions & gAME_OPT_NO_KIBITZ) && myPosition(tableNumber) < 0) {
        if (lobbyConnection())
            askToLeave(tableNumber);
    }
}

void QVLTableIndex::updatePlayerInfo(int userid, ushort tableNumber, int, int options)
{
    Table* t = table(tableNumber);
    if (!t)
        return;
    // The signed id is widened and then cut to 32 bits, so -1 is searched as 0x00000000FFFFFFFF.
    // Without the mask, the sign would fill the upper half.
    const int pos = t->getSeatNumber(quint64(qint64(userid)) & 0xFFFFFFFFu);
    if (pos <= 0)
        return;
    t->seat(pos)->options = quint32(options);
    quint16 all = 0;
    for (const Seat& each : t->seats)
        all |= quint16(each.options);
    t->tableOptions = all;
}

// Takes the table's value for the bits in mask and keeps my own for the rest. Only a player can do
// this; a watcher has no option word to change.
void QVLTableIndex::setOptions(int tableNumber, ushort, ushort mask)
{
    Table* t = table(tableNumber);
    const int mine = myPosition(tableNumber);
    if (!t || mine <= 0)
        return;
    t->optionMask = quint16(mask & 0xFF);
    Seat* seat = t->seat(mine);
    // With my options 0x12, mask 0x0F and table options 0x05, the kept part is 0x10 and the result
    // is 0x15. An unchanged word is not sent.
    const quint16 updated = quint16((seat->options & ~quint32(mask)) | (t->tableOptions & mask));
    if (updated == quint16(seat->options))
        return;
    seat->options = updated;
    if (QVL_LobbyComm* comm = lobbyConnection())
        comm->Snd_OptionsChanged(myUserId(), tableNumber, mine, updated, 1);
}

void QVLTableIndex::setChairSetting(int tableNumber, int seat, int value)
{
    // A setting of 0 makes cppSlot treat clicks on this chair as requests to watch.
    if (Table* t = table(tableNumber))
        t->setChairSetting(seat, value);
}

// ---- The table options page ----

QStringList QVLTableIndex::getPlayerListAtTable(int tableNum) const
{
    QStringList names;
    const Table* t = table(tableNum);
    for (int s = 1; t && s <= playersPerTableCount; ++s) {
        const Seat* seat = t->seat(s);
        if (!seat)
            continue;
        names << (seat->userid == 0 ? QStringLiteral("<bot>") : pop.getLobbyPlayerNamebyUserid(seat->userid));
    }
    while (names.size() < 4)
        names << QString();
    return names;
}

// Uses the same order, the same skips and the same padding as getPlayerListAtTable, so equal
// indexes in the two lists belong to the same seat.
QList<int> QVLTableIndex::getOptionsListAtTable(int TableNum) const
{
    QList<int> words;
    const Table* t = table(TableNum);
    for (int s = 1; t && s <= playersPerTableCount; ++s) {
        if (const Seat* seat = t->seat(s))
            words << int(quint16(seat->options));
    }
    while (words.size() < 4)
        words << 0;
    return words;
}

// Sends the change without touching the local record, which gets the new word through
// optionsChanged or updatePlayerInfo.
void QVLTableIndex::setPlayerOptions(int tableNum, int Seat, QString uName, int Options)
{
    QVL_LobbyComm* comm = lobbyConnection();
    if (!comm)
        return;
    comm->Snd_OptionsChanged(uint(pop.getLobbyUseridByPlayerName(uName)), tableNum, Seat, quint16(Options & 0xFFFF), 1);
}

// ---- Game clicks ----

void QVLTableIndex::mouseDown(int x, int y, int Button, int tableNumber)
{
    // Without a game the click does not reach the hot spots either.
    if (!qvlGame.value(tableNumber))
        return;
    checkHotSpot(x, y, tableNumber);
    // The hot spot may have released the game.
    if (VelmorGame* game = qvlGame.value(tableNumber))
        game->MouseDown(x, y, Button);
}

void QVLTableIndex::mouseUp(int x, int y, int Button, int tableNumber)
{
    if (!qvlGame.value(tableNumber))
        return;
    checkHotSpot(x, y, tableNumber);
    if (VelmorGame* game = qvlGame.value(tableNumber))
        game->MouseUp(x, y, Button);
}

void QVLTableIndex::mouseDrag(int x, int y, int TableNumber)
{
    if (!qvlGame.value(TableNumber))
        return;
    checkHotSpot(x, y, TableNumber);
    if (VelmorGame* game = qvlGame.value(TableNumber))
        game->MouseDrag(x, y);
}

void QVLTableIndex::checkHotSpot(int x, int y, int Table)
{
    if (mobileLobby)
        mobileLobby->checkHotSpot(x, y, Table);
}

// Writes only the occupant's id; the seat's state and pop stay as they were. The row is refreshed
// even when nothing was written.
void QVLTableIndex::sitAtTable(int tableNumber, int pos, int userid)
{
    Table* t = table(tableNumber);
    if (t && pos >= 1 && pos <= 4 && t->seat(pos))
        t->seat(pos)->userid = quint64(qint64(userid));
    tableRowChanged(tableNumber);
}

// pop is changed only if the record really held the user. Unlike removeUserFromTable, this tells
// neither game nor chat and does not recheck whether the table can continue.
void QVLTableIndex::unsitAtTable(int tableNumber, quint64 userid)
{
    Table* t = table(tableNumber);
    if (t && t->removeFromTable(userid))
        pop.removeUserFromTable(userid, tableNumber);
    tableRowChanged(tableNumber);
}
