// The lobby window's own login dialog, logout and reconnection. No page reaches them; they keep
// the window's interface whole. Credentials live only in the settings store.
#include "QVLMobileLobby.h"

#include "QVLFriendsFacade.h"
#include "QVLSettings.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>

// Gathers the member's credentials in a modal dialog, hands them to the communications session and
// cuts the menu bar down to a single login entry when a login fails or the session ends. The
// dialog writes only to the settings store, and connectToServer() reads the store again, so the
// store is the one path between asking and connecting. The dialog runs a nested event loop in
// which the window itself can be destroyed, so callers hold a QPointer to the window and touch no
// member once it is null.
bool QVLMobileLobby::getUsernamePassword(bool ignoreAutoLogin)
{
    // The switch is only read here: asking must not turn auto-login on for later runs.
    if (!ignoreAutoLogin && settings.autoLogin())
        return true;

    // Held by QPointer because the dialog is a child of the window: if the window is destroyed
    // during exec(), the dialog goes with it and must not be read or deleted again.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("myDialog"));
    dialog->resize(300, 100);
    dialog->setWindowTitle(QStringLiteral("Login to QuorvelGames"));
    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(QStringLiteral("Login to QuorvelGames"), dialog));
    auto* nickEdit = new QLineEdit(settings.username(), dialog);
    nickEdit->setObjectName(QStringLiteral("username"));
    form->addRow(QStringLiteral("Username"), nickEdit);
    auto* passwordEdit = new QLineEdit(settings.password(), dialog);
    passwordEdit->setObjectName(QStringLiteral("password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    form->addRow(QStringLiteral("Password"), passwordEdit);
    auto* saveBox = new QCheckBox(QStringLiteral("Save Username and Password"), dialog);
    saveBox->setObjectName(QStringLiteral("savePassword"));
    saveBox->setChecked(true);
    form->addRow(saveBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    QPointer<QVLMobileLobby> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return false;
    if (accepted) {
        // The switch first: turning it off clears what was saved before.
        settings.setSaveUserOption(saveBox->isChecked());
        settings.setUsername(nickEdit->text());
        settings.setPassword(passwordEdit->text());
    }
    // The field is emptied on cancel as well as on accept; the store has already taken the text by
    // now.
    passwordEdit->clear();
    delete dialog;
    if (!accepted)
        showMessageToUser(StandardMessage, tr("System Message"), QStringLiteral("User Cancelled Login"));
    return accepted;
}

// The result only says whether the session could be started; the server's own answer arrives later
// through Msg_LobbyInitialized().
bool QVLMobileLobby::connectToServer()
{
    QPointer<QVLMobileLobby> self(this);
    // A cancelled dialog still connects with what the store holds.
    getUsernamePassword(true);
    if (!self)
        return false;
    const QByteArray nick = settings.username().toLocal8Bit();
    QByteArray password = settings.password().toLocal8Bit();
    const QByteArray host = getLobbyServerAddress().toLocal8Bit();
    const bool started =
        InitializeQVLCommunications(nick.constData(), password.constData(), 2, host.constData(), getLobbyServerPort());
    // Overwritten only after the call, which reads this buffer through constData().
    password.fill('\0');
    return started;
}

void QVLMobileLobby::startConnection()
{
    Initialize();
    connectToServer();
}

// When this returns false and the window still exists, the menu bar holds only the login entry,
// whether the dialog was cancelled or the connection did not start.
bool QVLMobileLobby::relogin()
{
    QPointer<QVLMobileLobby> self(this);
    if (!getUsernamePassword(true)) {
        if (self)
            showLoginMenuOnly();
        return false;
    }
    if (!self)
        return false;
    if (connectToServer()) {
        loggedIn = true;
        return true;
    }
    if (!self)
        return false;
    loggedIn = false;
    showLoginMenuOnly();
    updateMenuButtons();
    return false;
}

void QVLMobileLobby::logout()
{
    loggedIn = false;
    updateMenuButtons();
    chatTracker.clearChats();
    StopQVLCommunications();
    showLoginMenuOnly();
    settings.saveMainWindowSettings(QStringLiteral("LobbyWindow"), geometry().size(), pos());
}

// Changes only the store: a running session is not restarted, and the new values count from the
// next connection.
void QVLMobileLobby::updateCredentials(QString uname, QString pword)
{
    settings.setUsername(uname);
    settings.setPassword(pword);
}

void QVLMobileLobby::startFriends()
{
    if (mobileFriends)
        mobileFriends->loginToFriendsServer();
}

void QVLMobileLobby::stopandclose()
{
    StopQVLCommunications();
    close();
}

// clearMenuBar() has to come first, since it nulls loginAction, which is assigned afresh below.
void QVLMobileLobby::showLoginMenuOnly()
{
    clearMenuBar();
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Friends"));
    loginAction = menu->addAction(QStringLiteral("&Login"));
    connect(loginAction, &QAction::triggered, this, &QVLMobileLobby::relogin);
}

void QVLMobileLobby::clearMenuBar()
{
    // QMenuBar::clear() takes the entries off the bar but does not delete the menus, which stay
    // children of the bar; the loop disposes of them.
    menuBar()->clear();
    // The menus may be running the action that brought us here: they go once it has returned.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        menu->deleteLater();
    // An action made through menu->addAction() dies with its menu, so the pointers are dropped
    // now, before the deferred deletion could leave them dangling.
    whereIsAction = removeFriendAction = logoutAction = loginAction = nullptr;
    sortAscendingAction = sortDescendingAction = autoSortAction = nullptr;
    for (QAction*& a : statusActions)
        a = nullptr;
    for (QAction*& a : optionActions)
        a = nullptr;
}
