/*
 * Turns the text of an import file into a plan of list requests grouped by packet, without sending
 * anything. Each line is split at its first colon, its key is looked up in a fixed table, and the
 * matching row decides the request and how much it adds to the current packet's weight. The friend
 * count and the set of lists already cleared carry over from line to line, so the order of lines
 * matters.
 */
#include "QVL_FriendsImport.h"

#include <QIODevice>

namespace
{

using Kind = FriendsImportRequest::Kind;

// A packet is sent once the weight of its lines reaches this much.
constexpr int kPacketWeight = 500;
// Lines are read in pieces of at most this many characters.
constexpr qint64 kLinePiece = 511;

struct KeyRow {
    const char* key;
    Kind kind;
    uint32_t list; // delete keys: which list
    int weight;
};

// Weights decide the batching: ten "Friend" lines (10 x 50) or five "Blocked" lines (5 x 100) fill
// a packet.
constexpr KeyRow kKeys[] = {
    {"DeleteFriends", Kind::DeleteAll, 1, 200}, {"DeleteBlocked", Kind::DeleteAll, 2, 200},
    {"DeleteIgnored", Kind::DeleteAll, 4, 200}, {"Friend", Kind::AddFriend, 0, 50},
    {"UnFriend", Kind::RemoveFriend, 0, 50},    {"Blocked", Kind::Block, 0, 100},
    {"UnBlock", Kind::UnBlock, 0, 100},         {"Ignored", Kind::Ignore, 0, 100},
    {"UnIgnore", Kind::UnIgnore, 0, 100},
};

const KeyRow* FindKey(const QByteArray& key)
{
    for (const KeyRow& row : kKeys) {
        if (qstricmp(key.constData(), row.key) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace

FriendsImportPlan PlanFriendsImport(QIODevice& in, uint32_t friendsCount, uint32_t maxFriends)
{
    FriendsImportPlan plan;
    plan.packets.append(QVector<FriendsImportRequest>());
    uint32_t deletesDone = 0; // lists already cleared by this file
    int weight = 0;

    while (!in.atEnd()) {
        // The rest of an overlong line comes back as a line of its own and is skipped unless it
        // holds a colon and a known key.
        const QByteArray line = in.readLine(kLinePiece + 1);
        if (line.isEmpty())
            break;
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const KeyRow* row = FindKey(line.left(colon));
        if (!row)
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();

        FriendsImportRequest request;
        request.kind = row->kind;
        if (row->kind == Kind::DeleteAll) {
            // A second delete of the same list is dropped, so it cannot wipe entries added in
            // between.
            if (deletesDone & row->list)
                continue;
            deletesDone |= row->list;
            request.list = row->list;
            // Clearing the friends gives later "Friend" lines the full maximum again.
            if (row->list == 1)
                friendsCount = 0;
        } else if (row->kind == Kind::AddFriend) {
            if (friendsCount >= maxFriends) {
                plan.refused = true;
                continue;
            }
            // "Ann, Chess" gives nick "Ann" and group "Chess"; "Ann" alone gets the group
            // "Friend".
            const int comma = value.indexOf(',');
            request.nick = comma < 0 ? value : value.left(comma).trimmed();
            request.group = comma < 0 ? QByteArray() : value.mid(comma + 1).trimmed();
            if (request.group.isEmpty())
                request.group = "Friend";
            ++friendsCount;
        } else {
            request.nick = value;
        }

        plan.packets.last().append(request);
        weight += row->weight;
        if (weight >= kPacketWeight) {
            plan.packets.append(QVector<FriendsImportRequest>());
            weight = 0;
        }
    }
    return plan;
}
