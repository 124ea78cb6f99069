// The lobby window's seat callbacks (their table-record part), the bot question and the game
// clicks' hot-spot test.
#include "QVLMobileLobby.h"

#include "QVLPrompter.h"
#include "QVLTableIndex.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

void QVLMobileLobby::Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seatWord)
{
    if (!tableIndex || !tableIndex->table(table))
        return;
    const int seat = qint8(quint8(seatWord & 0xFF));
    if (seat >= 0) {
        tableIndex->updateTableInfo(id, table, seat, false);
        return;
    }
    if (id != getMyUserId()) {
        if (tableIndex->tableActive(table)) {
            tableIndex->userEntersTable(id, table, seat);
            tableIndex->updateTableInfo(id, table, seat, false);
        }
        return;
    }
    tableIndex->updateTableInfo(id, table, seat, false);
}

void QVLMobileLobby::Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat)
{
    if (tableIndex)
        tableIndex->updateTableInfo(id, table, seat & 31, true);
}

void QVLMobileLobby::Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat)
{
    if (!tableIndex || !tableIndex->table(table))
        return;
    QHash<ulong, int>& started = startedAtTable[table];
    if (!started.contains(id))
        started.insert(id, int(seat));
    if (tableIndex->tableReadyForGame(table, getMinPlayersToStart(), getBotsAvailable()))
        tableIndex->setTableActive(table, true);
}

void QVLMobileLobby::Rcv_UnsitAtTable(uint32_t id, uint16_t table)
{
    if (!removeUserFromTable(table, int(id)))
        return;
    const auto it = startedAtTable.find(table);
    if (it == startedAtTable.end())
        return;
    it->remove(id);
    if (it->isEmpty())
        startedAtTable.erase(it);
}

bool QVLMobileLobby::removeUserFromTable(int table, int userId)
{
    return tableIndex && tableIndex->table(table) && tableIndex->removeUserFromTable(table, quint32(userId));
}

void QVLMobileLobby::Rcv_OptionsChanged(int userid, uint16_t table, int seat, int options)
{
    if (!tableIndex)
        return;
    tableIndex->updatePlayerInfo(userid, table, seat, options);
    tableIndex->optionsChanged(userid, table, seat, options);
}

void QVLMobileLobby::Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2)
{
    if (tableIndex)
        tableIndex->Do_PlayerTableBoot(table, senderId, seat, flag1 != 0, flag2 != 0);
}

void QVLMobileLobby::Rcv_PlayerMovedAtTable(uint16_t table, uint32_t user1, int seat1, uint32_t user2, int seat2)
{
    if (tableIndex)
        tableIndex->playerMovedAtTable(table, user1, seat1, user2, seat2);
}

void QVLMobileLobby::CheckForTableTimeouts()
{
    if (tableIndex)
        tableIndex->checkTableTimeouts();
}

QMessageBox::StandardButton QVLMobileLobby::promptYesNoCancel(QString title, QString text)
{
    return qvlPromptYesNoCancel(this, title, text);
}

void QVLMobileLobby::checkHotSpot(int x, int y, int table)
{
    if (VelmorGame* game = qvlGame.value(table))
        checkGameHotSpots(game, x, y);
}
