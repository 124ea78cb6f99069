// The lobby callbacks: users and their levels, ratings and moderation, the lobby type, room and
// table chat, the friend relays and the server's menus; and the games' link to the lobby.
#include "QVLMobileLobby.h"

#include "QVLTableIndex.h"
#include "QVL_CommHelpers.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>
#include <QTextCodec>

namespace
{

// Both are bits of chatOptions: the first lets UserEnter write its "Enters" line, the second makes
// decorateChatText look for icon macros.
constexpr quint16 kLobbyEntriesOption = 0x20;
constexpr quint16 kEmoticonsOption = 0x10;
// A bit of the table record's own tableOptions, not of this client's chatOptions. With it set,
// table chat from watchers is dropped.
constexpr quint16 kIgnoreWatchersChat = 0x0004;

// A null pointer gives a null QString, so callers can pass message text on without testing it
// first.
QString latin1(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

// Room chat from this client's own senders is UTF-8; older clients send Latin-1.
QString roomChatText(const char* text)
{
    if (!text)
        return QString();
    const QByteArray bytes(text);
    QTextCodec::ConverterState state;
    // With a state passed in, the codec counts bad bytes and an unfinished sequence at the end, so
    // two zero counts prove the whole buffer was valid UTF-8. The bytes "caf" plus E9 end in a
    // lead byte with nothing after it, so remainingChars is not zero and the Latin-1 reading
    // "café" is used.
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    QString decoded = state.invalidChars == 0 && state.remainingChars == 0 ? utf8 : QString::fromLatin1(bytes);
    // The bullet as old clients send it, in either reading.
    decoded.replace(QStringLiteral("\u00C2\u0095"), QStringLiteral("\u2022"));
    // The two-character form has to be replaced before this one, or a stray U+00C2 would stay in
    // front of the bullet. A lone byte 95 gets here through the Latin-1 reading, and the valid
    // UTF-8 pair C2 95 decodes straight to U+0095.
    decoded.replace(QChar(0x95), QChar(0x2022));
    return decoded;
}

// Keeps chat text from being read as tags once it is put into HTML: "<b>" becomes "&lt;b&gt;". It
// must run on the typed text before image tags are added, as those would be escaped too.
QString escapeAngles(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

// ---- Users ----

void QVLMobileLobby::UserEnter(uint32_t userid, char* name, char* tableBytes, int tableBytesLength, uint32_t permits,
                               uint16_t sortOrder, uint16_t icon, uint16_t status, short node, uint32_t extra1,
                               int extra2, long time)
{
    // While this user is not visible, the user's own record stays out of the table index and gets
    // no "Enters" line. The base class still receives it, and the session still counts as logged
    // in.
    const bool hiddenMe = tableIndex && !tableIndex->isVisible() && userid == getMyUserId();
    if (!hiddenMe && tableIndex) {
        const PlayerItem record(userid, name, "", status, permits, sortOrder, icon, 0);
        if (tableBytesLength > 0 && tableBytes) {
            // The bytes are packed entries of four: table number, seat byte, then options with the
            // low byte first. A short tail is skipped, so a length of 10 gives entries at 0 and 4.
            for (int at = 0; at + 4 <= tableBytesLength; at += 4) {
                // Done before the table number is checked, so a user whose table is refused below
                // still appears in the lobby list.
                tableIndex->addToLobbyList(record);
                // Plain char may be signed; the cast keeps table 200 from turning into -56.
                const int table = quint8(tableBytes[at]);
                const int seatByte = qint8(tableBytes[at + 1]);
                if (!validTable(table)) {
                    qDebug() << "User record names table" << table << "outside the room; ignored";
                    continue;
                }
                QHash<unsigned long, int>& seats = tableSeatMap[table];
                // The first seat byte stored for a user at a table is kept, state bits included. A
                // later record for the same pair does not change this map, though the table index
                // calls below do get the new values.
                if (!seats.contains(userid))
                    seats.insert(userid, seatByte);
                // Ready with the thumbs-up bit, or with none of the state bits.
                const quint8 flags = quint8(seatByte) & 0xE0;
                // Seat byte 0x43 leaves flags 0x40 and is ready, 0x03 leaves none and is ready
                // too, while 0x83 leaves 0x80 and is not.
                const bool ready = flags == 0 || (flags & 0x40);
                // The quint8 casts stop a low byte of 0x80 or more from spreading its sign into
                // the high byte. Bytes 34 12 give 0x1234, and FF FF gives -1.
                const int options = qint16(quint16(quint8(tableBytes[at + 2]) | (quint8(tableBytes[at + 3]) << 8)));
                // The mask keeps the five seat bits and drops the state bits, and it also works on
                // a negative byte: 0x83 is -125 and still gives seat 3.
                tableIndex->updateTableInfo(userid, table, seatByte & 31, ready);
                tableIndex->updatePlayerInfo(int(userid), quint16(table), seatByte & 31, options);
            }
        } else {
            const bool added = tableIndex->addToLobbyList(record);
            // A user already in the list is not announced again, except that this client's own
            // entry may be.
            if ((added || userid == getMyUserId()) && (chatOptions & kLobbyEntriesOption))
                addtoLobbyChatList(userid, name, QStringLiteral("Enters"), fontKey, qint16(icon), time, true);
        }
    }
    QT_ClientWindow::UserEnter(userid, name, tableBytes, tableBytesLength, permits, sortOrder, icon, status, node,
                               extra1, extra2, time);
    // Set before the signal goes out, so that slots run by sessionChanged already see the
    // logged-in state.
    loggedIn = true;
    emit sessionChanged();
}

void QVLMobileLobby::UserExit(uint32_t userid, char* name, long time)
{
    // A user who is not in the list gets no "Exits" line, so a repeated exit message does nothing.
    if (!tableIndex || !tableIndex->inLobby(userid))
        return;
    // The line is written before the removal because the icon is looked up by user id in the
    // index.
    addtoLobbyChatList(userid, name, QStringLiteral("Exits"), fontKey, qint16(tableIndex->getPlayerIcon(userid)), time,
                       true);
    tableIndex->removeFromLobby(int(userid));
}

void QVLMobileLobby::Rcv_SetPlayerLevel(char* nick, uint32_t userid, uint32_t permissions, uint16_t level1,
                                        uint16_t level2, uint16_t level3)
{
    // The second level is read as signed, so 0xFFFF is stored as -1. The third level is not passed
    // to the index; it goes to the base class alone.
    if (tableIndex)
        tableIndex->updateLobbyList(int(userid), latin1(nick), int(permissions), short(level1), int(qint16(level2)));
    QT_ClientWindow::Rcv_SetPlayerLevel(nick, userid, permissions, level1, level2, level3);
}

void QVLMobileLobby::Rcv_UserReconnected(uint32_t userid, long date)
{
    if (tableIndex)
        tableIndex->userReconnected(userid, date);
    QT_ClientWindow::Rcv_UserReconnected(userid, date);
}

void QVLMobileLobby::Rcv_SetPlayerRating(uint32_t userid, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5,
                                         uint32_t v6, uint32_t v7, long v8)
{
    if (!tableIndex)
        return;
    // Wire values 2 to 8 into the record's slots: rating, matches, won, lost, a third finished
    // kind, unfinished (matches less the finished ones) and experience.
    const int unfinished = int(v6 - (v3 + v4 + v5));
    // The arguments are not in wire order, so match them by value number when changing either
    // side. With v6 at 100 and v3, v4 and v5 at 50, 30 and 15, unfinished is 5; if the three add
    // up to more than v6, the cast makes it negative.
    tableIndex->updateRatings(userid, int(v7), int(v5), int(v4), int(v6), unfinished, int(v3), int(v2), int(v8));
}

void QVLMobileLobby::Rcv_SetPlayerRanking(uint32_t userid, uint32_t ranking)
{
    if (tableIndex)
        tableIndex->updateRanking(userid, int(ranking));
}

void QVLMobileLobby::Rcv_MoveTreeNode(uint32_t userid, short node, int)
{
    if (tableIndex)
        tableIndex->updateModeratedNode(userid, node);
}

void QVLMobileLobby::Rcv_SetLobbyType(uint32_t type)
{
    // A message with the bit clear switches moderation off again.
    setPopListModerated((type & 0x200) != 0);
}

bool QVLMobileLobby::IsMyModeratedChatAllowed()
{
    if (!isLobbyModerated())
        return true;
    // In a moderated lobby the right to chat comes from the table index, so without an index the
    // answer is no.
    return tableIndex && tableIndex->isAskingOrModerating(getMyUserId());
}

bool QVLMobileLobby::CanIMoveModeratedNode(uint32_t, int node, uint32_t myId)
{
    // The cut to 16 bits lets the two open places arrive as negative numbers as well: -4 becomes
    // 0xFFFC and -3 becomes 0xFFFD. Someone who is not moderating may move a user to those two
    // places and nowhere else.
    const quint16 place = quint16(node);
    return (tableIndex && tableIndex->isModerating(myId)) || place == 0xFFFC || place == 0xFFFD;
}

void QVLMobileLobby::Rcv_FriendStatus(uint32_t userid, uint16_t status, int)
{
    if (tableIndex)
        tableIndex->updateLobbyList(int(userid), status);
}

void QVLMobileLobby::Rcv_FriendResetServer()
{
    if (tableIndex)
        tableIndex->markAllOffline();
}

void QVLMobileLobby::Rcv_SystemOptions(uint32_t options, uint32_t value)
{
    QT_ClientWindow::Rcv_SystemOptions(options, value);
}

// ---- Friend relays and menus ----

void QVLMobileLobby::Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus,
                                   uint32_t permissions, uint16_t sortWeight, uint16_t iconNumber)
{
    if (tableIndex)
        tableIndex->addToFriendsList(
            PlayerItem(friendId, nick, group, onlineStatus, permissions, sortWeight, iconNumber, 0));
}

void QVLMobileLobby::Rcv_FriendRemove(uint32_t friendId)
{
    if (tableIndex)
        tableIndex->removeFromFriendsList(int(friendId));
}

// Unlike an added friend, a blocked player gets a fixed group name here, as the message carries no
// group.
void QVLMobileLobby::Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                     uint16_t sortWeight, uint16_t iconNumber)
{
    if (tableIndex)
        tableIndex->addToBlockedList(
            PlayerItem(id, nick, "Blocked", onlineStatus, permissions, sortWeight, iconNumber, 0));
}

void QVLMobileLobby::Rcv_FriendUnBlock(uint32_t id)
{
    if (tableIndex)
        tableIndex->removeFromBlockedList(int(id));
}

void QVLMobileLobby::Rcv_FriendIgnore(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                      uint16_t sortWeight, uint16_t iconNumber)
{
    if (tableIndex)
        tableIndex->addToIgnoreList(
            PlayerItem(id, nick, "Ignored", onlineStatus, permissions, sortWeight, short(iconNumber), 0));
}

void QVLMobileLobby::Rcv_FriendUnIgnore(uint32_t id)
{
    if (tableIndex)
        tableIndex->removeFromIgnoreList(int(id));
}

void QVLMobileLobby::Rcv_FriendIgnoreOrUnignore(uint32_t id, int ignored)
{
    if (!tableIndex)
        return;
    // This message brings just the id, so the new entry has an empty nick and zeros for the rest.
    if (ignored)
        tableIndex->addToIgnoreList(PlayerItem(id, "", "Ignored", 0, 0, 0, 0, 0));
    else
        tableIndex->removeFromIgnoreList(int(id));
}

void QVLMobileLobby::NewMenuItem(char* text)
{
    if (tableIndex)
        tableIndex->setupMenu1(latin1(text));
}

void QVLMobileLobby::NewMenu2Item(char* text)
{
    if (tableIndex)
        tableIndex->setupMenu2(latin1(text));
}

// ---- Chat ----

QString QVLMobileLobby::decorateChatText(const QString& text)
{
    if (!(chatOptions & kEmoticonsOption))
        return escapeAngles(text);
    QString out;
    int pos = 0;
    int start = 0;
    int length = 0;
    // The finder reports the next macro through start and length. Text before it is escaped, the
    // image tag is added as it is, and pos moves past the macro: one of length 2 found at 3 moves
    // pos from 0 to 5. A length of zero has to end the loop, since pos might then never advance.
    for (;;) {
        const int icon = ChatTracker::FindNextEmot(text, pos, &start, &length, iconMacros);
        if (icon == -1 || length <= 0)
            break;
        out += escapeAngles(text.mid(pos, start - pos));
        // An index of zero is still a find: the macro text is replaced by the empty picture rather
        // than shown.
        out += icon > 0 ? QStringLiteral("<img src=\"qrc:/%1.png\" width=\"24\" />").arg(icon)
                        : QStringLiteral("<img src=\"qrc:/empty.png\" width=\"24\" />");
        pos = start + length;
    }
    // Adds what follows the last macro, or the whole text when none was found.
    if (pos < text.size())
        out += escapeAngles(text.mid(pos));
    return out;
}

void QVLMobileLobby::addtoLobbyChatList(unsigned long userid, const char* name, QString text, unsigned int key,
                                        short icon, long time, bool plain)
{
    if (!tableIndex)
        return;
    // The index receives the line even before the page is ready; it is just the call into the page
    // that waits for lobbyInitialized.
    const QString html = tableIndex->addtoLobbyChatList(userid, name, text, key, icon, time, plain);
    if (lobbyInitialized)
        callPage("addTextToLobby", {html});
}

void QVLMobileLobby::addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int key,
                                    unsigned short icon, long date, bool flag)
{
    if (!tableIndex)
        return;
    const QString html = tableIndex->addtoTableChatList(table, userId, name, text, key, icon, date, flag);
    callPage("addTextToTable", {table, html});
}

void QVLMobileLobby::Rcv_AddNewChat(uint32_t userid, char* name, char* text, uint32_t key, uint16_t icon, long time)
{
    if (!tableIndex)
        return;
    const QString decoded = roomChatText(text);
    // The blank test works on the decoded text, and ignored users are dropped before a line
    // reaches the index or the page.
    if (tableIndex->inIgnoreList(userid) || decoded.trimmed().isEmpty())
        return;
    addtoLobbyChatList(userid, name, decorateChatText(decoded), key, qint16(icon), time, false);
}

void QVLMobileLobby::Rcv_Add_New_Table_Chat(uint16_t table, uint32_t userid, char* name, char* text, uint32_t key,
                                            uint16_t icon, long time)
{
    // value() gives null for a table with no game here, and the line is then dropped.
    VelmorGame* game = qvlGame.value(table);
    if (!game || !tableIndex || !validTable(table) || tableIndex->inIgnoreList(userid))
        return;
    if (latin1(text).trimmed().isEmpty())
        return;
    const Table* record = tableIndex->table(table);
    if (tableIndex->isKibberIDAtTable(table, userid) && record && (record->tableOptions & kIgnoreWatchersChat))
        return;
    // The game is handed the undecoded bytes, and before the second blank test, so it can receive
    // a line that the chat page does not show.
    game->NewChatFrom(int(userid), text);
    const QString decoded = QString::fromLocal8Bit(text);
    if (decoded.trimmed().isEmpty())
        return;
    addToTableChat(table, userid, latin1(name), decorateChatText(decoded), key, icon, time, false);
}

// ---- Tables ----

void QVLMobileLobby::Rcv_TableGag(uint32_t table, uint16_t value)
{
    // The table number is capped before the cast to int; otherwise 0xFFFFFFFF would turn into -1.
    if (!validTable(int(qMin<uint32_t>(table, 0x7FFFFFFF))))
        return;
    tableIndex->setTableGag(int(table), value != 0);
}

// A seat number of zero or less counts as not seated, so a watcher's setting is refused just like
// a stranger's, and a sender id of 0 is refused unless isServerId accepts it.
void QVLMobileLobby::Rcv_SetChair(uint32_t senderId, uint16_t table, int seat, int value)
{
    if (!validTable(table))
        return;
    // Chair settings come from the server or from a player seated at that table.
    if (!QVL_Helpers::isServerId(senderId) && (senderId == 0 || tableIndex->getSeatNumber(table, senderId) <= 0)) {
        qDebug() << "Chair setting for table" << table << "from" << senderId << "ignored";
        return;
    }
    tableIndex->setChairSetting(table, seat, value);
}

// ---- The games' link ----

void QVLMobileLobby::setUpHandHistory(QHash<int, QStringList> rows)
{
    if (tableIndex)
        tableIndex->hands.setUpHandHistory(rows, this);
}

QString QVLMobileLobby::getLobbyPlayerNamebyUserid(unsigned long userId)
{
    return tableIndex ? tableIndex->getLobbyPlayerNamebyUserid(userId) : QString();
}

int QVLMobileLobby::getPlayerIcon(unsigned long userId)
{
    return tableIndex ? tableIndex->getPlayerIcon(userId) : 0;
}

int QVLMobileLobby::getPlayerRatings(unsigned long userId, int* a, int* b, int* c, int* d, int* e, int* f)
{
    // Without an index the six output values are left untouched, so callers should set them
    // beforehand.
    return tableIndex ? tableIndex->getPlayerRatings(userId, a, b, c, d, e, f) : 0;
}

int QVLMobileLobby::getPlayerSortOrder(unsigned long userId)
{
    return tableIndex ? tableIndex->getPlayerSortOrder(userId) : 0;
}

unsigned int QVLMobileLobby::getPlayerPermits(unsigned long userId)
{
    return tableIndex ? tableIndex->getPlayerPermits(userId) : 0;
}
