// Packets: packing and unpacking byte-exact, the round trip over every version and addressing, refusals of
// broken packets, and the four counting pools.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Negot.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "support/QVL_Poison.h"
#include "support/QVL_StderrCapture.h"

#include <QtTest>

namespace
{
// Everything a receiver can see of a packet, as text, for comparing two packets.
QString describe(QVL_Packet* p, bool withKey)
{
    QString s = QString("v%1 mask %2 from %3 to %4 bc %5 date %6 time %7")
                    .arg(p->m_Version)
                    .arg(p->m_Bitmask, 0, 16)
                    .arg(p->m_FromId, 0, 16)
                    .arg(p->m_ToId, 0, 16)
                    .arg(p->m_Broadcast)
                    .arg(p->m_Date)
                    .arg(p->m_Time);
    // Left out on request, because packets below version 6 don't bring their key along and a
    // queued copy starts without one.
    if (withKey)
        s += QString(" key %1").arg(p->m_Key, 0, 16);
    s += " groups[";
    if (p->m_pGroupList) {
        // Element 0 of a group list is the number of ids; the ids themselves start at 1.
        for (uint32_t i = 1; i <= p->m_pGroupList[0]; ++i)
            s += QString(" %1").arg(p->m_pGroupList[i]);
    }
    s += " ]";
    // Commands are compared by their packed bytes, so two that hold equal data in different memory
    // count as equal.
    for (QVL_Cmd* c = p->m_pFirstCmd; c; c = c->m_pNext) {
        QByteArray bytes(int(c->CalculateBufferSize()), 0);
        c->Pack(bytes.data());
        s += " cmd " + QString::fromLatin1(bytes.toHex());
    }
    for (QVL_Negot* n = p->m_pFirstNegot; n; n = n->m_pNext)
        s += QString(" negot %1 %2 %3 %4").arg(n->m_Flags).arg(n->m_HelloValue).arg(n->m_ReplyValue).arg(n->m_ReplyKey);
    return s;
}
} // namespace

// Tests the packet code from both ends. Most tests build a packet from the pools, pack it with
// packed() or bytesOf(), perhaps damage the bytes, and read them into a second packet through
// unpackBytes(). Whatever a test takes from m_buffers or m_packets it must give back, since
// cleanup() checks the counts after each test, including the pools for commands and negotiation
// records that all packets share.
class TstPacketCodec : public QObject
{
    Q_OBJECT

    QVL_BufferPool* m_buffers = nullptr;
    // This pool and the buffer pool are made anew for each test, so counts and raised limits don't
    // carry over.
    QVL_PacketPool* m_packets = nullptr;

    // Packs into a buffer that PackItUp takes from the pool, as b starts out null. The caller owns
    // the result and must free it; null means that packing failed.
    QVL_Buffer* packed(QVL_Packet* p)
    {
        QVL_Buffer* b = nullptr;
        const uint32_t n = p->PackItUp(&b, m_buffers);
        if (n == 0 || !b) {
            m_buffers->free_buffer(b);
            return nullptr;
        }
        return b;
    }

    // A received copy of exactly the bytes given.
    QVL_Buffer* received(const QByteArray& bytes)
    {
        QVL_Buffer* b = m_buffers->new_buffer(uint32_t(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(b->m_pData, bytes.constData(), size_t(bytes.size()));
        // The used length tells the reader how many bytes arrived, independently of the length the
        // packet header claims. Tests of truncated packets depend on the two being able to differ.
        b->m_UsedLength = uint32_t(bytes.size());
        return b;
    }

    QByteArray bytesOf(QVL_Packet* p)
    {
        QVL_Buffer* b = packed(p);
        // The array is a copy, so the buffer can go back to the pool before returning. A failed
        // packing gives an empty array.
        const QByteArray out = b ? QByteArray(b->m_pData, int(b->m_UsedLength)) : QByteArray();
        m_buffers->free_buffer(b);
        return out;
    }

    // Returns UnPack's own answer: the number of bytes read on success, -1 when the header is
    // refused, -2 when the body is. The packet may be partly filled after a refusal and still has
    // to be freed by the caller.
    int unpackBytes(const QByteArray& bytes, QVL_Packet* into)
    {
        QVL_Buffer* b = received(bytes);
        int result;
        {
            // The inner scope ends the guard on the bytes behind the packet before the buffer it
            // refers to is released.
            QVL_PoisonTail tail(b);
            result = into->UnPack(b);
        }
        m_buffers->free_buffer(b);
        return result;
    }

    // A pool with limit 1 and step 5: the second object out warns, and destroying the pool with both still
    // out gives its shutdown line.
    template <typename Pool, typename Take>
    void expectPoolTexts(Take take, const QByteArray& newMaximum, const QByteArray& shutdown)
    {
        QVL_StderrCapture capture;
        // With limit 1 the first object passes silently. The second makes the count 2, which
        // prints the warning and raises the limit by the step, 1 + 5 = 6.
        auto* pool = new Pool(1, 5);
        auto* first = take(*pool);
        auto* second = take(*pool);
        QCOMPARE(capture.take(), newMaximum);
        QCOMPARE(pool->m_Limit, 6u);
        // The pool goes first on purpose, as the shutdown line needs both objects still out. It
        // leaves them alive, so they are deleted directly afterwards and not through a pool.
        delete pool;
        QCOMPARE(capture.take(), shutdown);
        delete first;
        delete second;
    }

private slots:
    void init()
    {
        // A limit of 100 is far above what the tests here take from these two pools, so no warning
        // gets mixed into the error texts they compare.
        m_buffers = new QVL_BufferPool(100, 100);
        m_packets = new QVL_PacketPool(100, 100);
    }
    void cleanup()
    {
        // Every test leaves nothing out.
        QCOMPARE(m_buffers->m_Count, 0u);
        QCOMPARE(m_packets->m_Count, 0u);
        QCOMPARE(QVL_Packet::m_pCmdPool->m_Count, 0u);
        QCOMPARE(QVL_Packet::m_pNegotPool->m_Count, 0u);
        // Destroying pools with nothing out must print nothing. A shutdown line caught here means
        // that an object was lost although the counts above looked right.
        QVL_StderrCapture capture;
        delete m_buffers;
        delete m_packets;
        // The shared command and record pools go too, so that a limit raised in one test, as to
        // 200 in newMaximumWarnsOnce, is gone for the next.
        QVL_Packet::DestroyMemoryPools();
        QCOMPARE(capture.take(), QByteArray());
    }

    void oneCommandDirect()
    {
        QVL_Packet* p = m_packets->new_packet();
        p->InitThisPacketTo(2, 0, nullptr, 1, 0x65432100, 5);
        p->NewCommand()->SetSimpleCommand(6);
        QCOMPARE(p->CalculateBufferSize(), 80u);
        const QByteArray bytes = bytesOf(p);
        // The 80 bytes are a header of 66, a command count of 2, one command of 8 and a trailer of
        // 4. Numbers are written high byte first. The total length 0x50 stands twice, at offset 4
        // and in the trailer, and the 0x42 at offset 11 says that the commands start at 66.
        const QByteArray expected =
            QByteArray::fromHex("520b4cee 00000050 08 01 42 00000042 00000001 00000002 00 0000000065432100 00000005"
                                "0000 00000000000000000000000000000000 0000 00000000 0000 00000000"
                                "0001 00000008 0006 0000"
                                "00000050");
        QCOMPARE(bytes.toHex(), expected.toHex());
        QCOMPARE(p->m_TotalLength, 80u);

        QVL_Packet* back = m_packets->new_packet();
        QCOMPARE(unpackBytes(bytes, back), 80);
        QCOMPARE(describe(back, true), describe(p, true));
        // A lone command 6 without negotiation records counts as a heartbeat.
        QVERIFY(back->IsHeartbeat());
        m_packets->free_packet(p);
        m_packets->free_packet(back);
    }

    void ackOnly()
    {
        QVL_Packet* p = m_packets->new_packet();
        p->SetNegotAck();
        // The result is the record's flag, 0x10, not a plain true.
        QCOMPARE(p->IsNegotOnly(), 0x10);
        QVL_Buffer* b = packed(p);
        QVERIFY(b);
        // 66 header bytes, 2 for the record count, 3 for the record and 4 for the trailer. The
        // bytes from 66 on read: one record, length 3, flags 0x10, a zero byte, then 0x4b, which
        // is 75 again.
        QCOMPARE(b->m_UsedLength, 75u);
        QCOMPARE(QByteArray(b->m_pData + 66, 9).toHex(), QByteArray("00010003100000004b"));
        // The buffer gives the same answer as the packet it was packed from, and so does a copy of
        // the buffer.
        QCOMPARE(b->IsNegotOnly(), 0x10);
        QVL_Buffer* copy = m_buffers->copy_buffer(b);
        QCOMPARE(copy->IsNegotOnly(), 0x10);
        m_buffers->free_buffer(copy);
        m_buffers->free_buffer(b);
        // This adds a second record beside the ACK, and with two of them the packet is no longer a
        // lone acknowledgement.
        p->SetNegotNack();
        QCOMPARE(p->IsNegotOnly(), 0);
        m_packets->free_packet(p);
    }

    void groupBroadcastSize()
    {
        QVL_Packet* p = m_packets->new_packet();
        p->NewCommand()->SetSimpleCommand(9);
        const uint32_t base = p->CalculateBufferSize();
        const uint32_t two[3] = {2, 7, 8};
        p->m_Broadcast = 10;
        p->SetGroupList(two);
        // A group list costs 4 bytes for its count and 4 for each id, so two ids add 4 + 2 * 4 =
        // 12.
        QCOMPARE(p->CalculateBufferSize(), base + 12);
        p->SetGroupList(nullptr);
        // With the broadcast byte at 10 the count is written even without a list, as a zero of 4
        // bytes.
        QCOMPARE(p->CalculateBufferSize(), base + 4);
        QVL_Packet* back = m_packets->new_packet();
        QCOMPARE(unpackBytes(bytesOf(p), back), int(base + 4));
        // A count of zero comes back as no list at all, while the broadcast byte still says that
        // this was a group packet.
        QVERIFY(!back->m_pGroupList);
        QCOMPARE(back->m_Broadcast, uint8_t(10));
        m_packets->free_packet(p);
        m_packets->free_packet(back);
    }

    void handshakeAndHeartbeat_data()
    {
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QList<int>>("records");
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<bool>("heartbeat");
        // A handshake pairs a command with its record: command 1 with the hello flag 0x01, or
        // command 6 with the reply flag 0x02. The wrong pair, or a record without a command, is
        // none. A heartbeat is exactly one command, 1 or 6, and no record.
        QTest::newRow("alive + hello") << QList<int>{1} << QList<int>{0x01} << true << false;
        QTest::newRow("ack + reply") << QList<int>{6} << QList<int>{0x02} << true << false;
        QTest::newRow("alive + reply") << QList<int>{1} << QList<int>{0x02} << false << false;
        // Both halves of the pair stand second in their lists here, so looking at the first
        // entries alone would miss them.
        QTest::newRow("other + hello") << QList<int>{2, 1} << QList<int>{0x10, 0x01} << true << false;
        QTest::newRow("hello only") << QList<int>{} << QList<int>{0x01} << false << false;
        QTest::newRow("single ack command") << QList<int>{6} << QList<int>{} << false << true;
        QTest::newRow("single alive command") << QList<int>{1} << QList<int>{} << false << true;
        QTest::newRow("two commands") << QList<int>{6, 6} << QList<int>{} << false << false;
        QTest::newRow("other command") << QList<int>{7} << QList<int>{} << false << false;
    }
    void handshakeAndHeartbeat()
    {
        QFETCH(QList<int>, commands);
        QFETCH(QList<int>, records);
        QFETCH(bool, handshake);
        QFETCH(bool, heartbeat);
        QVL_Packet* p = m_packets->new_packet();
        for (int id : commands)
            p->NewCommand()->SetSimpleCommand(uint16_t(id));
        // Flags are set directly on a bare record, since the two tests are to be decided by flags
        // and command ids, not by the values a record carries.
        for (int flags : records)
            p->NewNegot()->m_Flags = uint8_t(flags);
        QCOMPARE(p->IsHandshake(), handshake);
        QCOMPARE(p->IsHeartbeat(), heartbeat);
        m_packets->free_packet(p);
    }

    void commandList()
    {
        QVL_Packet* p = m_packets->new_packet();
        QVL_Cmd* a = p->NewCommand();
        a->SetSimpleCommand(1);
        QVL_Cmd* b = p->NewCommand();
        b->SetSimpleCommand(2);
        QVL_Cmd* c = p->NewCommand();
        c->SetSimpleCommand(3);
        QCOMPARE(p->HasCommands(), uint16_t(3));
        QCOMPARE(p->HasTheCommand(2), b);
        // Never part of the list, and on the stack: RemoveCommand has to refuse it without handing
        // it to the pool.
        QVL_Cmd stranger;
        QVERIFY(!p->RemoveCommand(&stranger));
        // Takes the tail, then the head, then the only one left, so that both end pointers get
        // moved. A removed command also goes back to its pool, or cleanup() would find it still
        // out; the pointer must not be followed afterwards.
        QVERIFY(p->RemoveCommand(c));
        QCOMPARE(p->m_pLastCmd, b);
        QVERIFY(p->RemoveCommand(a));
        QCOMPARE(p->m_pFirstCmd, b);
        // The command bit in the mask stays set as long as one command is left and is cleared with
        // the last one.
        QCOMPARE(p->m_Bitmask & 0x01, 0x01);
        QVERIFY(p->RemoveCommand(b));
        QCOMPARE(p->m_Bitmask & 0x01, 0);
        QCOMPARE(p->HasCommands(), uint16_t(0));
        QVERIFY(!p->HasTheCommand(2));
        QVERIFY(!p->m_pFirstCmd && !p->m_pLastCmd);
        // Unlike the mask bit, this mark isn't taken back when the list runs empty.
        QCOMPARE(p->m_HasContent, uint8_t(1));
        m_packets->free_packet(p);
    }

    void addCommandCopiesSections()
    {
        QVL_Cmd src;
        src.SetSimpleCommand(0x410);
        const char* strings[2] = {"a", "hello"};
        const uint32_t longs[2] = {1, 2};
        const uint64_t x = 99;
        const uint16_t w = 3;
        src.SetStrings(2, strings);
        src.SetLongs(2, longs);
        src.SetLong64s(1, &x);
        src.SetShorts(1, &w);
        QVL_Packet* p = m_packets->new_packet();
        QVL_Cmd* copy = p->AddCommand(&src);
        // Four kinds of section were set, and the copy carries one mask bit for each.
        QCOMPARE(copy->m_KindMask, uint16_t(0x27));
        QCOMPARE(copy->CalculateBufferSize(), src.CalculateBufferSize());
        QByteArray a(int(src.m_Length), 0), b(int(src.m_Length), 0);
        src.Pack(a.data());
        copy->Pack(b.data());
        QCOMPARE(b, a);
        // Equal bytes would not reveal a copy that still points at the strings of src. The second
        // string must lie in the copy's own pool, so that the copy can outlive its source.
        QVERIFY(copy->InStringPool(copy->GetBufferData(1)));
        m_packets->free_packet(p);
    }

    void negotiationRecords()
    {
        QVL_Packet* p = m_packets->new_packet();
        QVERIFY(!p->HasNegotHello());
        p->SetNegotAck();
        p->SetNegotReply(5, 0xBEEF);
        p->SetNegotHello(42);
        p->SetNegotNack();
        // Each setter appended a record of its own; none replaced another.
        QCOMPARE(p->HasNegots(), uint16_t(4));
        uint32_t hello = 0, value = 0, key = 0;
        QVERIFY(p->HasNegotHello(&hello));
        QCOMPARE(hello, 42u);
        QVERIFY(p->HasNegotReply());
        QVERIFY(p->GetNegotReply(&value, &key));
        QCOMPARE(value, 5u);
        QCOMPARE(key, 0xBEEFu);
        QCOMPARE(p->GetNegotNack()->m_Flags, uint8_t(0x20));

        QVL_Packet* back = m_packets->new_packet();
        const QByteArray bytes = bytesOf(p);
        // Reading must consume the full length, which shows that no record was skipped.
        QCOMPARE(unpackBytes(bytes, back), bytes.size());
        QCOMPARE(describe(back, true), describe(p, true));
        // The getters look at the list whatever the bitmask says; the Has tests do not.
        back->m_Bitmask = 0;
        QVERIFY(!back->HasNegotReply());
        QVERIFY(back->GetNegotReply());
        QCOMPARE(back->HasNegots(), uint16_t(0));
        m_packets->free_packet(p);
        // The mask is zero by now, yet the four records are still in the list. Releasing the
        // packet must go by the list, or cleanup() would count them as lost.
        m_packets->free_packet(back);
    }

    void resetAndInit()
    {
        QVL_Packet* p = m_packets->new_packet();
        const uint32_t groups[3] = {2, 5, 6};
        p->InitThisPacketTo(9, 10, groups, 8, 1234, 5678);
        p->m_Key = 77;
        p->m_TotalLength = 100;
        p->m_ArrivalId = 3;
        p->m_Version = 6;
        p->NewCommand();
        // A second packet hangs behind the first, each with a command, to see that Reset lets go
        // of everything the packet owns: the packet count drops from 2 to 1 and the command count
        // to 0, while p itself stays out.
        p->m_pNext = m_packets->new_packet();
        p->m_pNext->NewCommand();
        QCOMPARE(m_packets->m_Count, 2u);
        p->Reset();
        QCOMPARE(m_packets->m_Count, 1u);
        QCOMPARE(QVL_Packet::m_pCmdPool->m_Count, 0u);
        // Reset is not a full wipe. Version goes back to 8, and arrival id, content mark, lists
        // and chain are cleared, but date, time, key and total length keep their values. Code that
        // reuses a packet has to set those four itself.
        QCOMPARE(p->m_Version, uint8_t(8));
        QVERIFY(!p->m_pGroupList && !p->m_pNext);
        QCOMPARE(p->m_Date, int64_t(1234));
        QCOMPARE(p->m_Time, 5678u);
        QCOMPARE(p->m_Key, 77u);
        QCOMPARE(p->m_TotalLength, 100u);
        QCOMPARE(p->m_ArrivalId, 0u);
        QCOMPARE(p->m_HasContent, uint8_t(0));
        const uint32_t empty[1] = {0};
        p->InitThisPacketTo(1, 10, empty, 2, 0, 0);
        // A list whose count is 0 is stored as no list.
        QVERIFY(!p->m_pGroupList);
        QVERIFY(p->is_allocated());
        m_packets->free_packet(p);
        // free_packet clears the caller's pointer as well, so a released packet can't be used
        // through p by mistake.
        QVERIFY(!p);
    }

    void queuedCopy()
    {
        QVL_Packet* p = m_packets->new_packet();
        const uint32_t groups[4] = {3, 11, 12, 13};
        p->InitThisPacketTo(1, 10, groups, 2, 3, 4);
        p->NewCommand()->SetSimpleCommand(0x20);
        p->SetNegotHello(1);
        p->m_ArrivalId = 44;
        p->m_Version = 6;
        p->m_Key = 55;
        p->m_TotalLength = 123;
        QVL_Packet* copy = m_packets->new_packet(p);
        // The copy starts at version 8 while the original has 6, so the text is adjusted before
        // comparing. The key is left out of it and checked on its own below.
        QCOMPARE(describe(copy, false).replace("v8", "v6"), describe(p, false));
        // Two packets sharing one list would release it twice.
        QVERIFY(copy->m_pGroupList != p->m_pGroupList);
        QCOMPARE(copy->m_ArrivalId, 44u);
        QCOMPARE(copy->m_TotalLength, 123u);
        QCOMPARE(copy->m_Version, uint8_t(8)); // the connection sets version and key
        QCOMPARE(copy->m_Key, 0u);
        m_packets->free_packet(p);
        m_packets->free_packet(copy);
    }

    // pack, protect, receive, check, unpack: the same packet comes back.
    void roundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("addressing"); // 0 direct, 1 group with an empty list, 2 group of 3
        QTest::addColumn<int>("lengthMod4");
        // 6 versions, 3 kinds of addressing and 4 remainders make 72 rows.
        for (int v = 3; v <= 8; ++v) {
            for (int a = 0; a < 3; ++a) {
                for (int m = 0; m < 4; ++m) {
                    const char* names[3] = {"direct", "empty list", "3 ids"};
                    QTest::addRow("v%d %s len%%4=%d", v, names[a], m) << v << a << m;
                }
            }
        }
    }
    void roundTrip()
    {
        QFETCH(int, version);
        QFETCH(int, addressing);
        QFETCH(int, lengthMod4);
        const uint32_t empty[1] = {0};
        // Two of the ids have the top bit set, which would show up as negative numbers or as sign
        // extension if they were handled as signed.
        const uint32_t three[4] = {3, 0x90000001u, 2, 0xFFFFFFFFu};
        QVL_Packet* p = m_packets->new_packet();
        // The empty list and the three ids use the same broadcast byte, so the two rows differ in
        // the list alone. The date is negative and the time is one below the number of
        // milliseconds in a day, to try both fields near their edges.
        p->InitThisPacketTo(0x1234, addressing ? 0x8A : 0,
                            addressing == 2 ? three
                            : addressing    ? empty
                                            : nullptr,
                            0x5678, -5, 86399999);
        p->m_Version = uint8_t(version);
        // A different key for each version, so a key left from another one can't pass.
        p->m_Key = 0xA5A5A5A5u + uint32_t(version);
        p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
        QVL_Cmd* c = p->NewCommand();
        c->SetSimpleCommand(0x410);
        const uint32_t longs[3] = {1, 2, 3};
        c->SetLongs(3, longs);
        const double d = 0.1;
        c->SetDoubles(1, &d);
        p->SetNegotReply(1, 2);
        QByteArray text;
        const char* strings[1] = {text.constData()};
        c->SetStrings(1, strings);
        // Lengthens the string until the packet has the wanted remainder. This ends after at most
        // three rounds because a character adds one byte to the packet; rounding sizes up to 4
        // would make it run forever for some rows.
        while (p->CalculateBufferSize() % 4 != uint32_t(lengthMod4)) {
            text += 'x';
            // The text may have moved when it grew, so its address has to be fetched again before
            // the string is set anew.
            strings[0] = text.constData();
            c->SetStrings(1, strings);
        }

        QVL_Buffer* out = packed(p);
        QVERIFY(out);
        QCOMPARE(out->m_UsedLength % 4, uint32_t(lengthMod4));
        // Packet number and signature word are written after the encryption, and Decrypt must
        // still answer 0. They can therefore be filled in late without spoiling the check.
        out->Encrypt(p->m_Key);
        out->SetBufPacNum(17);
        out->SetBufSigAck(0xDEAD);
        QVL_Buffer* in = m_buffers->copy_buffer(out);
        QVL_Packet* back = m_packets->new_packet();
        {
            // Decrypt may reach up to 4 bytes past the used length. Before UnPack runs, that
            // margin is taken away, as the reader must stay within the packet.
            QVL_PoisonTail tail(in, 4);
            QCOMPARE(in->Decrypt(p->m_Key), 0); // versions 6 and up take the key from their header
            tail.poison(0);
            QCOMPARE(back->UnPack(in), int(out->m_UsedLength));
        }
        // Versions below 6 have no room for a group list; it is dropped, the broadcast byte stays.
        QString expected = describe(p, version >= 6);
        // Removes the three ids in decimal, as describe prints them, and leaves "groups[ ]". In
        // rows without ids there is nothing to replace.
        if (version < 6)
            expected.replace(" 2415919105 2 4294967295", "");
        // The key is compared from version 6 on, where it travels in the header.
        QCOMPARE(describe(back, version >= 6), expected);
        m_buffers->free_buffer(out);
        m_buffers->free_buffer(in);
        m_packets->free_packet(p);
        m_packets->free_packet(back);
    }

    // Patches applied to a valid packed packet, and how UnPack answers.
    void unpackRefusals_data()
    {
        // A negative offset counts from the end of the packet, which is 109 bytes long here.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("cut"); // bytes dropped from the end (the header's length is not changed)
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("line");
        const QByteArray badSize("***Error!!! Bad Packet size in unpack_packet\n");
        const QByteArray sizes("***Error!!! Unpacking, but Sizes do not match, watch out\n");
        const QByteArray failedCmd("***Error!!! Unpacking, failed for command\n");
        QTest::newRow("magic") << 0 << QByteArray::fromHex("520b4cef") << 0 << -1
                               << QByteArray("***Error!!! Bad Magic Signature.\n");
        QTest::newRow("version 2") << 8 << QByteArray::fromHex("02") << 0 << -1
                                   << QByteArray("***Error!!! Unsupported Communication version (2)\n");
        // 0x32 is 50, one below the smallest length.
        QTest::newRow("length below 51") << 4 << QByteArray::fromHex("00000032") << 0 << -1 << badSize;
        QTest::newRow("length past the bytes") << 0 << QByteArray() << 1 << -1 << badSize;
        // 0x00400001 is one byte over the limit of 4 MiB.
        QTest::newRow("length over 4 MiB") << 4 << QByteArray::fromHex("00400001") << 0 << -1 << badSize;
        // 0x3c is 60, which passes the general minimum of 51 but ends inside the 66 header bytes
        // of version 8.
        QTest::newRow("v8 length inside its header") << 4 << QByteArray::fromHex("0000003c") << 0 << -1 << badSize;
        // Ten ids would end the list at 66 + 4 + 40 = 110, just one byte past the packet.
        QTest::newRow("group count past the end") << 66 << QByteArray::fromHex("0000000a") << 0 << -1 << badSize;
        // 0x40000000 ids of 4 bytes are 2 to the power of 32, a product that becomes 0 in 32 bits
        // and would look harmless if the check multiplied first.
        QTest::newRow("huge group count") << 66 << QByteArray::fromHex("40000000") << 0 << -1 << badSize;
        QTest::newRow("command start past the end") << 11 << QByteArray::fromHex("00000100") << 0 << -1 << badSize;
        // 0x20 is 32, which would have header bytes read as commands.
        QTest::newRow("command start inside the header") << 11 << QByteArray::fromHex("00000020") << 0 << -1 << badSize;
        QTest::newRow("trailer") << -4 << QByteArray::fromHex("00000000") << 0 << -2 << sizes;
        QTest::newRow("one command too many") << 82 << QByteArray::fromHex("0002") << 0 << -2 << failedCmd;
        // The claimed 4095 bytes don't fit in what is left of the packet, which is reported with
        // one line. In the next two rows the length does fit, the command's own reader refuses it,
        // and that adds a line in front.
        QTest::newRow("command length too long") << 84 << QByteArray::fromHex("00000fff") << 0 << -2 << failedCmd;
        QTest::newRow("command length 0") << 84 << QByteArray::fromHex("00000000") << 0 << -2
                                          << QByteArray("***!!! Error - Failure Unpacking Command!!!\n") + failedCmd;
        // 12 bytes are claimed, while the command with its three shorts needs 16.
        QTest::newRow("command sections past its length")
            << 84 << QByteArray::fromHex("0000000c") << 0 << -2
            << QByteArray("***!!! Error - Failure Unpacking Command!!!\n") + failedCmd;
        // Nine bytes from the end is offset 100, the record count; it promises two records where
        // there is one.
        QTest::newRow("negot count too high")
            << -9 << QByteArray::fromHex("0002") << 0 << -2 << QByteArray("***Error!!! Unpacking, failed for negot\n");
        QTest::newRow("negot length past the end")
            << -7 << QByteArray::fromHex("ff") << 0 << -2 << QByteArray("***Error!!! Unpacking, failed for negot\n");
    }
    void unpackRefusals()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, patch);
        QFETCH(int, cut);
        QFETCH(int, result);
        QFETCH(QByteArray, line);
        // v8 group of 3 (list at 66), command count at 82, one command at 84 (16 bytes: 3 shorts), the record
        // count at 100, one ACK record, the trailer at 105.
        QVL_Packet* p = m_packets->new_packet();
        const uint32_t three[4] = {3, 1, 2, 3};
        p->InitThisPacketTo(1, 10, three, 2, 0, 0);
        const uint16_t shorts[3] = {4, 5, 6};
        p->NewCommand()->SetShorts(3, shorts);
        p->SetNegotAck();
        QByteArray bytes = bytesOf(p);
        // 70 is the header of 66 plus the trailer of 4. The rest is the group list, the command
        // count, the command, the record count and the record, 109 in all. The offsets in the rows
        // hold only as long as this sum does.
        QCOMPARE(bytes.size(), 70 + 16 + 2 + 16 + 2 + 3);
        if (!patch.isEmpty()) {
            const int at = offset < 0 ? bytes.size() + offset : offset;
            // Patch and replaced bytes have the same size, so the packet keeps its length and the
            // other offsets stay valid.
            bytes.replace(at, patch.size(), patch);
        }
        bytes.chop(cut);
        QVL_Packet* back = m_packets->new_packet();
        QVL_StderrCapture capture;
        QCOMPARE(unpackBytes(bytes, back), result);
        // The whole error output is compared, so an additional message fails the row just as a
        // missing one does.
        QCOMPARE(capture.take(), line);
        m_packets->free_packet(p);
        m_packets->free_packet(back);
    }

    void noRoomForTheSectionCount()
    {
        // The header ends the packet right where the negotiation count should be.
        QVL_Packet* p = m_packets->new_packet();
        p->SetNegotAck();
        QByteArray bytes = bytesOf(p).left(66);
        // The length now agrees with the 66 bytes present, which lets the packet pass the header
        // checks. The refusal then has to come from the body, hence -2 and not -1.
        int32tobuf(66, bytes.data() + 4);
        QVL_Packet* back = m_packets->new_packet();
        QVL_StderrCapture capture;
        QCOMPARE(unpackBytes(bytes, back), -2);
        QCOMPARE(capture.take(), QByteArray("***Error!!! Unpacking, but Sizes do not match, watch out\n"));
        m_packets->free_packet(p);
        m_packets->free_packet(back);
    }

    void everyTruncationIsRefused()
    {
        QVL_Packet* p = m_packets->new_packet();
        const uint32_t three[4] = {3, 1, 2, 3};
        p->InitThisPacketTo(1, 10, three, 2, 0, 0);
        const char* strings[2] = {"first", "second"};
        p->NewCommand()->SetStrings(2, strings);
        p->SetNegotHello(3);
        const QByteArray bytes = bytesOf(p);
        // Keeps the many refusal messages out of the test output; their text isn't compared here.
        QVL_StderrCapture capture;
        for (int n = 0; n < bytes.size(); ++n) {
            // The header still announces the whole length; the bytes received end early.
            QVL_Packet* back = m_packets->new_packet();
            QCOMPARE(unpackBytes(bytes.left(n), back), -1);
            m_packets->free_packet(back);
            // Or the header is made to agree with the cut: the body is then refused.
            if (n >= 98) {
                QByteArray cut = bytes.left(n);
                int32tobuf(uint32_t(n), cut.data() + 4);
                back = m_packets->new_packet();
                QCOMPARE(unpackBytes(cut, back), -2);
                m_packets->free_packet(back);
            }
        }
        m_packets->free_packet(p);
    }

    void paddedCommandIsSkipped()
    {
        // The first command's length field says 12: two bytes of padding, then the next command.
        const QByteArray body = QByteArray::fromHex("0002 0000000c 0001 0000 abcdef01 00000008 0002 0000");
        // The 15 bytes written out and 51 zeros make up the 66 header bytes, which is where the
        // command start, 0x42, points.
        QByteArray bytes = QByteArray::fromHex("520b4cee 00000000 08 01 42 00000042") + QByteArray(66 - 15, 0) + body +
                           QByteArray(4, 0);
        // The total, 66 + 22 + 4 = 92, goes into the header and into the trailer, as the reader
        // compares the two.
        int32tobuf(uint32_t(bytes.size()), bytes.data() + 4);
        int32tobuf(uint32_t(bytes.size()), bytes.data() + bytes.size() - 4);
        QVL_Packet* back = m_packets->new_packet();
        QCOMPARE(unpackBytes(bytes, back), bytes.size());
        QCOMPARE(back->HasCommands(), uint16_t(2));
        QCOMPARE(back->m_pFirstCmd->m_CmdId, uint16_t(1));
        QCOMPARE(back->m_pLastCmd->m_CmdId, uint16_t(2));
        m_packets->free_packet(back);
    }

    void packingFailures()
    {
        QVL_Packet* p = m_packets->new_packet();
        QVL_StderrCapture capture;
        QCOMPARE(p->PackItUp(nullptr, m_buffers), 0u);
        QCOMPARE(capture.take(), QByteArray("***Error - NULL pointer passed into QVL_Packet::Pack()\n"));
        // A buffer too small for the packet is grown to one byte more than the packet.
        QVL_Buffer* b = m_buffers->new_buffer(0);
        QByteArray big(3000, 'z');
        const char* strings[1] = {big.constData()};
        p->NewCommand()->SetStrings(1, strings);
        // b is passed by address because packing may have to provide more room. What b points to
        // afterwards is what has to be freed.
        const uint32_t written = p->PackItUp(&b, m_buffers);
        QCOMPARE(written, p->m_TotalLength);
        QCOMPARE(b->m_Capacity, p->m_TotalLength + 1);
        m_buffers->free_buffer(b);
        m_packets->free_packet(p);
    }

    void newMaximumWarnsOnce()
    {
        QVL_Packet* p = m_packets->new_packet();
        QVL_StderrCapture capture;
        // Exactly as many commands as the limit allows, so nothing is printed yet.
        for (int i = 0; i < 100; ++i)
            p->NewCommand();
        QCOMPARE(capture.take(), QByteArray());
        // Command 101 crosses the limit of 100, which grows by 100. The message names the count,
        // not the new limit, and command 102 is silent again.
        p->NewCommand();
        QCOMPARE(QVL_Packet::m_pCmdPool->m_Limit, 200u);
        QCOMPARE(capture.take(), QByteArray("***Warning!!! Number of Commands at new maximum - now have 101 Commands. "
                                            "(Memory Leak or new Max Usage?)\n"));
        p->NewCommand();
        QCOMPARE(capture.take(), QByteArray());
        m_packets->free_packet(p);
        QCOMPARE(QVL_Packet::m_pCmdPool->m_Count, 0u);
    }

    void poolTexts_data()
    {
        QTest::addColumn<int>("pool");
        QTest::addColumn<QByteArray>("newMaximum");
        QTest::addColumn<QByteArray>("shutdown");
        // The texts are compared byte for byte, including spelling and capitals: the buffer pool
        // writes "buffers" in small letters where the others write "Commands", "Negots" and
        // "Packets".
        QTest::newRow("buffers")
            << 0
            << QByteArray("***Warning!!! Number of Buffers at new maximum - now have 2 buffers. (Memory Leak or new "
                          "Max Usage?)\n")
            << QByteArray("***Waring!!! Shutting down with 2 buffers that were not freed. (Memory Leak?)\n");
        QTest::newRow("commands")
            << 1
            << QByteArray("***Warning!!! Number of Commands at new maximum - now have 2 Commands. (Memory Leak or new "
                          "Max Usage?)\n")
            << QByteArray("***Waring!!! Shutting down with 2 Commands that were not freed. (Memory Leak?)\n");
        QTest::newRow("negots")
            << 2
            << QByteArray("***Warning!!! Number of Negots at new maximum - now have 2 Negots. (Memory Leak or new Max "
                          "Usage?)\n")
            << QByteArray("***Waring!!! Shutting down with 2 Negots that were not freed. (Memory Leak?)\n");
        QTest::newRow("packets")
            << 3
            << QByteArray("***Warning!!! Number of Packets at new maximum - now have 2 Packets. (Memory Leak or new "
                          "Max Usage?)\n")
            << QByteArray("***Waring!!! Shutting down with 2 Packets that were not freed. (Memory Leak?)\n");
    }
    void poolTexts()
    {
        QFETCH(int, pool);
        QFETCH(QByteArray, newMaximum);
        QFETCH(QByteArray, shutdown);
        // The pool type is a template argument and can't come out of a data column, so the column
        // carries a number that is turned into a type here.
        switch (pool) {
        case 0:
            expectPoolTexts<QVL_BufferPool>([](QVL_BufferPool& p) { return p.new_buffer(1); }, newMaximum, shutdown);
            break;
        case 1:
            expectPoolTexts<QVL_CmdPool>([](QVL_CmdPool& p) { return p.new_command(); }, newMaximum, shutdown);
            break;
        case 2:
            expectPoolTexts<QVL_NegotPool>([](QVL_NegotPool& p) { return p.new_negot(); }, newMaximum, shutdown);
            break;
        default:
            expectPoolTexts<QVL_PacketPool>(
                [](QVL_PacketPool& p) {
                    QVL_Packet* packet = p.new_packet();
                    packet->m_pOwnerPool = nullptr; // outlives its pool in this test
                    return packet;
                },
                newMaximum, shutdown);
            break;
        }
    }

    // At debug level 5 each pool traces every object it hands out and takes back, with address and count.
    void poolTraceLines_data()
    {
        QTest::addColumn<int>("pool");
        QTest::addColumn<QByteArray>("allocate");
        QTest::addColumn<QByteArray>("release");
        // These are format strings; poolTraceLines fills in the address and the count of objects
        // out after the step.
        QTest::newRow("buffers") << 0 << QByteArray(" Allocate Buffer           (0x%lx)  Count: %d \n")
                                 << QByteArray("        Free buffer        (0x%lx) Count: %d \n");
        QTest::newRow("commands") << 1 << QByteArray(" Allocate Command          (0x%lx)  Count: %d \n")
                                  << QByteArray("        Free_command        (0x%lx) Count: %d \n");
        QTest::newRow("negots") << 2 << QByteArray(" Allocate Negot            (0x%lx)  Count: %d \n")
                                << QByteArray("        Free_negot        (0x%lx) Count: %d \n");
        QTest::newRow("packets") << 3 << QByteArray(" Allocate Packet           (0x%lx)  Count: %d \n")
                                 << QByteArray("        Free_Packet         (0x%lx) Count: %d \n");
    }
    void poolTraceLines()
    {
        QFETCH(int, pool);
        QFETCH(QByteArray, allocate);
        QFETCH(QByteArray, release);
        const auto line = [](const QByteArray& format, const void* object, int count) {
            char text[128];
            // The address is cut to unsigned long to match %lx. Where that type has 32 bits, the
            // upper half of the address is missing from the expected text.
            std::snprintf(text, sizeof text, format.constData(),
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)), count);
            return QByteArray(text);
        };
        QVL_BufferPool buffers(10, 10);
        QVL_PacketPool packets(10, 10);
        QVL_CmdPool commands(10, 10);
        QVL_NegotPool negots(10, 10);
        // The level is a global. It is raised after the four pools have been made and put back
        // before they are destroyed, so that the trace holds the steps of the chosen pool alone.
        const int8_t level = QVL_Comm_Debug;
        QVL_Comm_Debug = 5;
        QByteArray said;
        QByteArray expected;
        {
            QVL_StderrCapture capture;
            switch (pool) {
            case 0: {
                QVL_Buffer* a = buffers.new_buffer(1);
                QVL_Buffer* b = buffers.new_buffer(1);
                // The buffer chained behind goes first.
                expected = line(allocate, a, 1) + line(allocate, b, 2) + line(release, b, 1) + line(release, a, 0);
                a->m_pNext = b;
                buffers.free_buffer(a);
                break;
            }
            case 1: {
                QVL_Cmd* a = commands.new_command();
                QVL_Cmd* b = commands.new_command();
                // Commands are released one by one, so the counts run 1, 2 and back over 1 to 0.
                expected = line(allocate, a, 1) + line(allocate, b, 2) + line(release, a, 1) + line(release, b, 0);
                commands.free_command(a);
                commands.free_command(b);
                break;
            }
            case 2: {
                QVL_Negot* a = negots.new_negot();
                QVL_Negot* b = negots.new_negot();
                expected = line(allocate, a, 1) + line(allocate, b, 2) + line(release, a, 1) + line(release, b, 0);
                negots.free_negot(a);
                negots.free_negot(b);
                break;
            }
            default: {
                QVL_Packet* a = packets.new_packet();
                QVL_Packet* b = packets.new_packet();
                // Here the packet itself goes first and the one chained to it second, the reverse
                // of the buffers. The text must be built before the release, because free_packet
                // clears a.
                expected = line(allocate, a, 1) + line(allocate, b, 2) + line(release, a, 1) + line(release, b, 0);
                a->m_pNext = b;
                packets.free_packet(a);
                break;
            }
            }
            said = capture.take();
        }
        // Restored before the comparison: a failing QCOMPARE leaves the function at once and would
        // leave level 5 on for the tests that follow.
        QVL_Comm_Debug = level;
        QCOMPARE(said, expected);
    }

    void releasingAChain()
    {
        QVL_Buffer* a = m_buffers->new_buffer(10);
        a->m_pNext = m_buffers->new_buffer(10);
        a->m_pNext->m_pNext = m_buffers->new_buffer(10);
        QCOMPARE(m_buffers->m_Count, 3u);
        QVERIFY(a->is_allocated());
        // One call returns the three chained buffers.
        m_buffers->free_buffer(a);
        QCOMPARE(m_buffers->m_Count, 0u);
        // A buffer chained to itself ends the chain.
        QVL_Buffer* self = m_buffers->new_buffer(10);
        // Following this link without a check would release the same buffer again and again.
        self->m_pNext = self;
        m_buffers->free_buffer(self);
        QCOMPARE(m_buffers->m_Count, 0u);

        QVL_Packet* p = m_packets->new_packet();
        p->m_pNext = m_packets->new_packet();
        p->m_pNext->m_pNext = m_packets->new_packet();
        m_packets->free_packet(p);
        QVERIFY(!p);
    }

    // The fuzz seeds are built by an independent script from the wire rules: every valid one passes the
    // integrity check and unpacks whole; every broken one is refused with its code.
    void seedCorpus_data()
    {
        QTest::addColumn<QString>("name");
        // The two stages are judged separately, since UnPack is run even on bytes that Decrypt has
        // refused. The reader has to cope with broken bytes by itself.
        QTest::addColumn<int>("checked");  // Decrypt (a changed body fails its CRC first); 1: any refusal
        QTest::addColumn<int>("unpacked"); // UnPack of the checked bytes; 1 for the whole length
        const char* valid[] = {"valid-v8-chat",        "valid-v8-chat-scrambled", "valid-v8-group-3-ids",
                               "valid-v8-group-empty", "valid-v8-ack-only",       "valid-v8-hello",
                               "valid-v8-reply",       "valid-v8-file-piece",     "valid-v7-chat",
                               "valid-v6-group",       "valid-v5-scrambled",      "valid-v4-plain",
                               "valid-v3-scrambled"};
        // 0 is Decrypt's success, and 1 stands for a read of the full file length.
        for (const char* name : valid)
            QTest::newRow(name) << QString(name) << 0 << 1;
        // The stages need not agree. For version-255 Decrypt answers -2, while UnPack reads the
        // packet whole, so the last column is 1 there.
        const struct {
            const char* name;
            int checked;
            int unpacked;
        } broken[] = {
            {"truncated-v8", -2, -1},
            {"truncated-header", -2, -1},
            {"tiny", -2, -1},
            {"empty", -2, -1},
            {"oversized-length", -2, -1},
            {"over-4-mib-length", -2, -1},
            {"bad-magic", -2, -1},
            {"version-2", 1, -1},
            {"version-255", -2, 1},
            {"lying-command-count", -1, -2},
            {"lying-command-length", -1, -2},
            {"short-command-length", -1, -2},
            {"lying-item-size", -1, -2},
            {"lying-item-count", -1, -2},
            {"lying-group-count", -2, -1},
            {"lying-command-start", -2, -1},
            // No forgery by Decrypt's own rule (which would boot a player): its CRC check fails, the reader refuses.
            {"command-start-in-header", -1, -1},
            {"trailer-mismatch", -1, -2},
            {"negot-count-lie", -1, -2},
            {"crc-mismatch", -1, -2},
        };
        for (const auto& row : broken)
            QTest::newRow(row.name) << QString(row.name) << row.checked << row.unpacked;
    }
    void seedCorpus()
    {
        QFETCH(QString, name);
        QFETCH(int, checked);
        QFETCH(int, unpacked);
        QFile file(QFINDTESTDATA("fuzz/corpus/packet/" + name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray bytes = file.readAll();
        // Four bytes more than the file, matching the margin that the guard below leaves to
        // Decrypt. The used length stays at the file size.
        QVL_Buffer* b = m_buffers->new_buffer(uint32_t(bytes.size()) + 4);
        if (!bytes.isEmpty())
            std::memcpy(b->m_pData, bytes.constData(), size_t(bytes.size()));
        b->m_UsedLength = uint32_t(bytes.size());
        QVL_Packet* p = m_packets->new_packet();
        QVL_StderrCapture capture;
        {
            QVL_PoisonTail tail(b, 4);
            const int result = b->Decrypt(0x1234567); // the key of the older versions' seeds
            if (checked == 1)
                QVERIFY(result < 0);
            else
                QCOMPARE(result, checked);
            tail.poison(0);
            // The marker 1 is turned into the real size here, as it differs from seed to seed.
            QCOMPARE(p->UnPack(b), unpacked == 1 ? bytes.size() : unpacked);
        }
        m_packets->free_packet(p);
        m_buffers->free_buffer(b);
    }

    void copyBuffer()
    {
        QVERIFY(!m_buffers->copy_buffer(nullptr));
        QVL_Buffer* b = m_buffers->new_buffer(3000);
        std::memset(b->m_pData, 'q', 3000);
        b->m_UsedLength = 2500;
        b->m_SendPos = 7;
        QVL_Buffer* c = m_buffers->copy_buffer(b);
        // The copy is only as large as the bytes in use, 2500 and not 3000, so it has no spare
        // room to append to. The send position comes along, and a half-sent buffer can go on from
        // the same place.
        QCOMPARE(c->m_Capacity, 2500u);
        QCOMPARE(c->m_UsedLength, 2500u);
        QCOMPARE(c->m_SendPos, 7u);
        QCOMPARE(QByteArray(c->m_pData, 2500), QByteArray(2500, 'q'));
        m_buffers->free_buffer(b);
        m_buffers->free_buffer(c);
    }
};

QTEST_GUILESS_MAIN(TstPacketCodec)
#include "tst_packet_codec.moc"
