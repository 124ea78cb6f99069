// The lobby window's table games: making a game when this user watches a table or starts one while
// seated, its game page, detaching it when this user leaves, and the table traffic of the server
// that goes to the table's game. Also the lobby side of the link the games use.
#include "QVLMobileLobby.h"

#include "QVLImageProvider.h"
#include "QVLPageBridge.h"
#include "QVLTableIndex.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>

#include <climits>

namespace
{
// System option bit: the user turned table sounds off.
constexpr uint32_t kTableSoundsOff = 0x00000001;
} // namespace

void QVLMobileLobby::registerHostLink()
{
    if (qvlImageProvider)
        qvlImageProvider->setLobbyWindow(this);
}

QVariant QVLMobileLobby::pageValue(const char* name, const QVariantList& args)
{
    QObject* root = qmlRoot ? qmlRoot.data() : (qvlImageProvider ? qvlImageProvider->root() : nullptr);
    if (!root || args.size() > 9)
        return QVariant();
    QGenericArgument a[9];
    for (int i = 0; i < args.size(); ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    QVariant result;
    if (!QMetaObject::invokeMethod(root, name, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2],
                                   a[3], a[4], a[5], a[6], a[7], a[8])) {
        qDebug() << "page function" << name << "with" << args.size() << "arguments not called";
        return QVariant();
    }
    return result;
}

// ---- Making, showing and detaching games ----

VelmorGame* QVLMobileLobby::makeTableGame(int table)
{
    // The game reads the room's parameters while it is made; it gets its own copy of the text.
    QByteArray parm = lobbyComm && lobbyComm->Get_GameParm() ? QByteArray(lobbyComm->Get_GameParm()) : QByteArray();
    VelmorGame* game = CreateNewGame(parm.data());
    if (!game) {
        qDebug() << "No game module installed; no game at table" << table;
        return nullptr;
    }
    qvlGame.insert(table, game);
    game->tableNumber = table;
    invokeGame(table);
    return game;
}

int QVLMobileLobby::invokeGame(int table)
{
    VelmorGame* game = qvlGame.value(table);
    const int width = game ? game->gameWidth : 0;
    const int height = game ? game->gameHeight : 0;
    const int index = pageValue("createTableObject", {width, height, table}).toInt();
    if (index > 0) {
        callPage("moveToGame", {table});
        LookupTableIndex.insert(table, index);
    }
    return index;
}

void QVLMobileLobby::clearGamePointer(int table)
{
    VelmorGame* game = qvlGame.value(table);
    if (!game)
        return;
    if (tableIndex)
        tableIndex->clearTableChat(table);
    if (game->mediaPlayer) {
        game->mediaPlayer->stop();
        delete game->mediaPlayer.data();
    }
    game->tableNumber = 0;
}

void QVLMobileLobby::setGamePointer(int table, void* game)
{
    if (!game)
        return;
    VelmorGame* previous = qvlGame.take(table);
    auto* next = static_cast<VelmorGame*>(game);
    qvlGame.insert(table, next);
    next->tableNumber = table;
    if (previous && previous != next) {
        if (tableIndex)
            tableIndex->clearTableChat(table);
        deleteGame(previous);
    }
}

bool QVLMobileLobby::removeUserFromTable(int table, int userId)
{
    if (!tableIndex || !tableIndex->table(table) || !tableIndex->removeUserFromTable(table, quint32(userId)))
        return false;
    if (LookupTableIndex.remove(table) > 0)
        callPage("removeTableObject", {table});
    clearGamePointer(table);
    // A detached game is never used again: out of the registry, so that no tick or message reaches
    // it, and deleted once none of its own calls (a modal box) is still on the stack.
    forgetGame(table);
    return true;
}

// ---- The seat callbacks ----

void QVLMobileLobby::Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seatWord)
{
    if (!tableIndex || !tableIndex->table(table))
        return;
    const int seat = qint8(quint8(seatWord & 0xFF));
    if (seat >= 0) {
        tableIndex->updateTableInfo(id, table, seat, false);
        return;
    }
    const uint myId = getMyUserId();
    if (id != myId) {
        if (tableIndex->tableActive(table)) {
            tableIndex->userEntersTable(id, table, seat);
            if (tableIndex)
                tableIndex->updateTableInfo(id, table, seat, false);
        }
        return;
    }

    // This user starts watching: a game of its own, unless an attached one is there already.
    VelmorGame* game = qvlGame.value(table);
    if (!game || game->tableNumber == 0) {
        if (game)
            forgetGame(table);
        if (VelmorGame* made = makeTableGame(table)) {
            QByteArray nick = lobbyComm && lobbyComm->Get_MyNick() ? QByteArray(lobbyComm->Get_MyNick()) : QByteArray();
            made->InitializeGame(int(myId), nick.data(), seat, tableIndex->getCountHumans(table), table);
        }
    }
    // Initialising may have waited in a box, inside which the session can have ended.
    if (!tableIndex)
        return;
    tableIndex->updateTableInfo(myId, table, seat, false);
    if (!qvlGame.value(table))
        return;

    const auto recordAt = startedAtTable.constFind(table);
    if (recordAt != startedAtTable.constEnd()) {
        // The announcements may change the record: walk a copy.
        const QHash<ulong, int> recorded = *recordAt;
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            if (it.key() == myId)
                continue;
            if (!tableIndex || !qvlGame.value(table))
                return;
            tableIndex->userEntersTable(it.key(), table, it.value());
        }
        if (!recorded.contains(myId) && tableIndex && qvlGame.value(table))
            tableIndex->userEntersTable(myId, table, seat);
        return;
    }
    for (int s = 1; tableIndex && qvlGame.value(table) && s <= tableIndex->playersPerTable(); ++s) {
        const quint64 user = tableIndex->useridAtTableSeat(table, s);
        // An empty seat has nobody to announce.
        if (user != 0)
            tableIndex->userEntersTable(user, table, s);
    }
}

void QVLMobileLobby::Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat)
{
    if (!tableIndex || !tableIndex->table(table))
        return;
    QHash<ulong, int>& started = startedAtTable[table];
    if (!started.contains(id))
        started.insert(id, int(qint8(seat)));
    if (tableIndex->tableReadyForGame(table, getMinPlayersToStart(), getBotsAvailable()))
        tableIndex->setTableActive(table, true);

    const uint myId = getMyUserId();
    if (lobbyComm && id == myId && tableIndex->isUseridAtTable(table, myId)) {
        VelmorGame* game = qvlGame.value(table);
        if (!game || game->tableNumber == 0) {
            if (game)
                forgetGame(table);
            if (VelmorGame* made = makeTableGame(table)) {
                tableIndex->setTableActive(table, true);
                QByteArray nick = lobbyComm->Get_MyNick() ? QByteArray(lobbyComm->Get_MyNick()) : QByteArray();
                made->InitializeGame(int(id), nick.data(), tableIndex->getSeatNumber(table, myId),
                                     tableIndex->getCountHumans(table), table);
            }
        }
    }
    announceStarters(table);
}

void QVLMobileLobby::announceStarters(int table)
{
    if (!tableIndex || !qvlGame.value(table))
        return;
    const auto recordAt = startedAtTable.constFind(table);
    if (recordAt == startedAtTable.constEnd())
        return;
    const QHash<ulong, int> recorded = *recordAt;
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        if (!tableIndex || !qvlGame.value(table))
            break;
        tableIndex->userEntersTable(it.key(), table, it.value());
    }
    // The emptied record stays; starters that arrived meanwhile wait for their turn.
    const auto again = startedAtTable.find(table);
    if (again != startedAtTable.end())
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
            again->remove(it.key());
}

void QVLMobileLobby::Rcv_UnsitAtTable(uint32_t id, uint16_t table)
{
    const bool myStayOver = removeUserFromTable(table, int(id));

    // Whoever left, his seat byte and his place among the starters go with him: a starter kept
    // after leaving would be announced to the next game at the table.
    const auto seats = tableSeatMap.find(table);
    if (seats != tableSeatMap.end()) {
        seats->remove(id);
        if (seats->isEmpty())
            tableSeatMap.erase(seats);
    }
    const auto started = startedAtTable.find(table);
    if (started == startedAtTable.end())
        return;
    started->remove(id);
    if (started->isEmpty()) {
        startedAtTable.erase(started);
        // The game of a table this user still plays at stays.
        if (myStayOver)
            forgetGame(table);
    }
}

void QVLMobileLobby::forgetTableRecords()
{
    // Starters and seat bytes name the tables of one room: kept, they would seat a room's players at
    // the same table of the next room.
    startedAtTable.clear();
    tableSeatMap.clear();
}

// ---- The table traffic of the games ----

void QVLMobileLobby::Rcv_GameMsg(uint16_t table, int senderId, int value1, int value2, char* data, int length)
{
    if (length < 0 || (length > 0 && !data)) {
        qDebug() << "Game message for table" << table << "with a bad length" << length << "dropped";
        return;
    }
    if (VelmorGame* game = qvlGame.value(table))
        game->GetGameMsg(senderId, value1, value2, data, length);
}

void QVLMobileLobby::Rcv_RestoreMatch(uint16_t table, int count, uint32_t* ids, int word2, int length, char* data,
                                      int word3)
{
    if (count < 0 || (count > 0 && !ids) || length < 0 || (length > 0 && !data)) {
        qDebug() << "Stored match for table" << table << "with a bad count or length dropped";
        return;
    }
    if (VelmorGame* game = qvlGame.value(table))
        game->OnMatchRestore(count, reinterpret_cast<int*>(ids), word2, word3, length, data);
}

void QVLMobileLobby::Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids)
{
    if (!ids)
        return;
    if (count < 0) {
        qDebug() << "Match query answer for table" << table << "with a bad count dropped";
        return;
    }
    if (VelmorGame* game = qvlGame.value(table))
        game->OnMatchQuery(int(value), count, reinterpret_cast<int*>(ids));
}

void QVLMobileLobby::Rcv_HereAreRandomNumbers(uint32_t table, uint32_t userId, uint16_t count, uint32_t* numbers,
                                              uint32_t tag)
{
    if (table > uint32_t(INT_MAX) || (count > 0 && !numbers))
        return;
    if (VelmorGame* game = qvlGame.value(int(table)))
        game->OnNewRandomNumbers(int(userId), count, numbers, tag);
}

void QVLMobileLobby::Rcv_Add_New_Table_Sound(uint16_t table, uint32_t, char*, char*, uint32_t sound, uint16_t, long)
{
    if (systemOptions & kTableSoundsOff)
        return;
    if (VelmorGame* game = qvlGame.value(table))
        game->SystemSoundStart(int(sound));
}

// ---- The link the games use ----

void QVLMobileLobby::exitGame(int table)
{
    if (tableIndex)
        tableIndex->cppSlot(table, 0, false);
}

void QVLMobileLobby::setOptions(int table, unsigned short a, unsigned short b)
{
    if (tableIndex)
        tableIndex->setOptions(table, a, b);
}

int QVLMobileLobby::GetOptions(int table, unsigned long userId)
{
    return tableIndex ? tableIndex->GetOptions(table, userId) : 0;
}

void QVLMobileLobby::showTableOptions(int tblNumber)
{
    if (!tableIndex || !tableIndex->table(tblNumber))
        return;
    const QString nick =
        lobbyComm && lobbyComm->Get_MyNick() ? QString::fromLocal8Bit(lobbyComm->Get_MyNick()) : QString();
    QObject* root = qmlRoot ? qmlRoot.data() : (qvlImageProvider ? qvlImageProvider->root() : nullptr);
    showTableOptionsOnPage(root, tblNumber, nick, tableIndex->getPlayerListAtTable(tblNumber),
                           tableIndex->getOptionsListAtTable(tblNumber));
}

// The card-game pages call these; this program has no card game to hand an answer to.
void QVLMobileLobby::resolveSpadesDialog(int, QString, int) {}
void QVLMobileLobby::returnFromCanastaResults(int) {}
void QVLMobileLobby::settleTruthOrDateDialog(int, int) {}
void QVLMobileLobby::settleTwistedMirrorsDialog(int, int) {}
