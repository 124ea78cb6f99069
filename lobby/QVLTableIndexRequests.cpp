// The numbered friend, moderation and room requests that menus, friends lists and chat commands make.
#include "QVLTableIndex.h"

#include "ChatTracker.h"
#include "QVLFriendsFacade.h"
#include "QVLMobileLobby.h"
#include "QVL_FriendsComm.h"
#include "QVL_LobbyComm.h"

#include <vector>

namespace
{

// Durations of gags (requests 15-22, 23-30) and boots (31-39), in seconds.
const unsigned int kGagSeconds[] = {300, 3600, 86400, 259200, 604800, 2592000, 0xFFFFFFFEu, 0xFFFFFFFFu};
// The extra 0 in front shifts this list by one against kGagSeconds: request 33 reads index 2, 3600
// seconds, while the same time as a gag is request 16, index 1.
const unsigned int kBootSeconds[] = {0, 300, 3600, 86400, 259200, 604800, 2592000, 0xFFFFFFFEu, 0xFFFFFFFFu};

// Requests 43-49, sent exactly so.
const char* const kWinnerTypes[] = {"CrewVPlayer", "TOC", "BlueTOC", "1stPlace", "VelmorLights", "QVLTOC", "Trivia"};
// Requests 51-69; 52 carries the icon number.
const char* const kRanks[] = {"Player",          "Premium %1", "Triva",      "Greeter1", "Greeter2",
                              "Trainee",         "Host",       "Director",   "TourDir",  "LadderAdmin",
                              "LadderHeadAdmin", "Liasion",    "JrGameLead", "GameLead", "SrGameLead",
                              "Helper",          "Helper2",    "Engineer",   "Engineer2"};

// Text that is not a number or does not fit gives 0, so "40000" becomes 0 and cannot be told from
// a typed "0".
short toShort16(const QString& s)
{
    bool ok = false;
    const short n = s.toShort(&ok);
    return ok ? n : 0;
}

// Accepts 0 to 65535: "40000" passes here, while "-1" and "65536" give 0.
unsigned short toUShort16(const QString& s)
{
    bool ok = false;
    const unsigned short n = s.toUShort(&ok);
    return ok ? n : 0;
}

} // namespace

// The chat object and this class must hold the same pointer, so both are set together. Null is
// accepted: requestFriendAction then treats the friends connection as absent.
void QVLTableIndex::connectFriendsList(QVLFriendsFacade* friends)
{
    mobileFriends = friends;
    lobbyChat.friendsWindow = friends;
}

// Works in three stages: requests 0 to 6 from source 1 go to the friends connection, a few numbers
// are handled without the lobby connection, and the rest need it. What pName and pGroup carry
// depends on the number; request 80, for example, takes an icon in pName, not a player. Chat
// commands arrive from preProcessChat with source 0.
void QVLTableIndex::requestFriendAction(QString pName, QString pGroup, int requestType, int sourceType)
{
    if (requestType < 0 || requestType > 95)
        return;
    QVL_LobbyComm* lobby = lobbyConnection();
    QVL_FriendsComm* friends = mobileFriends ? mobileFriends->friendsConnection() : nullptr;
    // These arrays own the bytes behind the raw pointers n and g used further down, so they must
    // stay alive and unchanged until the last send.
    QByteArray name = pName.toUtf8();
    QByteArray group = pGroup.toUtf8();
    // Without a lobby there are no icon macros and the result is 0. Requests 70 and 80 send
    // nothing for a number below 1; request 52 puts the number into the rank text unchecked.
    const auto iconIndex = [this](const QString& s) {
        return mobileLobby ? ChatTracker::returnEmotIndex(s, mobileLobby->iconMacros) : 0;
    };
    // Players the population does not know get no request (there is nobody to address).
    const auto populationId = [this](const QString& s, quint32* id) {
        // The test is made on the long value, before narrowing: -1 is stored in id as 0xFFFFFFFF,
        // so id may be used only when the result is true.
        const long found = pop.getLobbyUseridByPlayerName(s);
        *id = quint32(found);
        return found != -1;
    };
    // Likewise a name that is on none of the friends lists.
    const auto friendsListId = [this](const QString& s, quint32* id) {
        const long found = mobileFriends ? mobileFriends->getLobbyUseridByPlayerName(s) : -1;
        *id = quint32(found);
        return found != -1;
    };

    // There is no falling back to the lobby: without a friends connection the request is dropped.
    // Source 1 with a number above 6 continues below like any other source.
    if (sourceType == 1 && requestType <= 6) {
        if (!friends)
            return;
        quint32 listed = 0;
        // Removing, unblocking and unignoring need an entry that is already listed and are sent by
        // id. The others send the name as given, so they also work for a player on no list.
        switch (requestType) {
        case 0:
            if (friendsListId(pName, &listed))
                friends->Snd_Ask2RemoveFriendId(listed);
            break;
        case 1:
            friends->Snd_Ask2Block(name.constData());
            break;
        case 2:
            friends->Snd_Ask2Ignore(name.constData());
            break;
        case 3:
            friends->Snd_Ask2AddFriend(name.constData(), group.constData());
            break;
        case 4:
            if (friendsListId(pName, &listed))
                friends->Snd_Ask2UnBlockId(listed);
            break;
        case 5:
            if (friendsListId(pName, &listed))
                friends->Snd_Ask2UnIgnoreId(listed);
            break;
        case 6:
            friends->Snd_AskWhereIs(name.constData());
            break;
        }
        return;
    }

    // These stand before the lobby check because none of them uses the lobby pointer here. The
    // functions called for 85 and 90 do their own checks.
    switch (requestType) {
    case 91: {
        if (!friends || !mobileFriends)
            return;
        std::vector<unsigned int> ids;
        for (uint id : mobileFriends->getGroupList(pName))
            if (id != 0) // 0 ends the list
                ids.push_back(id);
        // The receiver gets no length, so the closing 0 is required. Ids 12, 0, 34 go out as 12,
        // 34, 0, and an empty group goes out as a single 0.
        ids.push_back(0);
        friends->Snd_Ask2DeleteList(ids.data());
        return;
    }
    case 92:
        if (friends && !pName.isEmpty())
            friends->Snd_Ask2Talk2Nick(pName.toLocal8Bit().constData());
        return;
    case 93:
        if (mobileFriends)
            mobileFriends->requestBroadcastToAllFriends();
        return;
    case 94:
        if (mobileFriends)
            mobileFriends->requestBroadcastToAGroup(pName);
        return;
    case 95:
        if (mobileFriends)
            mobileFriends->requestBroadcastToEveryone();
        return;
    // Menu entry 88 switches the moderated view, and toggleModeratedView tests the permission for
    // it.
    case 85:
        handleMenu(88);
        return;
    case 90:
        toggleVisibility();
        return;
    default:
        break;
    }

    if (!lobby)
        return;
    char* n = name.data();
    char* g = group.data();
    quint32 id = 0;
    // The range test keeps the index inside the table: request 17 gives index 2, 86400 seconds. A
    // new duration needs both a table entry and a wider range, and the numbers after it are
    // already taken.
    if (requestType >= 15 && requestType <= 22) {
        lobby->GagUser(n, g, kGagSeconds[requestType - 15]);
    } else if (requestType >= 23 && requestType <= 30) {
        lobby->FriendsGagUser(n, g, kGagSeconds[requestType - 23]);
    } else if (requestType >= 31 && requestType <= 39) {
        lobby->BootUser(n, g, kBootSeconds[requestType - 31]);
    } else if (requestType >= 43 && requestType <= 49) {
        // The order of kWinnerTypes must follow the request numbers used by the chat keywords:
        // "toc" gives 44, so index 1, "TOC". The byte array supplies a writable copy of the
        // constant.
        QByteArray type(kWinnerTypes[requestType - 43]);
        lobby->Snd_Ask2SetWinnerType(n, type.data());
    } else if (requestType >= 51 && requestType <= 69) {
        QString rank = QString::fromLatin1(kRanks[requestType - 51]);
        // Request 52 is the one rank with a placeholder: icon number 7 gives "Premium 7".
        // preProcessChat has already removed "premium " from the text, which leaves the icon for
        // the lookup.
        if (requestType == 52)
            rank = rank.arg(iconIndex(pGroup));
        QByteArray text = rank.toUtf8();
        lobby->Snd_Ask2Promote(n, text.data());
    } else {
        switch (requestType) {
        // Requests 0 to 6 repeat the friends list actions over the lobby connection, this time by
        // name throughout, so no list lookup is needed.
        case 0:
            lobby->Snd_Ask2RemoveFriend(n);
            break;
        case 1:
            lobby->Snd_Ask2Block(n);
            break;
        case 2:
            lobby->Snd_Ask2Ignore(n);
            break;
        case 3:
            lobby->Snd_Ask2AddFriend(n, g);
            break;
        case 4:
            lobby->Snd_Ask2UnBlock(n);
            break;
        case 5:
            lobby->Snd_Ask2UnIgnore(n);
            break;
        case 6:
            lobby->Snd_AskWhereIs(n);
            break;
        case 7:
            lobby->Snd_AskRatings(n);
            break;
        case 8:
            if (populationId(pName, &id))
                lobby->Snd_FlagMessage(id, g);
            break;
        case 9:
            lobby->Snd_RoomMessage(n);
            break;
        case 10:
            lobby->Snd_PlayerMessage(n, 1);
            break;
        case 11:
            lobby->Snd_PlayerMessage(n, 0);
            break;
        case 12:
            lobby->SetGreet(n);
            break;
        case 14:
            lobby->TarquelSpeak(n, 0x80FF0000u);
            break;
        case 40:
            lobby->Snd_Ask2BanNick(n, g);
            break;
        case 41:
            if (populationId(pName, &id))
                lobby->Snd_GetIpAddy(id);
            break;
        case 42:
            if (populationId(pName, &id))
                lobby->Snd_GetPing(id);
            break;
        // The rank is sent as the caller wrote it, whereas 51 to 69 take a fixed spelling from
        // kRanks.
        case 50:
            lobby->Snd_Ask2Promote(n, g);
            break;
        case 70: {
            const int icon = iconIndex(pGroup);
            if (icon >= 1)
                lobby->Snd_Ask2SetPlayerLevel(n, -1, 0xFFFF, ushort(icon), 0xFFFF);
            break;
        }
        case 71:
            lobby->Snd_Ask2SetEventFlag(n, toUShort16(pGroup));
            break;
        case 72:
            lobby->Snd_Ask2SetEventIcon(n, toUShort16(pGroup));
            break;
        // The number comes in the name argument. Anything unreadable becomes 0, the same value
        // that menu entry 80 sends.
        case 73:
            lobby->Snd_Ask2RestoreAllIcons(toShort16(pName));
            break;
        case 74:
            lobby->Snd_Ask2RestoreBefore(n);
            break;
        case 75:
            lobby->Snd_Ask2RestoreSince(n);
            break;
        case 76:
            lobby->Snd_Ask2SetPlayerLevel(n, toShort16(pGroup), 20, 0, 0);
            break;
        case 77:
            lobby->Snd_GetPlayerLevel(n);
            break;
        // Going through int keeps the sign, so "-1" is sent as 0xFFFFFFFF; text that is not a
        // number is sent as 0.
        case 78:
            lobby->Snd_SetMaxFriends(n, uint(int(toShort16(pGroup))));
            break;
        case 79:
            lobby->Snd_GetMaxFriends(n);
            break;
        // The member sets an icon on their own nick, which comes from the connection and may be
        // null. An unknown icon sends nothing; for the chat command sendEnteredChat then shows the
        // error box.
        case 80: {
            const int icon = iconIndex(pName);
            if (icon >= 1 && lobby->Get_MyNick())
                lobby->Snd_Ask2SetPlayerLevel(lobby->Get_MyNick(), -1, 0xFFFF, ushort(icon), 0xFFFF);
            break;
        }
        case 81:
            lobby->ClearChat();
            break;
        // The same pair of calls, in the same order, serves menu entry 89; keep the two in step.
        case 82:
            lobby->Snd_ReInitializeLobby();
            toggleVisibility();
            break;
        case 83:
            lobby->Snd_Ask2RestoreFlags();
            break;
        case 84:
            lobby->Snd_RequestResults();
            break;
        case 86:
            lobby->SilenceRoom();
            break;
        case 87:
            lobby->Snd_TimeStamp();
            break;
        case 88:
            lobby->UnSetGreet();
            break;
        case 89:
            lobby->UnSilenceRoom();
            break;
        default:
            break; // 13: no request
        }
    }
}

// Keeps no state of its own: the direction is worked out on each call from the permission word in
// force, while the right to switch comes from the granted word.
void QVLTableIndex::toggleVisibility()
{
    QVL_LobbyComm* comm = lobbyConnection();
    // Only a member granted unseen entry may switch; for anyone else "/exit" would take away chat
    // and table play.
    if (!comm || !(comm->Get_GrantedPermissions() & 0x40000000u))
        return;
    // Both bits are tested together. 0x40000000 set with 0x8 clear enters with 0 and restores the
    // permissions; 0x40000008, or a word with neither bit, enters with 1 and restricts them.
    if ((comm->Get_Permissions() & 0x40000008u) == 0x40000000u) {
        comm->Snd_Ask2EnterRoom(0);
        comm->RestoreOriginalPermissions();
    } else {
        comm->Snd_Ask2EnterRoom(1);
        comm->RestrictInvisiblePermissions();
    }
}
