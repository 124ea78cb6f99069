#pragma once

#include "ChatTracker.h"
#include "IconMacroTable.h"
#include "QTMessageDialog.h"
#include "QTTreeWidget.h"
#include "QVLChatBoxEdit.h"
#include "QVLLabel.h"
#include "QVLLineEdit.h"

#include <QLabel>
#include <QMainWindow>

#include <cstdint>

class QVL_ClientComm;
class QVL_Conn;
class QVL_TransferFileDlgCallback;
class QT_TransferFileDlg;

// The base of the lobby and friends windows. It owns the comm object of the window from login
// until StopQVLCommunications, polls it every 200 ms, turns the comm's reports that can end the
// connection into window events, shows message boxes, and keeps the chat and system option words.
//
// The subclasses also implement the comm's callback interface; the operations that both declare
// take the same parameter types here, so one override serves both.
class QT_ClientWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit QT_ClientWindow(QWidget* parent = nullptr);
    // Leaves the comm object and the timer alone: owners stop the connection first.
    ~QT_ClientWindow() override;

    virtual bool InitializeQVLCommunications(const char* nick, const char* password, uint loginType, const char* host,
                                             ushort port, const char* macId, const char* serialId);
    virtual void StopQVLCommunications();
    virtual void returnToMain() {}
    virtual void Send_Convo2Chat(int, int) {}
    virtual void RemoveConnectingDialog();
    virtual void ShowConnectingDialog();
    virtual void InitializeLobby() {}
    virtual void Set_WindowText(const char* text);
    // userid, name, tableBytes, tableBytesLength, permits, sortOrder, icon, status, moderation place, value,
    // short form, packet date
    virtual void UserEnter(uint32_t, char*, char*, int, uint32_t, uint16_t, uint16_t, uint16_t, short, uint32_t, int,
                           long)
    {
    }
    virtual void Rcv_SystemOptions(uint32_t mask, uint32_t values);
    virtual void Rcv_NewBlockingMessage() {}
    virtual void Rcv_UserReconnected(uint32_t, long) {}
    virtual void Rcv_SetPlayerLevel(char*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) {}
    // False: the file needs no update.
    virtual bool CheckFileChecksum(const char*, uint32_t, uint32_t, int) { return false; }
    virtual void OnFileXferComplete(uint32_t, uint32_t, int, int, char*, char*, char*, long long) {}
    virtual void ReInitializeLobby() {}
    virtual void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions);
    virtual void Rcv_FriendStatus(uint32_t, uint16_t, int) {}
    virtual void Rcv_FriendResetServer() {}
    virtual QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) { return dialog; }
    virtual void showMessageToUser(QTMessageType type, QString title, QString message);
    virtual void Msg_ShowMessageBox(const char* text, const char* caption);
    virtual void Msg_ReInitialize();
    virtual void Msg_Disconnect(const char* text, const char* caption);
    virtual void Msg_NormalCloseWindow();
    virtual void Msg_ForceCloseWindow();
    virtual void Msg_StartLobby();
    virtual void Msg_LobbyInitialized();
    virtual void Msg_ShowFlagMessageBox(const char* text, const char* caption);
    virtual void Msg_ShowWhiteMessageBox(const char* text, const char* caption);
    // The comm passes the transfer's tag word; the event carries it as the code.
    virtual void Msg_FileTransferError(uint32_t code, const char* text);
    virtual void Msg_FileTransferComplete(uint32_t id, const char* text);
    virtual bool currentlyChatting() { return true; }
    virtual void endChat(ChatIndexType) {}
    virtual ChatIndexType getCurrentChatWindowIndex() { return ChatIndexType(0, 0); }
    virtual void GotDisconnectMsg(QString text, QString caption);

    void loadIconMacroList();
    QFont getSampleFont() const { return sampleLabel.font(); }
    // The chat text colour as six upper-case hex digits, red first.
    QString getSampleTextColor() const;
    bool AmIBeingBlockedBy(uint userid) const;
    static void qSleep(int ms);
    static unsigned long GetDriveSerialNumber() { return 0; }
    static bool GetMacID(char* buffer);
    void MainRequestFile(char*, uint, uint, char*, char*, QVL_Conn*, QWidget*, uint) {}
    void AddTransferFileDlg(QT_TransferFileDlg*) {}
    void RemoveTransferFileDlg(QT_TransferFileDlg*) {}

    // The 32-bit machine number folded from the platform serial text (0 for null).
    static uint32_t foldSerial(const char* serialId);
    // True while a poll of this window is on the stack.
    bool isPolling() const { return pollDepth > 0; }

    QVL_ClientComm* comm = nullptr;
    int commTimerId = 0;
    int commInitResult = 0;
    QTTreeWidget friendsTree;
    QTTreeWidget chatTree;
    QVLLineEdit chatInput;
    QVLChatBoxEdit chatBox;
    QVLLabel chatTitleLabel;
    QVLLabel returnLabel;
    ChatTracker chatTracker;
    QLabel sampleLabel;
    IconMacroTable iconMacros;
    uint16_t chatOptions = 0;
    uint32_t fontKey = 0;
    uint32_t systemOptions = 0;
    QTMessageDialog* connectingDialog = nullptr;
    // The point size the window's layout code hands to its widgets; 0 until it is computed.
    int pointSize = 0;
    // The window's session is up; the lobby and friends windows set and read it.
    bool loggedIn = false;

    static constexpr int kPollIntervalMs = 200;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Posts to this window's own queue at normal priority; the queue deletes the event.
    void postToSelf(QEvent* event);

private:
    // Deletes the stopped comm objects once no poll or login wait is on the stack any more.
    void releaseRetiredComms();
    // Runs poll once from the event loop just after the current event, however often it is asked for
    // before then; queued is the flag of that kind of poll.
    void queuePoll(bool& queued, void (QT_ClientWindow::*poll)());
    // A poll soon from the event loop, asked for by socket activity; several asks before it runs make one.
    void requestPromptPoll();
    void promptPoll();
    // The poll of a timer tick.
    void tickPoll();

    int pollDepth = 0;
    bool promptPollQueued = false;
    bool tickPollQueued = false;
    // A close asked for inside a poll, sent once the outermost poll returns.
    bool closeAfterPoll = false;
    // Comm objects stopped while a poll was running; deleted when the outermost poll returns.
    QList<QVL_ClientComm*> retiredComms;
};
