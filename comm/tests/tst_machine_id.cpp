// The 48-bit machine id that logins over older connections carry.
#include "QVL_MachineId.h"

#include <QtTest>

#include <cstring>

// Size of the whole field handed to the conversion. The id takes the first 6 bytes and the other
// 266 must come back as zero.
static constexpr int kFieldSize = 272;

class TestMachineId : public QObject {
    Q_OBJECT
private slots:
    void hexDigits_data();
    void hexDigits();
    void fromText();
    void secondConversionKeepsId();
};

void TestMachineId::hexDigits_data()
{
    QTest::addColumn<char>("c");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << '0' << 0;
    QTest::newRow("9") << '9' << 9;
    QTest::newRow("A") << 'A' << 10;
    QTest::newRow("F") << 'F' << 15;
    QTest::newRow("a") << 'a' << 10;
    QTest::newRow("f") << 'f' << 15;
    // Characters that are no hex digits count as 0 and raise no error. 'G' and ':' sit directly
    // behind 'F' and '9', where a range check off by one would show.
    QTest::newRow("G") << 'G' << 0;
    QTest::newRow("g") << 'g' << 0;
    QTest::newRow(":") << ':' << 0;
    QTest::newRow("NUL") << '\0' << 0;
    // Negative where char is signed, and still worth 0.
    QTest::newRow("high") << char(0xC1) << 0;
}

void TestMachineId::hexDigits()
{
    QFETCH(char, c);
    QFETCH(int, value);
    QCOMPARE(HexDigitToBinVal(c), value);
}

void TestMachineId::fromText()
{
    char field[kFieldSize];
    // A fill other than zero, so that the check of the tail proves the conversion cleared it.
    std::memset(field, 0x55, sizeof field);
    std::strcpy(field, "0A1B2C3D4E5F-rest of the text");
    ConvertFieldToMachineId(field, kFieldSize);
    const char expected[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    QCOMPARE(QByteArray(field, 6), QByteArray(expected, 6));
    QCOMPARE(QByteArray(field + 6, kFieldSize - 6), QByteArray(kFieldSize - 6, '\0'));
    // The first byte is the lowest: 0x0A comes first in the field and last in the number.
    QCOMPARE(MachineIdValue(field), Q_UINT64_C(0x5F4E3D2C1B0A));

    // The last pair is "5x"; x counts as 0, so the sixth byte is 0x50.
    std::strcpy(field, "00112233445x");
    ConvertFieldToMachineId(field, kFieldSize);
    QCOMPARE(MachineIdValue(field), Q_UINT64_C(0x504433221100));
}

void TestMachineId::secondConversionKeepsId()
{
    char field[kFieldSize] = {};
    // The seventh character is '3', so the first call finds text to convert.
    std::strcpy(field, "001122334455");
    ConvertFieldToMachineId(field, kFieldSize);
    const uint64_t first = MachineIdValue(field);
    ConvertFieldToMachineId(field, kFieldSize); // the seventh byte is now 0: no text left
    QCOMPARE(MachineIdValue(field), first);
    QCOMPARE(first, Q_UINT64_C(0x554433221100));
}

QTEST_GUILESS_MAIN(TestMachineId)
#include "tst_machine_id.moc"
