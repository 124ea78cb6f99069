/*
 * Runs one game room for logged-in members: who has entered, who sits or watches at which table,
 * what is said, and which unfinished matches can be taken up again. OnCommand is the way in; until
 * Enter has set entered, it drops everything but the two enter commands. A handler reads the
 * command, checks permission, table and position, then asks Relays before most relayed lines,
 * changes state and sends through ToRoom, ToTable or Send. PositionOf is the shared test of who
 * belongs to a table, and sender ids come from the Member, not from the packet. OnLeave undoes
 * seats and presence when a member goes.
 */
#include "LocalLobbyServer.h"

#include "LocalMatchStore.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"

#include <QRandomGenerator>

namespace
{
// Permission bits: 0x1 the basics, 0x2/0x4 play and start, 0x8 chat, 0x10 friend relays, 0x80 where-is.
constexpr uint32_t kMemberBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x80;
// Moderation: clear chat and time stamp, greet, flags, gag, ping, silence, boot, longer gags and boots,
// icons and bans, persona, lobby type, event flags, promotion, addresses.
constexpr uint32_t kStaffBits = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                                0x100000 | 0x200000 | 0x400000 | 0x1000000 | 0x2000000 | 0x4000000;
constexpr int kIdleMinutes = 120;
// The server's own chat lines: its persona, bold blue, its picture.
const char* const kServerNick = "Tarquel";
constexpr uint32_t kServerFont = 0x80FF0000u;
constexpr uint16_t kServerIcon = 296;
constexpr uint16_t kMaxRandomNumbers = 64;
const char* const kGameFile = "backgammon.dat";
// What a relayed line costs besides its text: the sender's nick and the packet around them.
constexpr int64_t kRelayOverhead = 64;

// Copies the ids out of the command. A null pointer gives an empty list whatever count says, so
// callers must be ready for a list shorter than the count they read.
QVector<uint32_t> idList(uint16_t count, const uint32_t* ids)
{
    QVector<uint32_t> out;
    for (uint16_t i = 0; ids && i < count; ++i)
        out << ids[i];
    return out;
}

// Decides whether a member may act on a match: his id must be one of the first two in the key.
// validKey has to run first, because the indexing below it relies on the key being long enough. An
// empty list from a failed read ends here as well.
bool names(const QVector<uint32_t>& ids, uint32_t id)
{
    return LocalMatchStore::validKey(ids) && (ids[0] == id || ids[1] == id);
}
} // namespace

// The number of tables is held to 1..255, so a config of 0 gives one table and 300 gives 255. The
// upper end matters because TablesRecord writes the table number into a single byte.
LocalLobbyServer::LocalLobbyServer(LocalAccounts* accounts, LocalMatchStore* matches, const LocalRoomConfig& config,
                                   uint32_t serverId)
    : LocalServerBase(accounts, serverId, QString::fromLatin1(config.name)), m_Matches(matches), m_Config(config),
      m_Tables(qBound(1, config.tables, 255))
{
    // Takes the bounded number back into the config, since OnLoggedIn announces it and OnLeave
    // loops up to it; the raw value could name tables that do not exist.
    m_Config.tables = m_Tables.size();
}

// Staff get the member bits as well as their own: a member has 0x9F, staff 0x777FC9F. The handlers
// test these bits rather than the staff flag, except where staff are exempt from silence, gags and
// boots.
uint32_t LocalLobbyServer::MemberPermissions(bool staff)
{
    return kMemberBits | (staff ? kStaffBits : 0);
}

// Members who have logged in but not yet entered the room are not counted.
int LocalLobbyServer::Population()
{
    int n = 0;
    for (Member* m : Members())
        n += m->entered ? 1 : 0;
    return n;
}

// Tables are numbered from 1 in commands and from 0 in the vector, so table 1 is m_Tables[0]. A
// number out of range gives nullptr, which callers must test.
const LocalLobbyServer::Table* LocalLobbyServer::TableAt(int table) const
{
    return ValidTable(table) ? &m_Tables[table - 1] : nullptr;
}

// One number tells the whole relation of a member to a table: 1 or more is his seat, a negative
// value means he watches, and 0 means he is not there. A watcher stored with 2 gives -2. Callers
// therefore test > 0 for players only and != 0 for players and watchers alike.
int LocalLobbyServer::PositionOf(int table, uint32_t id) const
{
    const Table* t = TableAt(table);
    // Empty seats hold id 0, so without this test an id of 0 would be found in the first empty
    // seat.
    if (!t || id == 0)
        return 0;
    for (int s = 0; s < kSeats; ++s)
        if (t->seats[s] == id)
            return s + 1;
    return -t->watchers.value(id, 0);
}

// Goes to each entered member, the sender included; from is only the id shown as the sender, with
// 0 used for the server. The fill runs once per receiver, so it must give the same result each
// time and change nothing.
void LocalLobbyServer::ToRoom(const Fill& fill, uint32_t from)
{
    for (Member* m : Members())
        if (m->entered)
            Send(*m, fill, from, BT_ROOM, 0);
}

// Reaches players and watchers of the table, the sender among them. PositionOf gives 0 for a table
// that does not exist, so a bad number reaches nobody.
void LocalLobbyServer::ToTable(int table, const Fill& fill, uint32_t from)
{
    for (Member* m : Members())
        if (m->entered && PositionOf(table, m->id) != 0)
            Send(*m, fill, from, BT_TABLE, uint32_t(table));
}

// Packs the seats a member holds into four bytes each, over all tables. Watching is not recorded,
// so a member who only watches gets an empty record. The id must not be 0, as that would match the
// empty seats.
QByteArray LocalLobbyServer::TablesRecord(uint32_t id) const
{
    QByteArray out;
    for (int t = 0; t < m_Tables.size(); ++t) {
        for (int s = 0; s < kSeats; ++s) {
            if (m_Tables[t].seats[s] != id)
                continue;
            // Seat in bits 0-4, 0x40 ready, 0x20 seated but not ready; the option word little-endian.
            const uint16_t options = m_Tables[t].options[s];
            // For example, seat 2 at table 3, ready, with options 0x0102, gives the bytes 03 42 02
            // 01.
            out.append(char(t + 1));
            out.append(char((s + 1) | (m_Tables[t].ready[s] ? 0x40 : 0x20)));
            out.append(char(options & 0xFF));
            out.append(char(options >> 8));
        }
    }
    return out;
}

void LocalLobbyServer::SendUserRecord(Member& to, const Member& about)
{
    // Kept in a local because the fill takes the bytes by reference and needs them until Send
    // returns.
    const QByteArray tables = TablesRecord(about.id);
    Send(to, [&](QVL_Cmd* c) {
        c->SetCommand_BS3L4W(CM_USER_ENTER, about.nick.constData(), tables.constData(), uint32_t(tables.size()),
                             about.id, about.permissions, 0, about.sortWeight, about.icon, uint16_t(about.status), 0);
    });
}

// Describes the room to a member who has logged in: key, options, game file, tables, friends port
// and idle time. He is not in the room yet; that takes an enter command and Enter.
void LocalLobbyServer::OnLoggedIn(Member& m)
{
    const char* files[] = {kGameFile};
    const uint32_t values[] = {0};
    Send(m, [&](QVL_Cmd* c) {
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, m_Config.key.constData(), m_Config.options.constData(), "127.0.0.1", 1,
                                files, 1, values, 1, values, uint16_t(m_Config.tables), 0, m_FriendsPort, kIdleMinutes,
                                0);
    });
}

// Brings a member into the room and makes both sides known to each other. With A and B already
// inside, the newcomer gets his own record, then those of A and B, while A and B each get his.
void LocalLobbyServer::Enter(Member& m, bool invisible)
{
    // A repeated enter command is ignored; otherwise the others would be sent the same member's
    // record again.
    if (m.entered)
        return;
    if (invisible)
        Trace("[%s] %s asked to enter invisibly; entering visibly", qPrintable(Name()), m.nick.constData());
    // Set before any record goes out, since from here on ToRoom and OnCommand treat him as
    // present.
    m.entered = true;
    m.status = CS_ONLINE;
    m.conn->m_State = CS_ONLINE;
    Send(m, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_ROOM_ENTRY_GRANTED, m.id, CS_ONLINE); });
    SendUserRecord(m, m);
    for (Member* other : Members()) {
        if (other == &m || !other->entered)
            continue;
        SendUserRecord(m, *other);
        SendUserRecord(*other, m);
    }
    // Sent last, when the records of all entered members have gone out, so the client has the full
    // list by the time it is told the lobby is ready.
    Send(m, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_LOBBY_INITIALIZED); });
}

// Clears up after a member whose connection ends. The tables come first, so the room hears that he
// left his seats while it still knows him, and only then that he is gone. No rate limit applies
// here, as the seats must be freed in any case.
void LocalLobbyServer::OnLeave(const Member& m)
{
    for (int t = 1; t <= m_Config.tables; ++t)
        if (PositionOf(t, m.id) != 0)
            LeaveTable(t, m.id, true);
    if (m.entered)
        ToRoom([&](QVL_Cmd* c) { c->SetCommand_SL(CM_USER_EXIT, m.nick.constData(), m.id); }, 0);
}

// Takes a member out of his seat or from among the watchers; for somebody not at the table it does
// nothing. The caller must have checked the table number, because At is used without a test.
void LocalLobbyServer::LeaveTable(int table, uint32_t id, bool tell)
{
    Table& t = At(table);
    const int position = PositionOf(table, id);
    if (position == 0)
        return;
    if (tell)
        ToRoom([&](QVL_Cmd* c) { c->SetCommand_LW(CM_UNSIT_AT_TABLE, id, uint16_t(table)); }, id);
    // A seat is wiped whole, ready flag and options too, so the next player does not inherit them.
    if (position > 0) {
        t.seats[position - 1] = 0;
        t.ready[position - 1] = false;
        t.options[position - 1] = 0;
    } else {
        t.watchers.remove(id);
    }
    // The game counts as started until both seats are empty. One player leaving does not end it,
    // and watchers left behind do not keep it going.
    if (t.seats[0] == 0 && t.seats[1] == 0)
        t.started = false;
}

// Handles room chat, table chat and table sounds. The table forms carry one more word, the table
// number, so the flag picks both the layout to read and the one to write. The nick and id in the
// packet are not even read.
void LocalLobbyServer::Chat(QVL_Packet* packet, QVL_Cmd* cmd, Member& m, bool table)
{
    char* text = nullptr;
    uint64_t date = 0;
    uint32_t font = 0;
    uint16_t word = 0, tableNo = 0;
    const uint16_t id = cmd->m_CmdId;
    const bool read = table ? cmd->GetCommand_2SX2L2W(id, nullptr, &text, &date, nullptr, &font, &word, &tableNo)
                            : cmd->GetCommand_2SX2LW(id, nullptr, &text, &date, nullptr, &font, &word);
    if (!read || !text)
        return;
    // Silencing the room stops only room lines from members who are not staff; table chat goes on.
    // A gag stops both, and table sounds with them.
    if (!(m.permissions & 0x8) || m.gagEnd > GetQVL_CommDate() || (!table && m_Silenced && !m.staff))
        return;
    if (table && (!ValidTable(tableNo) || PositionOf(tableNo, m.id) == 0))
        return;
    // Nick, id and icon are the sender's own, whatever the packet claimed.
    const QByteArray line(text);
    const bool sound = id == CM_TABLE_SOUND;
    // A line of exactly the limit still passes. The length is tested before Relays, so a line that
    // is too long is not put to the rate check; the sender of a chat line is told why, the sender
    // of a sound is not.
    if (line.size() > (sound ? kMaxSoundBytes : kMaxLineBytes)) {
        if (!sound)
            Tell(m, table, tableNo, LongLineText());
        return;
    }
    // The cost is the text, the nick and a fixed overhead: a line of 100 bytes from a nick of 6
    // letters counts as 170.
    if (!Relays(m, sound ? Relay::Sound : Relay::Chat, line.size() + m.nick.size() + kRelayOverhead, table, tableNo))
        return;
    // A sound keeps the word that came with it, while a chat line has the sender's icon in that
    // place. Date and font pass through unchanged.
    auto fill = [&](QVL_Cmd* c) {
        if (table)
            c->SetCommand_2SX2L2W(id, m.nick.constData(), line.constData(), date, m.id, font, sound ? word : m.icon,
                                  tableNo);
        else
            c->SetCommand_2SX2LW(id, m.nick.constData(), line.constData(), date, m.id, font, m.icon);
    };
    Q_UNUSED(packet);
    if (table)
        ToTable(tableNo, fill, m.id);
    else
        ToRoom(fill, m.id);
}

// Asks MayRelay whether the member may send this much now, and tells him when a chat line is held
// back. Callers must ask before they change any state, so that a refused request leaves the table
// as the room last saw it. The table arguments only choose where the notice appears; other kinds
// than chat pass false and 0.
bool LocalLobbyServer::Relays(Member& m, Relay kind, int64_t bytes, bool table, uint16_t tableNo)
{
    bool tell = false, busy = false;
    if (MayRelay(m, kind, bytes, &tell, &busy))
        return true;
    // Sounds and score reports never reach their rate from an honest client: held back without a word.
    if (!tell || kind != Relay::Chat)
        return false;
    Tell(m, table, tableNo, HeldBackText(busy, "room"));
    return false;
}

// Writes a line from the server to this one member, in the room or at the table where he was
// writing. It looks like ordinary chat with sender id 0, and nobody else sees it.
void LocalLobbyServer::Tell(Member& m, bool table, uint16_t tableNo, const QByteArray& text)
{
    const uint64_t date = uint64_t(GetQVL_CommDate());
    Send(m, [&](QVL_Cmd* c) {
        if (table)
            c->SetCommand_2SX2L2W(CM_TABLE_CHAT, kServerNick, text.constData(), date, 0, kServerFont, kServerIcon,
                                  tableNo);
        else
            c->SetCommand_2SX2LW(CM_CHAT, kServerNick, text.constData(), date, 0, kServerFont, kServerIcon);
    });
}

// Seats a member or lets him watch. A watcher may change sides or take a free seat, but somebody
// seated must first get up before he can do either at the same table.
void LocalLobbyServer::Sit(QVL_Cmd* cmd, Member& m)
{
    uint32_t who = 0;
    uint16_t table = 0, word = 0;
    if (!cmd->GetCommand_L2W(CM_SIT_AT_TABLE, &who, &table, &word) || !(m.permissions & 0x6) || !ValidTable(table))
        return;
    // The low byte is signed: 2 asks for seat 2, and 0xFE is -2, watching with side 2. A value of
    // 0 asks for neither and is dropped below.
    const int seat = int8_t(word & 0xFF);
    Table& t = At(table);
    const int position = PositionOf(table, m.id);
    if (seat == 0 || (seat < 0 && (-seat > kSeats || position > 0)))
        return;
    if (seat > 0 && (seat > kSeats || position > 0 || t.seats[seat - 1] != 0))
        return Trace("[%s] %s refused seat %d at table %d", qPrintable(Name()), m.nick.constData(), seat, table);
    if (!Relays(m, Relay::Notice, kRelayOverhead, false, 0))
        return;
    if (seat > 0) {
        // A watcher who sits down must leave the watchers, or he would be listed twice and turn up
        // as a watcher again after giving up the seat.
        t.watchers.remove(m.id);
        t.seats[seat - 1] = m.id;
        t.ready[seat - 1] = false;
        t.options[seat - 1] = 0;
    } else {
        t.watchers.insert(m.id, -seat);
    }
    // Brings the seat back to a single byte without sign extension: -2 goes out as 0x00FE, not
    // 0xFFFE.
    const uint16_t out = uint16_t(uint8_t(int8_t(seat)));
    ToRoom([&](QVL_Cmd* c) { c->SetCommand_L2W(CM_SIT_AT_TABLE, m.id, table, out); }, m.id);
}

// Lets a member leave a table at his own wish. The id in the command is read but not used, so
// nobody can unseat another this way.
void LocalLobbyServer::Unsit(QVL_Cmd* cmd, Member& m)
{
    uint32_t who = 0;
    uint16_t table = 0;
    if (!cmd->GetCommand_LW(CM_UNSIT_AT_TABLE, &who, &table) || !ValidTable(table) || PositionOf(table, m.id) == 0)
        return;
    if (!Relays(m, Relay::Notice, kRelayOverhead, false, 0))
        return;
    Trace("[%s] %s (%u) leaves table %u", qPrintable(Name()), m.nick.constData(), m.id, unsigned(table));
    LeaveTable(table, m.id, true);
}

// Marks a seat as ready or the table as started, and tells the room. Only seated players count; a
// watcher has a negative position and is turned away.
void LocalLobbyServer::ReadyOrStart(QVL_Cmd* cmd, Member& m)
{
    uint32_t who = 0;
    uint16_t table = 0, word = 0;
    const uint16_t id = cmd->m_CmdId;
    if (!cmd->GetCommand_L2W(id, &who, &table, &word) || !(m.permissions & 0x4) || !ValidTable(table))
        return;
    const int position = PositionOf(table, m.id);
    if (position <= 0 || !Relays(m, Relay::Notice, kRelayOverhead, false, 0))
        return;
    Table& t = At(table);
    if (id == CM_THUMBS_UP_AT_TABLE)
        t.ready[position - 1] = true;
    else
        t.started = true;
    // The seat announced is the one he really holds, not the word from the command.
    const uint16_t seat = uint16_t(position);
    ToRoom([&](QVL_Cmd* c) { c->SetCommand_L2W(id, m.id, table, seat); }, m.id);
}

// Carries the game's own data between players without looking inside. The sender must be at the
// table named. Unlike chat and notices, these messages do not go through Relays, so play is not
// slowed by its limits.
void LocalLobbyServer::GameMessage(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    uint32_t length = 0, v1 = 0, v2 = 0;
    char* data = nullptr;
    uint16_t table = 0;
    if (!cmd->GetCommand_B2LW(CM_GAME_MESSAGE, &length, &data, &v1, &v2, &table) || !(m.permissions & 0x6))
        return;
    if (!ValidTable(table) || PositionOf(table, m.id) == 0)
        return;
    const QByteArray bytes(data ? data : "", data ? int(length) : 0);
    auto fill = [&](QVL_Cmd* c) {
        c->SetCommand_B2LW(CM_GAME_MESSAGE, uint32_t(bytes.size()), bytes.constData(), v1, v2, table);
    };
    // The low four bits of the packet's broadcast type choose the way: the whole table, or else
    // the one member the packet is addressed to, if he has entered.
    if ((packet->m_Broadcast & 0x0F) == BT_TABLE) {
        ToTable(table, fill, m.id);
    } else if (Member* to = FindMember(packet->m_ToId)) {
        if (to->entered)
            Send(*to, fill, m.id, BT_DIRECT, to->id);
    }
}

// Draws random numbers for the member who asks, from the system's generator. Table and tag go back
// as they came, and only the asker gets the answer.
void LocalLobbyServer::RandomNumbers(QVL_Cmd* cmd, Member& m)
{
    uint32_t table = 0, count = 0, tag = 0;
    if (!cmd->GetCommand_3L(CM_GET_RANDOM_NUMBERS, &table, &count, &tag))
        return;
    // Bounded before the vector is made, so the client cannot choose its size freely: 0 gives one
    // number and 500 gives 64.
    const uint16_t n = uint16_t(qBound<uint32_t>(1, count, kMaxRandomNumbers));
    QVector<uint32_t> numbers(n);
    for (uint32_t& v : numbers)
        v = QRandomGenerator::system()->generate();
    Send(m,
         [&](QVL_Cmd* c) { c->SetCommand_3LAL(CM_HERE_ARE_RANDOM_NUMBERS, table, m.id, tag, n, numbers.constData()); });
}

// Keeps unfinished matches in the store, under a key made of the ids in the command. A member can
// only save, restore, cancel, start or finish a match whose key names him.
void LocalLobbyServer::MatchCommand(QVL_Cmd* cmd, Member& m)
{
    const uint16_t id = cmd->m_CmdId;
    uint16_t count = 0, table = 0, w2 = 0, w3 = 0, scores = 0;
    uint32_t* ids = nullptr;
    uint32_t length = 0, value = 0;
    char* data = nullptr;
    uint16_t* scoreList = nullptr;
    switch (id) {
    case CM_MATCH_SAVE: {
        if (!cmd->GetCommand_BAL3W(id, &length, &data, &count, &ids, &table, &w2, &w3))
            return;
        LocalMatchStore::Match match;
        match.ids = idList(count, ids);
        match.word2 = w2;
        match.word3 = w3;
        // At most one byte more than the store's limit is copied. That is enough for save to see
        // that the data is too long, without copying all of it.
        match.data =
            QByteArray(data ? data : "", data ? int(qMin<uint32_t>(length, LocalMatchStore::kMaxData + 1)) : 0);
        // A match reported as finished is not saved again, so a save that arrives late cannot
        // bring it back.
        if (names(match.ids, m.id) && m_Matches->finished(match.ids))
            Trace("[%s] match of %s has ended: not stored", qPrintable(Name()), m.nick.constData());
        else if (!names(match.ids, m.id) || !m_Matches->save(match))
            Trace("[%s] match of %s not stored", qPrintable(Name()), m.nick.constData());
        return;
    }
    case CM_MATCH_QUERY: {
        if (!cmd->GetCommand_LW(id, &value, &table))
            return;
        // Always answered. The client passes a query answer on to the game only when it carries a list,
        // and an empty list reaches it as none; so "nothing stored" is one key of zeros, which names no
        // player and matches no pair: seat 1 then opens the match-start panel.
        const int width = m_Config.options.contains("MULTITABLEON") ? 3 : 2;
        QVector<uint32_t> keys = m_Matches->keysOf(m.id, width);
        // The size has to be given to fill: without it an empty vector would stay empty. A width
        // of 3 gives three zeros.
        if (keys.isEmpty())
            keys.fill(0, width);
        Send(m, [&](QVL_Cmd* c) {
            c->SetCommand_LALW(CM_MATCH_QUERY_REPLY, value, uint16_t(keys.size()), keys.constData(), table);
        });
        return;
    }
    case CM_MATCH_RESTORE: {
        if (!cmd->GetCommand_ALW(id, &count, &ids, &table) || !ValidTable(table))
            return;
        const QVector<uint32_t> key = idList(count, ids);
        if (!names(key, m.id))
            return;
        LocalMatchStore::Match match;
        // With nothing stored, the table still gets an answer: the same key, empty data and both
        // words 0.
        if (!m_Matches->find(key, &match))
            match = LocalMatchStore::Match{key, 0, 0, QByteArray()};
        // Charged with the size of the stored data, since a short request can send a large block
        // to everybody at the table.
        if (!Relays(m, Relay::Notice, match.data.size() + kRelayOverhead, false, 0))
            return;
        ToTable(
            table,
            [&](QVL_Cmd* c) {
                c->SetCommand_BAL3W(CM_RESTORE_MATCH, uint32_t(match.data.size()), match.data.constData(),
                                    uint16_t(match.ids.size()), match.ids.constData(), table, match.word2, match.word3);
            },
            0);
        return;
    }
    case CM_MATCH_CANCELLED: {
        const QVector<uint32_t> key =
            cmd->GetCommand_ALW(id, &count, &ids, &table) ? idList(count, ids) : QVector<uint32_t>();
        if (names(key, m.id) && m_Matches->remove(key))
            Trace("[%s] stored match of %s removed", qPrintable(Name()), m.nick.constData());
        return;
    }
    case CM_MATCH_FINISHED:
    case CM_MATCH_COMPLETE: {
        if (!cmd->GetCommand_AL2WAW(id, &count, &ids, &table, &w2, &scores, &scoreList))
            return;
        const QVector<uint32_t> key = idList(count, ids);
        if (!names(key, m.id))
            return;
        // This lookup only decides whether the log line is written. The finish below runs either
        // way, so the end of a match that was never saved is noted too.
        if (m_Matches->find(key, nullptr))
            Trace("[%s] stored match of %s removed", qPrintable(Name()), m.nick.constData());
        m_Matches->finish(key);
        return;
    }
    case CM_MATCH_START: {
        const QVector<uint32_t> key =
            cmd->GetCommand_AL2W(id, &count, &ids, &table, &w2) ? idList(count, ids) : QVector<uint32_t>();
        if (names(key, m.id))
            m_Matches->start(key);
        Trace("[%s] match start reported by %s", qPrintable(Name()), m.nick.constData());
        return;
    }
    default:
        return;
    }
}

// Acts on gags, boots and silence; the other commands sent here are only logged. Staff cannot be
// gagged or booted.
void LocalLobbyServer::Moderation(QVL_Cmd* cmd, Member& m)
{
    const uint16_t id = cmd->m_CmdId;
    char* nick = nullptr;
    char* reason = nullptr;
    uint32_t seconds = 0;
    switch (id) {
    case CM_GAG_USER:
    case CM_BOOT_USER: {
        // Any one of the bits is enough: a boot needs 0x10000 or 0x2000, a gag needs 0x2000.
        const uint32_t need = id == CM_GAG_USER ? 0x2000 : 0x12000;
        if (!(m.permissions & need) || !cmd->GetCommand_2SL(id, &nick, &reason, &seconds) || !nick)
            return;
        Member* target = FindMemberByNick(nick);
        if (!target || target->staff)
            return;
        const QByteArray why(reason ? reason : "");
        if (id == CM_GAG_USER) {
            // 0xFFFFFFFF stands for a gag without end, kept as the largest date so that the
            // comparison in Chat goes on holding. With 0 seconds the end is the present moment,
            // which lifts an earlier gag.
            target->gagEnd = seconds == 0xFFFFFFFFu ? INT64_MAX : GetQVL_CommDate() + seconds;
            Send(*target, [&](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, why.constData(), 0, seconds); });
        } else {
            // The reason is sent first and the connection is closed afterwards, through
            // CloseLater, as nothing could be sent to him once it is closed.
            Send(*target, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_DISCONNECT, why.constData(), "Booted"); });
            CloseLater(target->conn);
        }
        return;
    }
    case CM_SILENCE_ROOM:
    case CM_UNSILENCE_ROOM:
        if (m.permissions & 0x8000)
            m_Silenced = id == CM_SILENCE_ROOM;
        return;
    default:
        Trace("[%s] %s: moderation command 0x%x taken, not acted on", qPrintable(Name()), m.nick.constData(), id);
        return;
    }
}

// Passes on small table notices after checking the sender's right to them. Apart from the options
// of a seat, nothing here is stored, so somebody who enters later does not learn of it.
void LocalLobbyServer::TableRelay(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    const uint16_t id = cmd->m_CmdId;
    uint32_t l1 = 0, l2 = 0, l3 = 0;
    uint16_t w1 = 0, w2 = 0, w3 = 0;
    char* text = nullptr;
    switch (id) {
    case CM_OPTIONS_CHANGED: {
        if (!cmd->GetCommand_L3W(id, &l1, &w1, &w2, &w3) || !ValidTable(w1))
            return;
        // Only the seated player's own word for his own seat.
        const int position = PositionOf(w1, m.id);
        if (l1 != m.id || position <= 0 || w2 != uint16_t(position) ||
            !Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            return;
        // Stored as well as relayed, because TablesRecord gives the options to members who enter
        // later.
        At(w1).options[position - 1] = w3;
        auto fill = [&](QVL_Cmd* c) { c->SetCommand_L3W(id, l1, w1, w2, w3); };
        if ((packet->m_Broadcast & 0x0F) == BT_ROOM)
            ToRoom(fill, m.id);
        else
            ToTable(w1, fill, m.id);
        return;
    }
    // Only passes the word on to the table; the seat stays taken until LeaveTable clears it.
    case CM_PLAYER_TABLE_BOOT:
        if (cmd->GetCommand_LW(id, &l1, &w1) && ValidTable(w1) && PositionOf(w1, m.id) != 0 &&
            Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            ToTable(
                w1, [&](QVL_Cmd* c) { c->SetCommand_LW(id, l1, w1); }, m.id);
        return;
    // The second value is replaced by the sender's own id, so he cannot speak for somebody else.
    case CM_TABLE_CHAT_LEN:
        if (cmd->GetCommand_3L(id, &l1, &l2, &l3) && ValidTable(int(l1)) && PositionOf(int(l1), m.id) != 0 &&
            Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            ToTable(
                int(l1), [&](QVL_Cmd* c) { c->SetCommand_3L(id, l1, m.id, l3); }, m.id);
        return;
    case CM_GAG_TABLE:
        if ((m.permissions & 0x1000) && cmd->GetCommand_2L(id, &l1, &l2) && ValidTable(int(l1)) &&
            Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            ToTable(
                int(l1), [&](QVL_Cmd* c) { c->SetCommand_2L(id, l1, l2); }, m.id);
        return;
    case CM_SET_CHAIR:
        // Chairs are set by the players seated at that table.
        if (cmd->GetCommand_2LW(id, &l1, &l2, &w1) && ValidTable(w1) && PositionOf(w1, m.id) > 0 &&
            Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            ToRoom([&](QVL_Cmd* c) { c->SetCommand_2LW(id, l1, l2, w1); }, m.id);
        return;
    case CM_REPORT_SCORE:
        if (cmd->GetCommand_SW(id, &text, &w1) && text) {
            const QByteArray score(text);
            // A score of exactly the limit passes. One that is too long or comes too fast is
            // dropped without a notice.
            if (score.size() <= kMaxScoreBytes && Relays(m, Relay::Score, score.size() + kRelayOverhead, false, 0))
                ToRoom([&](QVL_Cmd* c) { c->SetCommand_SW(id, score.constData(), w1); }, m.id);
        }
        return;
    default:
        return;
    }
}

void LocalLobbyServer::OnCommand(QVL_Packet* packet, QVL_Cmd* cmd, Member& m)
{
    const uint16_t id = cmd->m_CmdId;
    if (id == CM_ENTER_ROOM || id == CM_ENTER_ROOM_INVISIBLE)
        return Enter(m, id == CM_ENTER_ROOM_INVISIBLE);
    // The handlers below rely on this and do not test entered for the sender themselves.
    if (!m.entered)
        return;
    char* text = nullptr;
    uint32_t l1 = 0, l2 = 0, l3 = 0;
    uint16_t w = 0;
    switch (id) {
    case CM_CHAT:
        return Chat(packet, cmd, m, false);
    case CM_TABLE_CHAT:
    case CM_TABLE_SOUND:
        return Chat(packet, cmd, m, true);
    case CM_SIT_AT_TABLE:
        return Sit(cmd, m);
    case CM_UNSIT_AT_TABLE:
        return Unsit(cmd, m);
    case CM_THUMBS_UP_AT_TABLE:
    case CM_START_GAME_AT_TABLE:
        return ReadyOrStart(cmd, m);
    case CM_GAME_MESSAGE:
        return GameMessage(packet, cmd, m);
    case CM_GET_RANDOM_NUMBERS:
        return RandomNumbers(cmd, m);
    case CM_MATCH_START:
    case CM_MATCH_CANCELLED:
    case CM_MATCH_FINISHED:
    case CM_MATCH_SAVE:
    case CM_MATCH_RESTORE:
    case CM_MATCH_QUERY:
    case CM_MATCH_COMPLETE:
        return MatchCommand(cmd, m);
    case CM_OPTIONS_CHANGED:
    case CM_PLAYER_TABLE_BOOT:
    case CM_TABLE_CHAT_LEN:
    case CM_GAG_TABLE:
    case CM_SET_CHAIR:
    case CM_REPORT_SCORE:
        return TableRelay(packet, cmd, m);
    // Goes back to the sender alone, under his own id; nothing is kept on the server. The system
    // options below are treated the same way.
    case CM_CHAT_OPTIONS:
        if (cmd->GetCommand_2LW(id, &l1, &l2, &w))
            Send(m, [&](QVL_Cmd* c) { c->SetCommand_2LW(id, m.id, l2, w); });
        return;
    case CM_SYSTEM_OPTIONS:
        if (cmd->GetCommand_3L(id, &l1, &l2, &l3))
            Send(m, [&](QVL_Cmd* c) { c->SetCommand_3L(id, m.id, l2, l3); });
        return;
    // Takes the same permission bit as gagging a table and goes to the one member the packet is
    // addressed to. The last value sent is the sender's id, not the number he gave.
    case CM_FLAG_MESSAGE:
        if ((m.permissions & 0x1000) && cmd->GetCommand_2SL(id, nullptr, &text, &l1) && text) {
            const QByteArray flag(text);
            Member* to = FindMember(packet->m_ToId);
            if (to && Relays(m, Relay::Notice, flag.size() + kRelayOverhead, false, 0))
                Send(*to, [&](QVL_Cmd* c) { c->SetCommand_2SL(id, m.nick.constData(), flag.constData(), m.id); });
        }
        return;
    case CM_REPORT_RESULT:
        if (cmd->GetCommand_SW(id, &text, &w) && text)
            Trace("[%s] result from %s at table %u: %s", qPrintable(Name()), m.nick.constData(), w, text);
        return;
    case CM_CALL_DATABASE:
        // The game's statistics texts are logged and never executed.
        if (cmd->GetCommand_S2LW(id, &text, &l1, &l2, &w) && text)
            Trace("[%s] database text from %s (not run): %s", qPrintable(Name()), m.nick.constData(), text);
        return;
    case CM_GAG_USER:
    case CM_BOOT_USER:
    case CM_SILENCE_ROOM:
    case CM_UNSILENCE_ROOM:
    case CM_CLEAR_CHAT:
    case CM_SET_GREET:
    case CM_UNSET_GREET:
    case CM_FRIENDS_GAG_USER:
    case CM_ASK_BAN_NICK:
    case CM_ASK_SET_PLAYER_LEVEL:
    case CM_ASK_PROMOTE:
    case CM_ASK_SET_EVENT_ICON:
    case CM_ASK_SET_EVENT_FLAG:
    case CM_SET_LOBBY_TYPE:
    case CM_PERSONA_SPEAK:
        return Moderation(cmd, m);
    // The server does not answer these itself but hands the command, with the sender's id, to
    // friendRelay if one is set. That is tested before Relays, so without a relay the request is
    // not put to the rate check.
    case CM_ASK_ADD_FRIEND:
    case CM_ASK_REMOVE_FRIEND:
    case CM_ASK_REMOVE_FRIEND_ID:
    case CM_ASK_BLOCK:
    case CM_ASK_UNBLOCK:
    case CM_ASK_IGNORE:
    case CM_ASK_UNIGNORE:
        // A block or unblock goes on to the member concerned.
        if ((m.permissions & 0x10) && friendRelay && Relays(m, Relay::Notice, kRelayOverhead, false, 0))
            friendRelay(m.id, cmd);
        return;
    default:
        return; // taken without closing the connection
    }
}
