#pragma once
// The friends-list import file: lines of "key: value" turned into batches of list requests.
// Planning is kept apart from sending so that the batching and the friend cap can be tested alone.

#include <QByteArray>
#include <QVector>

#include <cstdint>

class QIODevice;

struct FriendsImportRequest {
    enum Kind {
        DeleteAll,    // CM_ASK_DELETE_ALL; list is 1, 2 or 4
        AddFriend,    // CM_ASK_ADD_FRIEND (nick, group)
        RemoveFriend, // CM_ASK_REMOVE_FRIEND (nick)
        Block,        // CM_ASK_BLOCK (nick)
        UnBlock,      // CM_ASK_UNBLOCK (nick)
        Ignore,       // CM_ASK_IGNORE (nick)
        UnIgnore,     // CM_ASK_UNIGNORE (nick)
    };
    Kind kind = DeleteAll;
    QByteArray nick;
    QByteArray group;
    uint32_t list = 0;
};

struct FriendsImportPlan {
    // One entry per packet, in order. The first packet also opens the batch (CM_DELETE_LIST_BEGIN) and the
    // last closes it (CM_DELETE_LIST_END); a packet may hold no request at all.
    QVector<QVector<FriendsImportRequest>> packets;
    // A "Friend" line was dropped because the maximum number of friends was reached.
    bool refused = false;
};

// Reads the whole device (opened for reading) and plans the requests. friendsCount is the current number of
// friends, maxFriends the most that may be held.
FriendsImportPlan PlanFriendsImport(QIODevice& in, uint32_t friendsCount, uint32_t maxFriends);
