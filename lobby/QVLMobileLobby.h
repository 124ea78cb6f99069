#pragma once

#include "QT_ClientWindow.h"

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

    // The population sort choice the menus last stored; nothing reads it back.
    void setSortMethod(int method) { sortMethod = method; }
    int getSortMethod() const { return sortMethod; }

    QVLTableIndex* tableIndex = nullptr;
    // The role of the current session; the window base's comm owns it. Null without a session.
    QVL_LobbyComm* lobbyComm = nullptr;
    int sortMethod = 0;

private:
    void sendChatOptions();
};
