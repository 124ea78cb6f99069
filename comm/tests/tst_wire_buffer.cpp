// Wire primitives, the bounded string copy, the wire buffer and the header layout of each comm version.
#include "QVL_Buffer.h"
#include "QVL_Pools.h"

#include <QtTest>

#include <cmath>

namespace
{
QByteArray bytes(const char* data, int n)
{
    // The length is passed on, so NUL bytes inside the data take part in comparisons.
    return QByteArray(data, n);
}
} // namespace

class TstWireBuffer : public QObject
{
    Q_OBJECT

private slots:
    void primitivesAreBigEndian()
    {
        char b[8];
        // The result is the number of bytes written, which lets a caller move its offset forward
        // field by field.
        QCOMPARE(int16tobuf(0x1234, b), 2);
        QCOMPARE(bytes(b, 2), QByteArray::fromHex("1234"));
        QCOMPARE(int32tobuf(0x520B4CEE, b), 4);
        QCOMPARE(bytes(b, 4), QByteArray::fromHex("520b4cee"));
        QCOMPARE(int64tobuf(0x0102030405060708ull, b), 8);
        QCOMPARE(bytes(b, 8), QByteArray::fromHex("0102030405060708"));
        QCOMPARE(floattobuf(1.0f, b), 4);
        // A float travels as its IEEE 754 bits, high byte first like an integer of the same width:
        // 1.0f is 0x3F800000.
        QCOMPARE(bytes(b, 4), QByteArray::fromHex("3f800000"));
        QCOMPARE(doubletobuf(-2.5, b), 8);
        QCOMPARE(bytes(b, 8), QByteArray::fromHex("c004000000000000"));
    }

    void primitivesRoundTripUnaligned()
    {
        char raw[32] = {};
        // Starts one byte into the array because packet fields are not aligned either: the
        // eight-byte date of a version 4 header, for one, starts at offset 19.
        char* odd = raw + 1;
        uint16_t v16;
        uint32_t v32;
        uint64_t v64;
        float f;
        double d;
        int16tobuf(0xFFEE, odd);
        QCOMPARE(buftoint16(odd, &v16), 2);
        QCOMPARE(v16, uint16_t(0xFFEE));
        int32tobuf(0xDEADBEEF, odd);
        QCOMPARE(buftoint32(odd, &v32), 4);
        QCOMPARE(v32, 0xDEADBEEFu);
        int64tobuf(0xFEDCBA9876543210ull, odd);
        QCOMPARE(buftoint64(odd, &v64), 8);
        QCOMPARE(v64, 0xFEDCBA9876543210ull);
        floattobuf(-0.15625f, odd);
        QCOMPARE(buftofloat(odd, &f), 4);
        QCOMPARE(f, -0.15625f);
        doubletobuf(NAN, odd);
        QCOMPARE(buftodouble(odd, &d), 8);
        // A NaN compares unequal to itself, so it is tested for being a NaN and not for its value.
        QVERIFY(std::isnan(d));
    }

    void boundedCopy_data()
    {
        QTest::addColumn<QByteArray>("source");
        // Needed as a column of its own, because constData() of an empty QByteArray points to an
        // empty string and is not null.
        QTest::addColumn<bool>("nullSource");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("n=1 writes the NUL only") << QByteArray("abc") << false << 1 << QByteArray("\0", 1);
        // n counts the NUL as well: with n=4, three characters are copied and the fourth byte ends
        // the string.
        QTest::newRow("10 chars, n=4") << QByteArray("0123456789") << false << 4 << QByteArray("012\0", 4);
        QTest::newRow("fits") << QByteArray("ab") << false << 8 << QByteArray("ab\0", 3);
        QTest::newRow("no source") << QByteArray() << true << 8 << QByteArray("\0", 1);
        QTest::newRow("n=0 writes nothing") << QByteArray("abc") << false << 0 << QByteArray();
    }
    void boundedCopy()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, nullSource);
        QFETCH(int, n);
        QFETCH(QByteArray, written);
        char dst[16];
        // The filler shows where writing stopped. In the "fits" row n is 8 but three bytes are
        // written, so dst[3] must still be '#'; strncpy would have padded the rest with NULs.
        std::memset(dst, '#', sizeof dst);
        QVERIFY(QVL__strncpy(dst, nullSource ? nullptr : source.constData(), n) == dst);
        QCOMPARE(bytes(dst, written.size()), written);
        QCOMPARE(dst[written.size()], '#');
        QVERIFY(!QVL__strncpy(nullptr, "x", 4));
    }

    void construction()
    {
        // A size of 0 allocates nothing. Small sizes are raised to 2048, so 10 gives 2048, while
        // 5000 is kept as it is.
        QVL_Buffer none(0);
        QVERIFY(!none.m_pData);
        QCOMPARE(none.m_Capacity, 0u);
        QVL_Buffer small(10);
        QCOMPARE(small.m_Capacity, 2048u);
        QCOMPARE(QByteArray(small.m_pData, 2048), QByteArray(2048, 0));
        // Built directly and not taken from a pool, the buffer carries this tag and does not
        // report itself as allocated.
        QCOMPARE(small.m_AllocTag, 0x9876u);
        QVERIFY(!small.is_allocated());
        QVL_Buffer big(5000);
        QCOMPARE(big.m_Capacity, 5000u);
        QCOMPARE(big.m_UsedLength, 0u);
        QCOMPARE(big.m_SendPos, 0u);
        QVERIFY(!big.m_pNext);
    }

    void reallocateNeverShrinks()
    {
        QVL_Buffer b(2048);
        for (int i = 0; i < 2048; ++i)
            b.m_pData[i] = char(i);
        const QByteArray before(b.m_pData, 2048);
        // A request below the current capacity succeeds and changes nothing.
        QVERIFY(b.Reallocate(100));
        QCOMPARE(b.m_Capacity, 2048u);
        // Growing may move the memory, so the old 2048 bytes are compared with the copy taken
        // before.
        QVERIFY(b.Reallocate(5000));
        QCOMPARE(b.m_Capacity, 5000u);
        QCOMPARE(QByteArray(b.m_pData, 2048), before);
        // Zero is the exception to never shrinking: it gives the memory up. The buffer stays
        // usable, and the next request starts again at the 2048 minimum.
        QVERIFY(b.Reallocate(0));
        QVERIFY(!b.m_pData);
        QCOMPARE(b.m_Capacity, 0u);
        QVERIFY(b.Reallocate(1));
        QCOMPARE(b.m_Capacity, 2048u);
    }

    // The header of each shape, field by field, at the offsets of its version.
    void headerLayout_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("broadcast");
        QTest::addColumn<int>("groupCount");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<uint>("commandStart");
        // magic, length, version, bitmask, from, to, broadcast, date, time, crc, digest, last crc
        const QByteArray common6 = QByteArray::fromHex("520b4cee 00000100") + QByteArray(1, 0) +
                                   QByteArray::fromHex("03 11223344 55667788 00 0000000065432100 01020304") +
                                   QByteArray(2 + 16 + 2, 0);
        QByteArray v4 = common6;
        // The shared part leaves the version byte at offset 8 as zero. Its fields add up to
        // 4+4+1+1+4+4+1+8+4+2+16+2 = 51, which is where the commands of version 4 begin.
        v4[8] = 4;
        QTest::newRow("v4 direct") << 4 << 0 << -1 << v4 << 51u;
        // Version 6 adds the four key bytes at offset 51, which moves the commands to 55.
        QByteArray v6 = common6 + QByteArray::fromHex("cafebabe");
        v6[8] = 6;
        QTest::newRow("v6 direct") << 6 << 0 << -1 << v6 << 55u;
        // From version 7 on, one byte and a four-byte header length follow the bitmask, so the
        // "from" id moves from offset 10 to 15. The single byte stays 0x42 in all three version 8
        // rows; the four-byte length is the one that grows with a group list.
        const QByteArray head7 = QByteArray::fromHex("520b4cee 00000100 08 03 42");
        // After the key come the two-byte packet number and the four-byte acknowledgement, both
        // still zero here. They end the fixed part at 66, or 0x42.
        const QByteArray tail7 = QByteArray::fromHex("11223344 55667788") + QByteArray(1, 0) +
                                 QByteArray::fromHex("0000000065432100 01020304") + QByteArray(2 + 16 + 2, 0) +
                                 QByteArray::fromHex("cafebabe 0000 00000000");
        QTest::newRow("v8 direct") << 8 << 0 << -1 << (head7 + QByteArray::fromHex("00000042") + tail7) << 66u;
        // A group packet carries a count even without a list: four zero bytes, so the header is 66
        // + 4 = 70, or 0x46.
        QByteArray group = head7 + QByteArray::fromHex("00000046") + tail7 + QByteArray::fromHex("00000000");
        // Offset 23 is the broadcast byte: 15 for the "from" id plus two ids of four bytes.
        group[23] = 10;
        QTest::newRow("v8 group, no list") << 8 << 10 << -1 << group << 70u;
        // The count and three ids of four bytes each give 66 + 4 + 12 = 82, or 0x52.
        group = head7 + QByteArray::fromHex("00000052") + tail7 +
                QByteArray::fromHex("00000003 00000001 00000002 00000003");
        group[23] = 0x1A; // kind 10 with a server flag
        QTest::newRow("v8 group, 3 ids") << 8 << 0x1A << 3 << group << 82u;
    }
    void headerLayout()
    {
        QFETCH(int, version);
        QFETCH(int, broadcast);
        QFETCH(int, groupCount);
        QFETCH(QByteArray, expected);
        QFETCH(uint, commandStart);
        QVL_Buffer b(256);
        // A header byte that nobody writes would show up as 5A in the comparison. The capacity is
        // 2048 for a request of 256, so the byte just past the packet can be checked as well.
        std::memset(b.m_pData, 0x5A, b.m_Capacity);
        // InitHeader() must come first: it clears the packet and stores the version, which decides
        // the offsets used by the setters after it.
        b.InitHeader(256, char(version), 0x03, 0xCAFEBABE);
        // The first entry is the number of ids that follow. A groupCount of -1 stands for passing
        // no list at all, which is not the same as an empty one.
        uint32_t list[4] = {uint32_t(groupCount), 1, 2, 3};
        b.SetAddress(0x11223344, 0x55667788, char(broadcast), groupCount >= 0 ? list : nullptr);
        b.SetDateTime(0x65432100, 0x01020304);
        QCOMPARE(QByteArray(b.m_pData, expected.size()).toHex(), expected.toHex());
        QCOMPARE(b.GetCommandStart(), commandStart);
        // The free function has only the raw bytes to go by and must agree with the method.
        QCOMPARE(GetBufCommandStart(b.m_pData), commandStart);
        QCOMPARE(b.GetDate(), int64_t(0x65432100));
        QCOMPARE(int(b.GetBroadcast()), broadcast);
        QCOMPARE(b.GetVersion(), uint8_t(version));
        // InitHeader clears exactly the packet's length.
        QCOMPARE(uint8_t(b.m_pData[256]), uint8_t(0x5A));
    }

    void accessorsByVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("headerEnd");
        QTest::addColumn<uint>("bufHeaderEnd");
        QTest::addColumn<uint>("crcOffset");
        QTest::addColumn<uint>("lastCrcOffset");
        QTest::addColumn<int>("keyOffset");
        // Below version 7 GetHeaderEnd() gives 0, while GetBufHeaderEnd() gives the real end, so
        // the two cannot be swapped for old packets. A keyOffset of -1 marks a version without a
        // key field.
        QTest::newRow("v3") << 3 << 0u << 51u << 31u << 49u << -1;
        QTest::newRow("v5") << 5 << 0u << 51u << 31u << 49u << -1;
        QTest::newRow("v6") << 6 << 0u << 55u << 31u << 49u << 51;
        QTest::newRow("v7") << 7 << 66u << 66u << 36u << 54u << 56;
        QTest::newRow("v8") << 8 << 66u << 66u << 36u << 54u << 56;
    }
    void accessorsByVersion()
    {
        QFETCH(int, version);
        QFETCH(uint, headerEnd);
        QFETCH(uint, bufHeaderEnd);
        QFETCH(uint, crcOffset);
        QFETCH(uint, lastCrcOffset);
        QFETCH(int, keyOffset);
        QVL_Buffer b(100);
        b.InitHeader(100, char(version), 0x01, 0);
        QCOMPARE(b.GetHeaderEnd(), headerEnd);
        QCOMPARE(GetBufHeaderEnd(b.m_pData), bufHeaderEnd);

        b.SetThisChecksum(0xA1B2);
        QCOMPARE(QByteArray(b.m_pData + crcOffset, 2), QByteArray::fromHex("a1b2"));
        QCOMPARE(b.GetThisChecksum(), uint16_t(0xA1B2));
        QCOMPARE(GetBufChecksum(b.m_pData), uint16_t(0xA1B2));
        // The two checksums lie 18 bytes apart, the first one's own two bytes and the 16 of the
        // digest, so writing one must leave the other alone.
        b.SetLastCRC(0x0C0D);
        QCOMPARE(QByteArray(b.m_pData + lastCrcOffset, 2), QByteArray::fromHex("0c0d"));
        QCOMPARE(b.GetLastCRC(), uint16_t(0x0C0D));

        // Before version 6 there is no room for a key: offset 51 already belongs to the commands.
        // The setter must then leave the packet as it was.
        const QByteArray before(b.m_pData, 100);
        b.SetEncryptKey(0x01020304);
        if (keyOffset < 0) {
            QCOMPARE(QByteArray(b.m_pData, 100), before);
        } else {
            QCOMPARE(QByteArray(b.m_pData + keyOffset, 4), QByteArray::fromHex("01020304"));
            QCOMPARE(b.GetEncryptKey(), 0x01020304u);
        }

        const QByteArray beforeNumbering(b.m_pData, 100);
        b.SetBufPacNum(0x0102);
        b.SetBufSigAck(0x0A0B0C0D);
        // Old headers have no numbering fields: the setters write nothing and the getters give 0.
        if (version < 7) {
            QCOMPARE(QByteArray(b.m_pData, 100), beforeNumbering);
            QCOMPARE(b.GetBufPacNum(), uint16_t(0));
            QCOMPARE(b.GetBufSigAck(), 0u);
            QCOMPARE(b.GetThisSignature(), 0xA1B20000u);
        } else {
            QCOMPARE(QByteArray(b.m_pData + 60, 6), QByteArray::fromHex("01020a0b0c0d"));
            QCOMPARE(b.GetBufSigAck(), 0x0A0B0C0Du);
            // The signature holds the checksum in its high 16 bits and the packet number in its
            // low 16: 0xA1B2 and 0x0102 give 0xA1B20102. Without a packet number the low half is
            // zero.
            QCOMPARE(b.GetThisSignature(), 0xA1B20102u);
        }

        QCOMPARE(b.GetIsEncrypted(), uint8_t(0));
        b.SetIsEncrypted(true);
        // Encryption is bit 0x08, so 0x01 becomes 0x09 and goes back to 0x01 with the other bits
        // kept.
        QCOMPARE(GetBufBitmask(b.m_pData), uint8_t(0x09));
        QCOMPARE(b.GetIsEncrypted(), uint8_t(1));
        b.SetIsEncrypted(false);
        QCOMPARE(GetBufBitmask(b.m_pData), uint8_t(0x01));
        SetBufBroadcast(b.m_pData, 10);
        QCOMPARE(GetBufGroupBroadcastStart(b.m_pData), version >= 7 ? 66u : 0u);
    }

    void negotiationOnlyTest()
    {
        QVL_BufferPool pool(10, 10);
        // Taken from a pool on purpose, since a directly constructed buffer gives 0 further down
        // even with the same bytes.
        QVL_Buffer* b = pool.new_buffer(75);
        // v8, negotiation section only, one 3-byte ACK record
        b->InitHeader(75, 8, 0x02, 0);
        b->SetAddress(1, 2, 0, nullptr);
        // Nine bytes that fill the packet from 66 to 75: two 16-bit numbers, the record's flags
        // 0x10 at offset 70, and four zero bytes.
        const QByteArray body = QByteArray::fromHex("0001 0003 10 00000000");
        std::memcpy(b->m_pData + 66, body.constData(), body.size());
        // Nothing was received here, so the received length is set by hand; IsNegotOnly() depends
        // on it.
        b->m_UsedLength = 75;
        QCOMPARE(b->IsNegotOnly(), 0x10);
        QCOMPARE(IsBufNegotOnly(b->m_pData, 75), 0x10);
        // Only what was received counts: the record's flags lie at offset 70.
        QCOMPARE(IsBufNegotOnly(b->m_pData, 70), 0);
        QCOMPARE(IsBufNegotOnly(b->m_pData, 71), 0x10);

        // A directly constructed buffer is never negotiation-only.
        QVL_Buffer direct(75);
        std::memcpy(direct.m_pData, b->m_pData, 75);
        direct.m_UsedLength = 75;
        QCOMPARE(direct.IsNegotOnly(), 0);

        // From here one field at a time is changed in a packet that passes, so that each condition
        // is seen alone. The broadcast byte has to be zero.
        SetBufBroadcast(b->m_pData, 1);
        QCOMPARE(b->IsNegotOnly(), 0);
        SetBufBroadcast(b->m_pData, 0);
        // 0x03 adds bit 0x01 to the negotiation bit 0x02, so negotiation is no longer the sole
        // content.
        SetBufBitmask(b->m_pData, 0x03);
        QCOMPARE(b->IsNegotOnly(), 0);
        SetBufBitmask(b->m_pData, 0x0A); // scrambled bit does not matter
        QCOMPARE(b->IsNegotOnly(), 0x10);
        // The same bytes marked as version 6 do not qualify.
        SetBufVersion(b->m_pData, 6);
        QCOMPARE(b->IsNegotOnly(), 0);
        pool.free_buffer(b);
    }
};

QTEST_GUILESS_MAIN(TstWireBuffer)
#include "tst_wire_buffer.moc"
