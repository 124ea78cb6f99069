// Which menu entries the member sees and which are checked, by the permission words; the menu
// actions that need no typed input.
#include "QVLTableIndex.h"

#include "ChatCommandRights.h"
#include "QVLFriendsFacade.h"
#include "QVLMobileLobby.h"
#include "QVL_FriendsComm.h"
#include "QVL_LobbyComm.h"

namespace
{

// Decides from the lobby and friends permission words which menu entries show, reports which are
// checked, and carries out the entries that need no typed text. Visibility comes from a table of
// id ranges, while check marks come from the local system options, the lobby type, the moderated
// flag and the table's gag flag. Changing a system option sends it to the lobby and updates the
// local copy at once, so the marks follow without waiting for a reply. Sorting and grouping
// entries also rebuild the population list.
enum class Word { Lobby, Friends };

// Menu ids first..last are visible when the word has every bit of `all` and, if `any` is not 0,
// one of `any`. Ids no row names are always visible.
struct Visibility {
    int first;
    int last;
    Word word;
    // A value of 0 asks for nothing and is met by every word, even 0.
    uint all;
    uint any;
};

// The first row that covers an id decides, so order matters where ranges overlap: 27 has its own
// row, needing 0x2000, and must stay ahead of 25 to 35, which would demand 0x10000000.
const Visibility kVisibility[] = {
    {8, 11, Word::Lobby, 0x1000, 0},         {19, 19, Word::Lobby, 0x1000, 0},     {12, 13, Word::Lobby, 0x800, 0},
    {14, 14, Word::Lobby, 0x400, 0},         {16, 16, Word::Lobby, 0x400, 0},      {15, 15, Word::Lobby, 0x200000, 0},
    {17, 18, Word::Lobby, 0x8000, 0},        {101, 101, Word::Lobby, 0x8000, 0},   {20, 20, Word::Lobby, 0x2000, 0},
    {27, 27, Word::Lobby, 0x2000, 0},        {21, 21, Word::Lobby, 0, 0x10120000}, {38, 38, Word::Lobby, 0, 0x10120000},
    {22, 24, Word::Lobby, 0, 0x10100000},    {39, 41, Word::Lobby, 0, 0x10100000}, {25, 35, Word::Lobby, 0x10000000, 0},
    {42, 43, Word::Lobby, 0x10000000, 0},    {67, 75, Word::Lobby, 0x10000000, 0}, {79, 87, Word::Lobby, 0x10000000, 0},
    {89, 89, Word::Lobby, 0x10000000, 0},    {36, 36, Word::Lobby, 0, 0x12000},    {44, 44, Word::Lobby, 0, 0x12000},
    {37, 37, Word::Lobby, 0x10000, 0},       {45, 45, Word::Lobby, 0x40000, 0},    {46, 46, Word::Lobby, 0x4000000, 0},
    {47, 47, Word::Lobby, 0x4000, 0},        {48, 55, Word::Lobby, 0, 0x12800000}, {58, 66, Word::Lobby, 0, 0x12800000},
    {56, 57, Word::Lobby, 0, 0x10800000},    {76, 76, Word::Lobby, 0, 0x11000000}, {77, 78, Word::Lobby, 0, 0x10040000},
    {88, 88, Word::Lobby, 0x400000, 0},      {91, 91, Word::Lobby, 0x40000000, 0}, {102, 102, Word::Friends, 0x100, 0},
    {103, 103, Word::Friends, 0x8000000, 0},
};

// System option bits.
constexpr uint kTableSoundsOff = 0x00000001;
// Like the bit above, this one means "off", so the menu check is its opposite.
constexpr uint kGameSoundsOff = 0x00000002;
constexpr uint kAnnounceResults = 0x10000000;
constexpr uint kSortByRatings = 0x20000000;
constexpr uint kSortByRanking = 0x40000000;
// This and the next constant are bits of the lobby type, not of the system options; do not pass
// them to changeSystemOption.
constexpr uint kModeratedRoom = 0x200;
constexpr uint kGroupedByPlaying = 0x10;

} // namespace

// Without a lobby the word is 0, which hides each entry whose row asks for a lobby bit.
uint QVLTableIndex::lobbyPermits() const
{
    return mobileLobby ? mobileLobby->getMyPermits() : 0;
}

// Gives 0 until a friends connection exists, so entries 102 and 103 stay hidden until then.
uint QVLTableIndex::friendsPermits() const
{
    const QVL_FriendsComm* comm = mobileFriends ? mobileFriends->friendsConnection() : nullptr;
    return comm ? comm->Get_Permissions() : 0;
}

// The bits are kept, but a word with the top bit set comes out negative; test it with masks, not
// by comparing size.
int QVLTableIndex::getMyPermits() const
{
    return int(lobbyPermits());
}

// Entries 4 to 7 follow the rights of the matching chat command. None of the ids ruled on here has
// a row in kVisibility, so isMenuVisible answers true for them and the refusal has to come from
// this function.
bool QVLTableIndex::hasValidRights(int mAction) const
{
    switch (mAction) {
    case 4:
        return lobbyChat.hasValidRights(QStringLiteral("/whereis"));
    case 5:
        return lobbyChat.hasValidRights(QStringLiteral("/results"));
    case 6:
        return lobbyChat.hasValidRights(QStringLiteral("/ratings"));
    case 7:
        return lobbyChat.hasValidRights(QStringLiteral("/setmyicon"));
    case 93:
    case 94:
    case 95:
    case 96:
        return lobbyPermits() & 0x80;
    case 97:
    case 98:
        return false;
    default:
        return true;
    }
}

bool QVLTableIndex::isMenuVisible(int mAction) const
{
    for (const Visibility& v : kVisibility) {
        if (mAction < v.first || mAction > v.last)
            continue;
        const uint word = v.word == Word::Friends ? friendsPermits() : lobbyPermits();
        // With 0x20000 alone in the word, entry 21 shows because its `any` mask 0x10120000
        // contains that bit, while entry 22 with 0x10100000 stays hidden.
        return (word & v.all) == v.all && (!v.any || (word & v.any));
    }
    return true;
}

// No entry is ever greyed out by this class; restrictions work through isMenuVisible and
// hasValidRights.
bool QVLTableIndex::isMenuEnabled(int) const
{
    return true;
}

bool QVLTableIndex::isMenuChecked(int mAction, int TableNum) const
{
    const uint options = mobileLobby ? mobileLobby->systemOptions : 0;
    switch (mAction) {
    // Reads the local flag, not the 0x200 bit of the lobby type, so the mark changes as soon as
    // the flag is set.
    case 88:
        return pop.moderated;
    case 93:
        return options & kSortByRatings;
    case 94:
        return options & kSortByRanking;
    case 95:
        return mobileLobby && (mobileLobby->lobbyType() & kGroupedByPlaying);
    case 96:
        return options & kAnnounceResults;
    case 99:
        return !(options & kGameSoundsOff);
    case 100:
        return !(options & kTableSoundsOff);
    case 101: {
        // Other entries have no use for a table number, so it is range-checked before the lookup;
        // out of range means unchecked.
        const Table* t = TableNum >= 1 && TableNum <= kTableCount ? table(TableNum) : nullptr;
        return t && t->gagged;
    }
    default:
        return false;
    }
}

// The mask names the bits to change and value holds their new state. With options 0x40000001, mask
// and value 0x20000000 give 0x60000001. The local copy changes even when there is no connection to
// send on.
void QVLTableIndex::changeSystemOption(uint mask, uint value)
{
    if (QVL_LobbyComm* comm = lobbyConnection())
        comm->Snd_SystemOptions(mask, value);
    if (mobileLobby)
        mobileLobby->systemOptions = (mobileLobby->systemOptions & ~mask) | (value & mask);
}

void QVLTableIndex::setMenuChecked(int mAction, bool val, int TableNum)
{
    QVL_LobbyComm* comm = lobbyConnection();
    const uint type = mobileLobby ? mobileLobby->lobbyType() : 0;
    // A new sort order takes effect when the list is rebuilt, so this runs after currentSortOrder
    // is set and keeps the grouping in use.
    const auto regroup = [this] { pop.groupPopList(populationList::groupOrder(pop.currentGroupOrder)); };
    switch (mAction) {
    case 88:
        // The whole type word is sent, so the other bits are carried over and 0x200 alone is
        // switched.
        if (comm)
            comm->SetLobbyType(val ? (type | kModeratedRoom) : (type & ~kModeratedRoom));
        pop.moderated = val;
        if (val)
            pop.groupPopList(populationList::GroupByModeration);
        else
            pop.groupPopList((type & kGroupedByPlaying) ? populationList::GroupByPlaying
                                                        : populationList::GroupByFriends);
        break;
    case 93:
        if (val) {
            // Sorting by ratings and by ranking exclude each other. The other bit is cleared
            // first, otherwise both entries would show as checked.
            changeSystemOption(kSortByRanking, 0);
            changeSystemOption(kSortByRatings, kSortByRatings);
            if (mobileLobby)
                mobileLobby->setSortMethod(1);
            pop.currentSortOrder = populationList::SortByRating;
        } else {
            changeSystemOption(kSortByRatings, 0);
            pop.currentSortOrder = populationList::SortByWeight;
        }
        regroup();
        break;
    case 94:
        if (val) {
            changeSystemOption(kSortByRatings, 0);
            changeSystemOption(kSortByRanking, kSortByRanking);
            if (mobileLobby)
                mobileLobby->setSortMethod(2);
            pop.currentSortOrder = populationList::SortByRanking;
        } else {
            changeSystemOption(kSortByRanking, 0);
            pop.currentSortOrder = populationList::SortByWeight;
        }
        regroup();
        break;
    case 95:
        pop.groupPopList(val ? populationList::GroupByPlaying : populationList::GroupByFriends);
        break;
    case 96:
        changeSystemOption(kAnnounceResults, val ? kAnnounceResults : 0);
        break;
    case 99:
        // Checked means sounds on, so true clears the "off" bit and false sets it.
        changeSystemOption(kGameSoundsOff, val ? 0 : kGameSoundsOff);
        break;
    case 100:
        changeSystemOption(kTableSoundsOff, val ? 0 : kTableSoundsOff);
        break;
    case 101:
        // This just sends the request. The mark reads the table's gag flag, which setTableGag
        // writes, so it does not change here.
        if (comm)
            comm->Snd_GagTable(uint(TableNum), val ? 1 : 0);
        break;
    default:
        break;
    }
}

void QVLTableIndex::handleMenu(int mAction, QString)
{
    // This entry and 91 come before the connection check because the functions they call make
    // their own checks. Ids without a case below do nothing.
    if (mAction == 88) {
        toggleModeratedView();
        return;
    }
    if (mAction == 91) {
        toggleVisibility();
        return;
    }
    QVL_LobbyComm* comm = lobbyConnection();
    if (!comm)
        return;
    switch (mAction) {
    case 5:
        comm->Snd_RequestResults();
        break;
    case 13:
        comm->UnSetGreet();
        break;
    case 14:
        comm->Snd_TimeStamp();
        break;
    case 16:
        comm->ClearChat();
        break;
    case 17:
        comm->SilenceRoom();
        break;
    case 18:
        comm->UnSilenceRoom();
        break;
    case 78:
        comm->Snd_Ask4EventIconCount();
        break;
    case 80:
        comm->Snd_Ask2RestoreAllIcons(0);
        break;
    case 83:
        comm->Snd_Ask2RestoreFlags();
        break;
    case 89:
        comm->Snd_ReInitializeLobby();
        toggleVisibility();
        break;
    default:
        break;
    }
}

// Entry 88's visibility rule doubles as the permission check, so requests from chat are held to it
// too. Without a lobby the permission word is 0 and nothing happens.
void QVLTableIndex::toggleModeratedView()
{
    if (!isMenuVisible(88))
        return;
    const uint type = mobileLobby ? mobileLobby->lobbyType() : 0;
    if (pop.moderated) {
        pop.moderated = false;
        // Leaving moderation returns to the room's own grouping: type 0x210 has bit 0x10, so the
        // list groups by playing; 0x200 alone groups by friends.
        pop.groupPopList((type & kGroupedByPlaying) ? populationList::GroupByPlaying : populationList::GroupByFriends);
        // Sets the same flag and grouping again, and is also the step that sends the new room type
        // to the lobby.
        setMenuChecked(88, false);
    } else {
        pop.moderated = true;
        pop.groupPopList(populationList::GroupByModeration);
        setMenuChecked(88, true);
    }
}

void QVLTableIndex::setupFriendsMenu(int menuType)
{
    // The menu takes one delimited string with its title first, so entries a and b become
    // "Friends|a|b". An empty list leaves the menu as it was.
    const QString list = pop.retrieveDelimitedFriendsList(QStringLiteral("|"), menuType);
    if (!list.isEmpty())
        friendsMenu.setupFriendsMenu(QStringLiteral("Friends|") + list);
}
