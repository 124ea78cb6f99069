#pragma once

#include "IconMacroTable.h"
#include "PlayerItem.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QString>

class QT_ClientWindow;
class QTTreeWidgetItem;

// The chat key: the other player's user id with kind 0 (private chat), or a conversation id with
// kind 4; (0, 0) is no chat.
using ChatIndexType = QPair<quint32, quint8>;

// One open chat: its name, its other participants (owned copies) and its key.
class ChatWindowItem
{
public:
    explicit ChatWindowItem(ChatIndexType key) : key(key) {}
    ~ChatWindowItem() { qDeleteAll(players); }
    ChatWindowItem(const ChatWindowItem&) = delete;
    ChatWindowItem& operator=(const ChatWindowItem&) = delete;

    QString name;
    QHash<int, PlayerItem*> players;
    ChatIndexType key;
};

// The open private chats and conversations of a window: their participants, their rows in the
// window's chat tree and their transcripts; it drives the window's chat widgets. It also holds
// the chat time stamp formatter and the emoticon macro matcher that every chat of the client uses.
class ChatTracker : public QObject
{
public:
    ChatTracker();
    ~ChatTracker() override;

    // Chat option bits that choose the time stamp; 0x100 wins when both are set.
    static constexpr ushort kStampDateAndTime = 0x100;
    static constexpr ushort kStampTimeOnly = 0x200;
    // Chat option bit that shows emoticon pictures in chat text.
    static constexpr ushort kShowEmoticons = 0x10;

    // "[yyyy-MM-dd hh:mm:ss AP PST]" or "[hh:mm:ss AP PDT]" in Los Angeles time, or "" when the
    // option word asks for no stamp. Only the low 32 bits of `time` count, read unsigned.
    static QString formatDateTime(long time, ushort chatOptions);
    // The zone letters for a zone's standard-time abbreviation: capitals only, "GMT" read as
    // "PDT", then standard or daylight letters by whether daylight time is in force.
    static QString zoneLetters(const QString& standardAbbreviation, bool observesDaylightTime, bool inDaylightTime);

    // The next macro of `macros` at or after `from`: its icon number, *pos and *len; -1 when none.
    static int FindNextEmot(const QString& text, int from, int* pos, int* len, const IconMacroTable& macros);
    // The same with `window`'s macro table, or the owner window's when `window` is null.
    int FindNextEmot(const QString& text, int from, int* pos, int* len, QT_ClientWindow* window) const;
    // A typed icon reference: a decimal number as it is, else the macro's icon number, else 0.
    static int returnEmotIndex(const QString& s, const IconMacroTable& macros);
    // The same with the owner window's macro table.
    int returnEmotIndex(const QString& s) const;

    // State and names.
    void setBaseParent(QT_ClientWindow* owner) { baseParent = owner; }
    QT_ClientWindow* getBaseParent() const { return baseParent; }
    ChatIndexType getCurrentChatWindowIndex() const { return currentChatWindowIndex; }
    bool currentlyChatting() const { return currentChatWindowIndex != ChatIndexType(0, 0); }
    QFont getFont() const { return chatFont; }
    void setFont(QFont font) { chatFont = font; }
    QString getChatname(ChatIndexType key) const;
    void setCurrentChatName(QString name);
    void updateChatName(ChatIndexType key, QString name);
    static QString generateChatLine(QString name, QString text) { return name + QLatin1Char('>') + text; }

    // Opening, showing and ending chats.
    ChatIndexType openChatExists(PlayerItem* player) const;
    void openNewChatWindow(PlayerItem player, ChatIndexType key);
    void addOnlineChatItem(ChatIndexType key, PlayerItem player);
    void showChat(ChatIndexType key);
    void endChat(ChatIndexType key);
    void clearChats();

    // Participants.
    void addToConvo(PlayerItem player, ChatIndexType key, long time);
    void reAddToChat(PlayerItem player, ChatIndexType key, long time);
    void removeFromChat(ChatIndexType key, uint userid, long time = 0, bool flag = false);
    void updatePlayerInChat(int userid, ConnectionStates state);

    // Writing messages.
    bool addChat(ChatIndexType key, int userid, QString name, QString text, uint fontKey, ushort icon, long time);
    void writeRegularChat(ChatIndexType key, int userid, QString name, QString text, uint fontKey, ushort icon,
                          long time);
    void writeChatDelimeter(ChatIndexType key);
    void writeTimeStamp(ChatIndexType key, QString, QFont font, long time);
    void writePlayerIcon(ChatIndexType key, int icon, int);
    void writeUserName(ChatIndexType key, QString name, int pointSize);
    void writeUserMessage(ChatIndexType key, QString text, QFont font, QColor colour);
    static QImage generateStartingChatImage();
    static QImage generatePlayerImage(int n);

    // Read access for the windows and tests.
    QString getHistory(ChatIndexType key) const { return history.value(key); }
    const ChatWindowItem* getChatWindow(ChatIndexType key) const { return chatWindows.value(key); }
    QList<ChatIndexType> openChats() const { return chatWindows.keys(); }
    QTTreeWidgetItem* getChatTreeItem(ChatIndexType key) const { return chatTreeItems.value(key); }

private:
    // Removes the chat-tree row filed under key, if any.
    void dropTreeRow(ChatIndexType key);
    // Files the record, row and history of `from` under `to`, replacing what `to` held.
    void rekeyChat(ChatIndexType from, ChatIndexType to);

    QHash<ChatIndexType, QString> history;
    QHash<ChatIndexType, ChatWindowItem*> chatWindows;
    QHash<ChatIndexType, QTTreeWidgetItem*> chatTreeItems;
    QT_ClientWindow* baseParent = nullptr;
    QString currentChatName;
    ChatIndexType currentChatWindowIndex{0, 0};
    QFont chatFont;
};
