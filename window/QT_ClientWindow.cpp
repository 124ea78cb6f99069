#include "QT_ClientWindow.h"

#include "ChatFontTables.h"
#include "QVLWindowEvents.h"
#include "QVL_ClientComm.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>
#include <utility>

namespace
{
// Room for a hardware address written as text ("0A1B2C3D4E5F" and separators), terminated.
constexpr std::size_t kMacIdBufferSize = 64;
const char* const kDefaultMacId = "000111";
} // namespace

QT_ClientWindow::QT_ClientWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags())
{
    chatTracker.setBaseParent(this);
}

QT_ClientWindow::~QT_ClientWindow()
{
    // The connecting box is the one box the window keeps; the others free themselves.
    delete connectingDialog;
    connectingDialog = nullptr;
}

uint32_t QT_ClientWindow::foldSerial(const char* serialId)
{
    if (!serialId)
        return 0;
    uint32_t folded = 0;
    std::size_t i = 0;
    for (;; ++i) {
        // Each byte counts as signed: 0x80 and above subtract, their sign spreading upwards.
        const int32_t value = int32_t(int8_t(serialId[i]));
        folded += uint32_t(value) << (8 * (i % 4));
        if (serialId[i] == 0)
            break;
    }
    return folded;
}

bool QT_ClientWindow::InitializeQVLCommunications(const char* nick, const char* password, uint loginType,
                                                  const char* host, ushort port, const char* macId,
                                                  const char* serialId)
{
    if (!comm)
        return false;
    const uint32_t machineNumber = foldSerial(serialId);
    char macText[kMacIdBufferSize];
    std::strncpy(macText, macId ? macId : kDefaultMacId, sizeof macText - 1);
    macText[sizeof macText - 1] = 0;

    commInitResult = 0;
    // The login waits in a nested event loop, where a queued close or disconnect can stop the
    // comm: it counts as a poll, so such a stop only retires the object until the wait is over.
    QVL_ClientComm* starting = comm;
    // The timer paces the periodic work; the handshake, the login and every arrival are polled as soon as
    // the socket reports them, so that a login does not wait a timer tick for each of its round trips.
    starting->SetSocketActivityHook([this] { requestPromptPoll(); });
    ++pollDepth;
    const int result = starting->InitComm(nick, password, loginType, host, port, macText, machineNumber);
    --pollDepth;
    const bool stopped = comm != starting;
    releaseRetiredComms();
    if (stopped)
        return false;
    commInitResult = result;
    if (commTimerId == 0)
        commTimerId = startTimer(kPollIntervalMs, Qt::CoarseTimer);
    // The connect has usually completed during the start: the opening packet goes without waiting a tick.
    requestPromptPoll();
    return commInitResult == 0;
}

void QT_ClientWindow::queuePoll(bool& queued, void (QT_ClientWindow::*poll)())
{
    if (queued)
        return;
    queued = true;
    QTimer::singleShot(0, this, [this, &queued, poll] {
        queued = false;
        (this->*poll)();
    });
}

void QT_ClientWindow::requestPromptPoll()
{
    queuePoll(promptPollQueued, &QT_ClientWindow::promptPoll);
}

void QT_ClientWindow::promptPoll()
{
    if (!comm || pollDepth > 0)
        return; // the poll on the stack, or the one after it, takes what arrived
    ++pollDepth;
    QVL_ClientComm* polled = comm;
    // The first call of a new second only notes the second; a prompt poll goes through with it.
    if (polled->PollCommSkipsNow())
        polled->PollComm();
    if (comm == polled)
        polled->PollComm();
    --pollDepth;
    releaseRetiredComms();
}

void QT_ClientWindow::releaseRetiredComms()
{
    if (pollDepth > 0)
        return;
    const QList<QVL_ClientComm*> retired = retiredComms;
    retiredComms.clear();
    qDeleteAll(retired);
    if (std::exchange(closeAfterPoll, false))
        postToSelf(new QVLCloseProgramEvent);
}

void QT_ClientWindow::StopQVLCommunications()
{
    if (commTimerId != 0) {
        killTimer(commTimerId);
        commTimerId = 0;
    }
    if (comm) {
        QVL_ClientComm* stopped = comm;
        comm = nullptr;
        // Never inside its own poll: a box opened by a callback runs a nested event loop in
        // which a stop can arrive while the poll is still on the stack.
        if (pollDepth > 0)
            retiredComms.append(stopped);
        else
            delete stopped;
    }
}

void QT_ClientWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != commTimerId || !comm)
        return;
    // Polled just after this event rather than inside it: Qt fires no timer again while that timer's own
    // event runs, and a box that the poll opens must go on seeing the ticks.
    queuePoll(tickPollQueued, &QT_ClientWindow::tickPoll);
}

void QT_ClientWindow::tickPoll()
{
    if (!comm)
        return;
    // Also inside a box that a poll of this window opened: the comm then only keeps the link alive and
    // keeps what arrives for the poll after the outer one.
    ++pollDepth;
    comm->PollComm();
    --pollDepth;
    releaseRetiredComms();
}

void QT_ClientWindow::Set_WindowText(const char* text)
{
    setWindowTitle(text ? QString::fromLatin1(text) : QString());
}

void QT_ClientWindow::Rcv_SystemOptions(uint32_t mask, uint32_t values)
{
    systemOptions = (systemOptions & ~mask) | (values & mask);
}

void QT_ClientWindow::Rcv_SetChatOptions(uint32_t newFontKey, uint16_t newChatOptions)
{
    fontKey = newFontKey;
    chatOptions = newChatOptions;
    global_FontSize = 20 * chatFontPointSize(newChatOptions & 15);
}

QString QT_ClientWindow::getSampleTextColor() const
{
    const uint32_t bgr = fontKey & 0xFFFFFF;
    const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    return QString::number(rgb, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

bool QT_ClientWindow::AmIBeingBlockedBy(uint userid) const
{
    if (!comm)
        return false;
    const int count = comm->Get_NumBlockers();
    const unsigned int* blockers = comm->Get_Blockers();
    if (!blockers || count <= 0)
        return false;
    for (int i = 0; i < count; ++i) {
        if (blockers[i] == userid)
            return true;
    }
    return false;
}

void QT_ClientWindow::qSleep(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

bool QT_ClientWindow::GetMacID(char* buffer)
{
    std::memcpy(buffer, kDefaultMacId, std::strlen(kDefaultMacId) + 1);
    return true;
}

void QT_ClientWindow::loadIconMacroList()
{
    iconMacros.loadFromResource();
}

void QT_ClientWindow::showMessageToUser(QTMessageType type, QString title, QString message)
{
    if (type == ConnectingMessage) {
        if (connectingDialog)
            return;
        connectingDialog = new QTMessageDialog(this, title, message, StandardMessage);
        connectingDialog->show();
        return;
    }
    auto* box = new QTMessageDialog(this, title, message, type);
    // A dismissed box is hidden for good, so it frees itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (type == ModalMessage) {
        // The box's own event loop may see this window deleted; the box then ends with it.
        // Nothing here touches the window after exec().
        connect(this, &QObject::destroyed, box, &QDialog::reject);
        box->exec();
    } else
        box->show();
}

void QT_ClientWindow::ShowConnectingDialog()
{
    if (!connectingDialog)
        showMessageToUser(ConnectingMessage, QStringLiteral("Loading Window"), QStringLiteral("Connecting---"));
}

void QT_ClientWindow::RemoveConnectingDialog()
{
    if (!connectingDialog)
        return;
    QTMessageDialog* box = connectingDialog;
    connectingDialog = nullptr;
    box->close(true);
    box->deleteLater();
}

void QT_ClientWindow::postToSelf(QEvent* event)
{
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
}

void QT_ClientWindow::Msg_ShowMessageBox(const char* text, const char* caption)
{
    postToSelf(new QVLShowMessageBoxEvent(text, caption));
}

void QT_ClientWindow::Msg_ReInitialize()
{
    QVLReInitializeEvent event;
    QCoreApplication::sendEvent(this, &event);
}

void QT_ClientWindow::Msg_Disconnect(const char* text, const char* caption)
{
    postToSelf(new QVLDisconnectEvent(text, caption));
    RemoveConnectingDialog();
}

void QT_ClientWindow::Msg_NormalCloseWindow()
{
    // From inside a poll (the idle close runs once a second, also in the polls inside a box): the window
    // closes once the outermost poll, and so any box it opened, is over.
    if (pollDepth > 0)
        closeAfterPoll = true;
    else
        postToSelf(new QVLCloseProgramEvent);
}

void QT_ClientWindow::Msg_ForceCloseWindow()
{
    postToSelf(new QVLForceCloseProgramEvent);
}

void QT_ClientWindow::Msg_StartLobby()
{
    postToSelf(new QVLStartLobbyEvent);
}

void QT_ClientWindow::Msg_LobbyInitialized()
{
    postToSelf(new QVLLobbyInitializedEvent);
}

void QT_ClientWindow::Msg_ShowFlagMessageBox(const char* text, const char* caption)
{
    postToSelf(new QVLFlagMessageEvent(text, caption));
}

void QT_ClientWindow::Msg_ShowWhiteMessageBox(const char* text, const char* caption)
{
    postToSelf(new QVLShowWhiteMessageEvent(text, caption));
}

void QT_ClientWindow::Msg_FileTransferError(uint32_t code, const char* text)
{
    postToSelf(new QVLFileTransferErrorEvent(int(code), text));
}

void QT_ClientWindow::Msg_FileTransferComplete(uint32_t id, const char* text)
{
    postToSelf(new QVLFileTransferCompleteEvent(id, text));
}

void QT_ClientWindow::GotDisconnectMsg(QString, QString)
{
    StopQVLCommunications();
    close();
}

bool QT_ClientWindow::event(QEvent* event)
{
    switch (int(event->type())) {
    case QVLCloseProgramEventType:
    case QVLForceCloseProgramEventType:
        StopQVLCommunications();
        close();
        return true;
    case QVLDisconnectEventType: {
        // Checked: another sender could use the number with an event of its own.
        const auto* disconnect = dynamic_cast<QVLMessageEvent*>(event);
        GotDisconnectMsg(disconnect ? disconnect->text : QString(), disconnect ? disconnect->caption : QString());
        return true;
    }
    case QVLLobbyInitializedEventType:
        if (comm)
            comm->Snd_AmNowInLobby();
        return true;
    case QVLReInitializeEventType:
        ReInitializeLobby();
        return true;
    default:
        return QMainWindow::event(event);
    }
}
