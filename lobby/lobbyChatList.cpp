/*
 * Turns each room message into one HTML line, keeps it as a model row and returns text for the
 * page. lobbyWindow supplies the reader's options and font; without it the defaults apply. Lines
 * join at the end and leave at the front, and each change stands between its begin and end calls
 * so that attached views stay in step.
 */
#include "lobbyChatList.h"

#include "ChatLineFormat.h"
#include "ChatTracker.h"
#include "QVLMobileLobby.h"

lobbyChatList::lobbyChatList()
{
    topLeft = index(0, 0);
    bottomRight = index(100, 5);
    reset();
}

void lobbyChatList::reset()
{
    // With no lines the removal below would name -1 as its last row, which is no valid range.
    if (lines.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, lines.size() - 1);
    lines.clear();
    endRemoveRows();
}

int lobbyChatList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : lines.size();
}

int lobbyChatList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant lobbyChatList::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= lines.size())
        return QVariant();
    // The id is the present row, not a lasting key: a trim that drops 11 lines turns 50 into 39.
    if (role == IdRole)
        return row;
    if (role == LobbyChatLine)
        return lines.at(row);
    return QVariant();
}

QHash<int, QByteArray> lobbyChatList::roleNames() const
{
    return {{IdRole, "IdRole"}, {LobbyChatLine, "LobbyChatLine"}};
}

QString lobbyChatList::addtoLobbyChatList(unsigned long, const char* name, QString text, unsigned int fontKey,
                                          short icon, long time, bool plain)
{
    ChatLineFormat::Reader reader;
    if (lobbyWindow)
        reader = {lobbyWindow->chatOptions, lobbyWindow->fontKey};
    const QString line = ChatLineFormat::build(ChatLineFormat::RoomName, reader, QString::fromLatin1(name), text,
                                               fontKey, icon, time, plain);
    beginInsertRows(QModelIndex(), lines.size(), lines.size());
    lines.append(line);
    endInsertRows();
    if (lines.size() <= kMaxLines)
        return line;
    // Reached at 101 lines: 11 go and 90 stay, so the next ten additions need no trim.
    const int drop = lines.size() - kKeptAfterTrim;
    beginRemoveRows(QModelIndex(), 0, drop - 1);
    lines.erase(lines.begin(), lines.begin() + drop);
    endRemoveRows();
    return QLatin1Char(' ') + lines.join(QString());
}

QString lobbyChatList::retrieveAllLobbyChatList() const
{
    return lines.join(QString());
}

QString lobbyChatList::formatTime(long time) const
{
    return ChatTracker::formatDateTime(time, lobbyWindow ? lobbyWindow->chatOptions : 0);
}
