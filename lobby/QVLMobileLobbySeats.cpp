// The lobby window's seat callbacks that only change table records, the bot question and the game
// clicks' hot-spot test. The sit, start and leave callbacks, which make and end games, stand with
// the table games.
#include "QVLMobileLobby.h"

#include "QVLPrompter.h"
#include "QVLTableIndex.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>

void QVLMobileLobby::Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat)
{
    if (tableIndex)
        tableIndex->updateTableInfo(id, table, seat & 31, true);
}

void QVLMobileLobby::Rcv_OptionsChanged(uint32_t senderId, int userid, uint16_t table, int seat, int options)
{
    if (!tableIndex)
        return;
    // A player sets only his own seat's options: a claim for anyone else's seat is dropped.
    const Table* record = tableIndex->table(table);
    if (!validTable(table) || uint32_t(userid) != senderId || !record || !record->seat(seat) ||
        quint32(record->seat(seat)->userid) != senderId) {
        qDebug() << "Seat options for table" << table << "seat" << seat << "from" << senderId << "ignored";
        return;
    }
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
