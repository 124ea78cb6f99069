// The lobby session: entering a room, the room-entry callbacks, the ways a session ends, and the
// window events and message callbacks that the lobby handles itself.
#include "QVLMobileLobby.h"

#include "FileTransfer.h"
#include "NotificationClient.h"
#include "QVLPrompter.h"
#include "QVLSettings.h"
#include "QVLTableIndex.h"
#include "QVLWindowEvents.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"
#include "networkConnect.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace
{

// Carries a lobby session from connecting through room entry to its end. loginToLobby() starts the
// communications object and waits in nested event loops for sessionChanged, which
// Msg_LobbyInitialized() emits on success and StopQVLCommunications() after a stop; loggedIn and
// comm tell the outcomes apart. InitializeLobby() asks for the room and credits the time its
// question stays open to the waiting login. A nested loop can end the session or destroy the
// window, so pointers are checked again after it.
constexpr uint kLobbyTypeModerated = 0x200;
constexpr uint kMayEnterInvisibly = 0x40000000;

// Runs a nested event loop until `done` is emitted or the time is up; false when the waiter went
// away meanwhile.
template <class Signal> bool waitFor(QVLMobileLobby* window, Signal done, int timeoutMs)
{
    QPointer<QVLMobileLobby> guard(window);
    QEventLoop loop;
    // An emission before this connection is missed, so the caller has to test its condition first,
    // as the loop in loginToLobby() does.
    QObject::connect(window, done, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    // True covers both the signal and the timeout; the caller finds out which by testing its own
    // state.
    return !guard.isNull();
}

} // namespace

QString QVLMobileLobby::getLobbyServerAddress()
{
    // Only the host part of the base URL is used; the port comes from getLobbyServerPort().
    return QUrl(networkConnect::siteBaseUrl()).host();
}

quint16 QVLMobileLobby::getLobbyServerPort()
{
    return quint16(settings.portToInit());
}

bool QVLMobileLobby::loginToLobby(QString roomParams)
{
    // Cleared before connecting, so that the wait below cannot take an earlier session's success
    // for this one's.
    loggedIn = false;
    lobbyInitialized = false;
    QPointer<QVLMobileLobby> guard(this);
    bool started;
    {
        // The password lives only as long as the call that hands it to the comm.
        const QByteArray nick = settings.username().toLocal8Bit();
        QByteArray password = settings.password().toLocal8Bit();
        const QByteArray host = getLobbyServerAddress().toLocal8Bit();
        started = InitializeQVLCommunications(nick.constData(), password.constData(), 2, host.constData(),
                                              getLobbyServerPort());
        password.fill('\0');
    }
    if (!guard)
        return false;
    // "BP" anywhere in the room text, in capitals, turns bots on and lets a single player start a
    // game.
    if (roomParams.contains(QLatin1String("BP"))) {
        botsAvailable = true;
        minPlayersToStart = 1;
    }
    // A failed start still leaves the newly made comm object in place, so the full stop is needed
    // to clear it.
    if (!started) {
        StopQVLCommunications();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    questionOpenMs = 0;
    while (!loggedIn && comm) {
        // Only the server's time counts: the member may think over the entry question as long as he likes.
        const qint64 left = loginTimeoutMs - (waited.elapsed() - questionOpenMs);
        // With a limit of 20000 ms, 25000 ms elapsed and 8000 ms spent in the question, 3000 ms
        // are left. A deadline that fires while the box is open cannot end the outer loop until
        // the box closes, and by then questionOpenMs has been raised.
        if (left <= 0) {
            qDebug() << "The lobby server did not answer within" << loginTimeoutMs << "ms";
            StopQVLCommunications();
            showAlertMessage(QStringLiteral("Login Failure"),
                             QStringLiteral("The lobby server did not answer in time."));
            return false;
        }
        // False means the window is gone, so no member may be touched. A plain timeout returns
        // true and is caught by the next pass, where nothing is left.
        if (!waitFor(this, &QVLMobileLobby::sessionChanged, int(left)))
            return false;
    }
    return loggedIn && comm != nullptr;
}

bool QVLMobileLobby::InitializeQVLCommunications(const char* nick, const char* password, unsigned int commId,
                                                 const char* host, unsigned short port)
{
    // One session at a time: a room picked while in another ends the old one first.
    if (lobbyComm)
        StopQVLCommunications();
    // Both pointers name the same object: the login wait tests comm, while the lobby's own
    // requests go through lobbyComm.
    lobbyComm = new QVL_LobbyComm(this);
    comm = lobbyComm;
    if (tableIndex)
        tableIndex->setSavedLobbySortOrder();
    setPopListModerated(isLobbyModerated());
    NotificationClient device;
    const QByteArray mac = device.getMacID().toLocal8Bit();
    const QByteArray serial = device.getSerialID(QString()).toLocal8Bit();
    return QT_ClientWindow::InitializeQVLCommunications(nick, password, commId, host, port, mac.constData(),
                                                        serial.constData());
}

void QVLMobileLobby::InitializeLobby()
{
    // Set again here, so that a lobby type that changed since the connection began is picked up.
    setPopListModerated(isLobbyModerated());
    const char* parm = lobbyComm ? lobbyComm->Get_GameParm() : nullptr;
    // Watching is allowed unless the room's parameters forbid it; a room without parameters allows
    // it.
    kibitzingAllowed = !parm || !QByteArray(parm).contains("-nokibitzing");
    if (!lobbyComm)
        return;
    bool invisibly = false;
    // Without this permission bit no question is asked and the member enters visibly.
    if (lobbyComm->Get_Permissions() & kMayEnterInvisibly) {
        QPointer<QVLMobileLobby> guard(this);
        QElapsedTimer open;
        open.start();
        invisibly = externMsgBox(QStringLiteral("Do you want to enter Invisibly?"),
                                 QStringLiteral("                   Enter Invisibly                   "), 3);
        // The box ran a nested event loop: the session may have been stopped meanwhile.
        if (!guard)
            return;
        questionOpenMs += open.elapsed();
        if (!lobbyComm)
            return;
    }
    lobbyComm->Snd_Ask2EnterRoom(invisibly ? 1 : 0);
    if (invisibly)
        lobbyComm->RestrictInvisiblePermissions();
    // The count is unsigned: 0x80000000 would turn negative as an int, so it is capped at
    // 2147483647 first.
    if (tableIndex)
        tableIndex->setupTableIndex(1, int(qMin<uint>(lobbyComm->Get_TablesPerRoom(), 0x7FFFFFFF)));
}

void QVLMobileLobby::ReInitializeLobby()
{
    if (tableIndex)
        tableIndex->reset();
    forgetTableRecords();
    loadIconMacroList();
}

// Takes the session down in a fixed order: games and table records first, then their pages, then
// the connection, and the signal at the end. It is also called after a failed start, so it must
// cope with a session that never got as far as a room.
void QVLMobileLobby::StopQVLCommunications()
{
    qDebug() << "enter StopQVLCommunications";
    if (tableIndex) {
        // Runs before forgetAllGames(), because the registry supplies the table numbers whose chat
        // is to be cleared.
        for (int table : qvlGame.keys())
            tableIndex->clearTableChat(table);
    }
    forgetAllGames();
    // The game pages go with the page call below.
    LookupTableIndex.clear();
    if (tableIndex)
        tableIndex->clearAllTables();
    forgetTableRecords();
    callPage("removeAllTableObjects");
    callPage("removeTournamentPage");
    QT_ClientWindow::StopQVLCommunications();
    // Code returning from a nested loop tests this pointer to learn that the session has ended.
    lobbyComm = nullptr;
    loggedIn = false;
    // Nothing is connecting any more; the box would cover what the page shows next.
    RemoveConnectingDialog();
    qDebug() << "Exit StopQVLComuunications";
    // Emitted last, so that directly connected slots find the state settled; it also wakes a login
    // still waiting in waitFor().
    emit sessionChanged();
}

void QVLMobileLobby::closeDownLobby()
{
    settings.saveMainWindowSettings(QStringLiteral("LobbyWindow"), geometry().size(), pos());
    // keys() returns a copy, so forgetGame() can take entries out of the registry during the walk.
    for (int table : qvlGame.keys()) {
        if (tableIndex)
            tableIndex->clearTableChat(table);
        // The message carries a 16-bit table number; without the range test, table 65537 would be
        // cast to 1 and name another table.
        if (lobbyComm && table > 0 && table <= 0xFFFF)
            lobbyComm->Snd_UnsitAtTable(quint16(table));
        forgetGame(table);
    }
    if (!loggedIn)
        return;
    StopQVLCommunications();
    // Lets the goodbye and the last packets leave and the pages settle.
    QPointer<QVLMobileLobby> guard(this);
    QEventLoop pump;
    // The pump runs for a fixed time, and the window may be destroyed during it, so no member is
    // used afterwards.
    QTimer::singleShot(closeDownPumpMs, &pump, &QEventLoop::quit);
    pump.exec();
    Q_UNUSED(guard);
}

// A type of 0 counts as moderated too: 0 and 0x201 give true, 0x100 gives false.
bool QVLMobileLobby::isLobbyModerated() const
{
    const uint type = lobbyType();
    return type == 0 || (type & kLobbyTypeModerated);
}

// The menu text names what a click would do, not the current state, so a moderated lobby shows
// "Set Moderate Off".
void QVLMobileLobby::setPopListModerated(bool val)
{
    if (tableIndex)
        tableIndex->setPopListModerated(val);
    if (QObject* root = qmlRoot)
        root->setProperty("menuModerate", val ? QStringLiteral("Set Moderate Off") : QStringLiteral("Set Moderate On"));
}

// Tables count from 1: with 40 rows, 1 to 40 are valid and 0 and 41 are not. Without a table index
// no table is valid.
bool QVLMobileLobby::validTable(int table) const
{
    return tableIndex && table >= 1 && table <= tableIndex->rowCount();
}

// ---- Window events and message callbacks ----

bool QVLMobileLobby::event(QEvent* e)
{
    // Switching on an integer lets the program's own event numbers stand beside Qt's enumerators.
    // Returning true marks an event as handled, so the base class does not see it.
    switch (int(quint16(e->type()))) {
    case QVLFileTransferErrorEventType:
    case QVLFileTransferCompleteEventType:
    case QVLStartLobbyEventType:
        return true;
    case QVLShowMessageBoxEventType:
    case QVLShowWhiteMessageEventType:
        // The number alone does not prove the class: an event with this number but another type is
        // consumed without a message.
        if (const auto* m = dynamic_cast<QVLMessageEvent*>(e))
            showMessageToUser(StandardMessage, m->caption, m->text);
        return true;
    case QVLFlagMessageEventType:
        if (const auto* m = dynamic_cast<QVLMessageEvent*>(e))
            callPage("createFlagPage", {m->caption, m->text});
        return true;
    // The session ends before close(), the same order as in stopandclose().
    case QVLCloseProgramEventType:
        StopQVLCommunications();
        close();
        return true;
    default:
        return QT_ClientWindow::event(e);
    }
}

void QVLMobileLobby::ShowConnectingDialog()
{
    QT_ClientWindow::ShowConnectingDialog();
}

void QVLMobileLobby::RemoveConnectingDialog()
{
    QT_ClientWindow::RemoveConnectingDialog();
}

bool QVLMobileLobby::CheckFileChecksum(const char* fileName, uint32_t value1, uint32_t value2, int index)
{
    return QT_ClientWindow::CheckFileChecksum(fileName, value1, value2, index);
}

void QVLMobileLobby::Set_WindowText(const char* title)
{
    QT_ClientWindow::Set_WindowText(title);
}

void QVLMobileLobby::OnFileXferComplete(uint32_t tag, uint32_t peerId, int result, int sending, char* name1,
                                        char* name2, char* text2, long long fileTime)
{
    QT_ClientWindow::OnFileXferComplete(tag, peerId, result, sending, name1, name2, text2, fileTime);
}

QVL_TransferFileDlgCallback* QVLMobileLobby::VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog)
{
    return QT_ClientWindow::VerifyTransferFileDlg(dialog);
}

void QVLMobileLobby::Msg_ShowMessageBox(const char* text, const char* caption)
{
    externMsgBox(qvlEventText(text), qvlEventText(caption), 0);
}

void QVLMobileLobby::Msg_ReInitialize()
{
    QT_ClientWindow::Msg_ReInitialize();
}

// Both texts are read again after the base call, so the caller's buffers must stay valid
// throughout.
void QVLMobileLobby::Msg_Disconnect(const char* text, const char* caption)
{
    QT_ClientWindow::Msg_Disconnect(text, caption);
    callPage("showAlertWindow", {qvlEventText(text), qvlEventText(caption)});
}

void QVLMobileLobby::Msg_NormalCloseWindow()
{
    QT_ClientWindow::Msg_NormalCloseWindow();
}

void QVLMobileLobby::Msg_ForceCloseWindow()
{
    QT_ClientWindow::Msg_ForceCloseWindow();
}

void QVLMobileLobby::Msg_StartLobby()
{
    qDebug() << "MSg_StartLobby" << lobbyType();
    QT_ClientWindow::Msg_StartLobby();
}

// The successful end of the wait in loginToLobby(): the flags are set before the signal, so the
// woken loop finds loggedIn true and stops.
void QVLMobileLobby::Msg_LobbyInitialized()
{
    loggedIn = true;
    lobbyInitialized = true;
    if (tableIndex)
        callPage("addTextToLobby", {QLatin1Char(' ') + tableIndex->retrieveAllLobbyChatList()});
    QT_ClientWindow::Msg_LobbyInitialized();
    emit sessionChanged();
}

void QVLMobileLobby::Msg_ShowFlagMessageBox(const char* text, const char* caption)
{
    // The page function takes the caption first, the reverse of this callback's order.
    callPage("createFlagPage", {qvlEventText(caption), qvlEventText(text)});
}

void QVLMobileLobby::Msg_ShowWhiteMessageBox(const char* text, const char* caption)
{
    QT_ClientWindow::Msg_ShowWhiteMessageBox(text, caption);
}

void QVLMobileLobby::Msg_FileTransferError(uint32_t tagWord, const char* localName)
{
    QT_ClientWindow::Msg_FileTransferError(tagWord, localName);
}

void QVLMobileLobby::Msg_FileTransferComplete(uint32_t peerId, const char* localName)
{
    QT_ClientWindow::Msg_FileTransferComplete(peerId, localName);
}

void QVLMobileLobby::Msg_RequestFileTransfer(RequestFileTransferStruct* request)
{
    // The lobby takes no files: the offer is dropped, and the record is ours to free.
    delete request;
}

// ---- Screen queries and the page check ----

bool QVLMobileLobby::phoneShaped(QRect area)
{
    const int w = area.width();
    const int h = area.height();
    // An empty area has no shape, and a zero side would make the division below meaningless.
    if (w <= 0 || h <= 0)
        return false;
    // Long side over short side, so turning the device changes nothing: 2400 by 1080 gives 2.22
    // and counts as a phone, 1024 by 768 gives 1.33 and does not.
    return double(qMax(w, h)) / double(qMin(w, h)) >= 1.4;
}

bool QVLMobileLobby::phoneSizeDisplay() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary && phoneShaped(primary->availableGeometry());
}

QRect QVLMobileLobby::getScreenGeometry() const
{
    // Prefers the screen the window is on, then the primary one; with neither, the result is an
    // empty rectangle, which phoneShaped() rejects.
    const QScreen* shown = screen();
    if (!shown)
        shown = QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry() : QRect();
}

void QVLMobileLobby::testQMLInterface()
{
    QObject* root = qmlRoot;
    if (!root)
        return;
    // Untyped QML functions take and return QVariant, so both the text and the answer have to be
    // wrapped for the call to match.
    QVariant answer;
    QMetaObject::invokeMethod(root, "myQmlFunction", Q_RETURN_ARG(QVariant, answer),
                              Q_ARG(QVariant, QVariant(QStringLiteral("Hello from C++"))));
}
