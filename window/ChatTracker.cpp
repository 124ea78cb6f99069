/*
 * Keeps the open chats and writes their messages to the client window. Records, tree rows and
 * history texts are held in separate maps under the same chat key, so they must be moved together
 * when a key changes. A message enters through addChat, which opens the chat if needed;
 * writeRegularChat then files it in the history and, if that chat is on show, inserts its pieces
 * one after another at the box's cursor. Without a baseParent the records and the history still
 * work, and the steps on the window are skipped.
 */
#include "ChatTracker.h"

#include "PlayerIcons.h"
#include "QT_ClientWindow.h"
#include "QVL_ClientComm.h"
#include "QvlResources.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimeZone>

namespace
{

// Built once, on first use. The zone is invalid where the system has no time zone data, so users
// must test isValid().
const QTimeZone& losAngeles()
{
    static const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    return zone;
}

// Stands for "no chat" in lookups and results, but getChatname, endChat, addChat and
// writeRegularChat take it as "the current chat".
const ChatIndexType kNoChat(0, 0);

// Kind 0 keys: a private chat with that player.
ChatIndexType privateChatKey(quint32 userid)
{
    // The id must not be 0, as the key would then equal kNoChat.
    return ChatIndexType(userid, 0);
}

// Text from the peers goes in as plain text: nothing in it is read as markup.
void appendPlainText(QTextEdit& box, const QString& text)
{
    // A cursor of its own on the document, so the text goes to the end wherever the box's cursor
    // is. QTextEdit::append is not used because it may take the text for markup.
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    if (!box.document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

// Inserts at the box's cursor, and does nothing for a null image, so a missing picture leaves the
// rest of the line intact.
void insertImage(QTextEdit& box, const QImage& image)
{
    if (image.isNull())
        return;
    QTextCursor cursor = box.textCursor();
    cursor.insertImage(image);
    // textCursor() returns a copy; setting it back makes the next piece follow the picture.
    box.setTextCursor(cursor);
}

QImage keyedPicture(const QString& path)
{
    qvlInitResources();
    const QImage picture(path);
    if (picture.isNull())
        return QImage();
    // Redrawing gives applyColourKey an ARGB32 image whatever format the file was decoded to. The
    // canvas is cleared first because its pixels start undefined and would show through
    // transparent areas.
    QImage canvas(picture.size(), QImage::Format_ARGB32);
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, picture);
    }
    return applyColourKey(canvas);
}

// Trims each line, then the whole: empty lines at either end disappear and those in between stay,
// so " a \n\n b \n" becomes "a\n\nb".
QString normalizeChatText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The name that stands for a sender without one.
QString senderName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Tarquel") : name;
}

} // namespace

// Reduces an abbreviation to its capital letters and then fits it to the season. "PST" becomes
// "PDT" in summer. "GMT-8", which some systems report, loses its sign and digit, turns into "PDT"
// and is set to "PST" in winter.
QString ChatTracker::zoneLetters(const QString& standardAbbreviation, bool observesDaylightTime, bool inDaylightTime)
{
    QString letters;
    for (QChar c : standardAbbreviation) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letters.append(c);
    }
    // Has to come before the seasonal step, which corrects this "PDT" when standard time applies.
    letters.replace(QLatin1String("GMT"), QLatin1String("PDT"));
    if (observesDaylightTime) {
        if (inDaylightTime)
            letters.replace(QLatin1String("ST"), QLatin1String("DT"));
        else
            letters.replace(QLatin1String("DT"), QLatin1String("ST"));
    }
    return letters;
}

QString ChatTracker::formatDateTime(long time, ushort chatOptions)
{
    QString pattern;
    // Date and time wins when both options are set; with neither there is no stamp at all. The
    // pattern opens the bracket and ends in a space, ready for the zone letters and the closing
    // bracket added at the end.
    if (chatOptions & kStampDateAndTime)
        pattern = QStringLiteral("[yyyy-MM-dd hh:mm:ss AP ");
    else if (chatOptions & kStampTimeOnly)
        pattern = QStringLiteral("[hh:mm:ss AP ");
    else
        return QString();

    // Keeps the low 32 bits as an unsigned number, so times past 2038 that arrive as negative
    // values still come out right: -1 is read as 4294967295, in the year 2106.
    const qint64 seconds = qint64(quint32(quint64(time)));
    const QTimeZone& zone = losAngeles();
    QDateTime local;
    QString letters;
    if (zone.isValid()) {
        local = QDateTime::fromSecsSinceEpoch(seconds, zone);
        // A date in January gives the standard abbreviation; zoneLetters then applies daylight
        // time for the actual moment.
        const QString standard = zone.abbreviation(QDateTime(QDate(1970, 1, 1), QTime(0, 0), zone));
        letters = zoneLetters(standard, zone.hasDaylightTime(), zone.isDaylightTime(local));
    } else {
        // Without zone data: Pacific standard time all year, so the stamp stays readable.
        local = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, -8 * 3600);
    }
    // Reached without zone data, or when the abbreviation has no capital letters, such as "-08".
    if (letters.isEmpty())
        letters = zone.isValid() && zone.isDaylightTime(local) ? QStringLiteral("PDT") : QStringLiteral("PST");
    // The C locale keeps AM and PM in English whatever the system's language.
    return QLocale::c().toString(local, pattern) + letters + QLatin1Char(']');
}

int ChatTracker::FindNextEmot(const QString& text, int from, int* pos, int* len, const IconMacroTable& macros)
{
    return macros.findNext(text, from, pos, len);
}

// Text that is a whole decimal number is returned as that number without a look at the table;
// anything else is looked up in lower case.
int ChatTracker::returnEmotIndex(const QString& s, const IconMacroTable& macros)
{
    bool isNumber = false;
    const int number = s.toInt(&isNumber, 10);
    if (isNumber)
        return number;
    return macros.value(s.toLower(), 0);
}

int ChatTracker::FindNextEmot(const QString& text, int from, int* pos, int* len, QT_ClientWindow* window) const
{
    int start = 0;
    int length = 0;
    // Callers may pass null for a result they do not need; the local variables then take it.
    int* startOut = pos ? pos : &start;
    int* lengthOut = len ? len : &length;
    // The window passed in goes before the tracker's own. With neither, the answer is -1, as for a
    // text without emoticons.
    const QT_ClientWindow* owner = window ? window : baseParent;
    if (!owner) {
        *startOut = IconMacroTable::kLastStart;
        *lengthOut = 0;
        return -1;
    }
    return FindNextEmot(text, from, startOut, lengthOut, owner->iconMacros);
}

int ChatTracker::returnEmotIndex(const QString& s) const
{
    // An empty table lets numbers still be resolved when there is no window.
    static const IconMacroTable none;
    return returnEmotIndex(s, baseParent ? baseParent->iconMacros : none);
}

ChatTracker::ChatTracker() : QObject(nullptr) {}

ChatTracker::~ChatTracker()
{
    // The rows belong to the chat tree; only the records are the tracker's.
    qDeleteAll(chatWindows);
}

QString ChatTracker::getChatname(ChatIndexType key) const
{
    if (key == kNoChat)
        return currentChatName;
    const ChatWindowItem* record = chatWindows.value(key);
    return record ? record->name : QString();
}

void ChatTracker::setCurrentChatName(QString name)
{
    currentChatName = name;
    // This name lasts until the chat is next shown: showChat builds the record's name again from
    // its players.
    if (ChatWindowItem* record = chatWindows.value(currentChatWindowIndex))
        record->name = name;
    if (baseParent)
        baseParent->chatTitleLabel.setText(QStringLiteral("<--    ") + name,
                                           baseParent->chatTitleLabel.font().pointSize());
}

void ChatTracker::updateChatName(ChatIndexType key, QString name)
{
    if (ChatWindowItem* record = chatWindows.value(key))
        record->name = name;
}

// Finds private chats only; a conversation that includes the player is filed under another key and
// is not reported.
ChatIndexType ChatTracker::openChatExists(PlayerItem* player) const
{
    if (!player)
        return kNoChat;
    const ChatWindowItem* record = chatWindows.value(privateChatKey(player->userid));
    return record ? record->key : kNoChat;
}

void ChatTracker::openNewChatWindow(PlayerItem player, ChatIndexType key)
{
    // An existing record keeps its players and name; its tree row is still renewed and the chat
    // shown.
    if (!chatWindows.contains(key)) {
        auto* record = new ChatWindowItem(key);
        record->name = player.name;
        record->players.insert(int(player.userid), new PlayerItem(player));
        chatWindows.insert(key, record);
    }
    addOnlineChatItem(key, player);
    const QString earlier = history.value(key);
    if (!earlier.isEmpty() && baseParent)
        appendPlainText(baseParent->chatBox, earlier);
    showChat(key);
    if (baseParent) {
        baseParent->friendsTree.hide();
        baseParent->chatInput.setFocus(Qt::OtherFocusReason);
    }
}

void ChatTracker::dropTreeRow(ChatIndexType key)
{
    QTTreeWidgetItem* row = chatTreeItems.take(key);
    if (row && baseParent)
        baseParent->chatTree.removeFromChatTree(row);
}

void ChatTracker::addOnlineChatItem(ChatIndexType key, PlayerItem player)
{
    if (!baseParent)
        return;
    // A chat has one row: a row filed earlier under the key would be left behind in the tree.
    dropTreeRow(key);
    // The tree gets its own copy of the player, so later changes to the record's copy do not reach
    // it.
    chatTreeItems.insert(key, baseParent->chatTree.addOnlineChatItem(new PlayerItem(player)));
}

// Makes a chat the current one. A key without a record, such as kNoChat, leaves the view empty and
// disabled.
void ChatTracker::showChat(ChatIndexType key)
{
    ChatWindowItem* record = chatWindows.value(key);
    if (!record) {
        currentChatWindowIndex = key;
        if (baseParent) {
            baseParent->chatTitleLabel.setText(QString(), baseParent->chatTitleLabel.font().pointSize());
            baseParent->chatInput.Disable();
            baseParent->chatBox.clear();
            baseParent->chatBox.setEnabled(false);
        }
        return;
    }
    // The box is refilled only on a change of chat. The history is plain text, so a refill for the
    // same chat would lose the pictures, stamps and colours already there.
    if (key != currentChatWindowIndex) {
        currentChatWindowIndex = key;
        currentChatName = record->name;
        if (baseParent) {
            baseParent->chatBox.clear();
            appendPlainText(baseParent->chatBox, history.value(key));
        }
    }
    // Rebuilt on each call because the players may have changed: one player A gives "Chat: A", two
    // give "Conversation: A, B".
    QString title = record->players.size() < 2 ? QStringLiteral("Chat:") : QStringLiteral("Conversation:");
    bool first = true;
    for (const PlayerItem* player : qAsConst(record->players)) {
        if (!first)
            title += QLatin1Char(',');
        title += QLatin1Char(' ') + player->name;
        first = false;
    }
    record->name = title;
    if (baseParent) {
        baseParent->chatTitleLabel.setText(title, baseParent->chatTitleLabel.font().pointSize());
        baseParent->chatInput.Enable();
        baseParent->chatBox.setEnabled(true);
    }
}

void ChatTracker::endChat(ChatIndexType key)
{
    if (key == kNoChat)
        key = currentChatWindowIndex;
    // Taken out of the map before it is deleted, so no lookup can find a dead record. The history
    // stays and is shown again when a chat with this key is reopened.
    if (ChatWindowItem* record = chatWindows.take(key)) {
        dropTreeRow(key);
        delete record;
    }
    showChat(kNoChat);
    if (baseParent) {
        baseParent->friendsTree.show();
        baseParent->chatTree.hide();
    }
}

void ChatTracker::clearChats()
{
    // A copy of the keys, since endChat removes entries during the loop.
    const QList<ChatIndexType> keys = chatWindows.keys();
    for (const ChatIndexType& key : keys)
        endChat(key);
}

void ChatTracker::addToConvo(PlayerItem player, ChatIndexType key, long time)
{
    ChatWindowItem* record = chatWindows.value(key);
    if (!record || record->players.contains(int(player.userid)))
        return;
    record->players.insert(int(player.userid), new PlayerItem(player));
    addChat(key, 0, QString(), player.name + QStringLiteral(" Entered chat\n"), 0, 296, time);
    // Also makes this chat the current one, and puts the new player in its title.
    showChat(key);
}

void ChatTracker::reAddToChat(PlayerItem player, ChatIndexType key, long)
{
    ChatWindowItem* record = chatWindows.value(key);
    if (record && !record->players.contains(int(player.userid)))
        record->players.insert(int(player.userid), new PlayerItem(player));
}

// Moves a chat to another key. Whatever was filed under the target, record, row and history, is
// replaced by that of the moved chat.
void ChatTracker::rekeyChat(ChatIndexType from, ChatIndexType to)
{
    ChatWindowItem* record = chatWindows.take(from);
    if (!record)
        return;
    delete chatWindows.take(to);
    dropTreeRow(to);
    chatWindows.insert(to, record);
    record->key = to;
    if (QTTreeWidgetItem* row = chatTreeItems.take(from))
        chatTreeItems.insert(to, row);
    if (history.contains(from))
        history.insert(to, history.take(from));
    else
        history.remove(to);
    // Without this the chat on show would no longer match the current key, and new messages would
    // go to the history only.
    if (currentChatWindowIndex == from)
        currentChatWindowIndex = to;
}

void ChatTracker::removeFromChat(ChatIndexType key, uint userid, long, bool)
{
    ChatWindowItem* record = chatWindows.value(key);
    if (record && !record->players.isEmpty() && record->players.contains(int(userid))) {
        const int before = record->players.size();
        // The last player stays in the record, so the chat keeps a name after that player has
        // gone.
        if (before > 1)
            delete record->players.take(int(userid));
        // Two players before means one now: the conversation turns into a private chat with
        // whoever is left, unless that is the user.
        if (before == 2) {
            const quint32 myId = baseParent && baseParent->comm ? baseParent->comm->GetMyId() : 0;
            const PlayerItem* other = nullptr;
            for (const PlayerItem* p : qAsConst(record->players)) {
                if (p->userid != myId) {
                    other = p;
                    break;
                }
            }
            if (other) {
                const ChatIndexType privateKey = privateChatKey(other->userid);
                // Sent with the conversation's number, so it has to use the key before it is
                // replaced below.
                if (baseParent)
                    baseParent->Send_Convo2Chat(int(key.first), int(other->userid));
                rekeyChat(key, privateKey);
                // rekeyChat has moved the current key too, so the comparison at the end must use
                // the new one.
                key = privateKey;
            }
        }
    }
    if (key == currentChatWindowIndex)
        showChat(key);
}

void ChatTracker::updatePlayerInChat(int userid, ConnectionStates state)
{
    // A copy, because removeFromChat can move a chat to another key while this loop runs.
    const QList<ChatIndexType> keys = chatWindows.keys();
    for (const ChatIndexType& key : keys) {
        const ChatWindowItem* record = chatWindows.value(key);
        PlayerItem* player = record ? record->players.value(userid) : nullptr;
        if (!player)
            continue;
        // Set before the removal, which may delete this player; the pointer must not be used after
        // it.
        player->status = state;
        if (state == ConnectionStates(0) || state == ConnectionStates(18) || state == ConnectionStates(19))
            removeFromChat(key, uint(userid));
    }
}

// Returns true only when the message opened a new chat. That has to happen before the writing, as
// writeRegularChat drops text for a chat without a record.
bool ChatTracker::addChat(ChatIndexType key, int userid, QString name, QString text, uint fontKey, ushort icon,
                          long time)
{
    bool opened = false;
    if (key == kNoChat)
        key = currentChatWindowIndex;
    if (key != kNoChat && !chatWindows.contains(key)) {
        const PlayerItem* known = baseParent ? baseParent->friendsTree.FindPlayerId(userid) : nullptr;
        PlayerItem player;
        if (known) {
            player = *known;
        } else {
            player = PlayerItem(uint(userid), "", "", 0, 0, 0, icon, 0);
            player.name = name; // kept as given: a round trip through 8-bit text would garble it
        }
        openNewChatWindow(player, key);
        showChat(key);
        opened = true;
    }
    writeRegularChat(key, userid, name, text, fontKey, icon, time);
    return opened;
}

void ChatTracker::writeRegularChat(ChatIndexType key, int, QString name, QString text, uint fontKey, ushort icon,
                                   long time)
{
    const QFont sample = baseParent ? baseParent->getSampleFont() : QFont();
    chatFont = sample;
    // The chat shows text at twice the sample's point size, 9 becoming 18. A font sized in pixels
    // reports -1 and is left alone.
    if (sample.pointSize() > 0)
        chatFont.setPointSize(sample.pointSize() * 2);
    // Red is in the lowest byte, then green, then blue: 0x008000 is a green of 128 and 0xFF0000
    // full blue.
    const QColor colour(int(fontKey & 0xFF), int((fontKey >> 8) & 0xFF), int((fontKey >> 16) & 0xFF));
    if (baseParent) {
        baseParent->chatBox.setFontFamily(sample.family());
        if (chatFont.pointSize() > 0)
            baseParent->chatBox.setFontPointSize(chatFont.pointSize());
        baseParent->chatBox.setTextColor(colour);
    }
    if (key == kNoChat)
        key = currentChatWindowIndex;
    if (key == kNoChat || !chatWindows.contains(key))
        return;

    const QString message = normalizeChatText(text);
    // Stored before the test for the current chat, so messages to a hidden chat are kept and
    // appear when showChat switches to it.
    history[key] += senderName(name) + QLatin1Char('>') + message + QLatin1Char('\n');
    if (key != currentChatWindowIndex || !baseParent)
        return;
    baseParent->chatInput.Enable();
    baseParent->chatBox.setEnabled(true);
    // Each call inserts at the box's cursor, so the order of the calls is the order on the line.
    writeChatDelimeter(key);
    writeTimeStamp(key, QString(), chatFont, time);
    writePlayerIcon(key, icon, 0);
    writeUserName(key, name, chatFont.pointSize());
    writeUserMessage(key, message, chatFont, colour);
}

void ChatTracker::writeChatDelimeter(ChatIndexType)
{
    if (baseParent)
        insertImage(baseParent->chatBox, generateStartingChatImage());
}

namespace
{

QTextCharFormat formatOf(const QFont& font, const QColor& colour)
{
    QTextCharFormat format;
    format.setFontFamily(font.family());
    // A font sized in pixels has a point size of -1, which must not go into the format.
    if (font.pointSize() > 0)
        format.setFontPointSize(font.pointSize());
    format.setFontWeight(font.weight());
    format.setFontItalic(font.style() != QFont::StyleNormal);
    format.setForeground(colour);
    return format;
}

} // namespace

void ChatTracker::writeTimeStamp(ChatIndexType, QString, QFont font, long time)
{
    if (!baseParent)
        return;
    baseParent->chatBox.setCurrentCharFormat(formatOf(font, QColor(0, 0, 0)));
    baseParent->chatBox.insertPlainText(formatDateTime(time, baseParent->chatOptions));
}

void ChatTracker::writePlayerIcon(ChatIndexType, int icon, int)
{
    if (!baseParent)
        return;
    baseParent->chatBox.insertPlainText(QStringLiteral(" "));
    insertImage(baseParent->chatBox, getIconImage(icon, true));
    baseParent->chatBox.insertPlainText(QStringLiteral(" "));
}

void ChatTracker::writeUserName(ChatIndexType, QString name, int pointSize)
{
    if (!baseParent)
        return;
    QFont font = baseParent->getSampleFont();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    // The name takes only the family from the sample font, so it stays upright and of normal
    // weight beside a bold or italic message.
    font.setItalic(false);
    font.setWeight(QFont::Normal);
    baseParent->chatBox.setCurrentCharFormat(formatOf(font, QColor(0, 0, 0)));
    baseParent->chatBox.insertPlainText(senderName(name) + QLatin1Char('>'));
}

void ChatTracker::writeUserMessage(ChatIndexType, QString text, QFont font, QColor colour)
{
    if (!baseParent)
        return;
    QVLChatBoxEdit& box = baseParent->chatBox;
    box.setCurrentCharFormat(formatOf(font, colour));
    int position = 0;
    if (baseParent->chatOptions & kShowEmoticons) {
        int start = 0;
        int length = 0;
        int icon;
        // Each round writes the text before the next emoticon, then its picture. With ":)" in the
        // table, "hi :) ok" gives start 3 and length 2: "hi " is written, the picture follows and
        // the position moves to 5. The length must be above zero, or the loop would not advance.
        while (position < text.size() && (icon = FindNextEmot(text, position, &start, &length, baseParent)) != -1) {
            if (start > position)
                box.insertPlainText(text.mid(position, start - position));
            position = start + length;
            insertImage(box, getIconImage(icon, true));
            // Pictures take no character format; the text after them keeps the message's.
            box.setCurrentCharFormat(formatOf(font, colour));
        }
    }
    // The rest after the last picture, " ok" in that example, or the whole text when emoticons are
    // switched off.
    if (position < text.size())
        box.insertPlainText(text.mid(position));
    box.insertPlainText(QStringLiteral("\n"));
}

QImage ChatTracker::generateStartingChatImage()
{
    return keyedPicture(QStringLiteral(":/ico_Nick_Delimiter.png"));
}

// The number is the file's name in the bundle. One without a picture gives a null image.
QImage ChatTracker::generatePlayerImage(int n)
{
    return keyedPicture(QStringLiteral(":/%1.png").arg(n));
}
