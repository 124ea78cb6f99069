/*
 * Gives tests a real client window that they can steer and read back. Calls arrive as virtual
 * hooks or as client callbacks: the callbacks go on to QT_ClientWindow, while several hooks stop
 * at a counter or a list. Events come in through event(), which files a record before the base
 * sees them. Tests set the std::function fields before they trigger anything, then compare the
 * public counters and lists. Nothing here resets those, so a test that wants counts from zero
 * needs a new window.
 */
#pragma once
// A window as the lobby and friends windows build theirs: the window base plus the comm's client
// callback interface, each callback handed to the base operation of the same name. It counts
// the hooks that tests look at and records every event it handles, in order.

#include "QT_ClientWindow.h"
#include "QVLWindowEvents.h"
#include "QVL_Callbacks.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <functional>

// The message boxes on screen now.
inline QList<QTMessageDialog*> openMessageBoxes()
{
    // Qt's list of top-level widgets also holds hidden ones and windows of other classes, so each
    // is cast and then checked for visibility. A box that was closed but not yet deleted is left
    // out.
    QList<QTMessageDialog*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QTMessageDialog*>(w);
        if (box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

class TestClientWindow : public QT_ClientWindow, public QVL_ClientCallback
{
public:
    explicit TestClientWindow(QWidget* parent = nullptr) : QT_ClientWindow(parent) {}

    // QT_ClientWindow hooks the tests watch.
    void StopQVLCommunications() override
    {
        // Counted before the base runs, and the base still does its work, so a test can call this
        // as its real shutdown.
        ++stops;
        QT_ClientWindow::StopQVLCommunications();
    }
    // The base is not called: the window stays as it is and a test sees only that the return was
    // asked for.
    void returnToMain() override { ++returns; }
    void Send_Convo2Chat(int conversation, int peer) override { convo2Chat.append({conversation, peer}); }
    void ReInitializeLobby() override { ++reinitializations; }
    // An empty std::function tests false, so the base answers until a test sets chatting.
    bool currentlyChatting() override { return chatting ? chatting() : QT_ClientWindow::currentlyChatting(); }
    // Only the key is noted. A chat open in chatTracker stays open, so tests that want it ended
    // call the tracker itself.
    void endChat(ChatIndexType key) override { endedChats.append(key); }
    // Answers from the field, which does not follow the chats that chatTracker opens.
    ChatIndexType getCurrentChatWindowIndex() override { return currentChat; }

    // The client callback interface, handed to the base.
    void InitializeLobby() override { QT_ClientWindow::InitializeLobby(); }
    // The qualified name makes a non-virtual call. Without it this override would call itself
    // until the stack ran out; the same holds for the other forwarding methods.
    void ShowConnectingDialog() override { QT_ClientWindow::ShowConnectingDialog(); }
    void RemoveConnectingDialog() override { QT_ClientWindow::RemoveConnectingDialog(); }
    bool CheckFileChecksum(const char* name, uint32_t a, uint32_t b, int index) override
    {
        return QT_ClientWindow::CheckFileChecksum(name, a, b, index);
    }
    void Set_WindowText(const char* title) override { QT_ClientWindow::Set_WindowText(title); }
    void UserEnter(uint32_t id, char* nick, char* record, int length, uint32_t permissions, uint16_t sortWeight,
                   uint16_t icon, uint16_t status, short place, uint32_t value, int shortForm, long date) override
    {
        // Counts calls, not distinct users: two records for the same id add two.
        ++userRecords;
        QT_ClientWindow::UserEnter(id, nick, record, length, permissions, sortWeight, icon, status, place, value,
                                   shortForm, date);
    }
    void Rcv_SetChatOptions(uint32_t key, uint16_t options) override
    {
        QT_ClientWindow::Rcv_SetChatOptions(key, options);
    }
    void Rcv_FriendStatus(uint32_t id, uint16_t status, int answered) override
    {
        QT_ClientWindow::Rcv_FriendStatus(id, status, answered);
    }
    void Rcv_FriendResetServer() override { QT_ClientWindow::Rcv_FriendResetServer(); }
    void Rcv_SystemOptions(uint32_t mask, uint32_t values) override
    {
        QT_ClientWindow::Rcv_SystemOptions(mask, values);
    }
    void Rcv_NewBlockingMessage() override { QT_ClientWindow::Rcv_NewBlockingMessage(); }
    void Rcv_UserReconnected(uint32_t id, long date) override { QT_ClientWindow::Rcv_UserReconnected(id, date); }
    void Rcv_SetPlayerLevel(char* nick, uint32_t id, uint32_t permissions, uint16_t l1, uint16_t l2,
                            uint16_t l3) override
    {
        QT_ClientWindow::Rcv_SetPlayerLevel(nick, id, permissions, l1, l2, l3);
    }
    void OnFileXferComplete(uint32_t tag, uint32_t peer, int result, int sending, char* n1, char* n2, char* t,
                            long long time) override
    {
        QT_ClientWindow::OnFileXferComplete(tag, peer, result, sending, n1, n2, t, time);
    }
    QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) override
    {
        return QT_ClientWindow::VerifyTransferFileDlg(dialog);
    }
    void Msg_ShowMessageBox(const char* text, const char* caption) override
    {
        // Runs in the caller's thread and before the base. It gets the raw pointers, so a hook
        // that keeps the text should copy it.
        if (onMessageBox)
            onMessageBox(text, caption);
        QT_ClientWindow::Msg_ShowMessageBox(text, caption);
    }
    void Msg_ReInitialize() override { QT_ClientWindow::Msg_ReInitialize(); }
    void Msg_Disconnect(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_Disconnect(text, caption);
    }
    void Msg_NormalCloseWindow() override { QT_ClientWindow::Msg_NormalCloseWindow(); }
    void Msg_ForceCloseWindow() override { QT_ClientWindow::Msg_ForceCloseWindow(); }
    void Msg_StartLobby() override { QT_ClientWindow::Msg_StartLobby(); }
    void Msg_LobbyInitialized() override { QT_ClientWindow::Msg_LobbyInitialized(); }
    void Msg_ShowFlagMessageBox(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_ShowFlagMessageBox(text, caption);
    }
    void Msg_ShowWhiteMessageBox(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_ShowWhiteMessageBox(text, caption);
    }
    void Msg_FileTransferError(uint32_t code, const char* name) override
    {
        QT_ClientWindow::Msg_FileTransferError(code, name);
    }
    void Msg_FileTransferComplete(uint32_t id, const char* name) override
    {
        QT_ClientWindow::Msg_FileTransferComplete(id, name);
    }

    // What the tests read.
    struct HandledEvent {
        int type;
        QString text;
        QString caption;
        // Whether comm was set when the event arrived, before any handling could change it.
        bool hadComm;
    };
    // In order of arrival, one entry for each event in the ranges that event() checks; other
    // events leave no trace.
    QList<HandledEvent> handled;
    int stops = 0;
    int returns = 0;
    int reinitializations = 0;
    int userRecords = 0;
    QList<QPair<int, int>> convo2Chat;
    QList<ChatIndexType> endedChats;
    // The key {0, 0} until a test sets another.
    ChatIndexType currentChat{0, 0};
    std::function<bool()> chatting;
    std::function<void(const char*, const char*)> onMessageBox;
    // Runs instead of the base handling of 1502 (the lobby shows such boxes itself).
    std::function<void(const QString&, const QString&)> showBox;

protected:
    bool event(QEvent* e) override
    {
        const int type = int(e->type());
        // The window's own event numbers: 1500 to 1511 with both ends, plus 1059 and 1060. Paint,
        // show and other ordinary Qt events fall outside and go straight to the base.
        if ((type >= 1500 && type <= 1511) || type == 1059 || type == 1060) {
            HandledEvent record{type, QString(), QString(), comm != nullptr};
            switch (type) {
            case QVLShowMessageBoxEventType:
            case QVLDisconnectEventType:
            case QVLFlagMessageEventType:
            case QVLShowWhiteMessageEventType: {
                // QEvent is not a QObject, so qobject_cast cannot be used here. If the event is of
                // another class the cast gives null and the record keeps its empty strings.
                if (const auto* m = dynamic_cast<QVLMessageEvent*>(e)) {
                    record.text = m->text;
                    record.caption = m->caption;
                }
                break;
            }
            default:
                break;
            }
            // Appended before the handling, so an event sent from inside the base's handler is
            // listed after the one that caused it.
            handled.append(record);
            // The record is already filed, so a box taken over by showBox still shows up in
            // handled. Returning true marks the event as dealt with and keeps it from the base.
            if (type == QVLShowMessageBoxEventType && showBox) {
                showBox(record.text, record.caption);
                return true;
            }
        }
        return QT_ClientWindow::event(e);
    }
};
