// The permission and duration rules of the lobby request senders.
#include "QVL_SenderRules.h"

#include <QtTest>

using namespace QvlSenderRules;

// Qt Test pairs a function with its _data partner by name, runs the partner first and then repeats
// the test for each row.
class TestSenderRules : public QObject {
    Q_OBJECT
private slots:
    void gag_data();
    void gag();
    void boot_data();
    void boot();
    void setPlayerLevel_data();
    void setPlayerLevel();
    void broadcastKinds();
    void soundLabels();
    void coolDownsAndIdle();
    void packedValues();
};

// Shared by the gag and boot tables. Rows must stream their values in this column order and with
// these exact types, hence the u suffixes.
static void addDurationColumns()
{
    QTest::addColumn<uint>("permits");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<bool>("allowed");
}

// Bit 0x2000 is required, and without it even 0x10000000 is refused. The other bits only raise the
// longest duration: 300 by default, 3600 with 0x20000, 604800 with 0x100000, no limit with
// 0x10000000.
void TestSenderRules::gag_data()
{
    addDurationColumns();
    QTest::newRow("no 0x2000") << 0x10000000u << 10u << false;
    QTest::newRow("only 0x2000, 300") << 0x2000u << 300u << true;
    QTest::newRow("only 0x2000, 301") << 0x2000u << 301u << false;
    // 0xFFFFFFFF is a special value that passes at the lowest tier, while 0xFFFFFFFE is an
    // ordinary duration and needs the top one.
    QTest::newRow("only 0x2000, forever") << 0x2000u << 0xFFFFFFFFu << true;
    QTest::newRow("only 0x2000, 0") << 0x2000u << 0u << true;
    QTest::newRow("0x20000, 3600") << 0x22000u << 3600u << true;
    QTest::newRow("0x20000, 3601") << 0x22000u << 3601u << false;
    // One week is 7 * 24 * 3600 = 604800 seconds, and the limit itself is still allowed.
    QTest::newRow("0x100000, one week") << 0x102000u << 604800u << true;
    QTest::newRow("0x100000, week + 1") << 0x102000u << 604801u << false;
    QTest::newRow("0x10000000, any") << 0x10002000u << 0xFFFFFFFEu << true;
    QTest::newRow("0x10000 does not widen gags") << 0x12000u << 301u << false;
}

void TestSenderRules::gag()
{
    QFETCH(uint, permits);
    QFETCH(uint, seconds);
    QFETCH(bool, allowed);
    QCOMPARE(MayGag(permits, seconds), allowed);
}

// Here either 0x2000 or 0x10000 opens the gate. The first row has both high bits but neither of
// these, so even 0 seconds is refused.
void TestSenderRules::boot_data()
{
    addDurationColumns();
    QTest::newRow("neither 0x2000 nor 0x10000") << 0x10100000u << 0u << false;
    QTest::newRow("0x2000, soft boot") << 0x2000u << 0u << true;
    QTest::newRow("0x10000, soft boot") << 0x10000u << 0u << true;
    QTest::newRow("0x2000, unboot") << 0x2000u << 0xFFFFFFFFu << true;
    // Unlike for gags, 0x2000 alone gives no timed boot, only the values 0 and 0xFFFFFFFF. The 300
    // second tier comes from 0x10000.
    QTest::newRow("0x2000, 300") << 0x2000u << 300u << false;
    QTest::newRow("0x10000, 300") << 0x10000u << 300u << true;
    QTest::newRow("0x10000, 301") << 0x10000u << 301u << false;
    QTest::newRow("0x20000, 3600") << 0x22000u << 3600u << true;
    QTest::newRow("0x20000, 3601") << 0x22000u << 3601u << false;
    QTest::newRow("0x100000, one week") << 0x110000u << 604800u << true;
    QTest::newRow("0x100000, week + 1") << 0x110000u << 604801u << false;
    QTest::newRow("0x10000000, any") << 0x10010000u << 0xFFFFFFFEu << true;
}

void TestSenderRules::boot()
{
    QFETCH(uint, permits);
    QFETCH(uint, seconds);
    QFETCH(bool, allowed);
    QCOMPARE(MayBoot(permits, seconds), allowed);
}

// The admin bit passes alone. Otherwise all conditions of the own icon row must hold, and each
// later row breaks just one of them.
void TestSenderRules::setPlayerLevel_data()
{
    QTest::addColumn<uint>("permits");
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<uint>("level");
    QTest::addColumn<uint>("word1");
    QTest::addColumn<uint>("word3");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("admin, anyone") << 0x10000000u << QByteArray("other") << 5u << 1u << 2u << true;
    QTest::newRow("own icon") << 0x40u << QByteArray("me") << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu << true;
    QTest::newRow("other nick") << 0x40u << QByteArray("other") << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu << false;
    QTest::newRow("nick differs in case") << 0x40u << QByteArray("Me") << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu << false;
    // 0x440 is 0x40 with 0x400 added, and the extra bit takes the right away.
    QTest::newRow("with 0x400") << 0x440u << QByteArray("me") << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu << false;
    QTest::newRow("without 0x40") << 0x1u << QByteArray("me") << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu << false;
    QTest::newRow("a level") << 0x40u << QByteArray("me") << 3u << 0xFFFFu << 0xFFFFu << false;
    QTest::newRow("word 1") << 0x40u << QByteArray("me") << 0xFFFFFFFFu << 1u << 0xFFFFu << false;
    QTest::newRow("word 3") << 0x40u << QByteArray("me") << 0xFFFFFFFFu << 0xFFFFu << 0u << false;
}

void TestSenderRules::setPlayerLevel()
{
    QFETCH(uint, permits);
    QFETCH(QByteArray, nick);
    QFETCH(uint, level);
    QFETCH(uint, word1);
    QFETCH(uint, word3);
    QFETCH(bool, allowed);
    // The words travel as uint columns and are narrowed here, which loses nothing as the rows stay
    // within 0xFFFF.
    QCOMPARE(MaySetPlayerLevel(permits, "me", nick.constData(), level, uint16_t(word1), uint16_t(word3)), allowed);
    // Without a nick of my own only the admin bit passes.
    QCOMPARE(MaySetPlayerLevel(permits, nullptr, nick.constData(), level, uint16_t(word1), uint16_t(word3)),
             bool(permits & 0x10000000u));
}

void TestSenderRules::broadcastKinds()
{
    QCOMPARE(BroadcastPermission(1), 0x8000000u);
    QCOMPARE(BroadcastPermission(5), 0x100u);
    QCOMPARE(BroadcastPermission(10), 0x100u);
    // The list leaves out 1, 5 and 10, the kinds that have a permission bit.
    for (uint16_t kind : {0, 2, 3, 4, 6, 7, 8, 9, 11, 0xA0})
        QCOMPARE(BroadcastPermission(kind), 0u);
}

void TestSenderRules::soundLabels()
{
    QCOMPARE(UserSoundLabel('0'), "<Fog Horn> (Alt+0)");
    QCOMPARE(UserSoundLabel('5'), "<Yahoooo> (Alt+5)");
    QCOMPARE(UserSoundLabel('9'), "<Toilet flush> (Alt+9)");
    // Slash and colon are the characters just before 0 and just after 9, so they test both ends of
    // the range. The number 0 is not the digit and also gives null.
    QVERIFY(!UserSoundLabel('/'));
    QVERIFY(!UserSoundLabel(':'));
    QVERIFY(!UserSoundLabel(0));
}

void TestSenderRules::coolDownsAndIdle()
{
    // The value grows by 10 and stops at 20, so 19 gives 20 and not 29. Sitting is allowed up to
    // 10: after one leave from 0 it still is, after a second it is not.
    QCOMPARE(CoolDownAfterLeave(0), 10u);
    QCOMPARE(CoolDownAfterLeave(10), 20u);
    QCOMPARE(CoolDownAfterLeave(19), 20u);
    QVERIFY(MaySit(10));
    QVERIFY(!MaySit(11));
    // 600 is subtracted and the result stops at 0, so 5 does not turn negative or wrap.
    QCOMPARE(IdleAfterActivity(1700), 1100);
    QCOMPARE(IdleAfterActivity(600), 0);
    QCOMPARE(IdleAfterActivity(5), 0);
    QVERIFY(IsGagged(100, 100));
    QVERIFY(!IsGagged(99, 100));
    // All bits set on input shows which ones are removed: 0x80008C0E in total.
    QCOMPARE(InvisiblePermissions(0xFFFFFFFFu), 0x7FFF73F1u);
}

void TestSenderRules::packedValues()
{
    // One byte per argument, the first lowest: -2 becomes FE without its sign spreading upwards,
    // 0x101 keeps only 01, and 7 lands in the third byte.
    QCOMPARE(PackTableBoot(char(-2), 0x101, 0x7), 0x0701FEu);
    QCOMPARE(MergeLobbyType(0x10, 0x200), 0x210u);
    // Bit 0x10 is kept from the first value only, so the one in 0x210 is dropped.
    QCOMPARE(MergeLobbyType(0x0, 0x210), 0x200u);
}

QTEST_GUILESS_MAIN(TestSenderRules)
#include "tst_sender_rules.moc"
