// The command catalogue against the protocol's list of ids: count, names, constants, signatures, directions,
// and the ids that each accessor signature serves.

#include "QVL_CommandCatalogue.h"
#include "QVL_CommandIds.h"

#include <QtTest>

#include <cstring>

namespace
{

// One row of the protocol list. The id is typed as a plain number and held apart from the CM_
// constant, so entry() can check one against the other instead of comparing the constant with
// itself.
struct Expected {
    uint16_t id;
    // Value of the CM_ constant as the code defines it; entry() requires it to equal id.
    uint16_t constant;
    // Spelling of the same constant. It must match the catalogue's name exactly and also serves as
    // the label of the test row.
    const char* name;
    const char* sig; // as the protocol lists it: "-" none, "X or Y" two shapes, "as 0x8", "file piece"
    // "up", "down" or "both", the same words that directionText() returns, because the two are
    // compared as text.
    const char* dir;
};

// Fills constant and name from a single token, so the two cannot drift apart: C(CM_CHAT) gives the
// value of CM_CHAT followed by the text "CM_CHAT". It is undefined again right after the table
// because such a short macro name would clash easily.
#define C(x) x, #x
// Row order carries no meaning here, as entry() looks each command up by id. Ids must not repeat,
// though: distinct ids that are all found, together with an equal count, prove that the catalogue
// holds no extra command. A new command needs a row here, the literal count in countAndOrder()
// raised, and an entry in kAccessorUse or kSimple to suit its shape.
const Expected kExpected[] = {
    {0x1, C(CM_I_AM_ALIVE), "-", "both"},
    {0x2, C(CM_SET_HEARTBEAT), "L", "both"},
    {0x3, C(CM_SHUTUP), "-", "down"},
    {0x4, C(CM_GOODBYE), "-", "both"},
    {0x5, C(CM_ID_IN_USE), "-", "down"},
    {0x6, C(CM_GENERAL_ACK), "-", "both"},
    {0x7, C(CM_GENERAL_NACK), "- or SL", "both"},
    {0x8, C(CM_LOGIN), "2SX2L or 3S2L", "up"},
    {0x9, C(CM_RELOGIN), "as 0x8", "up"},
    {0xA, C(CM_GRANT_LOGIN), "3S3L3W", "down"},
    {0xB, C(CM_ENTER_ROOM), "L", "up"},
    {0xC, C(CM_ENTER_ROOM_INVISIBLE), "L", "up"},
    {0xD, C(CM_SET_TIME_DATE), "SXLW", "both"},
    {0xE, C(CM_GRANT_RECONNECT), "2L or L", "down"},
    {0xF, C(CM_ROOM_ENTRY_GRANTED), "LW", "down"},
    {0x10, C(CM_DISCONNECT), "2S", "down"},
    {0x11, C(CM_USER_EXIT), "SL", "down"},
    {0x12, C(CM_AM_NOW_IN_LOBBY), "L", "up"},
    {0x15, C(CM_GET_PING), "L", "up"},
    {0x16, C(CM_PING_INFO), "S2L", "down"},
    {0x17, C(CM_PING_REQUEST), "2L", "down"},
    {0x18, C(CM_PING_REPLY), "S2L", "up"},
    {0x19, C(CM_USER_RECONNECTED), "L", "down"},
    {0x1A, C(CM_SEND_FILE), "SX", "both"},
    {0x1B, C(CM_RECEIVE_FILE_PIECE), "file piece", "both"},
    {0x20, C(CM_TIME_STAMP), "-", "up"},
    {0x28, C(CM_MASTER_LOGIN), "2S", "up"},
    {0x29, C(CM_MASTER_RELOGIN), "2SL", "up"},
    {0x2C, C(CM_SERVER_CONNECTING), "-", "up"},
    {0x101, C(CM_ROOM_INFO), "3SAS2AL5W", "down"},
    {0x102, C(CM_MESSAGE), "2SL", "down"},
    {0x103, C(CM_GAG_NOTICE), "SXL", "down"},
    {0x104, C(CM_CHAT_OPTIONS), "2LW", "both"},
    {0x105, C(CM_FILE_TRANSFER_DONE), "-", "up"},
    {0x106, C(CM_GET_IP_ADDRESS), "L", "up"},
    {0x107, C(CM_IP_ADDRESS_INFO), "2SL", "down"},
    {0x108, C(CM_SYSTEM_OPTIONS), "3L", "both"},
    {0x109, C(CM_LOBBY_INITIALIZED), "-", "down"},
    {0x10A, C(CM_FLAG_MESSAGE), "2SL", "both"},
    {0x10B, C(CM_NEW_MENU_ITEM), "S", "down"},
    {0x10C, C(CM_REINITIALIZE_LOBBY), "-", "up"},
    {0x10D, C(CM_MAX_FRIENDS), "2L", "down"},
    {0x10E, C(CM_SET_MAX_FRIENDS), "SL", "up"},
    {0x10F, C(CM_GET_MAX_FRIENDS), "S", "up"},
    {0x110, C(CM_TABLE_INACTIVITY), "L", "down"},
    {0x111, C(CM_ROOM_MESSAGE), "S", "up"},
    {0x112, C(CM_GET_RANDOM_NUMBERS), "3L", "up"},
    {0x113, C(CM_HERE_ARE_RANDOM_NUMBERS), "3LAL", "down"},
    {0x114, C(CM_GET_DIRECTORY), "S2L", "up"},
    {0x115, C(CM_DIRECTORY_ENTRY), "3S2LX", "both"},
    {0x116, C(CM_REQUEST_FILE_FROM), "S3L", "both"},
    {0x117, C(CM_ASK_TO_SEND_FILE_TO), "2S3LX", "both"},
    {0x118, C(CM_SEND_FILE_TO_ME), "3S3L", "both"},
    {0x119, C(CM_DELETE_FILE_FROM), "S2L", "both"},
    {0x11A, C(CM_TRANSFER_RESPONSE), "S3L", "both"},
    {0x11B, C(CM_NEW_MENU2_ITEM), "S", "down"},
    {0x11C, C(CM_PLAYER_MESSAGE), "SW", "up"},
    {0x11D, C(CM_GAG_TABLE), "2L", "both"},
    {0x201, C(CM_ONLINE_STATUS), "LW", "both"},
    {0x204, C(CM_SET_PLAYER_LEVEL), "S2L3W", "down"},
    {0x205, C(CM_ASK_SET_PLAYER_LEVEL), "SL3W", "up"},
    {0x206, C(CM_ASK_BAN_NICK), "2S", "up"},
    {0x207, C(CM_ASK_PROMOTE), "2S", "up"},
    {0x208, C(CM_REANNOUNCE_USER), "L", "up"},
    {0x210, C(CM_ASK_SET_EVENT_ICON), "SL", "up"},
    {0x211, C(CM_ASK_EVENT_ICON_COUNT), "-", "up"},
    {0x212, C(CM_ASK_RESTORE_ALL_ICONS), "L", "up"},
    {0x213, C(CM_ASK_SET_WINNER_TYPE), "2S", "up"},
    {0x214, C(CM_ASK_RESTORE_BEFORE), "S", "up"},
    {0x215, C(CM_ASK_WHERE_IS), "SL", "up"},
    {0x218, C(CM_ASK_SET_EVENT_FLAG), "SL", "up"},
    {0x219, C(CM_ASK_RESTORE_SINCE), "S", "up"},
    {0x21A, C(CM_ASK_RESTORE_FLAGS), "-", "up"},
    {0x21B, C(CM_ASK_RATINGS), "SL", "up"},
    {0x403, C(CM_USER_ENTER), "BS3L4W", "down"},
    {0x410, C(CM_CHAT), "2SX2LW", "both"},
    {0x411, C(CM_TABLE_CHAT), "2SX2L2W", "both"},
    {0x412, C(CM_USER_ENTER2), "S2L3W", "down"},
    {0x413, C(CM_TABLE_SOUND), "2SX2L2W", "both"},
    {0x414, C(CM_TABLE_CHAT_LEN), "3L", "both"},
    {0x415, C(CM_MOVE_PLAYER_AT_TABLE), "3L", "up"},
    {0x416, C(CM_PLAYER_MOVED_AT_TABLE), "5L", "down"},
    {0x425, C(CM_SIT_AT_TABLE), "L2W", "both"},
    {0x426, C(CM_UNSIT_AT_TABLE), "LW", "both"},
    {0x427, C(CM_THUMBS_UP_AT_TABLE), "L2W", "both"},
    {0x428, C(CM_START_GAME_AT_TABLE), "L2W", "both"},
    {0x42B, C(CM_PLAYER_RATING), "8L", "down"},
    {0x42D, C(CM_PLAYER_RANKING), "2L", "down"},
    {0x430, C(CM_GAME_MESSAGE), "B2LW", "both"},
    {0x440, C(CM_MATCH_START), "AL2W", "up"},
    {0x441, C(CM_MATCH_CANCELLED), "ALW", "up"},
    {0x442, C(CM_MATCH_FINISHED), "AL2WAW", "up"},
    {0x443, C(CM_MATCH_SAVE), "BAL3W", "up"},
    {0x444, C(CM_MATCH_RESTORE), "ALW", "up"},
    {0x445, C(CM_MATCH_QUERY), "LW", "up"},
    {0x446, C(CM_MATCH_QUERY_REPLY), "LALW", "down"},
    {0x447, C(CM_RESTORE_MATCH), "BAL3W", "down"},
    {0x448, C(CM_MATCH_COMPLETE), "AL2WAW", "up"},
    {0x451, C(CM_CLEAR_CHAT), "S", "up"},
    {0x452, C(CM_GAG_USER), "2SL", "up"},
    {0x454, C(CM_BOOT_USER), "2SL", "up"},
    {0x455, C(CM_SILENCE_ROOM), "-", "up"},
    {0x456, C(CM_UNSILENCE_ROOM), "-", "up"},
    {0x457, C(CM_SET_GREET), "S", "up"},
    {0x458, C(CM_UNSET_GREET), "-", "up"},
    {0x459, C(CM_FRIENDS_GAG_USER), "2SL", "up"},
    {0x467, C(CM_OPTIONS_CHANGED), "L3W", "both"},
    {0x469, C(CM_PERSONA_SPEAK), "S", "up"},
    {0x46A, C(CM_GET_PLAYER_LEVEL), "S", "up"},
    {0x470, C(CM_PLAYER_TABLE_BOOT), "LW", "both"},
    {0x481, C(CM_ASK_MOVE_NODE), "L2W", "up"},
    {0x482, C(CM_MOVE_TREE_NODE), "2LW", "down"},
    {0x483, C(CM_SET_LOBBY_TYPE), "L", "both"},
    {0x490, C(CM_REPORT_SCORE), "SW", "both"},
    {0x491, C(CM_REPORT_RESULT), "SW", "up"},
    {0x492, C(CM_REQUEST_RESULTS), "-", "up"},
    {0x493, C(CM_CALL_DATABASE), "S2LW", "up"},
    {0x494, C(CM_DATABASE_CALLED), "SAS2L", "down"},
    {0x495, C(CM_SET_CHAIR), "2LW", "both"},
    {0x808, C(CM_FRIEND_RESET_SERVER), "-", "down"},
    {0x811, C(CM_FRIENDS_CHAT), "2SX3L2W", "both"},
    {0x812, C(CM_LEAVE_CHAT), "2LW", "both"},
    {0x813, C(CM_ASK_ADD_TO_CONVO), "SLW", "up"},
    {0x814, C(CM_ADD_TO_CONVO), "S3L3W", "down"},
    {0x815, C(CM_CHAT_TO_CONVO), "S3L2W", "down"},
    {0x816, C(CM_CONVO_TO_CHAT), "2L", "up"},
    {0x817, C(CM_CHAT_LEN), "3L", "both"},
    {0x818, C(CM_CONFERENCE_BEGIN), "L", "up"},
    {0x819, C(CM_CONFERENCE_END), "-", "up"},
    {0x841, C(CM_ASK_ADD_FRIEND), "2S", "up"},
    {0x842, C(CM_FRIEND_ADD), "2S3L3W", "down"},
    {0x843, C(CM_ASK_REMOVE_FRIEND), "S", "up"},
    {0x844, C(CM_FRIEND_REMOVE), "2L", "down"},
    {0x845, C(CM_ASK_REMOVE_FRIEND_ID), "L", "up"},
    {0x851, C(CM_ASK_BLOCK), "S", "up"},
    {0x852, C(CM_FRIEND_BLOCK), "S3L3W", "down"},
    {0x853, C(CM_ASK_UNBLOCK), "S", "up"},
    {0x854, C(CM_FRIEND_UNBLOCK), "2L", "down"},
    {0x855, C(CM_ASK_BLOCK_ID), "L", "up"},
    {0x856, C(CM_ASK_UNBLOCK_ID), "L", "up"},
    {0x861, C(CM_ASK_IGNORE), "S", "up"},
    {0x862, C(CM_FRIEND_IGNORE), "S3L3W", "down"},
    {0x863, C(CM_ASK_UNIGNORE), "S", "up"},
    {0x864, C(CM_FRIEND_UNIGNORE), "2L", "down"},
    {0x865, C(CM_ASK_IGNORE_ID), "L", "up"},
    {0x866, C(CM_ASK_UNIGNORE_ID), "L", "up"},
    {0x867, C(CM_BLOCKERS), "AL", "down"},
    {0x868, C(CM_IGNORERS), "AL", "down"},
    {0x869, C(CM_FRIENDS_COUNT), "L", "down"},
    {0x870, C(CM_ASK_TALK_TO_ID), "L", "up"},
    {0x871, C(CM_FRIEND_GRANT_TALK), "SL3W", "down"},
    {0x872, C(CM_ASK_BROADCAST), "SL", "up"},
    {0x873, C(CM_FRIEND_GRANT_BROADCAST), "SL", "down"},
    {0x874, C(CM_ASK_TALK_TO_NICK), "S", "up"},
    {0x878, C(CM_REQUEST_STATUS), "L", "up"},
    {0x879, C(CM_STATUS_REPLY), "LW", "down"},
    {0x87A, C(CM_REQUEST_USER_INFO), "2L", "up"},
    {0x87B, C(CM_USER_INFO_FOR_ADD), "S3L2W", "down"},
    {0x881, C(CM_ASK_DELETE_ALL), "2L", "up"},
    {0x882, C(CM_DELETE_LIST_BEGIN), "-", "up"},
    {0x883, C(CM_DELETE_LIST_END), "-", "up"},
};
#undef C

// Each accessor signature with the command ids that use it.
const char* const kAccessorUse[][2] = {
    {"L", "0x2, 0xB, 0xC, 0xE, 0x12, 0x15, 0x19, 0x106, 0x110, 0x208, 0x212, 0x483, 0x818, 0x845, 0x855, 0x856, 0x865, "
          "0x866, 0x869, 0x870, 0x878"},
    {"LW", "0xF, 0x201, 0x426, 0x445, 0x470, 0x879"},
    {"2L", "0xE, 0x17, 0x10D, 0x11D, 0x42D, 0x816, 0x844, 0x854, 0x864, 0x87A, 0x881"},
    {"3L", "0x108, 0x112, 0x414, 0x415, 0x817"},
    {"5L", "0x416"},
    {"8L", "0x42B"},
    {"L2W", "0x425, 0x427, 0x428, 0x481"},
    {"L3W", "0x467"},
    {"2LW", "0x104, 0x482, 0x495, 0x812"},
    {"AL", "0x867, 0x868"},
    {"3LAL", "0x113"},
    {"LALW", "0x446"},
    {"ALW", "0x441, 0x444"},
    {"AL2W", "0x440"},
    {"AL2WAW", "0x442, 0x448"},
    {"XL", ""},
    {"S",
     "0x10B, 0x10F, 0x111, 0x11B, 0x214, 0x219, 0x451, 0x457, 0x469, 0x46A, 0x843, 0x851, 0x853, 0x861, 0x863, 0x874"},
    {"SW", "0x11C, 0x490, 0x491"},
    // 0x7 as well: the file-transfer denial has the SL shape behind its own accessors.
    {"SL", "0x7, 0x11, 0x10E, 0x210, 0x215, 0x218, 0x21B, 0x872, 0x873"},
    {"SLW", "0x813"},
    {"SL2W", ""},
    {"SL3W", "0x205, 0x871"},
    {"S2L", "0x16, 0x18, 0x114, 0x119"},
    {"S2LW", "0x493"},
    {"S2L3W", "0x204, 0x412"},
    {"S3L", "0x116, 0x11A"},
    {"S3L2W", "0x815, 0x87B"},
    {"S3L3W", "0x814, 0x852, 0x862"},
    {"S6LW", ""},
    {"SX", "0x1A"},
    {"SXL", "0x103"},
    {"SXLW", "0xD"},
    {"SAS2L", "0x494"},
    {"SASALW", ""},
    {"2S", "0x10, 0x28, 0x206, 0x207, 0x213, 0x841"},
    {"2SW", ""},
    {"2SL", "0x29, 0x102, 0x107, 0x10A, 0x452, 0x454, 0x459"},
    {"2SLW", ""},
    {"2SL2W", ""},
    {"2SL3W", ""},
    {"2SASAL3W", ""},
    {"3SL", ""},
    // 0x9 as well: the relogin takes the login's shapes.
    {"3S2L", "0x8, 0x9"},
    {"3SAS2AL5W", "0x101"},
    {"ASL2AL", ""},
    {"2S2L", ""},
    {"2S2L2W", ""},
    {"2S3L", ""},
    {"2S3LW", ""},
    {"2S3L2W", ""},
    {"2S3L3W", "0x842"},
    {"2S4L", ""},
    {"2SXL", ""},
    {"2SXLW", ""},
    {"2SX2L", "0x8, 0x9"},
    {"2SX2LW", "0x410"},
    {"2SXL2W", ""},
    {"2SX2L2W", "0x411, 0x413"},
    {"2SX3L2W", "0x811"},
    {"3S3L3W", "0xA"},
    {"2S3LX", "0x117"},
    {"3S3L", "0x118"},
    {"3S2LX", "0x115"},
    {"B2LW", "0x430"},
    {"BAL2W", ""},
    {"BAL3W", "0x443, 0x447"},
    {"BS3L4W", "0x403"},
    {"BS3L", ""},
};

// Commands without parameters (built with SetSimpleCommand).
const uint16_t kSimple[] = {0x1,   0x3,   0x4,   0x5,   0x6,   0x7,   0x20,  0x2C,  0x105, 0x109, 0x10C,
                            0x211, 0x21A, 0x455, 0x456, 0x458, 0x492, 0x808, 0x819, 0x882, 0x883};

// Turns a catalogue entry into the notation of Expected::sig so that both can be compared as one
// string. The main signature comes first and the alternative second, so the order of two shapes is
// checked too: 0xE must give "2L or L", not "L or 2L".
QByteArray listedSignature(const QVL_CommandInfo& c)
{
    // The file piece is marked by "RFP", which is not a list of letters like the other signatures;
    // the protocol list describes it in words.
    if (std::strcmp(c.signature, "RFP") == 0)
        return "file piece";
    // An empty signature means no parameters and is listed as "-". The pointer is read without a
    // null check; countAndOrder() verifies that entries have one.
    QByteArray sig = *c.signature ? QByteArray(c.signature) : QByteArray("-");
    // A null altSignature means the command has one shape only. For 0x7 the main signature is
    // empty and the alternative is "SL", which gives "- or SL".
    if (c.altSignature)
        sig += " or " + QByteArray(c.altSignature);
    return sig;
}

const char* directionText(QVL_CmdDirection d)
{
    // There is no default label, so compilers that check enum switches can point out a direction
    // added later without a case here.
    switch (d) {
    case QVL_CmdDirection::Up:
        return "up";
    case QVL_CmdDirection::Down:
        return "down";
    case QVL_CmdDirection::Both:
        return "both";
    }
    // Reached only by a value outside the three cases. It equals no dir text in the table, so the
    // comparison in entry() fails instead of passing by accident.
    return "?";
}

} // namespace

// QtTest runs the private slots as test functions, in the order declared. A slot ending in _data
// is not a test itself: it supplies the rows for the function of the same name, which then runs
// once per row.
class TestCommandCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void countAndOrder();
    void entry_data();
    void entry();
    void accessorUse_data();
    void accessorUse();
    void simpleCommands();
    void lookupOfUnknownIds();
};

void TestCommandCatalogue::countAndOrder()
{
    // Compared first, since a missing or surplus command would otherwise show up only indirectly
    // in the later tests.
    QCOMPARE(QVL_CommandCatalogue::count(), std::size(kExpected));
    // The literal guards against a command being dropped from the catalogue and from kExpected
    // together, which the comparison above would not notice.
    QCOMPARE(int(QVL_CommandCatalogue::count()), 161);
    // Strictly ascending, so the same check also rules out duplicate ids. It starts at 1 because
    // each entry is compared with the one before it; on failure the later of the two is named.
    for (std::size_t i = 1; i < QVL_CommandCatalogue::count(); ++i)
        QVERIFY2(QVL_CommandCatalogue::at(i - 1).id < QVL_CommandCatalogue::at(i).id, QVL_CommandCatalogue::at(i).name);
    // Every entry is complete; a command the client neither sends nor reads would not be listed.
    for (std::size_t i = 0; i < QVL_CommandCatalogue::count(); ++i) {
        const QVL_CommandInfo& c = QVL_CommandCatalogue::at(i);
        // The signature may be empty but not null: the other tests dereference it to recognise
        // commands without parameters.
        QVERIFY(c.name && c.signature && c.parameters);
        QVERIFY2(c.sentBy || c.onReceipt, c.name);
        // Compares addresses, not contents: find() has to return the very entry that at() refers
        // to, so a copy with equal fields would fail.
        QCOMPARE(QVL_CommandCatalogue::find(c.id), &c);
    }
}

void TestCommandCatalogue::entry_data()
{
    // Only the index travels through the test data, because an int needs no metatype registration
    // while Expected would.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < std::size(kExpected); ++i)
        QTest::newRow(kExpected[i].name) << int(i);
}

void TestCommandCatalogue::entry()
{
    QFETCH(int, index);
    const Expected& e = kExpected[index];
    // Checks the header's constant against the typed number before the catalogue is consulted, so
    // a wrong constant is reported as such.
    QCOMPARE(e.constant, e.id);
    const QVL_CommandInfo* c = QVL_CommandCatalogue::find(e.id);
    // Must come before the dereferences below; on failure QVERIFY leaves the function, so a
    // missing command fails its own row without a crash.
    QVERIFY(c);
    QCOMPARE(c->name, e.name);
    QCOMPARE(QVL_CommandCatalogue::name(e.id), e.name);
    // The relogin row points to the login instead of repeating its shapes, so both entries must
    // list alike. The text itself, "2SX2L or 3S2L", is checked by the row for 0x8.
    if (std::strcmp(e.sig, "as 0x8") == 0)
        QCOMPARE(listedSignature(*c), listedSignature(*QVL_CommandCatalogue::find(CM_LOGIN)));
    else
        QCOMPARE(listedSignature(*c), QByteArray(e.sig));
    QCOMPARE(directionText(c->direction), e.dir);
    // Stricter than the check in countAndOrder(), where sentBy alone is enough: a command that
    // only comes down must say what happens on receipt.
    if (c->direction == QVL_CmdDirection::Down)
        QVERIFY(c->onReceipt);
}

void TestCommandCatalogue::accessorUse_data()
{
    QTest::addColumn<QByteArray>("sig");
    QTest::addColumn<QByteArray>("ids");
    // A row with an empty id list is a check as well: it states that no command uses that
    // signature, as for "XL".
    for (const auto& row : kAccessorUse)
        QTest::newRow(row[0]) << QByteArray(row[0]) << QByteArray(row[1]);
}

void TestCommandCatalogue::accessorUse()
{
    QFETCH(QByteArray, sig);
    QFETCH(QByteArray, ids);
    // Each id the accessor table names uses that signature in the catalogue.
    for (const QByteArray& idText : ids.split(',')) {
        // Splitting an empty list still yields one empty element, which has to be skipped or the
        // conversion below would fail.
        if (idText.trimmed().isEmpty())
            continue;
        bool ok = false;
        // The blank after each comma is trimmed first, and base 16 accepts the 0x prefix: " 0x201"
        // becomes 513. The cast keeps 16 bits, enough for the ids in the table.
        const uint16_t id = uint16_t(idText.trimmed().toUInt(&ok, 16));
        QVERIFY(ok);
        QVERIFY2(QVL_CommandCatalogue::usesSignature(id, sig.constData()), idText.constData());
    }
    // And the catalogue gives that signature to no other id.
    int users = 0;
    // A match on either shape counts, so a command with two shapes is a user of both: 0xE counts
    // for "L" and for "2L", and 0x7 counts for "SL".
    for (std::size_t i = 0; i < QVL_CommandCatalogue::count(); ++i)
        users += QVL_CommandCatalogue::usesSignature(QVL_CommandCatalogue::at(i).id, sig.constData());
    // The number of ids is the commas plus one, so the six ids of "LW" have five commas; an empty
    // list needs its own case, or it would count as one. Since the loop above proved each listed
    // id a user, equal totals mean there are no others, provided that an id appears only once in
    // its row.
    QCOMPARE(users, ids.isEmpty() ? 0 : int(ids.count(',')) + 1);
}

void TestCommandCatalogue::simpleCommands()
{
    int withoutParameters = 0;
    // Looks at the main signature only, so 0x7 counts as a command without parameters although it
    // also has the SL shape.
    for (std::size_t i = 0; i < QVL_CommandCatalogue::count(); ++i)
        withoutParameters += *QVL_CommandCatalogue::at(i).signature == '\0';
    QCOMPARE(withoutParameters, int(std::size(kSimple)));
    // Together with the equal count this makes kSimple the complete set, as long as no id is
    // repeated in it. An empty string is expected here, whereas an unknown id gives null.
    for (uint16_t id : kSimple)
        QCOMPARE(QVL_CommandCatalogue::signature(id), "");
    // The NACK doubles as the file-transfer denial, and the file piece has its own accessors.
    QCOMPARE(QVL_CommandCatalogue::find(CM_GENERAL_NACK)->altSignature, "SL");
    // signature() returns the raw marker; the words "file piece" exist only in listedSignature().
    QCOMPARE(QVL_CommandCatalogue::signature(CM_RECEIVE_FILE_PIECE), "RFP");
}

void TestCommandCatalogue::lookupOfUnknownIds()
{
    // The ids probe the edges and gaps of the list: 0 lies below the first id, 0x13 between 0x12
    // and 0x15, 0x200 just before 0x201, 0x884 one past the last id 0x883, and 0xFFFF is the
    // largest value the type holds.
    for (uint16_t id : {uint16_t(0), uint16_t(0x13), uint16_t(0x200), uint16_t(0x884), uint16_t(0xFFFF)}) {
        QVERIFY(!QVL_CommandCatalogue::find(id));
        // name() gives readable text instead of null for an unknown id, unlike find() and
        // signature().
        QCOMPARE(QVL_CommandCatalogue::name(id), "unknown command");
        QVERIFY(!QVL_CommandCatalogue::signature(id));
        QVERIFY(!QVL_CommandCatalogue::usesSignature(id, "L"));
    }
    // A command with two shapes must answer to both the alternative "L" and the main "2L", and
    // refuse "3L", which is neither.
    QVERIFY(QVL_CommandCatalogue::usesSignature(CM_GRANT_RECONNECT, "L"));
    QVERIFY(QVL_CommandCatalogue::usesSignature(CM_GRANT_RECONNECT, "2L"));
    QVERIFY(!QVL_CommandCatalogue::usesSignature(CM_GRANT_RECONNECT, "3L"));
}

// Generates a main() without an application object, which is enough because the tests only read
// tables; a test that needs an event loop would need a different macro. The moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestCommandCatalogue)
#include "tst_commandcatalogue.moc"
