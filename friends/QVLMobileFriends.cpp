/*
 * Runs the friends window: logs a member in, keeps one connection to the friends server at a time,
 * and passes data between that connection, the friends model and the QML page. A login asks for
 * name and password, sets up the connection, then waits in nested event loops for the site's reply
 * and for the server, which answers through InitializeLobby() or Msg_Disconnect(). The flags
 * loggedIn and disconnected carry that answer to the waiting code. Server reports arrive in the
 * Rcv_ methods and go on to the model, the chat tracker or the page. The window can be deleted
 * inside a nested loop, so code after one checks for that.
 */
#include "QVLMobileFriends.h"

#include "NotificationClient.h"
#include "QVLSettings.h"
#include "QVLWindowEvents.h"
#include "QVL_FriendsComm.h"
#include "networkConnect.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

// Key of the stored port setting. The environment variable named below takes precedence over it.
const char* const QVLMobileFriends::friendsPortKey = "FriendsServerPort";
const char* const QVLMobileFriends::friendsPortEnv = "QVL_FRIENDS_PORT";

namespace
{

// Used when neither the environment nor the settings give a port from 1 to 65535.
constexpr ushort kFriendsPort = 1999;
constexpr uint kFriendsCommId = 2;
// Size and position are saved and restored under this one name, so a change loses the places
// already stored.
const char* const kWindowGroup = "FriendsWindow";

// The friends options: bit, menu key, root property, and whether the property shows the bit
// as set (true) or as clear (false).
struct SystemOption {
    uint32_t bit;
    // The key comes from the page in setMySystemOptions(); the property goes back to it in
    // writeSystemOptionProperties().
    const char* key;
    const char* property;
    bool shownWhenSet;
};

// In a row marked false the bit means that the feature is off. With 0x20000 set,
// systemSoundForNewChats is false, and a member who unticks menuSoundForNewChat causes the bit to
// be set.
const SystemOption kSystemOptions[] = {
    {0x10000, "menuShowOnlyOnline", "systemShowOnlyOnline", true},
    {0x20000, "menuSoundForNewChat", "systemSoundForNewChats", false},
    {0x80000, "menuAnnounceFriendOnline", "systemAnnounceFriendOnline", false},
    {0x40000, "menuBlockAllBroadcasts", "systemBlockAllBroadcasts", true},
    {0x8000, "menuOnlineToFriendsOnly", "systemOnlineToFriendsOnly", true},
    {0x100, "menuboldPlayerListFont", "systemBoldPlayerListFont", true},
};
// Changing this option also needs the online status to be sent again; see setMySystemOptions().
constexpr uint32_t kOnlineToFriendsOnly = 0x8000;

// Values other than the three named, unknown ones included, read as Appear Offline. setMyStatus()
// falls back the same way for unknown text.
QString statusName(int status)
{
    switch (status) {
    case CS_ONLINE:
        return QStringLiteral("Online");
    case CS_BUSY:
        return QStringLiteral("Busy");
    case CS_DND:
        return QStringLiteral("Do Not Disturb");
    default:
        return QStringLiteral("Appear Offline");
    }
}

PlayerItem reportedPlayer(uint32_t userId, const char* name, const char* group, uint16_t status, uint32_t permits,
                          uint16_t sortOrder, uint16_t icon)
{
    // The constructor gets no names; they are filled in below, where the decoding is under
    // control. A null name or group becomes an empty string, as for block and ignore reports,
    // which have no group.
    PlayerItem p(userId, nullptr, nullptr, status, permits, sortOrder, icon, 0);
    // Nicks and group names travel as UTF-8.
    p.name = name ? QString::fromUtf8(name) : QString();
    p.groupName = group ? QString::fromUtf8(group) : QString();
    return p;
}

} // namespace

QVLMobileFriends::QVLMobileFriends(QWidget* parent) : QT_ClientWindow(parent)
{
    QFont f = font();
    f.setFamily(QStringLiteral("Helvetica"));
    setFont(f);
    // Keeps the menu bar inside the window on platforms that would otherwise show it in a global
    // bar.
    menuBar()->setNativeMenuBar(false);
    siteConnection = new networkConnect(this);
    friendsModel.parentWindow = this;
    loadIconMacroList();
}

QVLMobileFriends::~QVLMobileFriends()
{
    // Saved before the teardown begins, while the window still has the place the member gave it.
    settings.saveMainWindowSettings(QLatin1String(kWindowGroup), size(), pos());
    if (loggedIn) {
        // Cleared before the loop below runs, so events handled there, and getUsername(), already
        // see a logged-out window.
        loggedIn = false;
        updateMenuButtons();
        friendsModel.resetFriends();
        StopQVLCommunications();
        // Let the goodbye go out and the sockets close.
        QEventLoop pump;
        // The timer is what ends this loop, so closing a logged-in window takes about three
        // seconds. The loop runs inside this class's own destructor body, where members are still
        // alive and virtual calls still reach the overrides here.
        QTimer::singleShot(3000, &pump, &QEventLoop::quit);
        pump.exec();
    }
    // A login the server turned away leaves its connection set up: it goes with the window.
    StopQVLCommunications();
    delete siteConnection;
    siteConnection = nullptr;
    // The widgets held by value leave the Qt tree first, so that no parent deletes one of them.
    for (QWidget* w : heldWidgets())
        w->QWidget::setParent(nullptr);
}

// Lists the widgets that are members and were not allocated with new. Qt deletes the children of a
// parent, so a member widget that is destroyed while it is still the parent of another would call
// delete on an object that was never allocated on its own. The destructor detaches them all first;
// a widget member added to the class has to be added here too.
QList<QWidget*> QVLMobileFriends::heldWidgets()
{
    return {&seeChatsButton,
            &editFriendsButton,
            &settingsButton,
            &loginButton,
            &logoutButton,
            &addFriendButton,
            &blockPlayerButton,
            &ignorePlayerButton,
            &removeAllFriendsButton,
            &removeAllBlockedButton,
            &removeAllIgnoredButton,
            &statusOnlineButton,
            &statusBusyButton,
            &statusDndButton,
            &statusAppearOfflineButton,
            &showOnlyOnlineButton,
            &soundForChatsButton,
            &announceFriendOnlineButton,
            &blockAllBroadcastsButton,
            &onlineToFriendsOnlyButton,
            &emoticonsButton,
            &clickableUrlsButton,
            &exitsEntriesButton,
            &exitsEntriesTableButton,
            &timestampOffButton,
            &timestampDateTimeButton,
            &timestampTimeOnlyButton,
            &playerColorsButton,
            &playerFontsButton,
            &friendsTree,
            &chatTree,
            &chatInput,
            &chatBox,
            &chatTitleLabel,
            &returnLabel,
            &sampleLabel,
            &menuGroupBox,
            &statusLineBox,
            &mainBox,
            &entryBox,
            &buttonsBox,
            &returnLabelBox,
            &onlineStatusBox,
            &siteOptionsBox,
            &fontOptionsBox,
            &chatOptionsBox,
            &timestampOptionsBox,
            &customFontsBox};
}

QString QVLMobileFriends::getFriendServerAddress() const
{
    return QUrl(networkConnect::siteBaseUrl()).host();
}

// Leading slashes are dropped, so "help" and "/help" give the same address. No slash is put in
// between, so the base address has to end in one.
QString QVLMobileFriends::sitePageAddress(QString path) const
{
    // Under the site's own address (its scheme and port too), so that a site on another port, the
    // local one say, gets its pages asked for.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return networkConnect::siteBaseUrl() + path;
}

ushort QVLMobileFriends::getFriendServerPort() const
{
    bool ok = false;
    // ok stays false when the variable is unset or is not a number, and the stored setting is
    // used.
    const int fromEnv = qEnvironmentVariableIntValue(friendsPortEnv, &ok);
    // The range is checked before the cast, since ushort would wrap: 70000 would turn into port
    // 4464.
    if (ok && fromEnv > 0 && fromEnv <= 0xFFFF)
        return ushort(fromEnv);
    const int fromSettings = settings.anyValue(QLatin1String(friendsPortKey), kFriendsPort).toInt();
    return fromSettings > 0 && fromSettings <= 0xFFFF ? ushort(fromSettings) : kFriendsPort;
}

// ---------------------------------------------------------------------------------------------
// Login

QString QVLMobileFriends::loginToFriendsServer()
{
    loggedIn = false;
    setMainLayout();
    // On success the dialog has filled userName and password, which the connection below uses.
    if (!getUsernamePassword(false))
        return QStringLiteral("Cancelled");
    if (!connectToServer(userName, password)) {
        RemoveConnectingDialog();
        return QStringLiteral("failed");
    }
    const QStringList fields =
        initializeFriendsConnection(QStringLiteral("Friends"), QStringLiteral("04.01.01"), macId);
    // The first field is an error word or the start of the site's own reply. serverFailure and
    // loginFailure can be put there by initializeFriendsConnection(). The caller gets the error
    // word itself; other replies count as "okay".
    const QString first = fields.value(0);
    if (first == QLatin1String("notallowed") || first == QLatin1String("serverFailure") ||
        first == QLatin1String("loginFailure"))
        return first;
    return QStringLiteral("okay");
}

// Unlike loginToFriendsServer(), this neither asks the site nor waits for the server: true means
// that the connection was set up. Whether the member is let in shows later, in InitializeLobby()
// or Msg_Disconnect().
bool QVLMobileFriends::relogin()
{
    if (!getUsernamePassword(false)) {
        showLoginMenuOnly();
        return false;
    }
    if (connectToServer(userName, password))
        return true;
    loggedIn = false;
    showLoginMenuOnly();
    updateMenuButtons();
    return false;
}

// Both failure paths of relogin() end here, and the Login action calls relogin() again, so a
// member can retry after a cancel or a failed connection.
void QVLMobileFriends::showLoginMenuOnly()
{
    clearMenus();
    auto* menu = new QMenu(QStringLiteral("&Friends"), menuBar());
    menus = {menu};
    menuBar()->addMenu(menu);
    loginAction = menu->addAction(QStringLiteral("&Login"));
    connect(loginAction, &QAction::triggered, this, &QVLMobileFriends::relogin);
}

// Gives true after OK, with userName, password and the stored settings updated; Cancel leaves all
// of them as they were. The argument is not used.
bool QVLMobileFriends::getUsernamePassword(bool)
{
    // The dialog is a child of the window and is deleted with it, possibly while exec() is still
    // running; the QPointer then turns null.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("myDialog"));
    dialog->resize(300, 100);
    dialog->setStyleSheet(QStringLiteral("font-size:%1pt;vertical-align:middle;background-color: rgb(0,36,135);"
                                         "color: rgb(255,255,255);font-weight:normal;")
                              .arg(18));
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowTitleHint & ~Qt::WindowContextHelpButtonHint) |
                           Qt::WindowStaysOnTopHint);
    dialog->setWindowTitle(QStringLiteral("Login to QuorvelGames"));

    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(QStringLiteral("Login to Friends"), dialog));
    const QString editLook =
        QStringLiteral("width:10em;height:2em;background-color:#ffffff;color:#000000;border:2px inset #888888");
    // Filled in only from a login the member chose to save.
    const bool saved = settings.saveUserOption();
    auto* nickEdit = new QLineEdit(saved ? settings.username() : QString(), dialog);
    nickEdit->setObjectName(QStringLiteral("username"));
    nickEdit->setStyleSheet(editLook);
    form->addRow(QStringLiteral("Username"), nickEdit);
    auto* passwordEdit = new QLineEdit(saved ? settings.password() : QString(), dialog);
    passwordEdit->setObjectName(QStringLiteral("password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    passwordEdit->setStyleSheet(editLook);
    form->addRow(QStringLiteral("Password"), passwordEdit);
    auto* saveBox = new QCheckBox(QStringLiteral("Save Username and Password"), dialog);
    saveBox->setObjectName(QStringLiteral("savePassword"));
    // Starts ticked each time the dialog opens, even if the member unticked it the last time.
    saveBox->setChecked(true);
    form->addRow(saveBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    buttons->button(QDialogButtonBox::Ok)
        ->setStyleSheet(QStringLiteral("width:8em;background-color:#eeeeee;margin-right:50px;color:#000000;"
                                       "height:2em;line-height:2em;border:4px outset #888888"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setStyleSheet(QStringLiteral("width:8em;background-color:#eeeeee;color:#000000;margin-right:20px;"
                                       "height:2em;line-height:2em;border:4px outset #888888"));
    buttons->setStyleSheet(QStringLiteral("left:0px;background-color: rgb(0,36,135);"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // exec() runs an event loop in which the window itself can be deleted. Both pointers are
    // therefore tested before the edits or a member are touched.
    QPointer<QVLMobileFriends> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return false;
    if (accepted) {
        userName = nickEdit->text();
        password = passwordEdit->text();
        settings.setSaveUserOption(saveBox->isChecked());
        // The site and lobby logins read both from the store, whatever the box says.
        settings.setUsername(userName);
        settings.setPassword(password);
        qDebug() << "Debug"
                 << "Logged in" << userName;
        qDebug() << "Debug"
                 << "Repeat Saved values" << settings.username();
    }
    // exec() only hides the dialog. Without the delete, each login would leave one behind as a
    // child until the window goes.
    delete dialog;
    return accepted;
}

bool QVLMobileFriends::connectToServer(QString nick, QString password)
{
    // Both flags are reset before the attempt because the login wait reads them: a disconnected
    // left over from an earlier session would count as a refusal of this one.
    disconnected = false;
    loggedIn = false;
    const QString host = getFriendServerAddress();
    const ushort port = getFriendServerPort();
    qDebug() << "Debug connecttoServer values" << nick << host << port;
    // The converted strings are temporaries that live until this call returns, so the pointers
    // must not be kept beyond it.
    return InitializeQVLCommunications(nick.toLocal8Bit().constData(), password.toLocal8Bit().constData(),
                                       kFriendsCommId, host.toLocal8Bit().constData(), port);
}

bool QVLMobileFriends::InitializeQVLCommunications(const char* nick, const char* password, uint id, const char* host,
                                                   ushort port)
{
    // One friends connection at a time: a login without a log-out replaces the old one.
    if (comm)
        StopQVLCommunications();
    // friendsComm and comm point to the same object: friendsComm gives access to the calls special
    // to friends, comm is what the base class works with. Both have to be set before the base
    // class starts the connection below.
    friendsComm = new QVL_FriendsComm(this);
    comm = friendsComm;
    NotificationClient device;
    // Held in local variables because their constData() is passed on further down; a temporary
    // would be gone by then.
    const QByteArray serial = device.getSerialID(QStringLiteral("Backgammon")).toUtf8();
    const QByteArray hardware = device.getMacID().toUtf8();
    macId = QString();
    return QT_ClientWindow::InitializeQVLCommunications(nick, password, id, host, port, hardware.constData(),
                                                        serial.constData());
}

// Waits for two answers under one time limit, then gives the site's reply split at '|'. Where a
// step failed, the first field is replaced by an error word.
QStringList QVLMobileFriends::initializeFriendsConnection(QString gameName, QString version, QString machineId)
{
    // Starts with one empty field, so a caller can read the first field even after an early
    // return.
    QStringList result{QString()};
    QPointer<QVLMobileFriends> self(this);
    QElapsedTimer clock;
    clock.start();
    siteConnection->requestInfo(gameName, version, settings.username(), machineId,
                                settings.anyValue(QStringLiteral("OriginalID"), 0).toInt());

    // The site's reply first; the friends server answers meanwhile, inside the same loop.
    const networkConnect::WaitResult site = siteConnection->waitForReply(loginWaitLimitMs);
    // The wait handled events, and one of them may have deleted the window. From then on only
    // local variables may be used, so the local result goes back.
    if (!self)
        return result;
    if (site != networkConnect::WaitResult::Replied) {
        StopQVLCommunications();
        RemoveConnectingDialog();
        result[0] = QStringLiteral("serverFailure");
        return result;
    }
    // What the site's reply left of the limit. With a limit of 10000 ms and a reply after 4000 ms,
    // the server would have 6000 ms more.
    const qint64 left = loginWaitLimitMs - clock.elapsed();
    // The server may have answered during the first wait. Its wake-up call then came before
    // loginWait was set, so entering this loop would mean sitting out the whole remaining time.
    if (!loggedIn && !disconnected && left > 0) {
        QEventLoop wait;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
        deadline.start(int(left));
        // Points to a loop on the stack, so it is set just before exec() and cleared just after.
        // If the window is gone, so is this member, which is why the check on self comes before
        // the clearing.
        loginWait = &wait;
        wait.exec();
        if (!self)
            return result;
        loginWait = nullptr;
    }

    RemoveConnectingDialog();
    // split() gives at least one field even for an empty reply, so fields[0] exists. A refusal by
    // the server outweighs what the site said; otherwise a reply without a '|' counts as
    // serverFailure.
    QStringList fields = siteConnection->replyText().split(QLatin1Char('|'));
    if (disconnected)
        fields[0] = QStringLiteral("loginFailure");
    else if (fields.size() < 2)
        fields[0] = QStringLiteral("serverFailure");
    return fields;
}

// InitializeLobby() and Msg_Disconnect() call this after setting their flags, so the waiting login
// finds the outcome there. Outside the wait loginWait is null and nothing happens.
void QVLMobileFriends::wakeLoginWait()
{
    if (loginWait)
        loginWait->quit();
}

// Marks the login as successful. The flag is set first and the wait is ended last, so the login
// code goes on with the window in place and the request to enter the room already made.
void QVLMobileFriends::InitializeLobby()
{
    loggedIn = true;
    if (settings.saveUserOption()) {
        settings.setUsername(userName);
        settings.setPassword(password);
    }
    resize(settings.restoreMainWindowSize(QLatin1String(kWindowGroup)));
    move(settings.restoreMainWindowPos(QLatin1String(kWindowGroup)));
    if (friendsComm)
        friendsComm->Snd_Ask2EnterRoom(0);
    wakeLoginWait();
}

// The name comes from the connection and not from what was typed, and it passes through the
// model's normalizing. Without a login or a connection it is empty.
QString QVLMobileFriends::getUsername()
{
    if (!loggedIn || !comm)
        return QString();
    const char* nick = comm->Get_MyNick();
    return friendsModel.normalizeUserName(nick ? QString::fromLocal8Bit(nick) : QString());
}

// ---------------------------------------------------------------------------------------------
// Session, events and messages

void QVLMobileFriends::StopQVLCommunications()
{
    // The base class ends the connection that friendsComm points to as well. Without the null
    // below, methods that test friendsComm, such as setMyStatus(), would go on using it.
    QT_ClientWindow::StopQVLCommunications();
    friendsComm = nullptr;
}

// The same steps as in the destructor, but without its three-second wait, since the window stays
// open and its normal event loop goes on.
void QVLMobileFriends::logout()
{
    loggedIn = false;
    updateMenuButtons();
    friendsModel.resetFriends();
    StopQVLCommunications();
}

void QVLMobileFriends::stopandclose()
{
    StopQVLCommunications();
    close();
}

void QVLMobileFriends::ReInitializeLobby()
{
    updateMenuButtons();
    settings.saveMainWindowSettings(QLatin1String(kWindowGroup), size(), pos());
}

// Options can be known before the page exists, and Rcv_SystemOptions() skips the page while there
// is none. The current values are therefore written as soon as it arrives.
void QVLMobileFriends::setQMLInterface(QObject* root)
{
    qmlRoot = root;
    writeSystemOptionProperties(systemOptions);
}

// QML functions take their arguments as QVariant, so both are passed in that form. The call is
// direct: the page's function has finished when this returns. Without a page the call is dropped.
void QVLMobileFriends::callPage(const char* function, const QVariant& first, const QVariant& second)
{
    if (!qmlRoot)
        return;
    QMetaObject::invokeMethod(qmlRoot, function, Qt::DirectConnection, Q_ARG(QVariant, first), Q_ARG(QVariant, second));
}

void QVLMobileFriends::showMessageToUser(QTMessageType type, QString title, QString message)
{
    if (type == StandardMessage) {
        // The page's function takes the message first and the title second, the reverse of this
        // method. Without a page a standard message is not shown; the other types go to the base
        // class.
        callPage("showAlertWindow", message, title);
        return;
    }
    QT_ClientWindow::showMessageToUser(type, title, message);
}

bool QVLMobileFriends::event(QEvent* e)
{
    // The type number alone decides which class the event is cast to, so whoever posts one of
    // these events must use the class that belongs to its number.
    switch (int(e->type())) {
    case QVLFileTransferErrorEventType: {
        auto* error = static_cast<QVLFileTransferErrorEvent*>(e);
        showMessageToUser(StandardMessage, QStringLiteral("Error at Table %1").arg(error->code()),
                          QStringLiteral("Error with file: %1").arg(error->text));
        return true;
    }
    case QVLFileTransferCompleteEventType: {
        auto* complete = static_cast<QVLFileTransferCompleteEvent*>(e);
        showMessageToUser(StandardMessage, QStringLiteral("File Transfer Complete"),
                          QStringLiteral("File transfer complete for : %1").arg(complete->text));
        return true;
    }
    case QVLShowMessageBoxEventType:
    case QVLShowWhiteMessageEventType: {
        auto* message = static_cast<QVLMessageEvent*>(e);
        showMessageToUser(StandardMessage, message->caption, message->text);
        return true;
    }
    case QVLFlagMessageEventType: {
        // Sent as ErrorMessage, which showMessageToUser() passes to the base class and not to the
        // page's alert window.
        auto* message = static_cast<QVLMessageEvent*>(e);
        showMessageToUser(ErrorMessage, message->caption, message->text);
        return true;
    }
    // Reported as handled with nothing done, so the base class does not see it.
    case QVLStartLobbyEventType:
        return true;
    case QVLCloseProgramEventType:
        StopQVLCommunications();
        close();
        return true;
    default:
        return QT_ClientWindow::event(e);
    }
}

void QVLMobileFriends::Msg_Disconnect(const char* text, const char* caption)
{
    // Turned away before being let in (a server's word, not a lost line): the stored password
    // was refused and is not offered again; the nick stays.
    if (!loggedIn && text)
        settings.setPassword(QString());
    // Cleared only now because the password check above needs the old value. disconnected is what
    // makes a waiting login report loginFailure.
    loggedIn = false;
    disconnected = true;
    const QString t = qvlEventText(text);
    const QString c = qvlEventText(caption);
    // Only a boot caused by a login elsewhere gets the page's bootUser; text with "Invalid" in it
    // does not. The base class handles the disconnect in both cases.
    if (!t.contains(QLatin1String("Invalid")) && t.contains(QLatin1String("Booting")) &&
        c.contains(QLatin1String("This Nick has logged in elsewhere")))
        callPage("bootUser", t, c);
    QT_ClientWindow::Msg_Disconnect(text, caption);
    // Comes last, so a waiting login resumes after the base class has dealt with the disconnect.
    wakeLoginWait();
}

// ---------------------------------------------------------------------------------------------
// Own status and system options

void QVLMobileFriends::setMyStatus(QString text)
{
    if (!friendsComm)
        return;
    // Text that matches none of the names below keeps this value, so a misspelt status hides the
    // member.
    ushort status = CS_APPEAR_OFFLINE;
    if (text == QLatin1String("Online"))
        status = CS_ONLINE;
    else if (text == QLatin1String("Busy"))
        status = CS_BUSY;
    else if (text == QLatin1String("Do Not Disturb"))
        status = CS_DND;
    friendsComm->Snd_SetMyStatus(status);
}

// Sends one option to the server and updates the page. For menuOnlineToFriendsOnly the order is:
// go offline, send the option, take up the old status again.
void QVLMobileFriends::setMySystemOptions(QString key, bool checked)
{
    if (!friendsComm)
        return;
    const SystemOption* option = nullptr;
    for (const SystemOption& o : kSystemOptions) {
        if (key == QLatin1String(o.key)) {
            option = &o;
            break;
        }
    }
    // A key that is not in the table is ignored, and nothing is sent.
    if (!option)
        return;
    // Turns the check mark into the bit. Ticking menuSoundForNewChat gives 0, as its bit means
    // "off"; unticking it gives 0x20000. The bit itself is sent as the mask, so a value of 0 reads
    // as "clear this one".
    const uint32_t value = (option->shownWhenSet ? checked : !checked) ? option->bit : 0;
    const bool restatus = option->bit == kOnlineToFriendsOnly;
    // Read before the member is set offline below, because this is the status to go back to.
    const ConnectionStates before = friendsComm->Get_MyOnlineStatus();
    if (restatus)
        friendsComm->Snd_SetMyStatus(CS_APPEAR_OFFLINE);
    friendsComm->Snd_SystemOptions(option->bit, value);
    // Only this option's bit is replaced: 0x10100 with 0x100 switched off becomes 0x10000.
    systemOptions = (systemOptions & ~option->bit) | value;
    // Handled like a report from the server, so the page follows at once.
    Rcv_SystemOptions(option->bit, systemOptions);
    // The server announces the status again under the new rule.
    if (restatus && friendsComm)
        friendsComm->Snd_SetMyStatus(ushort(before));
}

void QVLMobileFriends::Rcv_SystemOptions(uint32_t mask, uint32_t values)
{
    // The base class takes the report first, because systemOptions is read further down.
    QT_ClientWindow::Rcv_SystemOptions(mask, values);
    if (!qmlRoot)
        return;
    // From the merged word: a report of one bit leaves the others' check marks alone.
    writeSystemOptionProperties(systemOptions);
    friendsModel.groupPopList(friendsList::GroupOrderOptionsChanged);
}

void QVLMobileFriends::writeSystemOptionProperties(uint32_t values)
{
    if (!qmlRoot)
        return;
    // Each row is written, not just a changed one. With values at 0x20000, systemSoundForNewChats
    // becomes false and systemAnnounceFriendOnline, whose bit is clear, becomes true.
    for (const SystemOption& o : kSystemOptions) {
        const bool set = (values & o.bit) != 0;
        qmlRoot->setProperty(o.property, o.shownWhenSet ? set : !set);
    }
}

// ---------------------------------------------------------------------------------------------
// Friend, block and ignore reports

void QVLMobileFriends::Rcv_FriendAdd(uint32_t userId, char* name, char* group, uint16_t status, uint32_t permits,
                                     uint16_t sortOrder, uint16_t icon)
{
    // Name and group are copied into QStrings, so the char pointers are needed only during the
    // call.
    friendsModel.addToFriendsList(reportedPlayer(userId, name, group, status, permits, sortOrder, icon));
}

void QVLMobileFriends::Rcv_FriendBlock(uint32_t userId, char* name, uint16_t status, uint32_t permits,
                                       uint16_t sortOrder, uint16_t icon)
{
    friendsModel.addToBlockedList(reportedPlayer(userId, name, nullptr, status, permits, sortOrder, icon));
}

void QVLMobileFriends::Rcv_FriendIgnore(uint32_t userId, char* name, uint16_t status, uint32_t permits,
                                        uint16_t sortOrder, uint16_t icon)
{
    friendsModel.addToIgnoreList(reportedPlayer(userId, name, nullptr, status, permits, sortOrder, icon));
}

void QVLMobileFriends::Rcv_FriendStatus(uint32_t userId, uint16_t status, int)
{
    // The model is updated first and does not depend on the page, so its list is right even while
    // no page is set.
    friendsModel.updateFriendsStatus(userId, ConnectionStates(quint32(status)));
    if (!qmlRoot)
        return;
    callPage("updatePlayerStatus", QVariant(uint(userId)), QVariant(int(status)));
    // A report on the member's own id also changes the status text on the page. setMyStatus() does
    // not write it, so the text follows what the server reports and not what was asked for.
    if (friendsComm && userId == friendsComm->GetMyId())
        qmlRoot->setProperty("onlineStatus", statusName(status));
}

void QVLMobileFriends::Rcv_FriendResetServer()
{
    // Drops the chats alone; the friend, block and ignore lists are not touched here.
    chatTracker.clearChats();
}

// Gives null for an id without a known name, so callers have to check.
char* QVLMobileFriends::Get_PlayerNickFromId(uint32_t userId)
{
    const QString name = friendsModel.getLobbyPlayerNamebyUserid(userId);
    if (name.isEmpty())
        return nullptr;
    // The returned pointer leads into this member, because a local array would be gone on return.
    // The next successful call overwrites it, so a caller that needs two names must copy the
    // first.
    nickFromId = name.toLocal8Bit();
    return nickFromId.data();
}
