/*
 * Decides whether a member may use a chat command by finding its row in a fixed table and testing
 * one permission word against that row's bits. The room's and the table's chat lists both ask
 * through ChatCommandRights::allowed and differ in whose word rules "/whereis". A missing window
 * or connection counts as a word of 0, which leaves just the commands that ask for no bits.
 */
#include "ChatCommandRights.h"

#include "QVLFriendsFacade.h"
#include "QVLMobileLobby.h"
#include "QVL_FriendsComm.h"
#include "lobbyChatList.h"
#include "tableChatList.h"

namespace
{

enum class Word { Lobby, Where };

// A command is allowed when the word has every bit of `all` and, if `any` is not 0, one of `any`,
// and none of `none`.
struct Rule {
    const char* command;
    Word word;
    uint all;
    uint any;
    uint none;
};

// With `all` 0x2000 and `any` 0x10120000, "/gag60" refuses the word 0x2000 but accepts 0x22000;
// "/gagday" refuses 0x22000 too, because its `any` leaves out 0x20000. A row of three zeros passes
// for every word, 0 included.
const Rule kRules[] = {
    {"/friend", Word::Lobby, 0, 0, 0},
    {"/nofriend", Word::Lobby, 0, 0, 0},
    {"/block", Word::Lobby, 0, 0, 0},
    {"/unblock", Word::Lobby, 0, 0, 0},
    {"/ignore", Word::Lobby, 0, 0, 0},
    {"/unignore", Word::Lobby, 0, 0, 0},
    {"/flag", Word::Lobby, 0x1000, 0, 0},
    {"/greet", Word::Lobby, 0x800, 0, 0},
    {"/ungreet", Word::Lobby, 0x800, 0, 0},
    {"/setmyicon", Word::Lobby, 0x40, 0, 0x400},
    {"/timestamp", Word::Lobby, 0x400, 0, 0},
    {"/clearchat", Word::Lobby, 0x400, 0, 0},
    {"/tarquel", Word::Lobby, 0x200000, 0, 0},
    {"/silence", Word::Lobby, 0x8000, 0, 0},
    {"/unsilence", Word::Lobby, 0x8000, 0, 0},
    {"/gag5", Word::Lobby, 0x2000, 0, 0},
    {"/ungag", Word::Lobby, 0x2000, 0, 0},
    {"/gag60", Word::Lobby, 0x2000, 0x10120000, 0},
    {"/gagday", Word::Lobby, 0x2000, 0x10100000, 0},
    {"/gagforever", Word::Lobby, 0x2000 | 0x10000000, 0, 0},
    {"/qvrgag", Word::Lobby, 0x10000000, 0, 0},
    {"/qvrgagday", Word::Lobby, 0x10000000, 0, 0},
    {"/qvrgagforever", Word::Lobby, 0x10000000, 0, 0},
    {"/boot", Word::Lobby, 0, 0x12000, 0},
    {"/unboot", Word::Lobby, 0, 0x12000, 0},
    {"/boot5", Word::Lobby, 0x10000, 0, 0},
    {"/boot60", Word::Lobby, 0x10000, 0x10120000, 0},
    {"/bootday", Word::Lobby, 0x10000, 0x10100000, 0},
    {"/bootforever", Word::Lobby, 0x10000 | 0x10000000, 0, 0},
    {"/eventicon", Word::Lobby, 0, 0x12040000, 0},
    {"/badnick", Word::Lobby, 0, 0x12040000, 0},
    {"/seteventflag", Word::Lobby, 0x1000000, 0, 0},
    {"/getip", Word::Lobby, 0x4000000, 0, 0},
    {"/getping", Word::Lobby, 0x4000, 0, 0},
    {"/enter", Word::Lobby, 0x40000000, 0, 0},
    {"/exit", Word::Lobby, 0x40000000, 0, 0},
    {"/reinitialize", Word::Lobby, 0x10000000, 0, 0},
    {"/setplayerlevel", Word::Lobby, 0x10000000, 0, 0},
    {"/getplayerlevel", Word::Lobby, 0x10000000, 0, 0},
    {"/setmaxfriends", Word::Lobby, 0x10000000, 0, 0},
    {"/getmaxfriends", Word::Lobby, 0x10000000, 0, 0},
    {"/promote", Word::Lobby, 0, 0x12000000, 0},
    // The pages ask with the trailing blank.
    {"/setwinner ", Word::Lobby, 0, 0x12000000, 0},
    {"/setmoderate", Word::Lobby, 0x400000, 0, 0},
    {"/results", Word::Lobby, 0x80, 0, 0},
    {"/ratings", Word::Lobby, 0x80, 0, 0},
    {"/whereis", Word::Where, 0x80, 0, 0},
};

uint friendsWord(const QVLFriendsFacade* friends)
{
    const QVL_FriendsComm* comm = friends ? friends->friendsConnection() : nullptr;
    return comm ? comm->Get_Permissions() : 0;
}

} // namespace

bool ChatCommandRights::allowed(const QString& command, uint lobbyPermits, uint friendsPermits, bool whereisByFriends)
{
    for (const Rule& r : kRules) {
        // The match is exact in case and blanks: "/setwinner" without its trailing blank finds no
        // row and is refused after the loop.
        if (command != QLatin1String(r.command))
            continue;
        const uint word = (r.word == Word::Where && whereisByFriends) ? friendsPermits : lobbyPermits;
        // Without the !r.any test, a rule whose `any` is 0 would fail for every word. For
        // "/setmyicon" the word 0x40 passes, while 0x440 is refused because it also has 0x400 from
        // `none`.
        return (word & r.all) == r.all && (!r.any || (word & r.any)) && !(word & r.none);
    }
    return false;
}

// Without a friends connection "/whereis" is refused here, even when the lobby word has 0x80.
bool lobbyChatList::hasValidRights(QString command) const
{
    const uint permits = lobbyWindow ? lobbyWindow->getMyPermits() : 0;
    return ChatCommandRights::allowed(command, permits, friendsWord(friendsWindow), true);
}

bool tableChatList::hasValidRights(QString command) const
{
    const uint permits = lobbyWindow ? lobbyWindow->getMyPermits() : 0;
    // The friends word of 0 goes unread: false makes the lobby word decide "/whereis" as well.
    return ChatCommandRights::allowed(command, permits, 0, false);
}
