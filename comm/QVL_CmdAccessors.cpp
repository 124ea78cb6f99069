// The typed accessors of QVL_Cmd. One engine walks a signature for every accessor: the setter gathers each
// section's items in signature order and stores the section once; the getter checks id, kind mask and
// counts, then hands out items and array pointers. Each signature is one row of the table below.

#include "FileTransfer.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_CommandIds.h"

#include <QVarLengthArray>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{

// How strictly the getter compares the kind mask before it hands out items. Under Has, a section
// can be absent when its bit is left out of the row's mask: ALW asks for 0x01 only, so it passes
// with or without longs.
enum class MaskTest : uint8_t {
    Exact, // the kind mask equals the row's mask
    Has,   // all bits of the row's mask are set, others allowed
    Any,   // no mask test
};

// Describes one parameter layout for both directions. The setter uses only sig and countsAt; the
// masks, minimums, log fields and extraTest matter to the getter alone. When sig changes, mask and
// minimums have to follow it.
struct SigRow {
    // A digit from 1 to 9 repeats the parameter after it, A marks an array, and a letter names the
    // kind: S text, B length with data, X 64-bit, L 32-bit, W 16-bit. The order must match the
    // argument list that the wrapper hands to the engine.
    const char* sig;
    MaskTest test;
    // Union of QVL_CmdKind bits: 0x23 is buffers 0x20, longs 0x02 and shorts 0x01.
    uint16_t mask;
    // Least item counts of the get test.
    uint16_t minBuffers;
    // A minimum of 0 lets a marked but empty section through; a fixed item then reads as 0 and
    // writes an out-of-range line, and the getter still returns true.
    uint16_t minLongs;
    uint16_t minShorts;
    // Sections whose counts the mismatch line shows: B buffers, X long64s, L longs, W shorts.
    const char* logged;
    // When two long arrays share the long section, their counts travel as two shorts from this index.
    int8_t countsAt = -1;
    // A mismatch line worded differently: gets expected id, id, mask and the logged counts in order.
    const char* lineFormat = nullptr;
    // Name in the mismatch line when it is not the signature.
    const char* tag = nullptr;
    // A further test of the get side, run after the counts have passed.
    bool (*extraTest)(const QVL_Cmd&) = nullptr;
};

// The LW line breaks before its last count; the peers write it the same way.
constexpr const char* kLWLine =
    "***??? Error - Command/Parm mismatch (Exp: %x - LW), Cmd=%x, Mask=%x, NumLongs=%d\n, NumShorts=%d\n";

// clang-format off
//                       signature    mask test      mask  bufs/longs/shorts at least, counts logged
constexpr SigRow kL          {"L",         MaskTest::Exact, 0x02, 0, 0, 0, "L"};
constexpr SigRow kLW         {"LW",        MaskTest::Exact, 0x03, 0, 0, 0, "LW",   -1, kLWLine};
constexpr SigRow k2L         {"2L",        MaskTest::Exact, 0x02, 0, 2, 0, "L"};
constexpr SigRow k3L         {"3L",        MaskTest::Exact, 0x02, 0, 3, 0, "L"};
constexpr SigRow k5L         {"5L",        MaskTest::Exact, 0x02, 0, 5, 0, "L"};
constexpr SigRow k8L         {"8L",        MaskTest::Exact, 0x02, 0, 8, 0, "L"};
constexpr SigRow kL2W        {"L2W",       MaskTest::Exact, 0x03, 0, 0, 2, "LW"};
constexpr SigRow kL3W        {"L3W",       MaskTest::Exact, 0x03, 0, 0, 3, "LW"};
constexpr SigRow k2LW        {"2LW",       MaskTest::Exact, 0x03, 0, 2, 0, "LW"};
// No mask test and no minimum: a command with the right id and no longs at all counts as an empty
// array.
constexpr SigRow kAL         {"AL",        MaskTest::Any,   0x00, 0, 0, 0, "L"};
// The array takes the longs behind the first three, so 3 longs are a complete command with an
// empty array.
constexpr SigRow k3LAL       {"3LAL",      MaskTest::Has,   0x02, 0, 3, 0, "L"};
constexpr SigRow kLALW       {"LALW",      MaskTest::Has,   0x03, 0, 1, 0, "LW"};
// Only the shorts bit is required. With an empty array the long section is not sent, and the row
// must still match.
constexpr SigRow kALW        {"ALW",       MaskTest::Has,   0x01, 0, 0, 0, "LW"};
constexpr SigRow kAL2W       {"AL2W",      MaskTest::Has,   0x01, 0, 0, 0, "LW"};
// The two arrays lie in different sections, so each can run to the end of its own: longs from 0,
// shorts from 2.
constexpr SigRow kAL2WAW     {"AL2WAW",    MaskTest::Has,   0x03, 0, 0, 2, "LW"};
constexpr SigRow kXL         {"XL",        MaskTest::Exact, 0x06, 0, 0, 0, "XL"};
constexpr SigRow kS          {"S",         MaskTest::Exact, 0x20, 0, 0, 0, "B"};
constexpr SigRow kSW         {"SW",        MaskTest::Exact, 0x21, 0, 0, 0, "BW"};
constexpr SigRow kSL         {"SL",        MaskTest::Exact, 0x22, 0, 0, 0, "BL"};
constexpr SigRow kSLW        {"SLW",       MaskTest::Exact, 0x23, 0, 0, 0, "BLW"};
constexpr SigRow kSL2W       {"SL2W",      MaskTest::Exact, 0x23, 0, 0, 2, "BLW"};
constexpr SigRow kSL3W       {"SL3W",      MaskTest::Exact, 0x23, 0, 0, 3, "BLW"};
constexpr SigRow kS2L        {"S2L",       MaskTest::Exact, 0x22, 0, 2, 0, "BL"};
constexpr SigRow kS2LW       {"S2LW",      MaskTest::Exact, 0x23, 0, 2, 0, "BLW"};
constexpr SigRow kS2L3W      {"S2L3W",     MaskTest::Exact, 0x23, 0, 2, 3, "BLW"};
constexpr SigRow kS3L        {"S3L",       MaskTest::Exact, 0x22, 0, 3, 0, "BL"};
constexpr SigRow kS3L2W      {"S3L2W",     MaskTest::Exact, 0x23, 0, 3, 2, "BLW"};
constexpr SigRow kS3L3W      {"S3L3W",     MaskTest::Exact, 0x23, 0, 3, 3, "BLW"};
constexpr SigRow kS6LW       {"S6LW",      MaskTest::Exact, 0x23, 0, 6, 0, "BLW"};
constexpr SigRow kSX         {"SX",        MaskTest::Exact, 0x24, 0, 0, 0, "BX"};
constexpr SigRow kSXL        {"SXL",       MaskTest::Exact, 0x26, 0, 0, 0, "BXL"};
constexpr SigRow kSXLW       {"SXLW",      MaskTest::Exact, 0x27, 0, 0, 0, "BXLW"};
// At least one buffer for the fixed S; the others belong to the array. The mismatch line shows
// just the longs.
constexpr SigRow kSAS2L      {"SAS2L",     MaskTest::Has,   0x22, 1, 2, 0, "L"};
constexpr SigRow kSASALW     {"SASALW",    MaskTest::Has,   0x23, 1, 0, 0, "LW"};
constexpr SigRow k2S         {"2S",        MaskTest::Exact, 0x20, 2, 0, 0, "B"};
constexpr SigRow k2SW        {"2SW",       MaskTest::Exact, 0x21, 2, 0, 0, "B"};
constexpr SigRow k2SL        {"2SL",       MaskTest::Exact, 0x22, 2, 0, 0, "BL"};
constexpr SigRow k2SLW       {"2SLW",      MaskTest::Exact, 0x23, 2, 0, 0, "BL"};
constexpr SigRow k2SL2W      {"2SL2W",     MaskTest::Exact, 0x23, 2, 0, 2, "BW"};
constexpr SigRow k2SL3W      {"2SL3W",     MaskTest::Exact, 0x23, 2, 0, 3, "BW"};
constexpr SigRow k2SASAL3W   {"2SASAL3W",  MaskTest::Has,   0x23, 2, 0, 3, "LW"};
constexpr SigRow k3SL        {"3SL",       MaskTest::Exact, 0x22, 3, 0, 0, "BL"};
constexpr SigRow k3S2L       {"3S2L",      MaskTest::Exact, 0x22, 3, 2, 0, "BL"};
// The two long arrays share the long section; their counts travel as shorts 4 and 5 (W1..W4, c1, c2, W5).
constexpr SigRow k3SAS2AL5W  {"3SAS2AL5W", MaskTest::Has,   0x23, 3, 0, 6, "LW",   4};
// Longs L, then both arrays; their counts are the two shorts.
constexpr SigRow kASL2AL     {"ASL2AL",    MaskTest::Exact, 0x23, 0, 0, 2, "BL",   0};
constexpr SigRow k2S2L       {"2S2L",      MaskTest::Exact, 0x22, 2, 2, 0, "BL"};
constexpr SigRow k2S2L2W     {"2S2L2W",    MaskTest::Exact, 0x23, 2, 2, 2, "BLW"};
constexpr SigRow k2S3L       {"2S3L",      MaskTest::Exact, 0x22, 2, 3, 0, "BL"};
constexpr SigRow k2S3LW      {"2S3LW",     MaskTest::Exact, 0x23, 2, 3, 0, "BLW"};
constexpr SigRow k2S3L2W     {"2S3L2W",    MaskTest::Exact, 0x23, 2, 3, 2, "BLW"};
constexpr SigRow k2S3L3W     {"2S3L3W",    MaskTest::Exact, 0x23, 2, 3, 3, "BLW"};
constexpr SigRow k2S4L       {"2S4L",      MaskTest::Exact, 0x22, 2, 4, 0, "BL"};
constexpr SigRow k2SXL       {"2SXL",      MaskTest::Exact, 0x26, 2, 0, 0, "BXL"};
constexpr SigRow k2SXLW      {"2SXLW",     MaskTest::Exact, 0x27, 2, 0, 0, "BXL"};
constexpr SigRow k2SX2L      {"2SX2L",     MaskTest::Exact, 0x26, 2, 2, 0, "BL"};
constexpr SigRow k2SX2LW     {"2SX2LW",    MaskTest::Exact, 0x27, 2, 2, 0, "BLW"};
constexpr SigRow k2SXL2W     {"2SXL2W",    MaskTest::Exact, 0x27, 2, 0, 2, "BXLW"};
constexpr SigRow k2SX2L2W    {"2SX2L2W",   MaskTest::Exact, 0x27, 2, 2, 2, "BLW"};
constexpr SigRow k2SX3L2W    {"2SX3L2W",   MaskTest::Exact, 0x27, 2, 3, 2, "BLW"};
constexpr SigRow k3S3L3W     {"3S3L3W",    MaskTest::Exact, 0x23, 3, 3, 3, "BLW"};
// X stands last in the signature, yet only the order within one section counts, so the wire form
// equals that of two S, one X and three L.
constexpr SigRow k2S3LX      {"2S3LX",     MaskTest::Exact, 0x26, 2, 3, 0, "BL"};
constexpr SigRow k3S3L       {"3S3L",      MaskTest::Exact, 0x22, 3, 3, 0, "BL"};
constexpr SigRow k3S2LX      {"3S2LX",     MaskTest::Exact, 0x26, 3, 2, 0, "BL"};
constexpr SigRow kB2LW       {"B2LW",      MaskTest::Exact, 0x23, 0, 2, 0, "BLW"};
// The mask leaves out 0x02, because the longs come only from the array and vanish when it is
// empty.
constexpr SigRow kBAL2W      {"BAL2W",     MaskTest::Has,   0x21, 0, 0, 2, "BLW"};
constexpr SigRow kBAL3W      {"BAL3W",     MaskTest::Has,   0x21, 0, 0, 3, "BLW"};
// Two buffers are required: the data block is item 0 and the string is item 1.
constexpr SigRow kBS3L4W     {"BS3L4W",    MaskTest::Exact, 0x23, 2, 3, 4, "BLW"};
constexpr SigRow kBS3L       {"BS3L",      MaskTest::Exact, 0x22, 2, 3, 0, "BL"};
// clang-format on

// The file piece: name and compressed piece, file time, then file size, read position and raw length, flags.
constexpr SigRow kFilePiece{
    "SBX3LW",
    MaskTest::Exact,
    0x27,
    2,
    3,
    0,
    "BXLW",
    -1,
    "***??? Error - Command/Parm mismatch (Exp: %x - RFP), Cmd=%x, Mask=%x, NumBufs=%d, NumLong64s=%d NumLongs=%d, "
    "NumShorts=%d\n",
    "RFP"};

// General NACKs share the id and carry no longs, so only 26 or 27 makes a denial.
bool isDenialCode(const QVL_Cmd& cmd)
{
    // Reading the first long directly is allowed because the getter runs this test last, after the
    // row's minimum of one long has passed.
    return cmd.m_pLongs[0] == 26 || cmd.m_pLongs[0] == 27;
}
// FTD replaces SL in the mismatch line, so a refused denial can be told from an ordinary SL
// mismatch.
constexpr SigRow kDenial{"SL", MaskTest::Exact, 0x22, 0, 1, 0, "BL", -1, nullptr, "FTD", isDenialCode};

// One argument of an accessor, tagged with its type so that the engine can tell a wrapper that does not
// fit its row.
struct Arg {
    // Input types come first, then output types, one for each constructor below. The tag comes
    // from the C++ type of the argument, so a uint16_t passed where the signature has L is caught
    // at run time by prepare.
    enum Type : uint8_t {
        Short,
        Long,
        Long64,
        Text,
        ShortArray,
        LongArray,
        TextArray,
        OutShort,
        OutLong,
        OutLong64,
        OutText,
        OutShortArray,
        OutLongArray,
        OutTextArray,
    };
    Type type;
    // The tag says which member is live: value for the three plain numbers, in for pointers the
    // setter reads, out for pointers the getter writes.
    union {
        uint64_t value;
        const void* in;
        void* out;
    };
    // The constructors are implicit so that a wrapper can write {l, w1, w2}. A plain int would
    // match several of them equally well and not compile, which is why constants need a cast such
    // as uint32_t(26).
    Arg(uint16_t v) : type(Short), value(v) {}
    Arg(uint32_t v) : type(Long), value(v) {}
    Arg(uint64_t v) : type(Long64), value(v) {}
    Arg(const char* p) : type(Text), in(p) {}
    Arg(const uint16_t* p) : type(ShortArray), in(p) {}
    Arg(const uint32_t* p) : type(LongArray), in(p) {}
    Arg(const char* const* p) : type(TextArray), in(p) {}
    Arg(uint16_t* p) : type(OutShort), out(p) {}
    Arg(uint32_t* p) : type(OutLong), out(p) {}
    Arg(uint64_t* p) : type(OutLong64), out(p) {}
    Arg(char** p) : type(OutText), out(p) {}
    Arg(uint16_t** p) : type(OutShortArray), out(p) {}
    Arg(uint32_t** p) : type(OutLongArray), out(p) {}
    Arg(char*** p) : type(OutTextArray), out(p) {}
};
using Args = std::initializer_list<Arg>;

// The values index the per-section cursors below; SectionCount must stay last because it sizes
// those arrays. The order here is not the wire order.
enum Section { Buffers, Long64s, Longs, Shorts, SectionCount };

// One signature parameter after expansion, with repeats already unrolled: 2AL becomes two entries
// {L, true}.
struct Param {
    char letter; // S B X L W
    bool array;
};

// S and B both fall to the buffer section and so share one run of item numbers; in SBX3LW the
// string is item 0 and the data item 1.
Section sectionOf(char letter)
{
    switch (letter) {
    case 'X':
        return Long64s;
    case 'L':
        return Longs;
    case 'W':
        return Shorts;
    default:
        return Buffers;
    }
}

// Expands "3SAS2AL5W" into S S S AS AL AL W W W W W. Returns the number of parameters, -1 when it does not fit.
int parseSignature(const char* sig, Param* out, int max)
{
    // The repeat digit is read before the A, so it covers arrays too: 2AL means two long arrays.
    // Each round moves p past the digit, the A and the letter in turn.
    int n = 0;
    for (const char* p = sig; *p;) {
        int repeat = 1;
        if (*p >= '1' && *p <= '9')
            repeat = *p++ - '0';
        const bool array = *p == 'A';
        if (array)
            ++p;
        if (!*p)
            return -1;
        for (int i = 0; i < repeat; ++i) {
            if (n == max)
                return -1;
            out[n++] = {*p, array};
        }
        ++p;
    }
    return n;
}

// The argument types that one parameter takes, in order (two for B and for arrays).
int argTypes(const Param& p, bool get, Arg::Type* types)
{
    // An array takes a 16-bit count and then the pointer, whatever its item kind. On the get side
    // the count is an output as well.
    if (p.array) {
        types[0] = get ? Arg::OutShort : Arg::Short;
        if (p.letter == 'S')
            types[1] = get ? Arg::OutTextArray : Arg::TextArray;
        else if (p.letter == 'L')
            types[1] = get ? Arg::OutLongArray : Arg::LongArray;
        else
            types[1] = get ? Arg::OutShortArray : Arg::ShortArray;
        return 2;
    }
    switch (p.letter) {
    case 'S':
        types[0] = get ? Arg::OutText : Arg::Text;
        return 1;
    case 'B':
        types[0] = get ? Arg::OutLong : Arg::Long;
        types[1] = get ? Arg::OutText : Arg::Text;
        return 2;
    case 'X':
        types[0] = get ? Arg::OutLong64 : Arg::Long64;
        return 1;
    case 'L':
        types[0] = get ? Arg::OutLong : Arg::Long;
        return 1;
    default:
        types[0] = get ? Arg::OutShort : Arg::Short;
        return 1;
    }
}

// Size of the stack arrays for parameters and spans. The longest row, 3SAS2AL5W, expands to 11.
constexpr int MaxParams = 16;

// Parses the row and checks that the arguments are what its signature takes.
int prepare(const SigRow& row, Args args, bool get, Param* params)
{
    const int n = parseSignature(row.sig, params, MaxParams);
    // Walks parameters and arguments side by side. a moves over single arguments, of which B and
    // arrays take two, so 3SAS2AL5W has 11 parameters but 14 arguments.
    bool fits = n >= 0;
    const Arg* a = args.begin();
    for (int i = 0; fits && i < n; ++i) {
        Arg::Type types[2];
        const int k = argTypes(params[i], get, types);
        for (int j = 0; fits && j < k; ++j, ++a)
            fits = a != args.end() && a->type == types[j];
    }
    // Missing or mistyped arguments clear fits in the loop; surplus ones show here, because a has
    // not reached the end.
    if (fits && a == args.end())
        return n;
    QVL_Comm_Errorf(0, "***Error - Accessor arguments do not fit signature %s\n", row.sig);
    return -1;
}

// Size with the NUL, as SetStrings stores it: "abc" gives 4. Null gives 0, which becomes an item
// without data.
size_t textSize(const char* s)
{
    return s ? std::strlen(s) + 1 : 0;
}

// Builds a whole command from one argument list. The arguments are checked first, so a false
// result leaves the command untouched, id included. The buffer, long64, long and short sections
// are replaced or cleared; floats and doubles are not visited, so a reused command that held such
// sections needs a Reset, or their bits would fail an Exact mask test at the receiver.
bool setBySignature(QVL_Cmd& cmd, uint16_t id, const SigRow& row, Args args)
{
    Param params[MaxParams];
    const int n = prepare(row, args, false, params);
    if (n < 0)
        return false;
    cmd.SetSimpleCommand(id);

    // Sized like the inline rooms, so a small command is gathered without heap use. data and sizes
    // run in parallel and hold the caller's pointers; the bytes are copied only by SetBuffers at
    // the end, so the sources must not lie in this command's own buffers.
    QVarLengthArray<const char*, QVL_Cmd::InlineBuffers> data;
    QVarLengthArray<uint32_t, QVL_Cmd::InlineBuffers> sizes;
    QVarLengthArray<uint64_t, QVL_Cmd::InlineLong64s> long64s;
    QVarLengthArray<uint32_t, QVL_Cmd::InlineLongs> longs;
    QVarLengthArray<uint16_t, QVL_Cmd::InlineShorts> shorts;
    uint16_t sharedCounts[2] = {0, 0};
    int shared = 0;
    bool countsPlaced = row.countsAt < 0;
    auto placeCounts = [&] {
        shorts.append(sharedCounts, 2);
        countsPlaced = true;
    };

    const Arg* a = args.begin();
    for (int i = 0; i < n; ++i) {
        const Param& p = params[i];
        if (p.array) {
            // A null array pointer makes the array empty whatever count says. The count itself is
            // not stored, except for the shared long arrays; the getter works it out from the
            // section's size.
            const uint16_t count = a[1].in ? uint16_t(a[0].value) : 0;
            switch (p.letter) {
            case 'S': {
                const auto* strings = static_cast<const char* const*>(a[1].in);
                for (uint16_t k = 0; k < count; ++k) {
                    data.append(strings[k]);
                    sizes.append(uint32_t(textSize(strings[k])));
                }
                break;
            }
            case 'L':
                if (count)
                    longs.append(static_cast<const uint32_t*>(a[1].in), count);
                // The count is kept even when it is 0, so that the second array's count does not
                // slide into the first one's place.
                if (row.countsAt >= 0 && shared < 2)
                    sharedCounts[shared++] = count;
                break;
            default:
                if (count)
                    shorts.append(static_cast<const uint16_t*>(a[1].in), count);
                break;
            }
            a += 2;
            continue;
        }
        switch (p.letter) {
        case 'S':
            data.append(static_cast<const char*>(a->in));
            sizes.append(uint32_t(textSize(data.last())));
            break;
        case 'B':
            sizes.append(uint32_t(a[0].value));
            data.append(static_cast<const char*>(a[1].in));
            // B used two arguments; the common step at the loop's end covers the second.
            ++a;
            break;
        case 'X':
            long64s.append(a->value);
            break;
        case 'L':
            longs.append(uint32_t(a->value));
            break;
        default:
            // With countsAt 4, W1 to W4 fill shorts 0 to 3, and at W5 the size is 4, so the two
            // counts go to 4 and 5 and W5 to 6. The long arrays precede the W letters in that
            // signature, so both counts are known by then.
            if (!countsPlaced && shorts.size() == row.countsAt)
                placeCounts();
            shorts.append(uint16_t(a->value));
            break;
        }
        ++a;
    }
    // Reached when no short came at or behind countsAt: in ASL2AL there is no W at all, and the
    // counts become shorts 0 and 1.
    if (!countsPlaced)
        placeCounts();

    // A section whose items do not fit a 16-bit count is left empty rather than stored with a wrong count.
    auto fits = [](int size) { return size <= 0xFFFF; };
    // Arrays can push a section past the limit: two of 40000 longs make 80000. Passing 0 clears
    // the section and its bit, which also removes what a reused command held there and keeps the
    // mask to the sections in use.
    cmd.SetBuffers(fits(data.size()) ? uint16_t(data.size()) : 0, data.constData(), sizes.constData());
    cmd.SetLong64s(fits(long64s.size()) ? uint16_t(long64s.size()) : 0, long64s.constData());
    cmd.SetLongs(fits(longs.size()) ? uint16_t(longs.size()) : 0, longs.constData());
    cmd.SetShorts(fits(shorts.size()) ? uint16_t(shorts.size()) : 0, shorts.constData());
    return true;
}

uint16_t sectionCount(const QVL_Cmd& cmd, Section s)
{
    switch (s) {
    case Buffers:
        return cmd.GetNumBuffers();
    case Long64s:
        return cmd.GetNumLong64s();
    case Longs:
        return cmd.GetNumLongs();
    default:
        return cmd.GetNumShorts();
    }
}

// Where the items of one array lie in its section.
struct ArraySpan {
    // Index within the whole section, so it includes the fixed items in front: in 3LAL start is 3.
    uint16_t start;
    uint16_t count;
};

// Walks the signature over the command's counts; fills the span of each array. False when a section lacks
// the fixed items before an array or the shared array counts claim more longs than the command holds.
bool layArrays(const QVL_Cmd& cmd, const SigRow& row, const Param* params, int n, ArraySpan* spans)
{
    // 32 bits wide, because 60000 items plus a claimed count of 60000 must compare as 120000; 16
    // bits would wrap to 54464 and could pass.
    uint32_t next[SectionCount] = {0, 0, 0, 0};
    int shared = 0;
    for (int i = 0; i < n; ++i) {
        const Param& p = params[i];
        const Section s = sectionOf(p.letter);
        const uint32_t held = sectionCount(cmd, s);
        // A fixed item only moves the cursor and is not checked against held here; that check
        // comes when an array of the same section follows.
        if (!p.array) {
            // The two shared counts sit among the shorts but have no letter, so the cursor steps
            // over them.
            if (s == Shorts && row.countsAt >= 0 && next[Shorts] == uint32_t(row.countsAt))
                next[Shorts] += 2;
            next[s] += 1;
            continue;
        }
        uint32_t count;
        if (s == Longs && row.countsAt >= 0) {
            // Both counts must be present before either is read; with countsAt 4 that takes 6
            // shorts.
            if (cmd.GetNumShorts() < row.countsAt + 2)
                return false;
            // shared moves on with each long array, so the first reads the short at countsAt and
            // the second the one behind it.
            count = cmd.m_pShorts[row.countsAt + shared++];
            // With 6 longs, one of them fixed, counts of 2 and 3 fit exactly (1 + 2 + 3); counts
            // of 2 and 4 fail at the second array.
            if (next[s] + count > held)
                return false;
        } else {
            if (next[s] > held)
                return false;
            // Takes everything left, so an unshared array must be the last parameter of its
            // section. Four buffers under SAS2L give the array start 1 and count 3.
            count = held - next[s];
        }
        // Indexed by parameter, so the entries of fixed parameters stay zero. Both values are at
        // most held and so fit 16 bits.
        spans[i] = {uint16_t(next[s]), uint16_t(count)};
        next[s] += count;
    }
    return true;
}

// Compares the command's id, mask and item counts with the row, without writing anything. The
// counts come from getters that respect the mask, so a minimum above 0 also fails when the
// section's bit is clear.
bool passesTest(const QVL_Cmd& cmd, uint16_t id, const SigRow& row)
{
    if (cmd.m_CmdId != id)
        return false;
    // Exact compares all 16 bits, so a bit above 0x20 kept by Unpack makes it fail.
    if (row.test == MaskTest::Exact && cmd.m_KindMask != row.mask)
        return false;
    if (row.test == MaskTest::Has && (cmd.m_KindMask & row.mask) != row.mask)
        return false;
    return cmd.GetNumBuffers() >= row.minBuffers && cmd.GetNumLongs() >= row.minLongs &&
           cmd.GetNumShorts() >= row.minShorts;
}

// Reports a refused command with the id and mask it has and the counts the row asks for. Such a
// line ends, for example, in (Exp: 1f - L2W), Cmd=20, Mask=2, NumLongs=1, NumShorts=0.
void writeMismatch(const QVL_Cmd& cmd, uint16_t expected, const SigRow& row)
{
    int counts[4] = {0, 0, 0, 0};
    int k = 0;
    for (const char* p = row.logged; *p && k < 4; ++p) {
        switch (*p) {
        case 'B':
            counts[k++] = cmd.GetNumBuffers();
            break;
        case 'X':
            counts[k++] = cmd.GetNumLong64s();
            break;
        case 'L':
            counts[k++] = cmd.GetNumLongs();
            break;
        case 'W':
            counts[k++] = cmd.GetNumShorts();
            break;
        }
    }
    // Such a format fixes its own order, so the letters of logged must follow it: kLWLine prints
    // longs, then shorts, and logged is LW.
    if (row.lineFormat) {
        // The extra counts are ignored by a format that names fewer.
        QVL_Comm_Errorf(0, row.lineFormat, expected, cmd.m_CmdId, cmd.m_KindMask, counts[0], counts[1], counts[2],
                        counts[3]);
        return;
    }
    char line[256];
    // snprintf returns the length the text would have had, which can exceed the buffer; the loop
    // below checks for that before it computes the room left, which would otherwise wrap.
    int used = std::snprintf(line, sizeof line, "***??? Error - Command/Parm mismatch (Exp: %x - %s), Cmd=%x, Mask=%x",
                             expected, row.tag ? row.tag : row.sig, cmd.m_CmdId, cmd.m_KindMask);
    k = 0;
    for (const char* p = row.logged; *p && used > 0 && size_t(used) < sizeof line; ++p) {
        const char* label = *p == 'B' ? "NumBufs" : *p == 'X' ? "NumLong64s" : *p == 'L' ? "NumLongs" : "NumShorts";
        used += std::snprintf(line + used, sizeof line - size_t(used), ", %s=%d", label, counts[k++]);
    }
    // The newline goes out by itself, so a line cut at 255 characters still ends with one.
    QVL_Comm_Error(line, 0);
    QVL_Comm_Error("\n", 0);
}

// Reads one command into the caller's outputs. All tests run before the first output is written,
// so a false result leaves them untouched. Text and array outputs point into the command's own
// storage: they must not be freed, and they hold until that section is changed or cleared or the
// command is destroyed.
bool getBySignature(const QVL_Cmd& cmd, uint16_t id, const SigRow& row, Args args)
{
    Param params[MaxParams];
    const int n = prepare(row, args, true, params);
    if (n < 0)
        return false;
    ArraySpan spans[MaxParams] = {};
    // The tests stop at the first failure, and extraTest must stay last, because it reads items
    // whose presence passesTest has established.
    if (!passesTest(cmd, id, row) || !layArrays(cmd, row, params, n, spans) || (row.extraTest && !row.extraTest(cmd))) {
        writeMismatch(cmd, id, row);
        return false;
    }

    uint16_t next[SectionCount] = {0, 0, 0, 0};
    const Arg* a = args.begin();
    for (int i = 0; i < n; ++i) {
        const Param& p = params[i];
        const Section s = sectionOf(p.letter);
        if (p.array) {
            const ArraySpan& span = spans[i];
            // Each output may be null and is then skipped, though the cursors still move on.
            if (auto* count = static_cast<uint16_t*>(a[0].out))
                *count = span.count;
            // An empty array yields null rather than a pointer to the end of the section, so
            // callers can test either the pointer or the count.
            if (a[1].out) {
                if (p.letter == 'S')
                    *static_cast<char***>(a[1].out) = span.count ? cmd.m_ppBuffers + span.start : nullptr;
                else if (p.letter == 'L')
                    *static_cast<uint32_t**>(a[1].out) = span.count ? cmd.m_pLongs + span.start : nullptr;
                else
                    *static_cast<uint16_t**>(a[1].out) = span.count ? cmd.m_pShorts + span.start : nullptr;
            }
            next[s] = uint16_t(span.start + span.count);
            a += 2;
            continue;
        }
        bool silent = false;
        // For 3SAS2AL5W the cursor is 4 when W5 is reached and jumps to 6. A command with 6 shorts
        // has no W5, so it reads as 0; with 7 shorts, short 6 is returned.
        if (s == Shorts && row.countsAt >= 0 && next[Shorts] >= row.countsAt) {
            // Shorts behind the shared counts are optional: a missing one reads as 0 without a line.
            if (next[Shorts] == row.countsAt)
                next[Shorts] += 2;
            silent = next[Shorts] >= cmd.GetNumShorts();
        }
        const uint16_t item = next[s]++;
        switch (p.letter) {
        case 'S':
            if (a->out)
                *static_cast<char**>(a->out) = cmd.GetBufferData(item);
            break;
        case 'B':
            // Length and data come from the same buffer item. On a received command the length
            // does not include the zero byte that Unpack puts behind the data.
            if (a[0].out)
                *static_cast<uint32_t*>(a[0].out) = cmd.GetBufferSize(item);
            if (a[1].out)
                *static_cast<char**>(a[1].out) = cmd.GetBufferData(item);
            ++a;
            break;
        case 'X':
            if (a->out)
                *static_cast<uint64_t*>(a->out) = cmd.GetLong64(item);
            break;
        case 'L':
            if (a->out)
                *static_cast<uint32_t*>(a->out) = cmd.GetLong(item);
            break;
        default:
            if (a->out)
                *static_cast<uint16_t*>(a->out) = silent ? 0 : cmd.GetShort(item);
            break;
        }
        ++a;
    }
    return true;
}

} // namespace

// Like the signature accessors below, this only picks a row and lists its arguments in signature
// order. Setter and getter of a pair must name the same row, or the two ends would disagree on the
// layout. Encoded, one long takes 8 + 2 + 4 = 14 bytes.
bool QVL_Cmd::SetCommand_L(uint16_t id, uint32_t l)
{
    return setBySignature(*this, id, kL, {l});
}

bool QVL_Cmd::GetCommand_L(uint16_t id, uint32_t* l)
{
    return getBySignature(*this, id, kL, {l});
}

bool QVL_Cmd::SetCommand_LW(uint16_t id, uint32_t l, uint16_t w)
{
    return setBySignature(*this, id, kLW, {l, w});
}

bool QVL_Cmd::GetCommand_LW(uint16_t id, uint32_t* l, uint16_t* w)
{
    return getBySignature(*this, id, kLW, {l, w});
}

bool QVL_Cmd::SetCommand_2L(uint16_t id, uint32_t l1, uint32_t l2)
{
    return setBySignature(*this, id, k2L, {l1, l2});
}

// Needs two longs; a longer section also passes, and the longs behind the second are ignored.
bool QVL_Cmd::GetCommand_2L(uint16_t id, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, k2L, {l1, l2});
}

bool QVL_Cmd::SetCommand_3L(uint16_t id, uint32_t l1, uint32_t l2, uint32_t l3)
{
    return setBySignature(*this, id, k3L, {l1, l2, l3});
}

bool QVL_Cmd::GetCommand_3L(uint16_t id, uint32_t* l1, uint32_t* l2, uint32_t* l3)
{
    return getBySignature(*this, id, k3L, {l1, l2, l3});
}

bool QVL_Cmd::SetCommand_5L(uint16_t id, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, uint32_t l5)
{
    return setBySignature(*this, id, k5L, {l1, l2, l3, l4, l5});
}

bool QVL_Cmd::GetCommand_5L(uint16_t id, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint32_t* l4, uint32_t* l5)
{
    return getBySignature(*this, id, k5L, {l1, l2, l3, l4, l5});
}

// Eight longs just fill the inline room, so neither the gathering nor the command itself needs the
// heap for them.
bool QVL_Cmd::SetCommand_8L(uint16_t id, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, uint32_t l5, uint32_t l6,
                            uint32_t l7, uint32_t l8)
{
    return setBySignature(*this, id, k8L, {l1, l2, l3, l4, l5, l6, l7, l8});
}

bool QVL_Cmd::GetCommand_8L(uint16_t id, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint32_t* l4, uint32_t* l5,
                            uint32_t* l6, uint32_t* l7, uint32_t* l8)
{
    return getBySignature(*this, id, k8L, {l1, l2, l3, l4, l5, l6, l7, l8});
}

bool QVL_Cmd::SetCommand_L2W(uint16_t id, uint32_t l, uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, kL2W, {l, w1, w2});
}

bool QVL_Cmd::GetCommand_L2W(uint16_t id, uint32_t* l, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, kL2W, {l, w1, w2});
}

bool QVL_Cmd::SetCommand_L3W(uint16_t id, uint32_t l, uint16_t w1, uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, kL3W, {l, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_L3W(uint16_t id, uint32_t* l, uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, kL3W, {l, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_2LW(uint16_t id, uint32_t l1, uint32_t l2, uint16_t w)
{
    return setBySignature(*this, id, k2LW, {l1, l2, w});
}

bool QVL_Cmd::GetCommand_2LW(uint16_t id, uint32_t* l1, uint32_t* l2, uint16_t* w)
{
    return getBySignature(*this, id, k2LW, {l1, l2, w});
}

// A count of 0 or a null pointer produces a command with no long section, which the getter reads
// as an empty array.
bool QVL_Cmd::SetCommand_AL(uint16_t id, uint16_t count, const uint32_t* longs)
{
    return setBySignature(*this, id, kAL, {count, longs});
}

bool QVL_Cmd::GetCommand_AL(uint16_t id, uint16_t* count, uint32_t** longs)
{
    return getBySignature(*this, id, kAL, {count, longs});
}

bool QVL_Cmd::SetCommand_3LAL(uint16_t id, uint32_t l1, uint32_t l2, uint32_t l3, uint16_t count, const uint32_t* longs)
{
    return setBySignature(*this, id, k3LAL, {l1, l2, l3, count, longs});
}

// Five longs give the three fixed values, a count of 2 and a pointer to long 3.
bool QVL_Cmd::GetCommand_3LAL(uint16_t id, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint16_t* count, uint32_t** longs)
{
    return getBySignature(*this, id, k3LAL, {l1, l2, l3, count, longs});
}

// The array follows l in one section, and its length is not sent on its own: 4 array items make 5
// longs.
bool QVL_Cmd::SetCommand_LALW(uint16_t id, uint32_t l, uint16_t count, const uint32_t* longs, uint16_t w)
{
    return setBySignature(*this, id, kLALW, {l, count, longs, w});
}

bool QVL_Cmd::GetCommand_LALW(uint16_t id, uint32_t* l, uint16_t* count, uint32_t** longs, uint16_t* w)
{
    return getBySignature(*this, id, kLALW, {l, count, longs, w});
}

bool QVL_Cmd::SetCommand_ALW(uint16_t id, uint16_t count, const uint32_t* longs, uint16_t w)
{
    return setBySignature(*this, id, kALW, {count, longs, w});
}

// If the command has no long section, count becomes 0 and longs null, and w is still read.
bool QVL_Cmd::GetCommand_ALW(uint16_t id, uint16_t* count, uint32_t** longs, uint16_t* w)
{
    return getBySignature(*this, id, kALW, {count, longs, w});
}

bool QVL_Cmd::SetCommand_AL2W(uint16_t id, uint16_t count, const uint32_t* longs, uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, kAL2W, {count, longs, w1, w2});
}

bool QVL_Cmd::GetCommand_AL2W(uint16_t id, uint16_t* count, uint32_t** longs, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, kAL2W, {count, longs, w1, w2});
}

// w1 and w2 are shorts 0 and 1 and shorts2 starts at 2, so three array shorts make a section of
// five.
bool QVL_Cmd::SetCommand_AL2WAW(uint16_t id, uint16_t count1, const uint32_t* longs1, uint16_t w1, uint16_t w2,
                                uint16_t count2, const uint16_t* shorts2)
{
    return setBySignature(*this, id, kAL2WAW, {count1, longs1, w1, w2, count2, shorts2});
}

bool QVL_Cmd::GetCommand_AL2WAW(uint16_t id, uint16_t* count1, uint32_t** longs1, uint16_t* w1, uint16_t* w2,
                                uint16_t* count2, uint16_t** shorts2)
{
    return getBySignature(*this, id, kAL2WAW, {count1, longs1, w1, w2, count2, shorts2});
}

// Long64s come after longs on the wire, although x is passed first. The size is 8 + (2 + 4) + (2 +
// 8) = 24 bytes.
bool QVL_Cmd::SetCommand_XL(uint16_t id, uint64_t x, uint32_t l)
{
    return setBySignature(*this, id, kXL, {x, l});
}

bool QVL_Cmd::GetCommand_XL(uint16_t id, uint64_t* x, uint32_t* l)
{
    return getBySignature(*this, id, kXL, {x, l});
}

// The text is copied with its NUL. A null s still sends one buffer of size 0, so the mask stays
// 0x20.
bool QVL_Cmd::SetCommand_S(uint16_t id, const char* s)
{
    return setBySignature(*this, id, kS, {s});
}

// s points at the command's copy, or is null when the item has size 0, so callers have to expect
// null after a true result.
bool QVL_Cmd::GetCommand_S(uint16_t id, char** s)
{
    return getBySignature(*this, id, kS, {s});
}

bool QVL_Cmd::SetCommand_SW(uint16_t id, const char* s, uint16_t w)
{
    return setBySignature(*this, id, kSW, {s, w});
}

bool QVL_Cmd::GetCommand_SW(uint16_t id, char** s, uint16_t* w)
{
    return getBySignature(*this, id, kSW, {s, w});
}

bool QVL_Cmd::SetCommand_SL(uint16_t id, const char* s, uint32_t l)
{
    return setBySignature(*this, id, kSL, {s, l});
}

bool QVL_Cmd::GetCommand_SL(uint16_t id, char** s, uint32_t* l)
{
    return getBySignature(*this, id, kSL, {s, l});
}

bool QVL_Cmd::SetCommand_SLW(uint16_t id, const char* s, uint32_t l, uint16_t w)
{
    return setBySignature(*this, id, kSLW, {s, l, w});
}

bool QVL_Cmd::GetCommand_SLW(uint16_t id, char** s, uint32_t* l, uint16_t* w)
{
    return getBySignature(*this, id, kSLW, {s, l, w});
}

bool QVL_Cmd::SetCommand_SL2W(uint16_t id, const char* s, uint32_t l, uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, kSL2W, {s, l, w1, w2});
}

bool QVL_Cmd::GetCommand_SL2W(uint16_t id, char** s, uint32_t* l, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, kSL2W, {s, l, w1, w2});
}

bool QVL_Cmd::SetCommand_SL3W(uint16_t id, const char* s, uint32_t l, uint16_t w1, uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, kSL3W, {s, l, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_SL3W(uint16_t id, char** s, uint32_t* l, uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, kSL3W, {s, l, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_S2L(uint16_t id, const char* s, uint32_t l1, uint32_t l2)
{
    return setBySignature(*this, id, kS2L, {s, l1, l2});
}

bool QVL_Cmd::GetCommand_S2L(uint16_t id, char** s, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, kS2L, {s, l1, l2});
}

bool QVL_Cmd::SetCommand_S2LW(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint16_t w)
{
    return setBySignature(*this, id, kS2LW, {s, l1, l2, w});
}

bool QVL_Cmd::GetCommand_S2LW(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint16_t* w)
{
    return getBySignature(*this, id, kS2LW, {s, l1, l2, w});
}

bool QVL_Cmd::SetCommand_S2L3W(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint16_t w1, uint16_t w2,
                               uint16_t w3)
{
    return setBySignature(*this, id, kS2L3W, {s, l1, l2, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_S2L3W(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint16_t* w1, uint16_t* w2,
                               uint16_t* w3)
{
    return getBySignature(*this, id, kS2L3W, {s, l1, l2, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_S3L(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint32_t l3)
{
    return setBySignature(*this, id, kS3L, {s, l1, l2, l3});
}

bool QVL_Cmd::GetCommand_S3L(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint32_t* l3)
{
    return getBySignature(*this, id, kS3L, {s, l1, l2, l3});
}

bool QVL_Cmd::SetCommand_S3L2W(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint32_t l3, uint16_t w1,
                               uint16_t w2)
{
    return setBySignature(*this, id, kS3L2W, {s, l1, l2, l3, w1, w2});
}

bool QVL_Cmd::GetCommand_S3L2W(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint16_t* w1,
                               uint16_t* w2)
{
    return getBySignature(*this, id, kS3L2W, {s, l1, l2, l3, w1, w2});
}

bool QVL_Cmd::SetCommand_S3L3W(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint32_t l3, uint16_t w1,
                               uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, kS3L3W, {s, l1, l2, l3, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_S3L3W(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint16_t* w1,
                               uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, kS3L3W, {s, l1, l2, l3, w1, w2, w3});
}

// Six longs and one short keep within the inline rooms; the text moves to the heap only if it
// needs 512 bytes or more.
bool QVL_Cmd::SetCommand_S6LW(uint16_t id, const char* s, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4,
                              uint32_t l5, uint32_t l6, uint16_t w)
{
    return setBySignature(*this, id, kS6LW, {s, l1, l2, l3, l4, l5, l6, w});
}

bool QVL_Cmd::GetCommand_S6LW(uint16_t id, char** s, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint32_t* l4,
                              uint32_t* l5, uint32_t* l6, uint16_t* w)
{
    return getBySignature(*this, id, kS6LW, {s, l1, l2, l3, l4, l5, l6, w});
}

bool QVL_Cmd::SetCommand_SX(uint16_t id, const char* s, uint64_t x)
{
    return setBySignature(*this, id, kSX, {s, x});
}

bool QVL_Cmd::GetCommand_SX(uint16_t id, char** s, uint64_t* x)
{
    return getBySignature(*this, id, kSX, {s, x});
}

bool QVL_Cmd::SetCommand_SXL(uint16_t id, const char* s, uint64_t x, uint32_t l)
{
    return setBySignature(*this, id, kSXL, {s, x, l});
}

bool QVL_Cmd::GetCommand_SXL(uint16_t id, char** s, uint64_t* x, uint32_t* l)
{
    return getBySignature(*this, id, kSXL, {s, x, l});
}

bool QVL_Cmd::SetCommand_SXLW(uint16_t id, const char* s, uint64_t x, uint32_t l, uint16_t w)
{
    return setBySignature(*this, id, kSXLW, {s, x, l, w});
}

bool QVL_Cmd::GetCommand_SXLW(uint16_t id, char** s, uint64_t* x, uint32_t* l, uint16_t* w)
{
    return getBySignature(*this, id, kSXLW, {s, x, l, w});
}

// s and the array share the buffer section: s is item 0 and strings[0] is item 1. count does not
// include s.
bool QVL_Cmd::SetCommand_SAS2L(uint16_t id, const char* s, uint16_t count, const char* const* strings, uint32_t l1,
                               uint32_t l2)
{
    return setBySignature(*this, id, kSAS2L, {s, count, strings, l1, l2});
}

// strings points at item 1 of the command's own pointer array. With one buffer only, count is 0
// and strings null.
bool QVL_Cmd::GetCommand_SAS2L(uint16_t id, char** s, uint16_t* count, char*** strings, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, kSAS2L, {s, count, strings, l1, l2});
}

// Both arrays are the last parameters of their sections, so no counts travel. Up to nine strings
// fit beside s in the inline room of ten.
bool QVL_Cmd::SetCommand_SASALW(uint16_t id, const char* s, uint16_t count1, const char* const* strings1,
                                uint16_t count2, const uint32_t* longs2, uint16_t w)
{
    return setBySignature(*this, id, kSASALW, {s, count1, strings1, count2, longs2, w});
}

bool QVL_Cmd::GetCommand_SASALW(uint16_t id, char** s, uint16_t* count1, char*** strings1, uint16_t* count2,
                                uint32_t** longs2, uint16_t* w)
{
    return getBySignature(*this, id, kSASALW, {s, count1, strings1, count2, longs2, w});
}

bool QVL_Cmd::SetCommand_2S(uint16_t id, const char* s1, const char* s2)
{
    return setBySignature(*this, id, k2S, {s1, s2});
}

bool QVL_Cmd::GetCommand_2S(uint16_t id, char** s1, char** s2)
{
    return getBySignature(*this, id, k2S, {s1, s2});
}

bool QVL_Cmd::SetCommand_2SW(uint16_t id, const char* s1, const char* s2, uint16_t w)
{
    return setBySignature(*this, id, k2SW, {s1, s2, w});
}

bool QVL_Cmd::GetCommand_2SW(uint16_t id, char** s1, char** s2, uint16_t* w)
{
    return getBySignature(*this, id, k2SW, {s1, s2, w});
}

bool QVL_Cmd::SetCommand_2SL(uint16_t id, const char* s1, const char* s2, uint32_t l)
{
    return setBySignature(*this, id, k2SL, {s1, s2, l});
}

bool QVL_Cmd::GetCommand_2SL(uint16_t id, char** s1, char** s2, uint32_t* l)
{
    return getBySignature(*this, id, k2SL, {s1, s2, l});
}

bool QVL_Cmd::SetCommand_2SLW(uint16_t id, const char* s1, const char* s2, uint32_t l, uint16_t w)
{
    return setBySignature(*this, id, k2SLW, {s1, s2, l, w});
}

bool QVL_Cmd::GetCommand_2SLW(uint16_t id, char** s1, char** s2, uint32_t* l, uint16_t* w)
{
    return getBySignature(*this, id, k2SLW, {s1, s2, l, w});
}

bool QVL_Cmd::SetCommand_2SL2W(uint16_t id, const char* s1, const char* s2, uint32_t l, uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, k2SL2W, {s1, s2, l, w1, w2});
}

// The row sets no minimum for longs, and its mismatch line shows only buffers and shorts.
bool QVL_Cmd::GetCommand_2SL2W(uint16_t id, char** s1, char** s2, uint32_t* l, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, k2SL2W, {s1, s2, l, w1, w2});
}

bool QVL_Cmd::SetCommand_2SL3W(uint16_t id, const char* s1, const char* s2, uint32_t l, uint16_t w1, uint16_t w2,
                               uint16_t w3)
{
    return setBySignature(*this, id, k2SL3W, {s1, s2, l, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_2SL3W(uint16_t id, char** s1, char** s2, uint32_t* l, uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, k2SL3W, {s1, s2, l, w1, w2, w3});
}

// The buffers are s1, s2, then strings1 from item 2; longs2 is the whole long section.
bool QVL_Cmd::SetCommand_2SASAL3W(uint16_t id, const char* s1, const char* s2, uint16_t count1,
                                  const char* const* strings1, uint16_t count2, const uint32_t* longs2, uint16_t w1,
                                  uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, k2SASAL3W, {s1, s2, count1, strings1, count2, longs2, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_2SASAL3W(uint16_t id, char** s1, char** s2, uint16_t* count1, char*** strings1,
                                  uint16_t* count2, uint32_t** longs2, uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, k2SASAL3W, {s1, s2, count1, strings1, count2, longs2, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_3SL(uint16_t id, const char* s1, const char* s2, const char* s3, uint32_t l)
{
    return setBySignature(*this, id, k3SL, {s1, s2, s3, l});
}

bool QVL_Cmd::GetCommand_3SL(uint16_t id, char** s1, char** s2, char** s3, uint32_t* l)
{
    return getBySignature(*this, id, k3SL, {s1, s2, s3, l});
}

bool QVL_Cmd::SetCommand_3S2L(uint16_t id, const char* s1, const char* s2, const char* s3, uint32_t l1, uint32_t l2)
{
    return setBySignature(*this, id, k3S2L, {s1, s2, s3, l1, l2});
}

bool QVL_Cmd::GetCommand_3S2L(uint16_t id, char** s1, char** s2, char** s3, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, k3S2L, {s1, s2, s3, l1, l2});
}

// strings is measured by what is left of the buffers, but longs1 and longs2 share a section and
// need their counts sent. With 2 and 3 longs the shorts are w1, w2, w3, w4, 2, 3, w5.
bool QVL_Cmd::SetCommand_3SAS2AL5W(uint16_t id, const char* s1, const char* s2, const char* s3, uint16_t count,
                                   const char* const* strings, uint16_t count1, const uint32_t* longs1, uint16_t count2,
                                   const uint32_t* longs2, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4,
                                   uint16_t w5)
{
    return setBySignature(*this, id, k3SAS2AL5W,
                          {s1, s2, s3, count, strings, count1, longs1, count2, longs2, w1, w2, w3, w4, w5});
}

// Refused when the two counts together claim more longs than are there. Six shorts are enough; w5
// is then 0. The section may hold more longs than the counts claim, and the rest is ignored.
bool QVL_Cmd::GetCommand_3SAS2AL5W(uint16_t id, char** s1, char** s2, char** s3, uint16_t* count, char*** strings,
                                   uint16_t* count1, uint32_t** longs1, uint16_t* count2, uint32_t** longs2,
                                   uint16_t* w1, uint16_t* w2, uint16_t* w3, uint16_t* w4, uint16_t* w5)
{
    return getBySignature(*this, id, k3SAS2AL5W,
                          {s1, s2, s3, count, strings, count1, longs1, count2, longs2, w1, w2, w3, w4, w5});
}

// There is no short in the signature, yet the command has a short section for the two counts. One
// l with arrays of 2 and 3 longs gives 6 longs and the shorts 2, 3.
bool QVL_Cmd::SetCommand_ASL2AL(uint16_t id, uint16_t count, const char* const* strings, uint32_t l, uint16_t count1,
                                const uint32_t* longs1, uint16_t count2, const uint32_t* longs2)
{
    return setBySignature(*this, id, kASL2AL, {count, strings, l, count1, longs1, count2, longs2});
}

// l is long 0. With counts 2 and 3, longs1 points at long 1 and longs2 at long 3; an array with
// count 0 gives null. All buffers belong to strings.
bool QVL_Cmd::GetCommand_ASL2AL(uint16_t id, uint16_t* count, char*** strings, uint32_t* l, uint16_t* count1,
                                uint32_t** longs1, uint16_t* count2, uint32_t** longs2)
{
    return getBySignature(*this, id, kASL2AL, {count, strings, l, count1, longs1, count2, longs2});
}

bool QVL_Cmd::SetCommand_2S2L(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2)
{
    return setBySignature(*this, id, k2S2L, {s1, s2, l1, l2});
}

bool QVL_Cmd::GetCommand_2S2L(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, k2S2L, {s1, s2, l1, l2});
}

bool QVL_Cmd::SetCommand_2S2L2W(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint16_t w1,
                                uint16_t w2)
{
    return setBySignature(*this, id, k2S2L2W, {s1, s2, l1, l2, w1, w2});
}

// An empty or short section is refused before any output is written, since the row has a minimum
// for each of its three sections.
bool QVL_Cmd::GetCommand_2S2L2W(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint16_t* w1,
                                uint16_t* w2)
{
    return getBySignature(*this, id, k2S2L2W, {s1, s2, l1, l2, w1, w2});
}

bool QVL_Cmd::SetCommand_2S3L(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3)
{
    return setBySignature(*this, id, k2S3L, {s1, s2, l1, l2, l3});
}

bool QVL_Cmd::GetCommand_2S3L(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3)
{
    return getBySignature(*this, id, k2S3L, {s1, s2, l1, l2, l3});
}

bool QVL_Cmd::SetCommand_2S3LW(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3,
                               uint16_t w)
{
    return setBySignature(*this, id, k2S3LW, {s1, s2, l1, l2, l3, w});
}

bool QVL_Cmd::GetCommand_2S3LW(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint16_t* w)
{
    return getBySignature(*this, id, k2S3LW, {s1, s2, l1, l2, l3, w});
}

bool QVL_Cmd::SetCommand_2S3L2W(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3,
                                uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, k2S3L2W, {s1, s2, l1, l2, l3, w1, w2});
}

bool QVL_Cmd::GetCommand_2S3L2W(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3,
                                uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, k2S3L2W, {s1, s2, l1, l2, l3, w1, w2});
}

bool QVL_Cmd::SetCommand_2S3L3W(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3,
                                uint16_t w1, uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, k2S3L3W, {s1, s2, l1, l2, l3, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_2S3L3W(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3,
                                uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, k2S3L3W, {s1, s2, l1, l2, l3, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_2S4L(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3,
                              uint32_t l4)
{
    return setBySignature(*this, id, k2S4L, {s1, s2, l1, l2, l3, l4});
}

bool QVL_Cmd::GetCommand_2S4L(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint32_t* l4)
{
    return getBySignature(*this, id, k2S4L, {s1, s2, l1, l2, l3, l4});
}

// The rows of 2SXL and 2SX2L use the same mask 0x26; only the minimum of longs differs, so the id
// must tell such commands apart.
bool QVL_Cmd::SetCommand_2SXL(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l)
{
    return setBySignature(*this, id, k2SXL, {s1, s2, x, l});
}

bool QVL_Cmd::GetCommand_2SXL(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l)
{
    return getBySignature(*this, id, k2SXL, {s1, s2, x, l});
}

bool QVL_Cmd::SetCommand_2SXLW(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l, uint16_t w)
{
    return setBySignature(*this, id, k2SXLW, {s1, s2, x, l, w});
}

bool QVL_Cmd::GetCommand_2SXLW(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l, uint16_t* w)
{
    return getBySignature(*this, id, k2SXLW, {s1, s2, x, l, w});
}

bool QVL_Cmd::SetCommand_2SX2L(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l1, uint32_t l2)
{
    return setBySignature(*this, id, k2SX2L, {s1, s2, x, l1, l2});
}

bool QVL_Cmd::GetCommand_2SX2L(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l1, uint32_t* l2)
{
    return getBySignature(*this, id, k2SX2L, {s1, s2, x, l1, l2});
}

bool QVL_Cmd::SetCommand_2SX2LW(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l1, uint32_t l2,
                                uint16_t w)
{
    return setBySignature(*this, id, k2SX2LW, {s1, s2, x, l1, l2, w});
}

bool QVL_Cmd::GetCommand_2SX2LW(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l1, uint32_t* l2, uint16_t* w)
{
    return getBySignature(*this, id, k2SX2LW, {s1, s2, x, l1, l2, w});
}

bool QVL_Cmd::SetCommand_2SXL2W(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l, uint16_t w1,
                                uint16_t w2)
{
    return setBySignature(*this, id, k2SXL2W, {s1, s2, x, l, w1, w2});
}

bool QVL_Cmd::GetCommand_2SXL2W(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, k2SXL2W, {s1, s2, x, l, w1, w2});
}

bool QVL_Cmd::SetCommand_2SX2L2W(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l1, uint32_t l2,
                                 uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, k2SX2L2W, {s1, s2, x, l1, l2, w1, w2});
}

bool QVL_Cmd::GetCommand_2SX2L2W(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l1, uint32_t* l2,
                                 uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, k2SX2L2W, {s1, s2, x, l1, l2, w1, w2});
}

bool QVL_Cmd::SetCommand_2SX3L2W(uint16_t id, const char* s1, const char* s2, uint64_t x, uint32_t l1, uint32_t l2,
                                 uint32_t l3, uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, k2SX3L2W, {s1, s2, x, l1, l2, l3, w1, w2});
}

// The long64 count has no minimum and is not in the mismatch line; if the marked section is empty,
// x reads as 0 with an out-of-range line.
bool QVL_Cmd::GetCommand_2SX3L2W(uint16_t id, char** s1, char** s2, uint64_t* x, uint32_t* l1, uint32_t* l2,
                                 uint32_t* l3, uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, k2SX3L2W, {s1, s2, x, l1, l2, l3, w1, w2});
}

bool QVL_Cmd::SetCommand_3S3L3W(uint16_t id, const char* s1, const char* s2, const char* s3, uint32_t l1, uint32_t l2,
                                uint32_t l3, uint16_t w1, uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, k3S3L3W, {s1, s2, s3, l1, l2, l3, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_3S3L3W(uint16_t id, char** s1, char** s2, char** s3, uint32_t* l1, uint32_t* l2, uint32_t* l3,
                                uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, k3S3L3W, {s1, s2, s3, l1, l2, l3, w1, w2, w3});
}

bool QVL_Cmd::SetCommand_2S3LX(uint16_t id, const char* s1, const char* s2, uint32_t l1, uint32_t l2, uint32_t l3,
                               uint64_t x)
{
    return setBySignature(*this, id, k2S3LX, {s1, s2, l1, l2, l3, x});
}

bool QVL_Cmd::GetCommand_2S3LX(uint16_t id, char** s1, char** s2, uint32_t* l1, uint32_t* l2, uint32_t* l3, uint64_t* x)
{
    return getBySignature(*this, id, k2S3LX, {s1, s2, l1, l2, l3, x});
}

bool QVL_Cmd::SetCommand_3S3L(uint16_t id, const char* s1, const char* s2, const char* s3, uint32_t l1, uint32_t l2,
                              uint32_t l3)
{
    return setBySignature(*this, id, k3S3L, {s1, s2, s3, l1, l2, l3});
}

bool QVL_Cmd::GetCommand_3S3L(uint16_t id, char** s1, char** s2, char** s3, uint32_t* l1, uint32_t* l2, uint32_t* l3)
{
    return getBySignature(*this, id, k3S3L, {s1, s2, s3, l1, l2, l3});
}

bool QVL_Cmd::SetCommand_3S2LX(uint16_t id, const char* s1, const char* s2, const char* s3, uint32_t l1, uint32_t l2,
                               uint64_t x)
{
    return setBySignature(*this, id, k3S2LX, {s1, s2, s3, l1, l2, x});
}

bool QVL_Cmd::GetCommand_3S2LX(uint16_t id, char** s1, char** s2, char** s3, uint32_t* l1, uint32_t* l2, uint64_t* x)
{
    return getBySignature(*this, id, k3S2LX, {s1, s2, s3, l1, l2, x});
}

// data is copied as raw bytes without an added NUL. A null data pointer sends size 0 whatever
// length says.
bool QVL_Cmd::SetCommand_B2LW(uint16_t id, uint32_t length, const char* data, uint32_t l1, uint32_t l2, uint16_t w)
{
    return setBySignature(*this, id, kB2LW, {length, data, l1, l2, w});
}

bool QVL_Cmd::GetCommand_B2LW(uint16_t id, uint32_t* length, char** data, uint32_t* l1, uint32_t* l2, uint16_t* w)
{
    return getBySignature(*this, id, kB2LW, {length, data, l1, l2, w});
}

// With an empty array the mask is 0x21 instead of 0x23, and the getter takes both.
bool QVL_Cmd::SetCommand_BAL2W(uint16_t id, uint32_t length, const char* data, uint16_t count, const uint32_t* longs,
                               uint16_t w1, uint16_t w2)
{
    return setBySignature(*this, id, kBAL2W, {length, data, count, longs, w1, w2});
}

bool QVL_Cmd::GetCommand_BAL2W(uint16_t id, uint32_t* length, char** data, uint16_t* count, uint32_t** longs,
                               uint16_t* w1, uint16_t* w2)
{
    return getBySignature(*this, id, kBAL2W, {length, data, count, longs, w1, w2});
}

bool QVL_Cmd::SetCommand_BAL3W(uint16_t id, uint32_t length, const char* data, uint16_t count, const uint32_t* longs,
                               uint16_t w1, uint16_t w2, uint16_t w3)
{
    return setBySignature(*this, id, kBAL3W, {length, data, count, longs, w1, w2, w3});
}

bool QVL_Cmd::GetCommand_BAL3W(uint16_t id, uint32_t* length, char** data, uint16_t* count, uint32_t** longs,
                               uint16_t* w1, uint16_t* w2, uint16_t* w3)
{
    return getBySignature(*this, id, kBAL3W, {length, data, count, longs, w1, w2, w3});
}

// The parameters run s, data, length, but the row starts with B, so the call passes length and
// data first: data becomes buffer 0 and s buffer 1. Keep that order in step with the getter.
bool QVL_Cmd::SetCommand_BS3L4W(uint16_t id, const char* s, const char* data, uint32_t length, uint32_t l1, uint32_t l2,
                                uint32_t l3, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4)
{
    return setBySignature(*this, id, kBS3L4W, {length, data, s, l1, l2, l3, w1, w2, w3, w4});
}

// Undoes the reordering of the setter, so s comes from item 1 and data with length from item 0.
bool QVL_Cmd::GetCommand_BS3L4W(uint16_t id, char** s, char** data, uint32_t* length, uint32_t* l1, uint32_t* l2,
                                uint32_t* l3, uint16_t* w1, uint16_t* w2, uint16_t* w3, uint16_t* w4)
{
    return getBySignature(*this, id, kBS3L4W, {length, data, s, l1, l2, l3, w1, w2, w3, w4});
}

bool QVL_Cmd::SetCommand_BS3L(uint16_t id, const char* s, const char* data, uint32_t length, uint32_t l1, uint32_t l2,
                              uint32_t l3)
{
    return setBySignature(*this, id, kBS3L, {length, data, s, l1, l2, l3});
}

bool QVL_Cmd::GetCommand_BS3L(uint16_t id, char** s, char** data, uint32_t* length, uint32_t* l1, uint32_t* l2,
                              uint32_t* l3)
{
    return getBySignature(*this, id, kBS3L, {length, data, s, l1, l2, l3});
}

// Maps the transfer record onto SBX3LW: the name is S, length and compressed data are B, the time
// is X, then size, position and raw length are the longs and flags the W. The integer casts give
// those fields the exact type their Arg tag needs. A null t leaves the command unchanged.
bool QVL_Cmd::SetCommandReceiveFilePiece(_Transfer_File* t)
{
    if (!t)
        return false;
    return setBySignature(*this, CM_RECEIVE_FILE_PIECE, kFilePiece,
                          {static_cast<const char*>(t->remoteName), uint32_t(t->compressedLength),
                           static_cast<const char*>(t->compressed), uint64_t(t->fileTime), t->fileSize, t->readPosition,
                           uint32_t(t->rawLength), t->flags});
}

// Decodes into locals and copies to t only after the whole command has passed, so a refused
// command leaves t as it was. With a null t it only tests the command.
bool QVL_Cmd::GetCommandReceiveFilePiece(_Transfer_File* t)
{
    char* name = nullptr;
    uint32_t compressedLength = 0;
    char* compressed = nullptr;
    uint64_t fileTime = 0;
    uint32_t fileSize = 0;
    uint32_t readPosition = 0;
    uint32_t rawLength = 0;
    uint16_t flags = 0;
    if (!getBySignature(
            *this, CM_RECEIVE_FILE_PIECE, kFilePiece,
            {&name, &compressedLength, &compressed, &fileTime, &fileSize, &readPosition, &rawLength, &flags}))
        return false;
    if (t) {
        QVL__strncpy(t->remoteName, name, sizeof t->remoteName);
        t->fileSize = fileSize;
        t->readPosition = readPosition;
        t->rawLength = rawLength;
        t->compressedLength = compressedLength;
        // Unlike the name, the data is not copied: the pointer leads into this command, so it must
        // not be used through t after the command's buffers are released or replaced.
        t->compressed = compressed;
        t->fileTime = fileTime;
        t->flags = flags;
    }
    return true;
}

// Travels under the general NACK id with one long that marks it as a denial: 27 when sending is
// true, 26 when it is false.
bool QVL_Cmd::SetCommandFileTransferDenied(const char* name, bool sending)
{
    return setBySignature(*this, CM_GENERAL_NACK, kDenial, {name, uint32_t(sending ? 27 : 26)});
}

// A general NACK without a long, or with another code, is refused and writes a mismatch line; both
// outputs then stay as they were.
bool QVL_Cmd::GetCommandFileTransferDenied(char** name, bool* flag)
{
    uint32_t code = 0;
    if (!getBySignature(*this, CM_GENERAL_NACK, kDenial, {name, &code}))
        return false;
    // True for 26, the code the setter writes when sending is false. extraTest has let only 26 and
    // 27 through, so false here means 27.
    if (flag)
        *flag = code == 26;
    return true;
}
