// Commands and negotiation records: sections, inline rooms, the string pool and the wire encodings.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_Negot.h"
#include "support/QVL_StderrCapture.h"

#include <QtTest>

#include <memory>

namespace
{
// Builds commands and negotiation records, packs them and compares the bytes with hand-written
// hex; then it unpacks those bytes and packs them again, so that a section lost on the way shows.
// A command is a 32-bit length that counts itself, a 16-bit id, a 16-bit section mask and then the
// sections, each led by its 16-bit count, with the high byte first throughout. The storage tests
// look at where items are kept: inline room, string pool or heap. The refusal tests expect 0 from
// Unpack for bytes that end too early or contradict their own counts.
QByteArray pack(QVL_Cmd& c)
{
    QByteArray out(int(c.CalculateBufferSize()), '\0');
    const uint32_t n = c.Pack(out.data());
    // Cutting to the count that Pack returned makes a Pack that writes less than the announced
    // size fail the byte comparison in the callers.
    out.resize(int(n));
    return out;
}

// A heap block of exactly the given bytes, so that the sanitizer sees any read past them.
std::unique_ptr<char[]> exactCopy(const QByteArray& bytes)
{
    // At least one byte is allocated, so an empty input still gives a block with an address of its
    // own. The caller passes the true length separately.
    std::unique_ptr<char[]> block(new char[size_t(std::max(1, bytes.size()))]);
    std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
    return block;
}

// A command that uses every section.
void fillAll(QVL_Cmd& c)
{
    // The mask is 0 after this call, and each of the six setters below adds its own bit, which
    // together give 0x3f.
    c.SetSimpleCommand(0x410);
    const uint16_t shorts[2] = {0x0102, 0xFFFF};
    const uint32_t longs[3] = {1, 0x80000000u, 3};
    const uint64_t long64s[1] = {0x0102030405060708ull};
    const float floats[1] = {1.0f};
    const double doubles[2] = {-2.5, 0.0};
    // The three items cover the cases that differ on the wire: "hi" has size 3 with its NUL, a
    // null pointer has size 0 and an empty string has size 1.
    const char* strings[3] = {"hi", nullptr, ""};
    c.SetShorts(2, shorts);
    c.SetLongs(3, longs);
    c.SetLong64s(1, long64s);
    c.SetFloats(1, floats);
    c.SetDoubles(2, doubles);
    c.SetStrings(3, strings);
}
// The length 0x50 is 80: 8 for the head, then 6 for shorts, 14 for longs, 10 for long64s, 6 for
// floats, 18 for doubles and 18 for buffers. fromHex skips the spaces, which just set off the
// fields.
const QByteArray kAllEncoded = QByteArray::fromHex("00000050 0410 003f"
                                                   "0002 0102 ffff"
                                                   "0003 00000001 80000000 00000003"
                                                   "0001 0102030405060708"
                                                   "0001 3f800000"
                                                   "0002 c004000000000000 0000000000000000"
                                                   "0003 00000003 686900 00000000 00000001 00");
} // namespace

class TstCmdCodec : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data()
    {
        // The kind picks the branch in encodings() that fills the command; 0 takes the default
        // branch and leaves it without sections.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("no sections") << 0 << QByteArray::fromHex("00000008 0006 0000");
        // 8 bytes of head, 2 for the count, 4 for the item size and 4 for "abc" with its NUL make
        // 18, or 0x12.
        QTest::newRow("abc") << 1 << QByteArray::fromHex("00000012 0006 0020 0001 00000004 61626300");
        QTest::newRow("null string") << 2 << QByteArray::fromHex("0000000e 0006 0020 0001 00000000");
        QTest::newRow("empty string") << 3 << QByteArray::fromHex("0000000f 0006 0020 0001 00000001 00");
        // A raw buffer travels with the size given and gets no NUL on the wire; the zero byte in
        // front shows that its length is not taken from its text.
        QTest::newRow("raw buffer") << 4 << QByteArray::fromHex("00000010 0006 0020 0001 00000002 00ff");
        QTest::newRow("every section") << 5 << kAllEncoded;
    }
    void encodings()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, encoded);
        QVL_Cmd c;
        c.SetSimpleCommand(6);
        const char* abc[1] = {"abc"};
        const char* none[1] = {nullptr};
        const char* empty[1] = {""};
        const char raw[2] = {0, char(0xFF)};
        const char* rawItems[1] = {raw};
        const uint32_t rawSizes[1] = {2};
        switch (kind) {
        case 1:
            c.SetStrings(1, abc);
            break;
        case 2:
            c.SetStrings(1, none);
            break;
        case 3:
            c.SetStrings(1, empty);
            break;
        case 4:
            c.SetBuffers(1, rawItems, rawSizes);
            break;
        case 5:
            fillAll(c);
            break;
        default:
            break;
        }
        // The size is compared first because pack() allocates by it: Pack must not write more than
        // CalculateBufferSize announced.
        QCOMPARE(c.CalculateBufferSize(), uint32_t(encoded.size()));
        QCOMPARE(pack(c).toHex(), encoded.toHex());
        QCOMPARE(c.m_Length, uint32_t(encoded.size()));

        // And back, from a block of exactly the encoded bytes.
        auto block = exactCopy(encoded);
        QVL_Cmd back;
        QCOMPARE(back.Unpack(block.get(), 0, uint32_t(encoded.size())), uint32_t(encoded.size()));
        QCOMPARE(back.m_CmdId, c.m_CmdId);
        QCOMPARE(back.m_KindMask, c.m_KindMask);
        // Encoding the decoded command again compares all sections at once, including values that
        // no getter is asked for here.
        QCOMPARE(pack(back).toHex(), encoded.toHex());
    }

    void decodedValues()
    {
        auto block = exactCopy(kAllEncoded);
        QVL_Cmd c;
        QCOMPARE(c.Unpack(block.get(), 0, uint32_t(kAllEncoded.size())), uint32_t(kAllEncoded.size()));
        QCOMPARE(c.GetShort(1), uint16_t(0xFFFF));
        QCOMPARE(c.GetLong(1), 0x80000000u);
        QCOMPARE(c.GetLong64(0), 0x0102030405060708ull);
        QCOMPARE(c.GetFloat(0), 1.0f);
        QCOMPARE(c.GetDouble(0), -2.5);
        QCOMPARE(c.GetNumBuffers(), uint16_t(3));
        QCOMPARE(QByteArray(c.GetBufferData(0)), QByteArray("hi"));
        // A null string keeps its difference from an empty one across the wire: it comes back with
        // size 0 and a null pointer, the empty one with size 1 and its NUL.
        QCOMPARE(c.GetBufferSize(1), 0u);
        QVERIFY(!c.GetBufferData(1));
        QCOMPARE(c.GetBufferSize(2), 1u);
        QCOMPARE(c.GetBufferData(2)[0], '\0');
        // Received items are heap blocks with a zero byte behind the data, never in the string pool.
        QVERIFY(!c.InStringPool(c.GetBufferData(0)));
        QCOMPARE(c.GetBufferData(0)[2], '\0');
    }

    void inlineRooms_data()
    {
        // The room is the number of items a section can hold inside the command object itself.
        QTest::addColumn<int>("bit");
        QTest::addColumn<int>("room");
        QTest::newRow("shorts") << int(QVL_KIND_SHORTS) << 10;
        QTest::newRow("longs") << int(QVL_KIND_LONGS) << 8;
        QTest::newRow("long64s") << int(QVL_KIND_LONG64S) << 2;
        QTest::newRow("floats") << int(QVL_KIND_FLOATS) << 2;
        QTest::newRow("doubles") << int(QVL_KIND_DOUBLES) << 2;
        QTest::newRow("buffers") << int(QVL_KIND_BUFFERS) << 10;
    }
    void inlineRooms()
    {
        QFETCH(int, bit);
        QFETCH(int, room);
        // One count fills the inline room exactly and the other needs one item more, so the change
        // to the heap is caught on both sides: 10 shorts stay inline, 11 do not.
        for (int n : {room, room + 1}) {
            QVL_Cmd c;
            const uint16_t shorts[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            const uint32_t longs[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            const uint64_t long64s[11] = {1, 2, 3};
            const float floats[11] = {1, 2, 3};
            const double doubles[11] = {1, 2, 3};
            const char* strings[11] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
            // The sections have different element types, so the two addresses are compared as
            // plain pointers after the switch.
            const void* stored = nullptr;
            const void* inlineRoom = nullptr;
            switch (bit) {
            case QVL_KIND_SHORTS:
                c.SetShorts(uint16_t(n), shorts);
                stored = c.m_pShorts;
                inlineRoom = c.m_InlineShorts;
                break;
            case QVL_KIND_LONGS:
                c.SetLongs(uint16_t(n), longs);
                stored = c.m_pLongs;
                inlineRoom = c.m_InlineLongs;
                break;
            case QVL_KIND_LONG64S:
                c.SetLong64s(uint16_t(n), long64s);
                stored = c.m_pLong64s;
                inlineRoom = c.m_InlineLong64s;
                break;
            case QVL_KIND_FLOATS:
                c.SetFloats(uint16_t(n), floats);
                stored = c.m_pFloats;
                inlineRoom = c.m_InlineFloats;
                break;
            case QVL_KIND_DOUBLES:
                c.SetDoubles(uint16_t(n), doubles);
                stored = c.m_pDoubles;
                inlineRoom = c.m_InlineDoubles;
                break;
            default:
                c.SetStrings(uint16_t(n), strings);
                stored = c.m_ppBuffers;
                inlineRoom = c.m_InlineBuffers;
                break;
            }
            QCOMPARE(stored == inlineRoom, n == room);
            // Filling one section must set its own bit and no other.
            QCOMPARE(int(c.m_KindMask), bit);
            // Decoding takes the same rooms.
            const QByteArray encoded = pack(c);
            QVL_Cmd back;
            QCOMPARE(back.Unpack(encoded.constData(), 0, uint32_t(encoded.size())), uint32_t(encoded.size()));
            QCOMPARE(pack(back), encoded);
        }
    }

    void stringPool()
    {
        QVL_Cmd c;
        // The pool has 512 bytes. 300 characters and a NUL take 301 and leave 211; the second
        // string needs 251 and goes to the heap; the third needs 101 and still fits behind the
        // first. An item that does not fit therefore does not close the pool for later ones.
        const QByteArray s300(300, 'a'), s250(250, 'b'), s100(100, 'c');
        const char* strings[3] = {s300.constData(), s250.constData(), s100.constData()};
        QVERIFY(c.SetStrings(3, strings));
        QCOMPARE(c.GetBufferData(0), c.m_StringPool);
        QVERIFY(!c.InStringPool(c.GetBufferData(1))); // 251 does not fit the 211 bytes left
        QCOMPARE(c.GetBufferData(2), c.m_StringPool + 301);
        QCOMPARE(c.GetBufferSize(1), 251u);
        QCOMPARE(QByteArray(c.GetBufferData(1)), s250);

        // The pool fills from its start on every call; an item of exactly 512 bytes never goes in.
        const QByteArray s511(511, 'x'), s510(510, 'y');
        // 511 characters and the NUL make exactly 512, one more than the pool accepts for a single
        // item; 510 characters make 511 and go in.
        const char* one[1] = {s511.constData()};
        QVERIFY(c.SetStrings(1, one));
        QVERIFY(!c.InStringPool(c.GetBufferData(0)));
        const char* two[1] = {s510.constData()};
        QVERIFY(c.SetStrings(1, two));
        QCOMPARE(c.GetBufferData(0), c.m_StringPool);
        // SetBuffers adds no NUL to the size, so here the limit shows directly in the sizes 511
        // and 512.
        const char raw[512] = {};
        const char* items[1] = {raw};
        const uint32_t sizes511[1] = {511};
        QVERIFY(c.SetBuffers(1, items, sizes511));
        QCOMPARE(c.GetBufferData(0), c.m_StringPool);
        const uint32_t sizes512[1] = {512};
        QVERIFY(c.SetBuffers(1, items, sizes512));
        QVERIFY(!c.InStringPool(c.GetBufferData(0)));
    }

    void clearingASection()
    {
        QVL_Cmd c;
        const uint64_t values[2] = {7, 8};
        QVERIFY(c.SetLong64s(2, values));
        QCOMPARE(c.m_KindMask, uint16_t(0x04));
        // A count of 0 empties the section and takes its bit out of the mask, even though a value
        // pointer is given.
        QVERIFY(c.SetLong64s(0, values));
        QCOMPARE(c.GetNumLong64s(), uint16_t(0));
        QCOMPARE(c.m_KindMask, uint16_t(0));
        // A null pointer with a count of 3 is treated as an empty section and not as a failure.
        QVERIFY(c.SetShorts(3, nullptr));
        QCOMPARE(c.m_KindMask, uint16_t(0));
        QVL_StderrCapture capture;
        QCOMPARE(c.GetLong64(0), uint64_t(0));
        QCOMPARE(capture.take(), QByteArray("***??? Error - Requesting Long64 out of Range, have 0, requested 0.\n"));
    }

    void setFromItsOwnSection()
    {
        QVL_Cmd c;
        const uint32_t longs[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Nine longs are one more than the inline room of eight.
        QVERIFY(c.SetLongs(9, longs)); // on the heap
        // The source lies in the heap block that this call replaces, so the values 7, 8 and 9 must
        // be copied before that block is freed.
        QVERIFY(c.SetLongs(3, c.m_pLongs + 6));
        QCOMPARE(c.m_pLongs, c.m_InlineLongs);
        QCOMPARE(c.GetLong(0), 7u);
        QCOMPARE(c.GetLong(2), 9u);
        // Source and target overlap inside the inline room, one item apart. The copy must cope
        // with that: 8 and 9 move down to items 0 and 1.
        QVERIFY(c.SetLongs(2, c.m_pLongs + 1)); // inline onto itself
        QCOMPARE(c.GetLong(0), 8u);
        QCOMPARE(c.GetLong(1), 9u);
        QCOMPARE(c.GetNumLongs(), uint16_t(2));
    }

    void outOfRange_data()
    {
        // The getter number picks the branch in outOfRange(). The index asked for equals the
        // section's count in each row, the first one that is no longer valid.
        QTest::addColumn<int>("getter");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("short") << 0
                               << QByteArray("***??? Error - Requesting Short out of Range, have 2, requested 2.\n");
        QTest::newRow("long") << 1 << QByteArray("***??? Error - Requesting Long out of Range, have 3, requested 3.\n");
        QTest::newRow("long64") << 2
                                << QByteArray("***??? Error - Requesting Long64 out of Range, have 1, requested 1.\n");
        QTest::newRow("float") << 3
                               << QByteArray("***??? Error - Requesting Float out of Range, have 1, requested 1.\n");
        QTest::newRow("double") << 4
                                << QByteArray("***??? Error - Requesting Double out of Range, have 2, requested 2.\n");
        QTest::newRow("buffer size") << 5
                                     << QByteArray(
                                            "***??? Error - Requesting BufferLen out of Range, have 3, requested 3.\n");
        QTest::newRow("buffer data") << 6
                                     << QByteArray(
                                            "***??? Error - Requesting BufferArg out of Range, have 3, requested 3.\n");
    }
    void outOfRange()
    {
        QFETCH(int, getter);
        QFETCH(QByteArray, line);
        QVL_Cmd c;
        fillAll(c);
        // The capture starts after the command is filled, so the text compared at the end comes
        // from the one getter under test.
        QVL_StderrCapture capture;
        switch (getter) {
        case 0:
            QCOMPARE(c.GetShort(2), uint16_t(0));
            break;
        case 1:
            QCOMPARE(c.GetLong(3), 0u);
            break;
        case 2:
            QCOMPARE(c.GetLong64(1), uint64_t(0));
            break;
        case 3:
            QCOMPARE(c.GetFloat(1), 0.0f);
            break;
        case 4:
            QCOMPARE(c.GetDouble(2), 0.0);
            break;
        case 5:
            QCOMPARE(c.GetBufferSize(3), 0u);
            break;
        default:
            QVERIFY(!c.GetBufferData(3));
            break;
        }
        QCOMPARE(capture.take(), line);
    }

    void resetKeepsTheTag()
    {
        QVL_Cmd c;
        fillAll(c);
        // The tag is set by hand as if the command had been handed out. Reset() empties the
        // contents but must leave the tag, since is_allocated() reports it.
        c.m_AllocTag = QVL_AllocTagHandedOut;
        c.Reset();
        QVERIFY(c.is_allocated());
        QCOMPARE(c.m_KindMask, uint16_t(0));
        QCOMPARE(c.m_CmdId, uint16_t(0));
        // 8 is the bare head: length, id and mask.
        QCOMPARE(c.CalculateBufferSize(), 8u);
        QVL_Cmd fresh;
        QVERIFY(!fresh.is_allocated());
    }

    void emptySectionStillTravels()
    {
        // A received section bit with a count of 0 is written back with its count; unknown bits are kept
        // but not decoded.
        const QByteArray encoded = QByteArray::fromHex("0000000a 0009 0042 0000");
        QVL_Cmd c;
        QCOMPARE(c.Unpack(encoded.constData(), 0, uint32_t(encoded.size())), 10u);
        // 0x42 is the longs bit 0x02 plus 0x40, which stands for none of the known sections. Both
        // survive, so packing gives the same ten bytes again.
        QCOMPARE(c.m_KindMask, uint16_t(0x42));
        QCOMPARE(c.GetNumLongs(), uint16_t(0));
        QCOMPARE(pack(c).toHex(), encoded.toHex());
    }

    void longerLengthFieldIsFollowed()
    {
        // Two bytes of padding after the sections: the caller advances by the length field.
        const QByteArray encoded = QByteArray::fromHex("0000000e 0009 0001 0001 1234 abcd");
        QVL_Cmd c;
        // The one short ends at byte 12, but the result is the 14 of the length field, so a
        // following command would be looked for behind the padding.
        QCOMPARE(c.Unpack(encoded.constData(), 0, uint32_t(encoded.size())), 14u);
        QCOMPARE(c.GetShort(0), uint16_t(0x1234));
    }

    // Sections are bounded by the packet and by the command's own length field; anything else is refused
    // with the unpacking line before any byte past the bound is read.
    void refusedEncodings_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<bool>("withLine");
        // The first three rows fail on the head, before the sections are reached, and write
        // nothing; the others get as far as unpacking and write the line.
        QTest::newRow("fewer than 8 bytes") << QByteArray::fromHex("00000008 0006 00") << 0u << false;
        QTest::newRow("offset past total") << QByteArray::fromHex("00000008 0006 0000") << 9u << false;
        QTest::newRow("length past total") << QByteArray::fromHex("00000009 0006 0000") << 0u << false;
        QTest::newRow("length 0") << QByteArray::fromHex("00000000 0006 0000") << 0u << true;
        // The length 17 is honest, but the item claims 5 bytes where 3 remain.
        QTest::newRow("item past the end")
            << QByteArray::fromHex("00000011 0006 0020 0001 00000005 616263") << 0u << true;
        // A size of ffffffff added to a 32-bit position would wrap round to a small number, so it
        // has to be compared with the bytes that remain.
        QTest::newRow("item size past the end")
            << QByteArray::fromHex("00000010 0006 0020 0001 ffffffff 6162") << 0u << true;
        // Two longs need 8 bytes and 4 are left.
        QTest::newRow("count past the end") << QByteArray::fromHex("0000000e 0006 0002 0002 00000001") << 0u << true;
        QTest::newRow("huge item count") << QByteArray::fromHex("0000000e 0006 0020 ffff 00000000") << 0u << true;
        // All 14 bytes are in the packet, but the command's own length is 12: the second short
        // lies outside it and must not be read.
        QTest::newRow("sections longer than the length field")
            << QByteArray::fromHex("0000000c 0006 0001 0002 1234 5678") << 0u << true;
        QTest::newRow("missing section count") << QByteArray::fromHex("00000008 0006 0001") << 0u << true;
    }
    void refusedEncodings()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(uint, offset);
        QFETCH(bool, withLine);
        auto block = exactCopy(encoded);
        QVL_StderrCapture capture;
        QVL_Cmd c;
        QCOMPARE(c.Unpack(block.get(), offset, uint32_t(encoded.size())), 0u);
        QCOMPARE(capture.take(), withLine ? QByteArray("***!!! Error - Failure Unpacking Command!!!\n") : QByteArray());
    }

    void everyTruncationIsRefused()
    {
        QVL_StderrCapture capture;
        // The lengths run from 0 to 79 while the length field, where present, still says 80. This
        // puts a cut inside every section and every count.
        for (int n = 0; n < kAllEncoded.size(); ++n) {
            auto block = exactCopy(kAllEncoded.left(n));
            QVL_Cmd c;
            QCOMPARE(c.Unpack(block.get(), 0, uint32_t(n)), 0u);
        }
    }

    void negotEncodings_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("encoded");
        // A record is a 16-bit length that counts itself and a flags byte, then 4 bytes for flag 1
        // and 8 bytes for flag 2. With both that makes 3 + 4 + 8 = 15, the 000f in the last row.
        QTest::newRow("ack") << 0x10 << QByteArray::fromHex("000310");
        QTest::newRow("nack") << 0x20 << QByteArray::fromHex("000320");
        QTest::newRow("hello") << 0x01 << QByteArray::fromHex("0007 01 0000abcd");
        QTest::newRow("reply 1, key 2") << 0x02 << QByteArray::fromHex("000b 02 00000001 00000002");
        QTest::newRow("hello and reply") << 0x03 << QByteArray::fromHex("000f 03 0000abcd 00000001 00000002");
    }
    void negotEncodings()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, encoded);
        QVL_Negot n;
        n.m_Flags = uint8_t(flags);
        // The values are set in all rows, so the 3-byte ack and nack show that a value without its
        // flag is not written.
        n.m_HelloValue = 0xABCD;
        n.m_ReplyValue = 1;
        n.m_ReplyKey = 2;
        QCOMPARE(n.CalculateBufferSize(), uint32_t(encoded.size()));
        // 16 bytes are enough for the longest record of the rows, which has 15.
        char out[16];
        QCOMPARE(n.Pack(out), uint32_t(encoded.size()));
        QCOMPARE(QByteArray(out, encoded.size()).toHex(), encoded.toHex());

        auto block = exactCopy(encoded);
        QVL_Negot back;
        QCOMPARE(back.Unpack(block.get(), 0, uint32_t(encoded.size())), uint32_t(encoded.size()));
        QCOMPARE(int(back.m_Flags), flags);
        // A value whose flag is missing was not sent and stays 0 in the fresh record.
        QCOMPARE(back.m_HelloValue, (flags & 1) ? 0xABCDu : 0u);
        QCOMPARE(back.m_ReplyKey, (flags & 2) ? 2u : 0u);
        // Every truncation fails without reading past the bytes given.
        for (int len = 0; len < encoded.size(); ++len) {
            auto part = exactCopy(encoded.left(len));
            QVL_Negot cut;
            QCOMPARE(cut.Unpack(part.get(), 0, uint32_t(len)), 0u);
        }
    }

    void negotRefused()
    {
        QVL_StderrCapture capture;
        QVL_Negot n;
        // A reply announced, but the bytes end after the flags.
        const QByteArray reply = QByteArray::fromHex("000b02");
        QCOMPARE(n.Unpack(reply.constData(), 0, 3), 0u);
        // A length field beyond the bytes that remain.
        const QByteArray longer = QByteArray::fromHex("000410");
        QCOMPARE(n.Unpack(longer.constData(), 0, 3), 0u);
        // A refused record writes nothing to stderr, unlike a command whose sections fail to
        // unpack.
        QCOMPARE(capture.take(), QByteArray());
        QVL_Negot fresh;
        QCOMPARE(fresh.m_AllocTag, 0x9876u);
        fresh.m_AllocTag = QVL_AllocTagHandedOut;
        fresh.m_Flags = 3;
        // Reset() clears the flags, which brings the size back to the 3 bytes of length and flags,
        // but it keeps the allocation tag.
        fresh.Reset();
        QVERIFY(fresh.is_allocated());
        QCOMPARE(fresh.CalculateBufferSize(), 3u);
    }
};

QTEST_GUILESS_MAIN(TstCmdCodec)
#include "tst_cmd_codec.moc"
