/*
 * Passes session calls on to mobileLobby, which may be null. Without it the bool calls report
 * false, except that logoutLobby reports true either way, and the void calls send nothing.
 */
#include "QVLTableIndex.h"

#include "QVLMobileLobby.h"
#include "QVLSettings.h"

bool QVLTableIndex::loginToLobby(QString roomParams)
{
    return mobileLobby && mobileLobby->loginToLobby(roomParams);
}

void QVLTableIndex::stopQVLCommunications()
{
    // Done before the null test, so the chat is reset even when there is no lobby.
    lobbyChat.reset();
    if (!mobileLobby)
        return;
    // Lowered first, so that code run by the stop already finds the lobby uninitialized.
    mobileLobby->lobbyInitialized = false;
    mobileLobby->StopQVLCommunications();
}

void QVLTableIndex::closeDownLobby()
{
    if (mobileLobby)
        mobileLobby->closeDownLobby();
}

QString QVLTableIndex::returnUsername() const
{
    return settings.username();
}

bool QVLTableIndex::isLoggedIn() const
{
    return mobileLobby && mobileLobby->loggedIn;
}

bool QVLTableIndex::logoutLobby()
{
    if (mobileLobby)
        mobileLobby->logout();
    return true;
}

void QVLTableIndex::startConnection()
{
    if (mobileLobby)
        mobileLobby->startConnection();
}

bool QVLTableIndex::getUsernamePassword(bool ignoreAutoLogin)
{
    return mobileLobby && mobileLobby->getUsernamePassword(ignoreAutoLogin);
}

void QVLTableIndex::updateCredentials(QString uname, QString pword)
{
    if (mobileLobby)
        mobileLobby->updateCredentials(uname, pword);
}
