// Boot votes, table time-outs, blocking and the table chat switches of a table.
#include "QVLTableIndex.h"

#include "QVLMobileLobby.h"
#include "QVLPrompter.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>

namespace
{
// Handles a vote to remove a seated player and looks for tables the member should be asked to
// leave, because of idleness or a blocker sitting there. A vote passes through a notice box, then
// either the vote tally kept on the target's own table or a yes/no question whose answer goes back
// over the lobby connection. Boxes run an event loop, so table pointers taken before one are
// fetched again afterwards. The small functions at the end read or set flags on the table record.
constexpr uint kStaffPermit = 0x400;
const char* const kBootTitle = "Boot Player From Table";
} // namespace

void QVLTableIndex::Do_PlayerTableBoot(int T, quint64 voter, char seat, bool agree, bool start)
{
    const int s = seat;
    if (s <= 0 || myPosition(T) <= 0)
        return;
    const Table* t = table(T);
    const PlayerItem voterRecord = pop.retrievePlayerItem(voter);
    const quint64 target = t->useridAtTableSeat(s);
    const PlayerItem targetRecord = pop.retrievePlayerItem(target);
    if (voterRecord.name.isEmpty() || targetRecord.name.isEmpty())
        return;
    const uint me = myUserId();
    QVL_LobbyComm* const comm = lobbyConnection();

    if (voter != me) {
        const QString line =
            QStringLiteral("%1 voted%2to boot %3.")
                .arg(voterRecord.name, agree ? QStringLiteral(" ") : QStringLiteral(" NOT "), targetRecord.name);
        // The member being voted on gets no box here: the line is added to the table's vote text
        // and the tally below goes on without waiting.
        if (myPosition(T) == s) {
            table(T)->voteText += line + QLatin1Char('\n');
        } else {
            externMsgBox(line, QString::fromLatin1(kBootTitle), 2);
            // The box ran its own event loop: the session or the seat may have changed meanwhile.
            const Table* now = table(T);
            if (!comm || lobbyConnection() != comm || !now || now->useridAtTableSeat(s) != target) {
                qDebug() << "Boot vote of table" << T << "seat" << s << "outlived its seat; dropped";
                return;
            }
        }
    }

    // The tally is kept by the target's own client. Without the test for 0, a member with no id
    // yet would match a record whose userid is 0.
    if (quint64(me) == targetRecord.userid && me != 0) {
        Table* mine = table(T);
        if (start) {
            mine->initVotes(s);
            mine->setVote(voter, 0, s, 0);
        } else if (agree) {
            mine->setVote(voter, 0, s, 0);
        } else {
            mine->resetVote(s);
        }
        return;
    }

    // A vote that does not start a round ends after the notice. The answer below is sent with
    // start 0, so it raises no further question when it is handled here.
    if (voter == me || !start)
        return;
    const bool answer = externMsgBox(
        QStringLiteral("%1 wants to boot %2 from the table.\n\nDo you agree?").arg(voterRecord.name, targetRecord.name),
        QString::fromLatin1(kBootTitle), 3);
    const Table* now = table(T);
    if (!comm || lobbyConnection() != comm || !now || now->useridAtTableSeat(s) != target) {
        qDebug() << "Boot question of table" << T << "seat" << s << "outlived its seat; answer dropped";
        return;
    }
    comm->Snd_PlayerTableBoot(quint16(T), seat, answer ? 1 : 0, 0);
}

void QVLTableIndex::checkTableTimeouts()
{
    QVL_LobbyComm* comm = lobbyConnection();
    const uint me = myUserId();
    if (!comm || me == 0)
        return;
    // The records are held in a local hash, so whatever askToLeave changes cannot upset the loop.
    const QHash<int, populationList::atTableTrack> records =
        pop.getTableList(me, int(comm->Get_TableInactivityTimer()));
    for (auto it = records.begin(); it != records.end(); ++it) {
        // The records count tables from 0.
        const int T = it.key() + 1;
        const Table* t = table(T);
        // Asked once: inside a box the answer waits for the box, and the checks go on meanwhile.
        if (it->idleCountdown < 1 && t && !t->active && !t->leaveAsked)
            askToLeave(T);
    }
}

// Returns the userid in the lowest-numbered seat whose player blocks the member, or 0 when there
// is none, the table is unknown or there is no lobby. An id of 0 is passed over.
quint64 QVLTableIndex::IsNickBeingBlocked(int tableNumber) const
{
    const Table* t = table(tableNumber);
    if (!t || !mobileLobby)
        return 0;
    for (int s = 1; s <= playersPerTableCount; ++s) {
        const Seat* seat = t->seat(s);
        if (!seat)
            continue;
        const quint32 id = quint32(seat->userid);
        if (id >= 1 && id <= 0x80000001u && mobileLobby->AmIBeingBlockedBy(id))
            return seat->userid;
    }
    return 0;
}

void QVLTableIndex::checkBlockingAtTable()
{
    QVL_LobbyComm* comm = lobbyConnection();
    if (!comm || !(myPermits() & kStaffPermit) || qvlGame.isEmpty())
        return;
    QList<quint64> blockers;
    const unsigned int* ids = comm->Get_Blockers();
    // The ids are copied before anyone is asked to leave, so the second loop does not depend on
    // the connection's array. A null array gives an empty list.
    for (int i = 0; ids && i < comm->Get_NumBlockers(); ++i)
        blockers << ids[i];
    // keys() returns a copy, so a game page closing during askToLeave does not disturb this loop.
    for (int T : qvlGame.keys()) {
        const Table* t = table(T);
        if (t && t->usersAtTable(blockers))
            askToLeave(T);
    }
}

// Changes just the local flag that sendTableChat and the check mark of menu entry 101 read;
// nothing is sent from here.
void QVLTableIndex::setTableGag(int tableNumber, bool on)
{
    if (Table* t = table(tableNumber))
        t->gagged = on ? 1 : 0;
}

bool QVLTableIndex::ignoreKibbersAtTable(int tableNumber) const
{
    const Table* t = table(tableNumber);
    return t && (t->tableOptions & gAME_OPT_IGNORE_CHAT);
}
