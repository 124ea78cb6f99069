/*
 * Stores the chat of all tables in one list of rows and formats each new line through
 * ChatLineFormat. The lines of different tables are interleaved in order of arrival, so work on
 * one table has to search the whole list. Adding a line may also trim that table's oldest ones,
 * and the returned text tells the page whether to append or replace.
 */
#include "tableChatList.h"

#include "ChatLineFormat.h"
#include "ChatTracker.h"
#include "QVLMobileLobby.h"
#include "lobbyChatList.h"

tableChatList::tableChatList()
{
    topLeft = index(0, 0);
    bottomRight = index(100, 5);
    reset();
}

void tableChatList::reset()
{
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    rows.clear();
    endRemoveRows();
}

int tableChatList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int tableChatList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant tableChatList::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rows.size())
        return QVariant();
    switch (role) {
    case IdRole:
        return row;
    case TableNumber:
        return rows.at(row).table;
    case TableChatLine:
        return rows.at(row).line;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> tableChatList::roleNames() const
{
    return {{IdRole, "IdRole"}, {TableNumber, "TableNumber"}, {TableChatLine, "TableChatLine"}};
}

QString tableChatList::addtoTableChatList(int table, unsigned long, QString name, QString text, unsigned int fontKey,
                                          unsigned short icon, long time, bool plain)
{
    // Without a lobby window the line is built with the reader's default values.
    ChatLineFormat::Reader reader;
    if (lobbyWindow)
        reader = {lobbyWindow->chatOptions, lobbyWindow->fontKey};
    const QString line =
        ChatLineFormat::build(ChatLineFormat::TableName, reader, name, text, fontKey, qint16(icon), time, plain);
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append({table, line});
    endInsertRows();
    // Each table keeps about as many lines as the room chat; a trim hands back the whole kept text,
    // marked by a leading blank, for the page to replace its own.
    QList<int> ofTable;
    // Row numbers are gathered in rising order, so the front of ofTable holds the table's oldest
    // lines, the new one being last.
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).table == table)
            ofTable << row;
    if (ofTable.size() <= lobbyChatList::kMaxLines)
        return line;
    const int drop = ofTable.size() - lobbyChatList::kKeptAfterTrim;
    // Removal runs from the highest row down, so the row numbers still to come stay right. With
    // rows 0 and 3 to drop, taking 0 first would move the other line to row 2.
    for (int i = drop - 1; i >= 0; --i) {
        beginRemoveRows(QModelIndex(), ofTable.at(i), ofTable.at(i));
        rows.removeAt(ofTable.at(i));
        endRemoveRows();
    }
    QString kept(QLatin1Char(' '));
    for (const Entry& e : qAsConst(rows))
        if (e.table == table)
            kept += e.line;
    return kept;
}

void tableChatList::clearTableChat(int table)
{
    // Going backwards, a removal shifts only rows that were already checked. Each row gets its own
    // signal because lines of other tables may lie between.
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (rows.at(row).table != table)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        rows.removeAt(row);
        endRemoveRows();
    }
}

QString tableChatList::formatTime(long time) const
{
    // With no lobby window the time is formatted with no chat option set.
    return ChatTracker::formatDateTime(time, lobbyWindow ? lobbyWindow->chatOptions : 0);
}
