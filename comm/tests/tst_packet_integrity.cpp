// Body CRC, header digest and body scrambling, checked against outside references and byte-exact fixtures.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Negot.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "QVL_WireSettings.h"
#include "support/QVL_StderrCapture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace
{
// The path is absolute, so PATH plays no part. If no interpreter starts from here, the two tests
// that compare with Python skip instead of failing.
const char* kPython = "/usr/bin/python3";

// Runs a Python snippet with input on stdin; an empty result means the interpreter or a module is missing.
QByteArray runPython(const char* script, const QByteArray& input)
{
    // The snippet goes in through -c and the data through stdin, so the amount of input is not
    // bound by the length limit of a command line.
    QProcess p;
    p.start(kPython, {"-c", script});
    if (!p.waitForStarted(5000))
        return {};
    p.write(input);
    // Closing stdin gives the snippet its end of file. Both snippets read until then, so without
    // this they would wait until the 30 second limit and the result would be empty.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Makes a deep copy of the used bytes. The tests rely on that: they keep the result while Encrypt
// or Decrypt changes the buffer, or after it has gone back to the pool.
QByteArray packetBytes(const QVL_Buffer* b)
{
    return QByteArray(b->m_pData, int(b->m_UsedLength));
}
} // namespace

// Most tests build a buffer with packFixture or rawPacket, let Encrypt fill in the CRC and digest
// and scramble the body if bit 0x08 is set, then look at raw offsets or at what Decrypt returns.
// In version 8 the CRC is at bytes 36-37, the digest at 38-53, the key at 56-59, and the header
// ends at 66. In the version 3 fixture the CRC is at 31-32, the digest at 33-48, and the body
// starts at 51 with no key before it.
class TstPacketIntegrity : public QObject
{
    Q_OBJECT

    QVL_BufferPool* m_pool = nullptr;
    // Both pools are made afresh in init for each test row. A buffer from packFixture or rawPacket
    // belongs to the calling test, which must give it back before it returns.
    QVL_PacketPool* m_packets = nullptr;

    // One command 0x410 with the longs 1..4, addressed 0x11 -> 0x22, fixed date and time.
    QVL_Buffer* packFixture(uint8_t version, uint8_t bitmaskExtra, uint32_t key, uint8_t broadcast = 0,
                            const uint32_t* groups = nullptr)
    {
        // The packet is only a means of filling the buffer and goes back to its pool here. The
        // buffer is not yet through Encrypt, so its CRC and digest are not final.
        QVL_Packet* p = m_packets->new_packet();
        p->InitThisPacketTo(0x22, broadcast, groups, 0x11, 0x65432100, 0x01020304);
        QVL_Cmd* c = p->NewCommand();
        c->SetSimpleCommand(0x410);
        const uint32_t longs[4] = {1, 2, 3, 4};
        c->SetLongs(4, longs);
        p->m_Version = version;
        p->m_Key = key;
        // OR keeps the bits the packet already has. In the v8 fixture byte 9 is 09, which is 0x01
        // from the packet plus the scramble bit 0x08.
        p->m_Bitmask |= bitmaskExtra;
        QVL_Buffer* b = nullptr;
        p->PackItUp(&b, m_pool);
        m_packets->free_packet(p);
        return b;
    }

    // A packet with an arbitrary body of the given length, made by hand (the integrity step does not parse it).
    QVL_Buffer* rawPacket(uint8_t version, uint32_t length, uint8_t bitmask)
    {
        // One byte more than the packet is reserved because scrambling in older versions can touch
        // the byte just past the end, as the v5 row of scrambledRange shows.
        QVL_Buffer* b = m_pool->new_buffer(length + 1);
        b->InitHeader(length, char(version), char(bitmask), 0x0BADF00D);
        b->SetAddress(7, 9, 0, nullptr);
        // Each value depends only on its position, so two packets of equal length and header size
        // get equal bodies. version3UsesNoAddend builds on this.
        for (uint32_t i = QVL_FixedHeaderSize(version); i < length; ++i)
            b->m_pData[i] = char(i * 7 + 3);
        b->m_UsedLength = length;
        return b;
    }

private slots:
    void init()
    {
        // The settings are shared by the whole process and digestAgreesWithHashlib replaces them.
        // Resetting them before each row keeps its other constant from reaching later rows.
        QVL_WireSettings::SetCurrent(QVL_WireSettings::Defaults());
        m_pool = new QVL_BufferPool(100, 100);
        m_packets = new QVL_PacketPool(100, 100);
    }
    void cleanup()
    {
        // A buffer or packet that a test did not give back leaves the count above zero and fails
        // that test. This is why tests free everything before any early return.
        QCOMPARE(m_pool->m_Count, 0u);
        QCOMPARE(m_packets->m_Count, 0u);
        // The command pool is a static of QVL_Packet, so it is read before DestroyMemoryPools
        // takes it down. It is also read after tests that never make a packet.
        QCOMPARE(QVL_Packet::m_pCmdPool->m_Count, 0u);
        delete m_pool;
        delete m_packets;
        QVL_Packet::DestroyMemoryPools();
    }

    void crcCheckValue()
    {
        // The usual check value of CRC-16/X-25 for these nine digits is 0x906E. ComputeCRC returns
        // it with its bytes swapped, as 0x6E90.
        QCOMPARE(ComputeCRC("123456789", 9), uint16_t(0x6E90));
        QCOMPARE(ComputeCRC("", 0), uint16_t(0));
        // The field holds the low byte of the CRC first.
        QVL_Buffer* b = m_pool->new_buffer(2048);
        // The length 75 is the 66 header bytes of version 8 plus the nine digits copied to offset
        // 66. The bitmask is 0, so Encrypt writes the CRC and leaves the digits as they are.
        b->InitHeader(75, 8, 0, 0);
        b->SetAddress(0, 0, 0, nullptr);
        std::memcpy(b->m_pData + 66, "123456789", 9);
        b->m_UsedLength = 75;
        b->Encrypt(0);
        QCOMPARE(QByteArray(b->m_pData + 36, 2), QByteArray::fromHex("6e90"));
        QCOMPARE(b->GetThisChecksum(), uint16_t(0x6E90));
        m_pool->free_buffer(b);
    }

    void crcAgreesWithCrcmod()
    {
        // The fixed seed gives the same 1000 bodies on each run, so a mismatch can be reproduced.
        QRandomGenerator rng(20240611);
        QByteArray input;
        QVector<uint16_t> ours;
        for (int i = 0; i < 1000; ++i) {
            // The upper bound is exclusive, so lengths run from 1 to 399. The empty body is left
            // to crcCheckValue.
            QByteArray body(int(rng.bounded(1, 400)), 0);
            for (char& c : body)
                c = char(rng.bounded(256));
            // One hex line per body lets a single Python process answer for all 1000, and the
            // answers come back in the same order as the entries of ours.
            input += body.toHex() + '\n';
            ours.append(ComputeCRC(body.constData(), uint32_t(body.size())));
        }
        const QByteArray out = runPython("import sys, crcmod.predefined\n"
                                         "f = crcmod.predefined.mkCrcFun('x-25')\n"
                                         "for line in sys.stdin:\n"
                                         "    print('%04x' % f(bytes.fromhex(line.strip())))\n",
                                         input);
        if (out.isEmpty())
            QSKIP("/usr/bin/python3 with crcmod is not available");
        // Without trimming, the newline after the last value would add an empty entry and the size
        // would be 1001.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 1000);
        for (int i = 0; i < 1000; ++i) {
            const uint16_t crc = uint16_t(lines[i].toUInt(nullptr, 16));
            // ComputeCRC swaps the two bytes of the standard value.
            QCOMPARE(ours[i], uint16_t((crc << 8) | (crc >> 8)));
        }
    }

    void md5Rfc1321_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("a-z") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                             << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        // These 62 bytes fit one 64-byte MD5 block, but the padding byte and the 8-byte length do
        // not, so the padding runs into a second block. The 80 bytes of the next row fill more
        // than one block by themselves.
        QTest::newRow("A-Za-z0-9") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                   << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("8 x 1234567890") << QByteArray("1234567890").repeated(8)
                                        << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }
    void md5Rfc1321()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        unsigned char out[16];
        QVL_MD5(message.constData(), uint32_t(message.size()), out);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 16).toHex(), digest);
    }

    // The stored digest equals Python's MD5 over the constant, the covered header bytes and the group list.
    void digestAgreesWithHashlib_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("covered");
        QTest::addColumn<int>("digestAt");
        QTest::addColumn<QByteArray>("constant");
        // In each row the digest starts right where the covered bytes end, and the CRC field is
        // the last thing covered. For version 8 these are bytes 0 to 37, with the CRC at 36 and
        // 37.
        QTest::newRow("v8 group of 3") << 8 << 38 << 38 << QByteArray("QvLnet");
        QTest::newRow("v6") << 6 << 33 << 33 << QByteArray("QvLnet");
        QTest::newRow("v4, other constant") << 4 << 33 << 33 << QByteArray("Zz9-_!");
    }
    void digestAgreesWithHashlib()
    {
        QFETCH(int, version);
        QFETCH(int, covered);
        QFETCH(int, digestAt);
        QFETCH(QByteArray, constant);
        QVL_WireSettings settings = QVL_WireSettings::Defaults();
        // The constant is exactly six bytes without a terminator, so each row must supply six. It
        // has to be current before Encrypt computes the digest.
        std::memcpy(settings.digestConstant, constant.constData(), 6);
        QVL_WireSettings::SetCurrent(settings);
        // The first entry is the number of ids that follow. Count and three ids take 4 x 4 = 16
        // bytes, the stretch read from offset 66 below.
        const uint32_t groups[4] = {3, 0x101, 0x202, 0x303};
        QVL_Buffer* b = packFixture(uint8_t(version), 0, 0, 10, groups);
        b->Encrypt(0);
        // Taken after Encrypt, because the covered bytes include the CRC that Encrypt writes.
        QByteArray covers = packetBytes(b).left(covered);
        if (version >= 7)
            covers += packetBytes(b).mid(66, 16); // the group list
        const QByteArray out = runPython("import sys, hashlib\n"
                                         "print(hashlib.md5(bytes.fromhex(sys.stdin.read().strip())).hexdigest())\n",
                                         (constant + covers).toHex());
        const QByteArray stored = packetBytes(b).mid(digestAt, 16).toHex();
        // The buffer goes back before the skip below, since QSKIP returns from the function and
        // cleanup would then count it as lost.
        m_pool->free_buffer(b);
        if (out.isEmpty())
            QSKIP("/usr/bin/python3 is not available");
        QCOMPARE(stored, out.trimmed());
    }

    // Byte-exact scrambled packets, computed independently from the wire rules with the default settings.
    void scrambledFixtures_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("key");
        QTest::addColumn<QByteArray>("expected");
        // The length 0x62 is 98: 66 header bytes and 32 of body. The first six body bytes,
        // 00010000001a, stay plain, bytes 72 to 95 are scrambled as six words, and the last two,
        // 0062, stay plain because they do not fill a word.
        QTest::newRow("v8") << 8 << 0xCAFEBABEu
                            << QByteArray::fromHex(
                                   "520b4cee0000006208094200000042000000110000002200000000006543210001020304c52edb7297"
                                   "06c548c43043569627219254d40000cafebabe00000000000000010000001a62bb2a2eb231008c426c"
                                   "5365624c066ce2e7e9cee261d91d0062");
        // The length 0x53 is 83: a 51-byte header and the same 32 bytes of body. The key does not
        // appear in the bytes, unlike cafebabe in the v8 row, so the receiver has to know it.
        QTest::newRow("v3, addend 0")
            << 3 << 0x01234567u
            << QByteArray::fromHex("520b4cee000000530309000000110000002200000000006543210001020304cf0edb57111d"
                                   "ea6c63c0181b680635de0fcd000000010000001a6c303292d027dbf6a042229c4035d2f580"
                                   "cd3ecc00d9e1ca0053");
    }
    void scrambledFixtures()
    {
        QFETCH(int, version);
        QFETCH(uint, key);
        QFETCH(QByteArray, expected);
        QVL_Buffer* b = packFixture(uint8_t(version), QVL_SECTION_SCRAMBLED, key);
        b->Encrypt(key);
        QCOMPARE(packetBytes(b).toHex(), expected.toHex());
        // Decrypt restores the plain body and keeps bit 0x08.
        QCOMPARE(b->Decrypt(key), 0);
        QVERIFY(b->GetIsEncrypted());
        // The body is the last 32 bytes in both versions. Only 28 are compared, since the final
        // four repeat the packet length, 98 or 83, which differs between the rows. What is left
        // holds the command 0410 and the longs 1 to 4.
        QCOMPARE(QByteArray(b->m_pData + b->m_UsedLength - 32, 28).toHex(),
                 QByteArray("00010000001a04100002000400000001000000020000000300000004"));
        m_pool->free_buffer(b);
    }

    void plainPacketIsNeverAltered()
    {
        // Bit 0x08 is not set, so the nonzero key given to both calls must have no effect on the
        // body.
        QVL_Buffer* b = rawPacket(8, 100, 0x01);
        const QByteArray body = packetBytes(b).mid(66);
        b->Encrypt(0x55);
        QCOMPARE(packetBytes(b).mid(66), body);
        QCOMPARE(b->Decrypt(0x55), 0);
        QCOMPARE(packetBytes(b).mid(66), body);
        m_pool->free_buffer(b);
    }

    // Which bytes the keystream touches: [first, last] changed, the bytes around them not.
    void scrambledRange_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("length");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // With -1 for both ends no index is in range, so the loop demands that every byte stays
        // equal and the count of changed bytes is skipped.
        QTest::newRow("v8, 74 bytes: nothing") << 8 << 74u << -1 << -1;
        QTest::newRow("v8, 100 bytes: 72..99") << 8 << 100u << 72 << 99;
        // Version 8 scrambles whole words only: 96 to 99 is the last full one, and 100 to 102 stay
        // plain.
        QTest::newRow("v8, 103 bytes: 72..99") << 8 << 103u << 72 << 99;
        // Bytes 57 to 99 are 43, yet eleven words or 44 bytes are scrambled, so the run ends at
        // index 100, one past the packet. With 101 bytes, as in the next row, the same run fits
        // exactly.
        QTest::newRow("v5, 100 bytes: 57..100") << 5 << 100u << 57 << 100;
        QTest::newRow("v6, 101 bytes: 57..100") << 6 << 101u << 57 << 100;
    }
    void scrambledRange()
    {
        QFETCH(int, version);
        QFETCH(uint, length);
        QFETCH(int, first);
        QFETCH(int, last);
        QVL_Buffer* b = rawPacket(uint8_t(version), length, 0x01 | QVL_SECTION_SCRAMBLED);
        b->m_pData[length] = 0x77; // the spare byte past the packet
        QVL_Buffer* plain = m_pool->copy_buffer(b);
        // Both buffers get the same known value here, because the comparison below includes the
        // index length itself.
        plain->m_pData[length] = 0x77;
        b->Encrypt(0x31415926);
        // With the bit cleared, Encrypt leaves this copy's body plain, so it serves as the
        // reference. The headers now differ in bitmask and digest, which is why the loop starts
        // behind them.
        plain->SetIsEncrypted(false);
        plain->Encrypt(0x31415926);
        const int header = int(QVL_FixedHeaderSize(uint8_t(version)));
        for (int i = header; i <= int(length); ++i) {
            const bool changed = b->m_pData[i] != plain->m_pData[i];
            const bool inRange = i >= first && i <= last;
            // A keystream byte can be 0 by chance; count only bytes that differ where they must not.
            if (!inRange)
                QVERIFY2(!changed, qPrintable(QString("byte %1 changed").arg(i)));
        }
        if (first >= 0) {
            int changed = 0;
            for (int i = first; i <= last; ++i)
                changed += b->m_pData[i] != plain->m_pData[i];
            // Some keystream bytes may be 0, so not all need to differ. For 72 to 99, which is 28
            // bytes, more than 21 must.
            QVERIFY(changed > (last - first + 1) * 3 / 4);
        }
        m_pool->free_buffer(b);
        m_pool->free_buffer(plain);
    }

    void version3UsesNoAddend()
    {
        // Same body, length, key and CRC: the first word agrees, the next ones do not.
        QVL_Buffer* v3 = rawPacket(3, 120, 0x01 | QVL_SECTION_SCRAMBLED);
        QVL_Buffer* v4 = rawPacket(4, 120, 0x01 | QVL_SECTION_SCRAMBLED);
        v3->Encrypt(0x1111);
        v4->Encrypt(0x1111);
        QCOMPARE(v3->GetThisChecksum(), v4->GetThisChecksum());
        QCOMPARE(QByteArray(v3->m_pData + 57, 4), QByteArray(v4->m_pData + 57, 4));
        // The plain bytes 61 to 64 are equal in both packets, so a difference here can only come
        // from the keystream.
        QVERIFY(QByteArray(v3->m_pData + 61, 4) != QByteArray(v4->m_pData + 61, 4));
        m_pool->free_buffer(v3);
        m_pool->free_buffer(v4);
    }

    void unscrambleKeySource_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("withWrongKey");
        // The digest does not depend on the caller's key, so the wrong key shows up only as a CRC
        // mismatch, -1. From version 6 on the key is read from the packet and the caller's value
        // does not matter.
        QTest::newRow("v5 uses the caller's key") << 5 << -1;
        QTest::newRow("v6 uses its own key field") << 6 << 0;
        QTest::newRow("v7 uses its own key field") << 7 << 0;
        QTest::newRow("v8 uses its own key field") << 8 << 0;
    }
    void unscrambleKeySource()
    {
        QFETCH(int, version);
        QFETCH(int, withWrongKey);
        QVL_Buffer* b = packFixture(uint8_t(version), QVL_SECTION_SCRAMBLED, 0xABCDEF01);
        b->Encrypt(0xABCDEF01);
        QVL_StderrCapture capture;
        QCOMPARE(b->Decrypt(0x12345678), withWrongKey);
        m_pool->free_buffer(b);
    }

    // Tampering after Encrypt: which fields the checks cover and with which code Decrypt answers.
    void tampering_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("magic") << 0 << false << -2 << QByteArray("***Hack???  Decrypt digest mismatch at char ");
        QTest::newRow("from id") << 16 << false << -2 << QByteArray("***Hack???  Decrypt digest mismatch at char ");
        QTest::newRow("time") << 35 << true << -2 << QByteArray("***Hack???  Decrypt digest mismatch at char ");
        QTest::newRow("group list") << 70 << true << -2 << QByteArray("***Hack???  Decrypt digest mismatch at char ");
        // Byte 45 is index 7 of the digest that starts at 38, so the position is known. In the
        // rows above the whole digest changes and the first differing byte is not fixed, so only
        // the start of the line is given.
        QTest::newRow("digest") << 45 << false << -2 << QByteArray("***Hack???  Decrypt digest mismatch at char 7\n");
        // The digest covers this field too, yet the answer is the CRC mismatch, -1, and not -2.
        QTest::newRow("crc field") << 36 << false << -1 << QByteArray("***Hack???  CRC mismatch - Expected ");
        QTest::newRow("body") << 90 << false << -1 << QByteArray("***Hack???  CRC mismatch - Expected ");
        QTest::newRow("scrambled body") << 90 << true << -1 << QByteArray("***Hack???  CRC mismatch - Expected ");
        // This byte, the key, the packet number and the acked signature lie behind the digest and
        // ahead of the group list, so neither check covers them. A changed key still matters in a
        // scrambled packet: it yields another keystream, and the unscrambled body fails the CRC.
        QTest::newRow("last crc") << 54 << true << 0 << QByteArray();
        QTest::newRow("key, plain") << 57 << false << 0 << QByteArray();
        QTest::newRow("key, scrambled") << 57 << true << -1 << QByteArray("***Hack???  CRC mismatch - Expected ");
        QTest::newRow("packet number") << 61 << true << 0 << QByteArray();
        QTest::newRow("acked signature") << 64 << true << 0 << QByteArray();
    }
    void tampering()
    {
        QFETCH(int, offset);
        QFETCH(bool, scrambled);
        QFETCH(int, result);
        QFETCH(QByteArray, line);
        const uint32_t groups[4] = {3, 1, 2, 3};
        QVL_Buffer* b = packFixture(8, scrambled ? QVL_SECTION_SCRAMBLED : 0, 0x600D, 10, groups);
        b->Encrypt(0x600D);
        // Flipping one bit always changes the byte, whatever it held.
        b->m_pData[offset] ^= 0x40;
        QVL_StderrCapture capture;
        QCOMPARE(b->Decrypt(0x600D), result);
        const QByteArray said = capture.take();
        if (line.isEmpty())
            QCOMPARE(said, QByteArray());
        else
            QVERIFY2(said.startsWith(line), said.constData());
        m_pool->free_buffer(b);
    }

    void digestMismatchNamesTheFirstDifferingByte()
    {
        QVL_Buffer* b = packFixture(8, 0, 0);
        b->Encrypt(0);
        unsigned char before[16];
        std::memcpy(before, b->m_pData + 38, 16);
        b->m_pData[16] ^= 1; // from id
        // The body is unchanged, so the CRC stays the same and only the digest moves. With the old
        // digest put back below, Decrypt computes this new one and must name the first index where
        // the two differ.
        b->Encrypt(0);       // a digest over the changed header
        int first = 0;
        while (first < 16 && uint8_t(b->m_pData[38 + first]) == before[first])
            ++first;
        std::memcpy(b->m_pData + 38, before, 16);
        QVL_StderrCapture capture;
        QCOMPARE(b->Decrypt(0), -2);
        QCOMPARE(capture.take(),
                 QByteArray("***Hack???  Decrypt digest mismatch at char ") + QByteArray::number(first) + "\n");
        m_pool->free_buffer(b);
    }

    void shortOrLyingHeaders_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("used");
        QTest::addColumn<int>("commandStart");
        // One byte below the 66-byte header is refused, while emptyBodyHasCrcZero shows that
        // exactly 66 is accepted. A command start of -1 in the later rows leaves the packet's
        // bytes as rawPacket made them.
        QTest::newRow("v8 shorter than its header") << 8 << 65u << 66;
        QTest::newRow("v8 command start past the end") << 8 << 100u << 101;
        QTest::newRow("v6 shorter than its header") << 6 << 54u << -1;
        QTest::newRow("v4 shorter than its header") << 4 << 50u << -1;
    }
    void shortOrLyingHeaders()
    {
        QFETCH(int, version);
        QFETCH(uint, used);
        QFETCH(int, commandStart);
        QVL_Buffer* b = rawPacket(uint8_t(version), 100, QVL_SECTION_SCRAMBLED);
        if (commandStart >= 0)
            int32tobuf(uint32_t(commandStart), b->m_pData + 11);
        // Only the stated size shrinks; the memory behind it still holds 100 bytes. The packet
        // never went through Encrypt, so the exact line expected below also shows that the size is
        // judged before digest and CRC.
        b->m_UsedLength = used;
        QVL_StderrCapture capture;
        QCOMPARE(b->Decrypt(0), -2);
        QCOMPARE(capture.take(),
                 QByteArray("***Hack???  Packet Size too small, only ") + QByteArray::number(used) + " bytes\n");
        m_pool->free_buffer(b);
    }

    // A command start inside the header is no forgery by Decrypt's rule (that would boot a player):
    // Decrypt checks what it can, and the packet reader refuses the packet.
    void commandStartInsideTheHeaderIsLeftToTheReader()
    {
        QVL_Buffer* b = rawPacket(8, 100, QVL_SECTION_COMMANDS);
        // Written before Encrypt so that the digest covers the odd value. Otherwise a digest
        // mismatch would give -2 for another reason.
        int32tobuf(20u, b->m_pData + 11);
        b->Encrypt(0);
        QVL_StderrCapture capture;
        QVERIFY(b->Decrypt(0) != -2);
        QVERIFY(!capture.take().contains("Packet Size too small"));
        QVL_Packet* p = m_packets->new_packet();
        QCOMPARE(p->UnPack(b), -1);
        m_packets->free_packet(p);
        m_pool->free_buffer(b);
    }

    void emptyBodyHasCrcZero()
    {
        QVL_Buffer* b = rawPacket(8, 66, 0);
        b->Encrypt(0);
        QCOMPARE(b->GetThisChecksum(), uint16_t(0));
        QCOMPARE(b->Decrypt(0), 0);
        m_pool->free_buffer(b);
    }

    // A received copy has no spare byte past a 2048-byte packet; unscrambling an older version must not
    // write past the block.
    void olderVersionAtFullCapacity()
    {
        // Scrambling from 57 in whole words ends at index 2048, one past a packet whose last byte
        // is 2047. This buffer has 2049 bytes and room for it; the copy has not, and must still
        // unscramble to a matching CRC.
        QVL_Buffer* b = rawPacket(5, 2048, 0x01 | QVL_SECTION_SCRAMBLED);
        b->Encrypt(0x2222);
        QVL_Buffer* received = m_pool->copy_buffer(b);
        QCOMPARE(received->m_Capacity, 2048u);
        QCOMPARE(received->Decrypt(0x2222), 0);
        m_pool->free_buffer(b);
        m_pool->free_buffer(received);
    }

    void negotiationFlagsReportedAtLevel4()
    {
        QVL_Packet* p = m_packets->new_packet();
        p->SetNegotAck();
        p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
        p->m_Key = 9;
        QVL_Buffer* b = nullptr;
        QCOMPARE(p->PackItUp(&b, m_pool), 75u);
        b->Encrypt(9);
        QVL_StderrCapture capture;
        QCOMPARE(b->Decrypt(9), 0);
        QCOMPARE(capture.take(), QByteArray()); // level 4 stays quiet at debug level 0
        m_packets->free_packet(p);
        m_pool->free_buffer(b);
    }

    // With the debug level raised to 4, a scrambled negotiation-only packet names each flag of its record
    // before it is unscrambled; other packets say nothing.
    void negotiationFlagLines_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<bool>("withCommand");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("hello") << 0x01 << true << false << QByteArray("Got a Hello.");
        QTest::newRow("reply") << 0x02 << true << false << QByteArray("Got Hello Reply.\n");
        QTest::newRow("ack") << 0x10 << true << false << QByteArray("Got an Ack.\n");
        QTest::newRow("nack") << 0x20 << true << false << QByteArray("Got a NACK !!!\n");
        // 0x33 is 0x01, 0x02, 0x10 and 0x20 together. The hello text has no newline, so the reply
        // text follows it on the same line.
        QTest::newRow("every flag, in order")
            << 0x33 << true << false << QByteArray("Got a Hello.Got Hello Reply.\nGot an Ack.\nGot a NACK !!!\n");
        QTest::newRow("flags 0") << 0x00 << true << false << QByteArray();
        QTest::newRow("plain") << 0x10 << false << false << QByteArray();
        QTest::newRow("with a command") << 0x10 << true << true << QByteArray();
    }
    void negotiationFlagLines()
    {
        QFETCH(int, flags);
        QFETCH(bool, scrambled);
        QFETCH(bool, withCommand);
        QFETCH(QByteArray, said);
        QVL_Packet* p = m_packets->new_packet();
        QVL_Negot* n = p->NewNegot();
        n->m_Flags = uint8_t(flags);
        n->m_HelloValue = 1;
        n->m_ReplyValue = 2;
        n->m_ReplyKey = 3;
        if (withCommand)
            p->NewCommand()->SetSimpleCommand(1);
        if (scrambled)
            p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
        p->m_Key = 9;
        QVL_Buffer* b = nullptr;
        QVERIFY(p->PackItUp(&b, m_pool) > 0);
        b->Encrypt(9);
        // The level is global. It is raised only around Decrypt, so packing and Encrypt add no
        // lines, and it is put back before the comparisons, since a failing QCOMPARE returns at
        // once and would leave level 4 to later tests.
        const int8_t level = QVL_Comm_Debug;
        QVL_Comm_Debug = 4;
        int result;
        QByteArray lines;
        {
            // The inner block ends the capture's lifetime before the level is restored and the
            // checks run, so the results are carried out in variables declared ahead of it.
            QVL_StderrCapture capture;
            result = b->Decrypt(9);
            lines = capture.take();
        }
        QVL_Comm_Debug = level;
        QCOMPARE(result, 0);
        QCOMPARE(lines, said);
        m_packets->free_packet(p);
        m_pool->free_buffer(b);
    }
};

// No test needs a window, so a core application is enough. The class with Q_OBJECT is defined in
// this source file, which is why the generated moc file has to be included after it.
QTEST_GUILESS_MAIN(TstPacketIntegrity)
#include "tst_packet_integrity.moc"
