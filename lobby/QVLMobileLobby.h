#pragma once

#include "QT_ClientWindow.h"

#include <QHash>
#include <QMessageBox>
#include <QString>

class QVLTableIndex;
class QVL_LobbyComm;

// The lobby window: holds the lobby connection of the current session and the member's chat option
// word and font key, which every chat model reads as the reader's own.
class QVLMobileLobby : public QT_ClientWindow
{
    Q_OBJECT

public:
    QVLMobileLobby();
    ~QVLMobileLobby() override;

    void setLobbyTables(QVLTableIndex* index) { tableIndex = index; }

    // Values of the current connection; 0 without one.
    uint getMyUserId() const;
    uint getMyPermits() const;
    uint lobbyType() const;

    // Chat option word and font key readers.
    Q_INVOKABLE int getFontSizeByIndex(int index) const;
    Q_INVOKABLE QString getFontNamebyIndex(int index) const;
    Q_INVOKABLE QString getFontStylebyIndex(int index) const;
    Q_INVOKABLE int getCurrentFontSize() const;
    Q_INVOKABLE int getCurrentFontNameIndex() const;
    Q_INVOKABLE int getCurrentFontStyleIndex() const;
    Q_INVOKABLE bool getCurrentFontBold() const;
    Q_INVOKABLE bool getCurrentFontItalic() const;
    Q_INVOKABLE QString getCurrentFontColor() const;
    Q_INVOKABLE int getTimeStampOption() const;
    Q_INVOKABLE bool getShowEmoticons() const;
    Q_INVOKABLE bool getShockClickableURLS() const;
    Q_INVOKABLE bool getExitEntries() const;
    Q_INVOKABLE bool getTableExitEntries() const;
    Q_INVOKABLE bool getShowPlayerFonts() const;
    Q_INVOKABLE bool getShowPlayerColors() const;

    // Writers: each changes its group of bits, then sends the whole pair to the server twice.
    void setCurrentFont(int sizeIndex, int nameIndex, int styleIndex, QString fontColor);
    void setTimeStamp(int timeStampOption);
    void setChatOptions(bool showEmotes, bool showClickURLs, bool showExitEntries, bool showTableExitEntries);
    void setCustomPlayers(bool showCustomColors, bool showCustomFonts);
    void saveChatOptions();

    void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions) override;

    // A standard message (kind 0) becomes a page alert, its line breaks turned into blanks; the
    // other kinds go to the window base's dialogs.
    void showMessageToUser(QTMessageType kind, QString title, QString message) override;
    // The page alert: showAlertWindow(message, title).
    void showAlertMessage(QString title, QString message);

    // ---- Seats: the record part of the seat callbacks, the bot question, the game clicks ----
    void Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seat);
    void Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat);
    void Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat);
    void Rcv_UnsitAtTable(uint32_t id, uint16_t table);
    void Rcv_OptionsChanged(int userid, uint16_t table, int seat, int options);
    void Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2);
    void Rcv_PlayerMovedAtTable(uint16_t table, uint32_t user1, int seat1, uint32_t user2, int seat2);
    void CheckForTableTimeouts();
    // Takes a user off a table; true when this user's stay there is over.
    bool removeUserFromTable(int table, int userId);
    QMessageBox::StandardButton promptYesNoCancel(QString title, QString text);
    Q_INVOKABLE void checkHotSpot(int x, int y, int table);
    // Per table, the users whose start-game has arrived and who have not left or been announced.
    QHash<int, QHash<ulong, int>> startedAtTable;

    // ---- Stand-ins until the lobby session lands ----
    void setBotsAvailable(bool available) { botsAvailable = available; }
    void setMinPlayersToStart(int players) { minPlayersToStart = players; }
    void setMinPlayersToContinue(int players) { minPlayersToContinue = players; }
    bool getBotsAvailable() const { return botsAvailable; }
    int getMinPlayersToStart() const { return minPlayersToStart; }
    int getMinPlayersToContinue() const { return minPlayersToContinue; }
    void addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int fontKey,
                        unsigned short icon, long date, bool flag);
    void Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text, uint32_t fontKey,
                                uint16_t iconNumber, long date);
    bool kibitzingAllowed = true;
    int minPlayersToStart = 2;
    int minPlayersToContinue = 1;
    bool botsAvailable = false;
    // ---- End of the stand-ins ----

    QVLTableIndex* tableIndex = nullptr;
    // The role of the current session; the window base's comm owns it. Null without a session.
    QVL_LobbyComm* lobbyComm = nullptr;

private:
    void sendChatOptions();
};
