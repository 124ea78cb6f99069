// Typed command accessors: every signature round-trips through the wire encoding with the kind mask and
// section counts of its layout; mismatches are refused with their exact line and touch no out-parameter;
// the special layouts, the file piece and the file-transfer denial.

#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_StderrCapture.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <vector>

namespace
{

// Parameters handed to a setter.
struct In {
    // The strings are used in order for the S parts of a signature; a setter with fewer strings
    // ignores the rest.
    const char* s[3];
    // Eight longs are what 8L needs, and the five shorts below are what 3SAS2AL5W needs; the other
    // signatures take a leading part of them.
    uint32_t l[8];
    uint16_t w[5];
    uint64_t x;
    uint16_t n[4]; // counts of: the string array, the first long array, the second long array, the short array
    // The four arrays belong to the counts n[0] to n[3] in this order. They are borrowed: the
    // record just points at the constant tables below.
    const char* const* strs;
    const uint32_t* longsA;
    const uint32_t* longsB;
    const uint16_t* shortsA;
    // The raw buffer has an explicit length because its bytes include zeros and have no
    // terminator.
    uint32_t bLen;
    const char* bData;
};

// What a getter hands back. Everything starts as a sentinel, so a field the getter wrote can be told apart.
char gSentinel;
// The fields mirror those of In one by one, so that checkOut() can compare them by position.
struct Out {
    char* s[3];
    uint32_t l[8];
    uint16_t w[5];
    uint64_t x;
    uint16_t n[4];
    char** strs;
    uint32_t* longsA;
    uint32_t* longsB;
    uint16_t* shortsA;
    uint32_t bLen;
    char* bData;
    Out()
    {
        // Filling the whole object, padding included, makes two fresh objects equal byte for byte,
        // which mismatch() relies on when it uses memcmp.
        std::memset(static_cast<void*>(this), 0xA5, sizeof *this);
        // The pointers get a real address in place of the byte pattern. A getter may hand back
        // null as a valid result, so null could not mean "not written".
        for (char*& p : s)
            p = &gSentinel;
        // These addresses are there to be compared, not followed; the cast just gives them the
        // type of the field.
        strs = reinterpret_cast<char**>(&gSentinel);
        longsA = longsB = reinterpret_cast<uint32_t*>(&gSentinel);
        shortsA = reinterpret_cast<uint16_t*>(&gSentinel);
        bData = &gSentinel;
    }
};
// These are the byte 0xA5 repeated over 4, 2 and 8 bytes, as the memset leaves it. Sample values
// must not be equal to them, or checkOut() would take a returned item for a missing one.
constexpr uint32_t kL = 0xA5A5A5A5u;
constexpr uint16_t kW = 0xA5A5u;
constexpr uint64_t kX = 0xA5A5A5A5A5A5A5A5ull;

// Latin-1 text: the bytes must come back unchanged.
const char kLatin1[] = "\xE9t\xE9 \xE0 Z\xFCrich \xA9";
const char* const kStrings[] = {"x", "", "\xC4yz"};
// The values with the top bit set would show a conversion through a narrower or signed type.
const uint32_t kLongsA[] = {1, 0x80000000u};
const uint32_t kLongsB[] = {0xFFFFFFFFu, 5, 6};
const uint16_t kShorts[] = {7, 0x8000, 9, 0xFFFF};
// The buffer starts with a zero byte, so code that took it for a C string would see it as empty.
const char kRaw[] = {'\0', '\x01', '\xFF', '\x80', 'z'};

// The scalar values differ from one another and from the sentinels, so two swapped arguments fail
// the comparison instead of passing unnoticed.
In sample()
{
    In v;
    v.s[0] = "a";
    v.s[1] = "hello";
    v.s[2] = kLatin1;
    // The first two values are 0x81020304 and 0x82040608: the four bytes of each differ, so a
    // wrong byte order cannot go unseen.
    for (int i = 0; i < 8; ++i)
        v.l[i] = 0x01020304u * uint32_t(i + 1) + 0x80000000u;
    // This gives 0x8001, 0x8112, 0x8223, 0x8334 and 0x8445, all with the top bit set.
    for (int i = 0; i < 5; ++i)
        v.w[i] = uint16_t(0x8001 + 0x111 * i);
    v.x = 0x0123456789ABCDEFull;
    // The counts must match the lengths of the tables assigned below. The two long arrays have
    // different lengths, 2 and 3, so a mix-up of their counts is visible.
    v.n[0] = 3;
    v.n[1] = 2;
    v.n[2] = 3;
    v.n[3] = 4;
    v.strs = kStrings;
    v.longsA = kLongsA;
    v.longsB = kLongsB;
    v.shortsA = kShorts;
    // sizeof gives 5, the true number of bytes, because the table is a list of characters and not
    // a string literal.
    v.bLen = sizeof kRaw;
    v.bData = kRaw;
    return v;
}

using Setter = std::function<bool(QVL_Cmd& c, uint16_t id, const In& v)>;
using Getter = std::function<bool(QVL_Cmd& c, uint16_t id, Out& o)>;

// One signature with its setter, its getter and the shape that the sample data must give the
// command.
struct Row {
    // The letters name the parts in the order of the arguments: S a string, L a 32-bit, W a 16-bit
    // and X a 64-bit value, B a raw buffer. A digit repeats the next part, and A makes it an array
    // with a count. 2SX2LW is thus two strings, one 64-bit value, two longs and a short.
    const char* sig;
    // The bits in use here are 0x01 for shorts, 0x02 for longs, 0x04 for long64s and 0x20 for
    // strings and buffers; 2SXLW has them all, 0x27.
    uint16_t mask;
    // Section counts of the sample command.
    int buffers, long64s, longs, shorts;
    // The command id is an argument and not part of the row, so the same getter can be tried with
    // the right id and with a wrong one.
    Setter set;
    Getter get;
};

// The two expressions are placed inside lambdas whose parameters are called c, id, v and o, which
// is why the rows can use these names without declaring them. Commas in a call are protected by
// its parentheses.
#define ROW(sig, mask, b, x, l, w, setExpr, getExpr)                                                                   \
    Row                                                                                                                \
    {                                                                                                                  \
        sig, mask, b, x, l, w, [](QVL_Cmd& c, uint16_t id, const In& v) { return setExpr; },                           \
            [](QVL_Cmd& c, uint16_t id, Out& o) { return getExpr; }                                                    \
    }

// clang-format off
const std::vector<Row>& rows()
{
    // The table is built at the first call and then shared, so references to its rows stay valid.
    // A new row is picked up by roundTrip_data() without further changes, and mismatch() can find
    // it by its signature.
    static const std::vector<Row> table = {
        ROW("L", 0x02, 0, 0, 1, 0,
            c.SetCommand_L(id, v.l[0]),
            c.GetCommand_L(id, &o.l[0])),
        ROW("LW", 0x03, 0, 0, 1, 1,
            c.SetCommand_LW(id, v.l[0], v.w[0]),
            c.GetCommand_LW(id, &o.l[0], &o.w[0])),
        ROW("2L", 0x02, 0, 0, 2, 0,
            c.SetCommand_2L(id, v.l[0], v.l[1]),
            c.GetCommand_2L(id, &o.l[0], &o.l[1])),
        ROW("3L", 0x02, 0, 0, 3, 0,
            c.SetCommand_3L(id, v.l[0], v.l[1], v.l[2]),
            c.GetCommand_3L(id, &o.l[0], &o.l[1], &o.l[2])),
        ROW("5L", 0x02, 0, 0, 5, 0,
            c.SetCommand_5L(id, v.l[0], v.l[1], v.l[2], v.l[3], v.l[4]),
            c.GetCommand_5L(id, &o.l[0], &o.l[1], &o.l[2], &o.l[3], &o.l[4])),
        ROW("8L", 0x02, 0, 0, 8, 0,
            c.SetCommand_8L(id, v.l[0], v.l[1], v.l[2], v.l[3], v.l[4], v.l[5], v.l[6], v.l[7]),
            c.GetCommand_8L(id, &o.l[0], &o.l[1], &o.l[2], &o.l[3], &o.l[4], &o.l[5], &o.l[6], &o.l[7])),
        ROW("L2W", 0x03, 0, 0, 1, 2,
            c.SetCommand_L2W(id, v.l[0], v.w[0], v.w[1]),
            c.GetCommand_L2W(id, &o.l[0], &o.w[0], &o.w[1])),
        ROW("L3W", 0x03, 0, 0, 1, 3,
            c.SetCommand_L3W(id, v.l[0], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_L3W(id, &o.l[0], &o.w[0], &o.w[1], &o.w[2])),
        ROW("2LW", 0x03, 0, 0, 2, 1,
            c.SetCommand_2LW(id, v.l[0], v.l[1], v.w[0]),
            c.GetCommand_2LW(id, &o.l[0], &o.l[1], &o.w[0])),
        ROW("AL", 0x02, 0, 0, 2, 0,
            c.SetCommand_AL(id, v.n[1], v.longsA),
            c.GetCommand_AL(id, &o.n[1], &o.longsA)),
        ROW("3LAL", 0x02, 0, 0, 5, 0,
            c.SetCommand_3LAL(id, v.l[0], v.l[1], v.l[2], v.n[1], v.longsA),
            c.GetCommand_3LAL(id, &o.l[0], &o.l[1], &o.l[2], &o.n[1], &o.longsA)),
        ROW("LALW", 0x03, 0, 0, 3, 1,
            c.SetCommand_LALW(id, v.l[0], v.n[1], v.longsA, v.w[0]),
            c.GetCommand_LALW(id, &o.l[0], &o.n[1], &o.longsA, &o.w[0])),
        ROW("ALW", 0x03, 0, 0, 2, 1,
            c.SetCommand_ALW(id, v.n[1], v.longsA, v.w[0]),
            c.GetCommand_ALW(id, &o.n[1], &o.longsA, &o.w[0])),
        ROW("AL2W", 0x03, 0, 0, 2, 2,
            c.SetCommand_AL2W(id, v.n[1], v.longsA, v.w[0], v.w[1]),
            c.GetCommand_AL2W(id, &o.n[1], &o.longsA, &o.w[0], &o.w[1])),
        ROW("AL2WAW", 0x03, 0, 0, 2, 6,
            c.SetCommand_AL2WAW(id, v.n[1], v.longsA, v.w[0], v.w[1], v.n[3], v.shortsA),
            c.GetCommand_AL2WAW(id, &o.n[1], &o.longsA, &o.w[0], &o.w[1], &o.n[3], &o.shortsA)),
        ROW("XL", 0x06, 0, 1, 1, 0,
            c.SetCommand_XL(id, v.x, v.l[0]),
            c.GetCommand_XL(id, &o.x, &o.l[0])),
        ROW("S", 0x20, 1, 0, 0, 0,
            c.SetCommand_S(id, v.s[0]),
            c.GetCommand_S(id, &o.s[0])),
        ROW("SW", 0x21, 1, 0, 0, 1,
            c.SetCommand_SW(id, v.s[0], v.w[0]),
            c.GetCommand_SW(id, &o.s[0], &o.w[0])),
        ROW("SL", 0x22, 1, 0, 1, 0,
            c.SetCommand_SL(id, v.s[0], v.l[0]),
            c.GetCommand_SL(id, &o.s[0], &o.l[0])),
        ROW("SLW", 0x23, 1, 0, 1, 1,
            c.SetCommand_SLW(id, v.s[0], v.l[0], v.w[0]),
            c.GetCommand_SLW(id, &o.s[0], &o.l[0], &o.w[0])),
        ROW("SL2W", 0x23, 1, 0, 1, 2,
            c.SetCommand_SL2W(id, v.s[0], v.l[0], v.w[0], v.w[1]),
            c.GetCommand_SL2W(id, &o.s[0], &o.l[0], &o.w[0], &o.w[1])),
        ROW("SL3W", 0x23, 1, 0, 1, 3,
            c.SetCommand_SL3W(id, v.s[0], v.l[0], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_SL3W(id, &o.s[0], &o.l[0], &o.w[0], &o.w[1], &o.w[2])),
        ROW("S2L", 0x22, 1, 0, 2, 0,
            c.SetCommand_S2L(id, v.s[0], v.l[0], v.l[1]),
            c.GetCommand_S2L(id, &o.s[0], &o.l[0], &o.l[1])),
        ROW("S2LW", 0x23, 1, 0, 2, 1,
            c.SetCommand_S2LW(id, v.s[0], v.l[0], v.l[1], v.w[0]),
            c.GetCommand_S2LW(id, &o.s[0], &o.l[0], &o.l[1], &o.w[0])),
        ROW("S2L3W", 0x23, 1, 0, 2, 3,
            c.SetCommand_S2L3W(id, v.s[0], v.l[0], v.l[1], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_S2L3W(id, &o.s[0], &o.l[0], &o.l[1], &o.w[0], &o.w[1], &o.w[2])),
        ROW("S3L", 0x22, 1, 0, 3, 0,
            c.SetCommand_S3L(id, v.s[0], v.l[0], v.l[1], v.l[2]),
            c.GetCommand_S3L(id, &o.s[0], &o.l[0], &o.l[1], &o.l[2])),
        ROW("S3L2W", 0x23, 1, 0, 3, 2,
            c.SetCommand_S3L2W(id, v.s[0], v.l[0], v.l[1], v.l[2], v.w[0], v.w[1]),
            c.GetCommand_S3L2W(id, &o.s[0], &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1])),
        ROW("S3L3W", 0x23, 1, 0, 3, 3,
            c.SetCommand_S3L3W(id, v.s[0], v.l[0], v.l[1], v.l[2], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_S3L3W(id, &o.s[0], &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1], &o.w[2])),
        ROW("S6LW", 0x23, 1, 0, 6, 1,
            c.SetCommand_S6LW(id, v.s[0], v.l[0], v.l[1], v.l[2], v.l[3], v.l[4], v.l[5], v.w[0]),
            c.GetCommand_S6LW(id, &o.s[0], &o.l[0], &o.l[1], &o.l[2], &o.l[3], &o.l[4], &o.l[5], &o.w[0])),
        ROW("SX", 0x24, 1, 1, 0, 0,
            c.SetCommand_SX(id, v.s[0], v.x),
            c.GetCommand_SX(id, &o.s[0], &o.x)),
        ROW("SXL", 0x26, 1, 1, 1, 0,
            c.SetCommand_SXL(id, v.s[0], v.x, v.l[0]),
            c.GetCommand_SXL(id, &o.s[0], &o.x, &o.l[0])),
        ROW("SXLW", 0x27, 1, 1, 1, 1,
            c.SetCommand_SXLW(id, v.s[0], v.x, v.l[0], v.w[0]),
            c.GetCommand_SXLW(id, &o.s[0], &o.x, &o.l[0], &o.w[0])),
        ROW("SAS2L", 0x22, 4, 0, 2, 0,
            c.SetCommand_SAS2L(id, v.s[0], v.n[0], v.strs, v.l[0], v.l[1]),
            c.GetCommand_SAS2L(id, &o.s[0], &o.n[0], &o.strs, &o.l[0], &o.l[1])),
        ROW("SASALW", 0x23, 4, 0, 2, 1,
            c.SetCommand_SASALW(id, v.s[0], v.n[0], v.strs, v.n[1], v.longsA, v.w[0]),
            c.GetCommand_SASALW(id, &o.s[0], &o.n[0], &o.strs, &o.n[1], &o.longsA, &o.w[0])),
        ROW("2S", 0x20, 2, 0, 0, 0,
            c.SetCommand_2S(id, v.s[0], v.s[1]),
            c.GetCommand_2S(id, &o.s[0], &o.s[1])),
        ROW("2SW", 0x21, 2, 0, 0, 1,
            c.SetCommand_2SW(id, v.s[0], v.s[1], v.w[0]),
            c.GetCommand_2SW(id, &o.s[0], &o.s[1], &o.w[0])),
        ROW("2SL", 0x22, 2, 0, 1, 0,
            c.SetCommand_2SL(id, v.s[0], v.s[1], v.l[0]),
            c.GetCommand_2SL(id, &o.s[0], &o.s[1], &o.l[0])),
        ROW("2SLW", 0x23, 2, 0, 1, 1,
            c.SetCommand_2SLW(id, v.s[0], v.s[1], v.l[0], v.w[0]),
            c.GetCommand_2SLW(id, &o.s[0], &o.s[1], &o.l[0], &o.w[0])),
        ROW("2SL2W", 0x23, 2, 0, 1, 2,
            c.SetCommand_2SL2W(id, v.s[0], v.s[1], v.l[0], v.w[0], v.w[1]),
            c.GetCommand_2SL2W(id, &o.s[0], &o.s[1], &o.l[0], &o.w[0], &o.w[1])),
        ROW("2SL3W", 0x23, 2, 0, 1, 3,
            c.SetCommand_2SL3W(id, v.s[0], v.s[1], v.l[0], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_2SL3W(id, &o.s[0], &o.s[1], &o.l[0], &o.w[0], &o.w[1], &o.w[2])),
        ROW("2SASAL3W", 0x23, 5, 0, 2, 3,
            c.SetCommand_2SASAL3W(id, v.s[0], v.s[1], v.n[0], v.strs, v.n[1], v.longsA, v.w[0], v.w[1], v.w[2]),
            c.GetCommand_2SASAL3W(id, &o.s[0], &o.s[1], &o.n[0], &o.strs, &o.n[1], &o.longsA, &o.w[0], &o.w[1], &o.w[2])),
        ROW("3SL", 0x22, 3, 0, 1, 0,
            c.SetCommand_3SL(id, v.s[0], v.s[1], v.s[2], v.l[0]),
            c.GetCommand_3SL(id, &o.s[0], &o.s[1], &o.s[2], &o.l[0])),
        ROW("3S2L", 0x22, 3, 0, 2, 0,
            c.SetCommand_3S2L(id, v.s[0], v.s[1], v.s[2], v.l[0], v.l[1]),
            c.GetCommand_3S2L(id, &o.s[0], &o.s[1], &o.s[2], &o.l[0], &o.l[1])),
        ROW("3SAS2AL5W", 0x23, 6, 0, 5, 7,
            c.SetCommand_3SAS2AL5W(id, v.s[0], v.s[1], v.s[2], v.n[0], v.strs, v.n[1], v.longsA, v.n[2], v.longsB, v.w[0], v.w[1], v.w[2], v.w[3], v.w[4]),
            c.GetCommand_3SAS2AL5W(id, &o.s[0], &o.s[1], &o.s[2], &o.n[0], &o.strs, &o.n[1], &o.longsA, &o.n[2], &o.longsB, &o.w[0], &o.w[1], &o.w[2], &o.w[3], &o.w[4])),
        ROW("ASL2AL", 0x23, 3, 0, 6, 2,
            c.SetCommand_ASL2AL(id, v.n[0], v.strs, v.l[0], v.n[1], v.longsA, v.n[2], v.longsB),
            c.GetCommand_ASL2AL(id, &o.n[0], &o.strs, &o.l[0], &o.n[1], &o.longsA, &o.n[2], &o.longsB)),
        ROW("2S2L", 0x22, 2, 0, 2, 0,
            c.SetCommand_2S2L(id, v.s[0], v.s[1], v.l[0], v.l[1]),
            c.GetCommand_2S2L(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1])),
        ROW("2S2L2W", 0x23, 2, 0, 2, 2,
            c.SetCommand_2S2L2W(id, v.s[0], v.s[1], v.l[0], v.l[1], v.w[0], v.w[1]),
            c.GetCommand_2S2L2W(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.w[0], &o.w[1])),
        ROW("2S3L", 0x22, 2, 0, 3, 0,
            c.SetCommand_2S3L(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2]),
            c.GetCommand_2S3L(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2])),
        ROW("2S3LW", 0x23, 2, 0, 3, 1,
            c.SetCommand_2S3LW(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2], v.w[0]),
            c.GetCommand_2S3LW(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2], &o.w[0])),
        ROW("2S3L2W", 0x23, 2, 0, 3, 2,
            c.SetCommand_2S3L2W(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2], v.w[0], v.w[1]),
            c.GetCommand_2S3L2W(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1])),
        ROW("2S3L3W", 0x23, 2, 0, 3, 3,
            c.SetCommand_2S3L3W(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_2S3L3W(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1], &o.w[2])),
        ROW("2S4L", 0x22, 2, 0, 4, 0,
            c.SetCommand_2S4L(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2], v.l[3]),
            c.GetCommand_2S4L(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2], &o.l[3])),
        ROW("2SXL", 0x26, 2, 1, 1, 0,
            c.SetCommand_2SXL(id, v.s[0], v.s[1], v.x, v.l[0]),
            c.GetCommand_2SXL(id, &o.s[0], &o.s[1], &o.x, &o.l[0])),
        ROW("2SXLW", 0x27, 2, 1, 1, 1,
            c.SetCommand_2SXLW(id, v.s[0], v.s[1], v.x, v.l[0], v.w[0]),
            c.GetCommand_2SXLW(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.w[0])),
        ROW("2SX2L", 0x26, 2, 1, 2, 0,
            c.SetCommand_2SX2L(id, v.s[0], v.s[1], v.x, v.l[0], v.l[1]),
            c.GetCommand_2SX2L(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.l[1])),
        ROW("2SX2LW", 0x27, 2, 1, 2, 1,
            c.SetCommand_2SX2LW(id, v.s[0], v.s[1], v.x, v.l[0], v.l[1], v.w[0]),
            c.GetCommand_2SX2LW(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.l[1], &o.w[0])),
        ROW("2SXL2W", 0x27, 2, 1, 1, 2,
            c.SetCommand_2SXL2W(id, v.s[0], v.s[1], v.x, v.l[0], v.w[0], v.w[1]),
            c.GetCommand_2SXL2W(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.w[0], &o.w[1])),
        ROW("2SX2L2W", 0x27, 2, 1, 2, 2,
            c.SetCommand_2SX2L2W(id, v.s[0], v.s[1], v.x, v.l[0], v.l[1], v.w[0], v.w[1]),
            c.GetCommand_2SX2L2W(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.l[1], &o.w[0], &o.w[1])),
        ROW("2SX3L2W", 0x27, 2, 1, 3, 2,
            c.SetCommand_2SX3L2W(id, v.s[0], v.s[1], v.x, v.l[0], v.l[1], v.l[2], v.w[0], v.w[1]),
            c.GetCommand_2SX3L2W(id, &o.s[0], &o.s[1], &o.x, &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1])),
        ROW("3S3L3W", 0x23, 3, 0, 3, 3,
            c.SetCommand_3S3L3W(id, v.s[0], v.s[1], v.s[2], v.l[0], v.l[1], v.l[2], v.w[0], v.w[1], v.w[2]),
            c.GetCommand_3S3L3W(id, &o.s[0], &o.s[1], &o.s[2], &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1], &o.w[2])),
        ROW("2S3LX", 0x26, 2, 1, 3, 0,
            c.SetCommand_2S3LX(id, v.s[0], v.s[1], v.l[0], v.l[1], v.l[2], v.x),
            c.GetCommand_2S3LX(id, &o.s[0], &o.s[1], &o.l[0], &o.l[1], &o.l[2], &o.x)),
        ROW("3S3L", 0x22, 3, 0, 3, 0,
            c.SetCommand_3S3L(id, v.s[0], v.s[1], v.s[2], v.l[0], v.l[1], v.l[2]),
            c.GetCommand_3S3L(id, &o.s[0], &o.s[1], &o.s[2], &o.l[0], &o.l[1], &o.l[2])),
        ROW("3S2LX", 0x26, 3, 1, 2, 0,
            c.SetCommand_3S2LX(id, v.s[0], v.s[1], v.s[2], v.l[0], v.l[1], v.x),
            c.GetCommand_3S2LX(id, &o.s[0], &o.s[1], &o.s[2], &o.l[0], &o.l[1], &o.x)),
        ROW("B2LW", 0x23, 1, 0, 2, 1,
            c.SetCommand_B2LW(id, v.bLen, v.bData, v.l[0], v.l[1], v.w[0]),
            c.GetCommand_B2LW(id, &o.bLen, &o.bData, &o.l[0], &o.l[1], &o.w[0])),
        ROW("BAL2W", 0x23, 1, 0, 2, 2,
            c.SetCommand_BAL2W(id, v.bLen, v.bData, v.n[1], v.longsA, v.w[0], v.w[1]),
            c.GetCommand_BAL2W(id, &o.bLen, &o.bData, &o.n[1], &o.longsA, &o.w[0], &o.w[1])),
        ROW("BAL3W", 0x23, 1, 0, 2, 3,
            c.SetCommand_BAL3W(id, v.bLen, v.bData, v.n[1], v.longsA, v.w[0], v.w[1], v.w[2]),
            c.GetCommand_BAL3W(id, &o.bLen, &o.bData, &o.n[1], &o.longsA, &o.w[0], &o.w[1], &o.w[2])),
        ROW("BS3L4W", 0x23, 2, 0, 3, 4,
            c.SetCommand_BS3L4W(id, v.s[0], v.bData, v.bLen, v.l[0], v.l[1], v.l[2], v.w[0], v.w[1], v.w[2], v.w[3]),
            c.GetCommand_BS3L4W(id, &o.s[0], &o.bData, &o.bLen, &o.l[0], &o.l[1], &o.l[2], &o.w[0], &o.w[1], &o.w[2], &o.w[3])),
        ROW("BS3L", 0x22, 2, 0, 3, 0,
            c.SetCommand_BS3L(id, v.s[0], v.bData, v.bLen, v.l[0], v.l[1], v.l[2]),
            c.GetCommand_BS3L(id, &o.s[0], &o.bData, &o.bLen, &o.l[0], &o.l[1], &o.l[2])),
    };
    return table;
}
// clang-format on

bool sameText(const char* a, const char* b)
{
    // strcmp must not be given a null pointer. Null equals just null, so a null string that comes
    // back as "" counts as a difference.
    return (!a || !b) ? a == b : std::strcmp(a, b) == 0;
}

// Compares what a getter handed out with what the setter was given; counts the items that came back, by
// section, so that the caller can check that nothing was left out.
void checkOut(const In& v, const Out& o, int counts[4])
{
    // The order is buffers, long64s, longs, shorts, as in Row. Clearing them first leaves defined
    // numbers even if a failed check returns early.
    counts[0] = counts[1] = counts[2] = counts[3] = 0;
    for (int i = 0; i < 3; ++i) {
        // A pointer still at the sentinel means that the signature has no such argument, which is
        // not a failure here; the caller notices from the counts if it should have had one.
        if (o.s[i] == &gSentinel)
            continue;
        QVERIFY2(sameText(o.s[i], v.s[i]), qPrintable(QString("string %1").arg(i)));
        ++counts[0];
    }
    for (int i = 0; i < 8; ++i) {
        // The test by value works because no sample long equals the pattern.
        if (o.l[i] == kL)
            continue;
        QCOMPARE(o.l[i], v.l[i]);
        ++counts[2];
    }
    for (int i = 0; i < 5; ++i) {
        if (o.w[i] == kW)
            continue;
        QCOMPARE(o.w[i], v.w[i]);
        ++counts[3];
    }
    if (o.x != kX) {
        QCOMPARE(o.x, v.x);
        ++counts[1];
    }
    // The raw buffer is one item of the buffer section, like a string. Its length is compared
    // before that length is used to read the data.
    if (o.bData != &gSentinel) {
        QCOMPARE(o.bLen, v.bLen);
        QCOMPARE(QByteArray(o.bData, int(o.bLen)), QByteArray(v.bData, int(v.bLen)));
        ++counts[0];
    }
    if (o.strs != reinterpret_cast<char**>(&gSentinel)) {
        // The returned count is checked first because the loop runs to the expected count; with a
        // shorter array it would read past the end.
        QCOMPARE(o.n[0], v.n[0]);
        for (int i = 0; i < v.n[0]; ++i)
            QVERIFY(sameText(o.strs[i], v.strs[i]));
        // Array items count one by one: SAS2L gives one string and three array items, the 4
        // buffers of its row.
        counts[0] += o.n[0];
    }
    if (o.longsA != reinterpret_cast<uint32_t*>(&gSentinel)) {
        QCOMPARE(o.n[1], v.n[1]);
        for (int i = 0; i < v.n[1]; ++i)
            QCOMPARE(o.longsA[i], v.longsA[i]);
        // For 3LAL the three fixed longs and the two of the array make the 5 in its row.
        counts[2] += o.n[1];
    }
    if (o.longsB != reinterpret_cast<uint32_t*>(&gSentinel)) {
        QCOMPARE(o.n[2], v.n[2]);
        for (int i = 0; i < v.n[2]; ++i)
            QCOMPARE(o.longsB[i], v.longsB[i]);
        counts[2] += o.n[2];
        counts[3] += 2; // the two array counts travel as shorts
    }
    if (o.shortsA != reinterpret_cast<uint16_t*>(&gSentinel)) {
        QCOMPARE(o.n[3], v.n[3]);
        for (int i = 0; i < v.n[3]; ++i)
            QCOMPARE(o.shortsA[i], v.shortsA[i]);
        // For AL2WAW the two fixed shorts and the four of the array make 6.
        counts[3] += o.n[3];
    }
}

QByteArray packed(QVL_Cmd& c)
{
    QByteArray bytes(int(c.CalculateBufferSize()), '\0');
    const uint32_t n = c.Pack(bytes.data());
    // A Pack that returns fewer bytes than were announced shortens the array, so comparisons with
    // the expected bytes fail.
    bytes.resize(int(n));
    return bytes;
}

// A received copy of c: packed and unpacked into a fresh command.
void receive(QVL_Cmd& c, QVL_Cmd& into)
{
    // The bytes are freed when this function returns, yet the callers go on reading from the
    // received command: it must hold copies of its own.
    const QByteArray bytes = packed(c);
    QCOMPARE(into.Unpack(bytes.constData(), 0, uint32_t(bytes.size())), uint32_t(bytes.size()));
}

// Builds a received command from its wire bytes.
void fromBytes(QVL_Cmd& into, const QByteArray& bytes)
{
    // The returned length must be that of the whole array, so the bytes have to be exactly one
    // command with nothing behind it.
    QCOMPARE(into.Unpack(bytes.constData(), 0, uint32_t(bytes.size())), uint32_t(bytes.size()));
}

} // namespace

class TestCmdAccessors : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void example2SX2LW();
    void mismatch_data();
    void mismatch();
    void missingSingleItem();
    void arraysAtTheirEdges();
    void layout3SAS2AL5W();
    void layoutBS();
    void strings();
    void simpleCommand();
    void filePiece();
    void filePieceNameIsBounded();
    void denial_data();
    void denial();
    void oversizedSectionIsLeftEmpty();
};

void TestCmdAccessors::roundTrip_data()
{
    // The column holds an index because Row is not registered as a Qt meta type and could not be
    // stored in a test table.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(rows().size()); ++i)
        QTest::newRow(rows()[size_t(i)].sig) << i;
}

void TestCmdAccessors::roundTrip()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    const In v = sample();
    const uint16_t id = 0x4A5;
    QVL_Cmd sent;
    QVERIFY(row.set(sent, id, v));
    QCOMPARE(sent.m_CmdId, id);
    // Mask and section counts are checked on the command as built, so a setter's mistake is not
    // blamed on the wire encoding or the getter.
    QCOMPARE(sent.m_KindMask, row.mask);
    QCOMPARE(int(sent.GetNumBuffers()), row.buffers);
    QCOMPARE(int(sent.GetNumLong64s()), row.long64s);
    QCOMPARE(int(sent.GetNumLongs()), row.longs);
    QCOMPARE(int(sent.GetNumShorts()), row.shorts);

    QVL_Cmd got;
    receive(sent, got);
    // The mask must be the same after the transfer, since the getter below tests it.
    QCOMPARE(got.m_KindMask, row.mask);
    QVL_StderrCapture err;
    // Read back from the received copy and from the command as built.
    for (QVL_Cmd* c : {&got, &sent}) {
        Out o;
        QVERIFY(row.get(*c, id, o));
        int counts[4];
        checkOut(v, o, counts);
        // A failed QVERIFY or QCOMPARE inside checkOut() returns from that function alone, so the
        // test has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        // Comparing the counts with the section sizes proves that nothing was left out: 2SX2LW
        // must hand back 2 buffers, 1 long64, 2 longs and 1 short.
        QCOMPARE(counts[0], row.buffers);
        QCOMPARE(counts[1], row.long64s);
        QCOMPARE(counts[2], row.longs);
        QCOMPARE(counts[3], row.shorts);
    }
    QCOMPARE(err.take(), QByteArray());

    // Any other id is refused.
    Out o;
    QVERIFY(!row.get(got, id + 1, o));
    // The line shows the id asked for, in hex without a prefix: 0x4a5 plus 1 gives 4a6.
    QVERIFY(err.take().startsWith("***??? Error - Command/Parm mismatch (Exp: 4a6 - "));
}

void TestCmdAccessors::example2SX2LW()
{
    QVL_Cmd c;
    QVERIFY(c.SetCommand_2SX2LW(CM_CHAT, "a", "hello", 1700000000ull, 42, 0x00FF0000u, 7));
    QCOMPARE(c.m_KindMask, uint16_t(0x27));
    QCOMPARE(c.GetNumBuffers(), uint16_t(2));
    // The sizes include the NUL: 2 for "a" and 6 for "hello".
    QCOMPARE(c.GetBufferSize(0), 2u);
    QCOMPARE(c.GetBufferSize(1), 6u);
    QCOMPARE(c.GetNumLong64s(), uint16_t(1));
    QCOMPARE(c.GetNumLongs(), uint16_t(2));
    QCOMPARE(c.GetNumShorts(), uint16_t(1));
    // Byte-exact encoding: length, id, mask, then shorts, longs, long64s and buffers, each with its count.
    const QByteArray expected = QByteArray::fromHex("00000032"
                                                    "0410"
                                                    "0027"
                                                    "0001"
                                                    "0007"
                                                    "0002"
                                                    "0000002a"
                                                    "00ff0000"
                                                    "0001"
                                                    "000000006553f100"
                                                    "0002"
                                                    "00000002"
                                                    "6100"
                                                    "00000006"
                                                    "68656c6c6f00");
    // The length 0x32 is 50: 8 for the head, 4 for the shorts, 10 for the longs, 10 for the long64
    // and 18 for the buffers. The buffers come last although the strings are the first arguments
    // of the setter.
    QCOMPARE(packed(c), expected);

    QVL_Cmd r;
    fromBytes(r, expected);
    char* nick = nullptr;
    char* text = nullptr;
    uint64_t date = 0;
    uint32_t id = 0, font = 0;
    uint16_t icon = 0;
    QVERIFY(r.GetCommand_2SX2LW(CM_CHAT, &nick, &text, &date, &id, &font, &icon));
    QCOMPARE(nick, "a");
    QCOMPARE(text, "hello");
    QCOMPARE(date, 1700000000ull);
    QCOMPARE(id, 42u);
    QCOMPARE(font, 0x00FF0000u);
    QCOMPARE(icon, uint16_t(7));
    // Null out-parameters are skipped.
    QVERIFY(r.GetCommand_2SX2LW(CM_CHAT, nullptr, &text, nullptr, nullptr, nullptr, nullptr));
}

void TestCmdAccessors::mismatch_data()
{
    QTest::addColumn<QByteArray>("wire"); // the received command
    // The text has the form signature:id, with the id in hex; mismatch() splits it at the colon.
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QByteArray>("line");

    QVL_Cmd c;
    // Layout and mask fit the getter, so the different id alone must cause the refusal.
    c.SetCommand_2SX2LW(0x410, "a", "hello", 1, 2, 3, 4);
    QTest::newRow("2SX2LW wrong id") << packed(c) << "2SX2LW:0x411"
                                     << QByteArray("***??? Error - Command/Parm mismatch (Exp: 411 - 2SX2LW), Cmd=410, "
                                                   "Mask=27, NumBufs=2, NumLongs=2, NumShorts=1\n");
    // One command object serves all the rows, so it is emptied before it takes the next layout.
    // The packed bytes in the table are copies and stay as they were.
    c.Reset();
    // The SLW command holds everything that SL asks for plus a short. The extra bit makes the mask
    // 0x23, and that is enough for a refusal.
    c.SetCommand_SLW(0x11, "bob", 5, 6);
    QTest::newRow("SL needs exactly 0x22")
        << packed(c) << "SL:0x11"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 11 - SL), Cmd=11, Mask=23, NumBufs=1, NumLongs=1\n");
    c.Reset();
    // The same command serves two rows. 3LAL fails on it like 3L, because the array may be empty
    // but the three fixed longs may not be missing.
    c.SetCommand_2L(0x108, 1, 2);
    QTest::newRow("3L on two longs")
        << packed(c) << "3L:0x108"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 108 - 3L), Cmd=108, Mask=2, NumLongs=2\n");
    QTest::newRow("3LAL on two longs")
        << packed(c) << "3LAL:0x108"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 108 - 3LAL), Cmd=108, Mask=2, NumLongs=2\n");
    c.Reset();
    c.SetCommand_L(0x201, 9);
    // The expected text has the line break before ", NumShorts", not at the end, and is compared
    // character for character.
    QTest::newRow("LW has its own wording")
        << packed(c) << "LW:0x201"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 201 - LW), Cmd=201, Mask=2, NumLongs=1\n, "
                      "NumShorts=0\n");
    c.Reset();
    const uint16_t scores[] = {3, 1};
    // With an empty array the longs section is left out and the mask is just 1. The four shorts
    // are the two fixed ones and the two scores.
    c.SetCommand_AL2WAW(0x442, 0, nullptr, 12, 0, 2, scores);
    QTest::newRow("AL2WAW without its longs")
        << packed(c) << "AL2WAW:0x442"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 442 - AL2WAW), Cmd=442, Mask=1, NumLongs=0, "
                      "NumShorts=4\n");
    c.Reset();
    const uint32_t ids[] = {1, 2};
    // Shorts 4 and 5 carry the two array counts, here 2 and 0, which fits the two longs. Raising
    // the second to 1 makes the counts claim three.
    c.SetCommand_3SAS2AL5W(0x101, "k", "p", "f", 0, nullptr, 2, ids, 0, nullptr, 1, 2, 3, 4, 5);
    c.m_pShorts[5] = 1; // the second array claims a long that is not there
    QTest::newRow("3SAS2AL5W counts beyond the longs")
        << packed(c) << "3SAS2AL5W:0x101"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 101 - 3SAS2AL5W), Cmd=101, Mask=23, NumLongs=2, "
                      "NumShorts=7\n");
    c.Reset();
    c.SetCommand_S(0x1B, "name");
    // RFP is no signature of the table; mismatch() recognises it and calls the file piece getter
    // instead.
    QTest::newRow("file piece with the wrong mask")
        << packed(c) << "RFP:0x1B"
        << QByteArray("***??? Error - Command/Parm mismatch (Exp: 1b - RFP), Cmd=1b, Mask=20, NumBufs=1, "
                      "NumLong64s=0 NumLongs=0, NumShorts=0\n");
}

void TestCmdAccessors::mismatch()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, getter);
    QFETCH(QByteArray, line);
    QVL_Cmd c;
    fromBytes(c, wire);
    const QStringList parts = getter.split(':');
    // With base 16, toUInt accepts the 0x in front of the number.
    const uint16_t id = uint16_t(parts[1].toUInt(nullptr, 16));
    const QString sig = parts[0];

    QVL_StderrCapture err;
    if (sig == "RFP") {
        _Transfer_File t;
        // A transfer record has no sentinels of its own, so it is filled with a fixed byte and
        // compared as a whole afterwards.
        std::memset(&t, 0x5A, sizeof t);
        _Transfer_File before;
        // memcpy carries over the padding bytes too, which an assignment need not do; the memcmp
        // below compares them as well.
        std::memcpy(&before, &t, sizeof t);
        QVERIFY(!c.GetCommandReceiveFilePiece(&t));
        QCOMPARE(std::memcmp(&t, &before, sizeof t), 0);
        QCOMPARE(err.take(), line);
        return;
    }
    // Out-parameters keep their values on a refusal.
    Out o;
    // Starting with true makes a signature that is not in the table fail at the check below
    // instead of passing as a refusal.
    bool ok = true;
    for (const Row& row : rows())
        if (sig == row.sig)
            ok = row.get(c, id, o);
    QVERIFY(!ok);
    QCOMPARE(err.take(), line);
    // A fresh object has the same pattern in each byte, so equality means that the refused getter
    // wrote nothing.
    Out untouched;
    QCOMPARE(std::memcmp(&o, &untouched, sizeof o), 0);
}

void TestCmdAccessors::missingSingleItem()
{
    QVL_StderrCapture err;
    // Longs bit set, no long item: the getter still succeeds and yields 0 with the out-of-range line.
    QVL_Cmd c;
    // The bytes are written by hand because the setters cannot make this command: a count of 0
    // clears the section's bit.
    fromBytes(c, QByteArray::fromHex("0000000a"
                                     "0002"
                                     "0002"
                                     "0000"));
    // The start value 77 makes the 0 below a value that the getter wrote.
    uint32_t value = 77;
    QVERIFY(c.GetCommand_L(0x2, &value));
    QCOMPARE(value, 0u);
    QCOMPARE(err.take(), QByteArray("***??? Error - Requesting Long out of Range, have 0, requested 0.\n"));

    // L on three longs yields the first.
    QVL_Cmd three;
    three.SetCommand_3L(0x2, 10, 20, 30);
    // The getter tests the mask, not the number of longs, so longer lists are accepted and the
    // rest is ignored.
    QVERIFY(three.GetCommand_L(0x2, &value));
    QCOMPARE(value, 10u);

    // A single short that the 2SX2LW test does not count: missing, it reads as 0 with its line.
    QVL_Cmd chat;
    chat.SetCommand_2SX2L(0x410, "n", "t", 5, 6, 7);
    chat.m_KindMask |= QVL_KIND_SHORTS; // the bit without an item, as a peer may send it
    QVL_Cmd r;
    // Packing writes the section bit with a count of 0, and the received command has the same
    // contradiction: a shorts bit and no short.
    receive(chat, r);
    uint16_t icon = 99;
    char* text = nullptr;
    QVERIFY(r.GetCommand_2SX2LW(0x410, nullptr, &text, nullptr, nullptr, nullptr, &icon));
    QCOMPARE(text, "t");
    QCOMPARE(icon, uint16_t(0));
    QCOMPARE(err.take(), QByteArray("***??? Error - Requesting Short out of Range, have 0, requested 0.\n"));
    // take() hands over what was captured and starts afresh, so this shows that there was exactly
    // one line and nothing after it.
    QVERIFY(err.take().isEmpty());
}

void TestCmdAccessors::arraysAtTheirEdges()
{
    QVL_StderrCapture err;
    // An empty array alone in its section leaves the section empty.
    QVL_Cmd c;
    QVERIFY(c.SetCommand_ALW(0x441, 0, nullptr, 17));
    // Just the shorts bit is set; the longs section disappears together with its empty array.
    QCOMPARE(c.m_KindMask, uint16_t(0x01));
    QVL_Cmd r;
    receive(c, r);
    uint16_t count = 99, table = 0;
    // The pointer starts at the sentinel, so the null checked below was written by the getter and
    // is not a value left from before.
    uint32_t* ids = reinterpret_cast<uint32_t*>(&gSentinel);
    QVERIFY(r.GetCommand_ALW(0x441, &count, &ids, &table));
    QCOMPARE(count, uint16_t(0));
    QCOMPARE(ids, nullptr);
    QCOMPARE(table, uint16_t(17));

    // AL reads any shape with its id; without longs the count is 0.
    QVERIFY(r.GetCommand_AL(0x441, &count, &ids));
    QCOMPARE(count, uint16_t(0));

    // A present but empty array: 3LAL with exactly three longs.
    QVL_Cmd three;
    // Three longs satisfy the fixed part and leave 3 - 3 = 0 for the array.
    three.SetCommand_3LAL(0x113, 1, 2, 3, 0, nullptr);
    uint32_t a = 0, b = 0, d = 0;
    QVERIFY(three.GetCommand_3LAL(0x113, &a, &b, &d, &count, &ids));
    QCOMPARE(count, uint16_t(0));
    QCOMPARE(d, 3u);

    // The array count of a received command is what its section holds beyond the fixed items.
    const uint32_t numbers[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}; // thirteen longs in all: a heap section
    QVL_Cmd many;
    many.SetCommand_3LAL(0x113, 1, 2, 3, 10, numbers);
    QVL_Cmd received;
    receive(many, received);
    QVERIFY(received.GetCommand_3LAL(0x113, &a, &b, &d, &count, &ids));
    QCOMPARE(count, uint16_t(10));
    // The array is not copied: the pointer aims into the received command's own longs, behind the
    // three fixed ones, and is valid as long as that section is not changed or destroyed.
    QCOMPARE(ids, received.m_pLongs + 3);
    QCOMPARE(ids[9], 13u);

    QCOMPARE(err.take(), QByteArray());
}

void TestCmdAccessors::layout3SAS2AL5W()
{
    const char* const files[] = {"board.dat", "dice.dat"};
    // The arrays have different lengths, so the place where the second one starts shows whether
    // the right count was used.
    const uint32_t values1[] = {11, 12};
    const uint32_t values2[] = {21, 22, 23};
    QVL_Cmd c;
    QVERIFY(c.SetCommand_3SAS2AL5W(CM_ROOM_INFO, "key", "-noblock", "friends.example", 2, files, 2, values1, 3, values2,
                                   300, 1, 1999, 30, 2));
    QCOMPARE(c.m_KindMask, uint16_t(0x23));
    // Buffers: the three strings, then the array.
    QCOMPARE(c.GetNumBuffers(), uint16_t(5));
    QCOMPARE(c.GetBufferData(3), "board.dat");
    // Longs: the first array, then the second.
    QCOMPARE(c.GetNumLongs(), uint16_t(5));
    const uint32_t longs[] = {11, 12, 21, 22, 23};
    QVERIFY(std::equal(longs, longs + 5, c.m_pLongs));
    // Shorts: W1 W2 W3 W4, the two counts, W5.
    QCOMPARE(c.GetNumShorts(), uint16_t(7));
    const uint16_t shorts[] = {300, 1, 1999, 30, 2, 3, 2};
    // The two array counts, 2 and 3, stand between the fourth and the fifth single short, so W5 is
    // item 6 and not item 4.
    QVERIFY(std::equal(shorts, shorts + 7, c.m_pShorts));

    QVL_Cmd r;
    receive(c, r);
    uint16_t n = 0, n1 = 0, n2 = 0, w[5] = {};
    char** names = nullptr;
    uint32_t* a1 = nullptr;
    uint32_t* a2 = nullptr;
    char* s[3] = {};
    QVERIFY(r.GetCommand_3SAS2AL5W(CM_ROOM_INFO, &s[0], &s[1], &s[2], &n, &names, &n1, &a1, &n2, &a2, &w[0], &w[1],
                                   &w[2], &w[3], &w[4]));
    QCOMPARE(n, uint16_t(2));
    QCOMPARE(names[1], "dice.dat");
    QCOMPARE(n1, uint16_t(2));
    QCOMPARE(n2, uint16_t(3));
    QCOMPARE(a1, r.m_pLongs);
    QCOMPARE(a2, r.m_pLongs + 2); // the second array starts at long item count1
    QCOMPARE(a2[2], 23u);
    QCOMPARE(w[4], uint16_t(2));

    // Only six shorts: W5 reads as 0 without any line.
    const uint16_t six[] = {300, 1, 1999, 30, 2, 3};
    // Replacing the shorts takes away just the last one. The first four and both counts are still
    // there, so the layout can still be read.
    r.SetShorts(6, six);
    QVL_StderrCapture err;
    // 55 is put in so that the expected 0 is seen to be written and not left over from before.
    w[4] = 55;
    QVERIFY(r.GetCommand_3SAS2AL5W(CM_ROOM_INFO, nullptr, nullptr, nullptr, &n, nullptr, &n1, nullptr, &n2, &a2,
                                   nullptr, nullptr, nullptr, &w[3], &w[4]));
    QCOMPARE(w[3], uint16_t(30));
    QCOMPARE(w[4], uint16_t(0));
    QCOMPARE(err.take(), QByteArray());

    // ASL2AL: the counts are the two shorts; longs hold L, then both arrays.
    QVL_Cmd other;
    QVERIFY(other.SetCommand_ASL2AL(0x4A0, 2, files, 99, 2, values1, 3, values2));
    QCOMPARE(other.m_KindMask, uint16_t(0x23));
    QCOMPARE(other.GetNumShorts(), uint16_t(2));
    QCOMPARE(other.GetShort(0), uint16_t(2));
    QCOMPARE(other.GetShort(1), uint16_t(3));
    QCOMPARE(other.GetLong(0), 99u);
    // Long 0 is the single value and longs 1 and 2 are the first array, so 21, the start of the
    // second array, is item 3.
    QCOMPARE(other.GetLong(3), 21u);
    uint32_t l = 0;
    QVERIFY(other.GetCommand_ASL2AL(0x4A0, &n, &names, &l, &n1, &a1, &n2, &a2));
    QCOMPARE(l, 99u);
    QCOMPARE(a2, other.m_pLongs + 3);
    // 1 + count1 + count2 must not exceed the longs held.
    other.m_pShorts[1] = 4;
    // The command holds 1 + 2 + 3 = 6 longs; with the second count raised to 4 the layout would
    // need 7 and is refused.
    QVERIFY(!other.GetCommand_ASL2AL(0x4A0, &n, &names, &l, &n1, &a1, &n2, &a2));
    QVERIFY(err.take().startsWith("***??? Error - Command/Parm mismatch (Exp: 4a0 - ASL2AL)"));
}

void TestCmdAccessors::layoutBS()
{
    // CM_USER_ENTER: the string comes first among the arguments but second in the buffer section.
    const char record[] = {1, 0, 0, 5, 2, 1, 0, 0};
    QVL_Cmd c;
    QVERIFY(c.SetCommand_BS3L4W(CM_USER_ENTER, "bob", record, sizeof record, 1001, 0x13, 0, 10, 3, 16, 0xFFFC));
    QCOMPARE(c.GetNumBuffers(), uint16_t(2));
    QCOMPARE(c.GetBufferSize(0), uint32_t(sizeof record));
    QCOMPARE(QByteArray(c.GetBufferData(0), sizeof record), QByteArray(record, sizeof record));
    // The record is item 0 and "bob" with its NUL is item 1, the reverse of the argument order.
    QCOMPARE(c.GetBufferSize(1), 4u);
    QCOMPARE(c.GetBufferData(1), "bob");

    QVL_Cmd r;
    receive(c, r);
    char* nick = nullptr;
    char* data = nullptr;
    uint32_t length = 0, id = 0, permissions = 0, value = 0;
    uint16_t sortWeight = 0, icon = 0, status = 0, place = 0;
    QVERIFY(r.GetCommand_BS3L4W(CM_USER_ENTER, &nick, &data, &length, &id, &permissions, &value, &sortWeight, &icon,
                                &status, &place));
    QCOMPARE(nick, "bob");
    QCOMPARE(length, uint32_t(sizeof record)); // the length of buffer item 0
    QCOMPARE(QByteArray(data, int(length)), QByteArray(record, sizeof record));
    QCOMPARE(id, 1001u);
    // The short travels as the unsigned 0xFFFC; a reader that wants a signed place has to convert
    // it, which gives -4.
    QCOMPARE(short(place), short(-4));

    // B2LW: a raw run with its 32-bit length, zero bytes included.
    QVL_Cmd game;
    // The length 3 is passed separately because the data begins with a zero byte.
    QVERIFY(game.SetCommand_B2LW(CM_GAME_MESSAGE, 3, "\0\1\2", 7, 8, 12));
    QCOMPARE(game.m_KindMask, uint16_t(0x23));
    // The shorts are the first section behind the 8-byte head: a count of 1, then 12 as 000c.
    QCOMPARE(packed(game).mid(8, 4), QByteArray::fromHex("0001000c")); // the table
}

void TestCmdAccessors::strings()
{
    // A string travels with its NUL: "abc" is an 18-byte command.
    QVL_Cmd abc;
    abc.SetCommand_S(CM_NEW_MENU_ITEM, "abc");
    QCOMPARE(packed(abc), QByteArray::fromHex("00000012010b0020000100000004616263") + QByteArray(1, '\0'));

    // A null string is an item of size 0; an empty string has size 1.
    QVL_Cmd twoS;
    twoS.SetCommand_2S(CM_DISCONNECT, nullptr, "");
    // The length 0x13 is 19: 8 for the head, 2 for the count, 4 for the size of the null string,
    // then 4 and 1 for the empty one.
    QCOMPARE(packed(twoS), QByteArray::fromHex("000000130010002000020000000000000001") + QByteArray(1, '\0'));
    QVL_Cmd r;
    receive(twoS, r);
    // Both pointers start at the sentinel, so the null for the first string is a result and not an
    // untouched variable.
    char* text = &gSentinel;
    char* caption = &gSentinel;
    QVERIFY(r.GetCommand_2S(CM_DISCONNECT, &text, &caption));
    QCOMPARE(text, nullptr);
    QVERIFY(caption);
    QCOMPARE(caption, "");

    // Latin-1 text survives unchanged.
    QVL_Cmd latin;
    latin.SetCommand_SL(CM_USER_EXIT, kLatin1, 5);
    QVL_Cmd back;
    receive(latin, back);
    char* nick = nullptr;
    uint32_t id = 0;
    QVERIFY(back.GetCommand_SL(CM_USER_EXIT, &nick, &id));
    QCOMPARE(QByteArray(nick), QByteArray(kLatin1));
    // sizeof counts the NUL of the literal, as the size on the wire does.
    QCOMPARE(back.GetBufferSize(0), uint32_t(sizeof kLatin1));

    // A received string without its NUL still reads as a terminated string.
    QVL_Cmd bare;
    fromBytes(bare, QByteArray::fromHex("00000011010b00200001000000036162"
                                        "63"));
    char* item = nullptr;
    QVERIFY(bare.GetCommand_S(CM_NEW_MENU_ITEM, &item));
    // The item has size 3 on the wire. The comparison as text works because a received item is
    // stored with an extra zero byte behind its data.
    QCOMPARE(item, "abc");
}

void TestCmdAccessors::simpleCommand()
{
    QVL_Cmd c;
    QVERIFY(c.SetSimpleCommand(CM_GENERAL_ACK));
    QCOMPARE(c.m_KindMask, uint16_t(0));
    QCOMPARE(packed(c), QByteArray::fromHex("0000000800060000"));
}

void TestCmdAccessors::filePiece()
{
    // The piece has zero bytes inside and at its end, so a length taken with strlen would cut it
    // short.
    const char piece[] = {'\x78', '\x9c', '\0', '\x03', '\0'};
    _Transfer_File t;
    std::memset(&t, 0, sizeof t);
    std::strcpy(t.remoteName, "match.txt");
    // The record's field is a non-const pointer, hence the cast; the record points at the local
    // array and does not own it.
    t.compressed = const_cast<char*>(piece);
    t.compressedLength = sizeof piece;
    t.fileTime = 1700000123ull;
    t.fileSize = 100000;
    t.readPosition = 32000;
    t.rawLength = 32000;
    t.flags = 0x02;
    QVL_Cmd c;
    QVERIFY(c.SetCommandReceiveFilePiece(&t));
    QCOMPARE(c.m_CmdId, CM_RECEIVE_FILE_PIECE);
    QCOMPARE(c.m_KindMask, uint16_t(0x27));
    // The length 0x3d is 61: 8 + 4 + 14 + 10 + 25. The longs are file size 100000, read position
    // 32000 and raw length 32000; the buffers are the name with its NUL, 10 bytes, and the 5 bytes
    // of the piece.
    QCOMPARE(packed(c), QByteArray::fromHex("0000003d001b0027"
                                            "00010002"
                                            "0003000186a000007d0000007d00"
                                            "0001000000006553f17b"
                                            "00020000000a6d617463682e74787400"
                                            "00000005789c000300"));

    QVL_Cmd r;
    receive(c, r);
    _Transfer_File in;
    std::memset(&in, 0, sizeof in);
    QVERIFY(r.GetCommandReceiveFilePiece(&in));
    QCOMPARE(in.remoteName, "match.txt");
    QCOMPARE(in.fileSize, 100000u);
    QCOMPARE(in.readPosition, 32000u);
    // The raw length is a 64-bit field in the record but travels as one of the 32-bit longs.
    QCOMPARE(in.rawLength, uint64_t(32000));
    QCOMPARE(in.compressedLength, uint64_t(sizeof piece));
    QCOMPARE(in.compressed, r.GetBufferData(1)); // points into the received command
    QCOMPARE(QByteArray(in.compressed, sizeof piece), QByteArray(piece, sizeof piece));
    QCOMPARE(in.fileTime, 1700000123ull);
    QCOMPARE(in.flags, uint16_t(0x02));
}

void TestCmdAccessors::filePieceNameIsBounded()
{
    // A peer's name longer than the record's field is cut to 259 characters and a NUL.
    const QByteArray name(300, 'n');
    const char* items[] = {name.constData(), "zz"};
    // The size 301 includes the NUL, so the name is a proper string and is simply too long for the
    // field.
    const uint32_t sizes[] = {uint32_t(name.size() + 1), 2};
    const uint64_t time = 5;
    const uint32_t longs[] = {1, 2, 3};
    QVL_Cmd c;
    // The command is put together section by section because the record's own name field could not
    // hold 300 characters. Two buffers, one long64, three longs and one short give the layout that
    // the file piece getter expects.
    c.SetSimpleCommand(CM_RECEIVE_FILE_PIECE);
    c.SetBuffers(2, items, sizes);
    c.SetLong64s(1, &time);
    c.SetLongs(3, longs);
    const uint16_t flags = 0;
    c.SetShorts(1, &flags);
    QVL_Cmd r;
    receive(c, r);
    _Transfer_File t;
    // Filling with 'x' and not with zeros makes a missing terminator visible: strlen would then
    // run on past 259.
    std::memset(&t, 'x', sizeof t);
    QVERIFY(r.GetCommandReceiveFilePiece(&t));
    QCOMPARE(std::strlen(t.remoteName), size_t(259));
    QCOMPARE(t.localName[0], 'x'); // the field behind is untouched
}

void TestCmdAccessors::denial_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("flag");

    QVL_Cmd c;
    // The flag that is read back is the opposite of the one set: true sends 27, which the getter
    // reports as false, and false sends 26, which it reports as true.
    c.SetCommandFileTransferDenied("x", true);
    QTest::newRow("sender denied: 27") << packed(c) << true << false;
    c.Reset();
    c.SetCommandFileTransferDenied("x", false);
    QTest::newRow("receiver denied: 26") << packed(c) << true << true;
    c.Reset();
    // The layout is the same string and long, but 28 is neither 26 nor 27, so the value itself
    // causes the refusal.
    c.SetCommand_SL(CM_GENERAL_NACK, "x", 28);
    QTest::newRow("28") << packed(c) << false << false;
    c.Reset();
    // A general refusal without sections has the same id as a denied transfer and must not be
    // taken for one.
    c.SetSimpleCommand(CM_GENERAL_NACK);
    QTest::newRow("plain NACK") << packed(c) << false << false;
}

void TestCmdAccessors::denial()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, accepted);
    QFETCH(bool, flag);
    QVL_Cmd c;
    fromBytes(c, wire);
    char* name = &gSentinel;
    // Starting with the opposite of the expected flag shows both outcomes: it must change when the
    // command is accepted and stay as it is when it is refused.
    bool gotFlag = !flag;
    QVL_StderrCapture err;
    QCOMPARE(c.GetCommandFileTransferDenied(&name, &gotFlag), accepted);
    if (accepted) {
        QCOMPARE(name, "x");
        QCOMPARE(gotFlag, flag);
        QCOMPARE(c.m_KindMask, uint16_t(0x22));
        QCOMPARE(c.GetLong(0), flag ? 26u : 27u);
        QCOMPARE(err.take(), QByteArray());
    } else {
        QCOMPARE(name, &gSentinel);
        QCOMPARE(gotFlag, !flag);
        // The two refused rows differ in their sections, so the counts in the line do too; the
        // mask tells which of them this is.
        QCOMPARE(err.take(),
                 QByteArray("***??? Error - Command/Parm mismatch (Exp: 7 - FTD), Cmd=7, Mask=" +
                            QByteArray(c.m_KindMask ? "22, NumBufs=1, NumLongs=1\n" : "0, NumBufs=0, NumLongs=0\n")));
    }
}

void TestCmdAccessors::oversizedSectionIsLeftEmpty()
{
    // Three fixed longs and 65535 more do not fit a 16-bit count: the longs are left out rather than sent
    // with a count that lies.
    std::vector<uint32_t> numbers(65535, 1);
    QVL_Cmd c;
    // 3 + 65535 is 65538, which would wrap to 2 in a 16-bit count. The setter still returns true,
    // so a caller cannot tell from the result that the longs are missing.
    QVERIFY(c.SetCommand_3LAL(0x113, 1, 2, 3, 65535, numbers.data()));
    QCOMPARE(c.GetNumLongs(), uint16_t(0));
    QCOMPARE(c.m_KindMask, uint16_t(0));
    // One fewer fits.
    QVL_Cmd d;
    // 3 + 65532 is 65535, the largest value a 16-bit count can hold.
    QVERIFY(d.SetCommand_3LAL(0x113, 1, 2, 3, 65532, numbers.data()));
    QCOMPARE(d.GetNumLongs(), uint16_t(65535));
}

// The tests need no event loop or application object, so the main function is made without one.
QTEST_APPLESS_MAIN(TestCmdAccessors)
#include "tst_cmdaccessors.moc"
