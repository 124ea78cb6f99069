// The player record: constructor conversions and the zeroed fields.
#include "PlayerItem.h"

#include <QtTest>

class TestPlayerItem : public QObject
{
    Q_OBJECT

private slots:
    void constructorFields();
    void nullNamesAndCopies();
    void statusWidensWithoutSign_data();
    void statusWidensWithoutSign();
};

void TestPlayerItem::constructorFields()
{
    // The values sit at the edges of their types: 0x80000001 needs all 32 bits of the permits,
    // 65535 does not fit a signed 16-bit icon, and -4 must keep its sign in the node.
    const PlayerItem p(4711, "Tarquel", "Blocked", 19, 0x80000001u, 41, 65535, -4);
    QCOMPARE(p.name, QString("Tarquel"));
    QCOMPARE(p.groupName, QString("Blocked"));
    QCOMPARE(p.userid, quint32(4711));
    QCOMPARE(p.permits, quint32(0x80000001u));
    QCOMPARE(p.sortOrder, quint16(41));
    QCOMPARE(p.icon, qint16(-1)); // 65535 arrives unsigned, reads back signed
    QCOMPARE(p.status, CS_APPEAR_OFFLINE);
    QCOMPARE(p.moderatedNode, qint16(-4));
    QCOMPARE(p.ranking, 0);
    for (int slot : p.ratings)
        QCOMPARE(slot, 0);
    QCOMPARE(p.extra64, quint64(0));
    QCOMPARE(p.extraTail, quint32(0));

    // The byte F6 is ö in Latin-1 but is not valid UTF-8 here, so the comparison passes only if
    // the constructor decodes names as Latin-1.
    const QByteArray latin1("J\xF6rg");
    QCOMPARE(PlayerItem(1, latin1.constData(), "", 0, 0, 0, 0, 0).name, QString::fromUtf8("Jörg"));
}

void TestPlayerItem::nullNamesAndCopies()
{
    // Null name pointers are accepted and give empty strings.
    PlayerItem p(7, nullptr, nullptr, 16, 0, 0, 3, 0);
    QVERIFY(p.name.isEmpty());
    QVERIFY(p.groupName.isEmpty());
    p.ratings[0] = 1500;
    p.ranking = 12;
    // Ratings and ranking have no constructor argument and are set by hand first, so the copy must
    // take them from the object and not zero them again.
    const PlayerItem copy = p;
    QCOMPARE(copy.userid, quint32(7));
    QCOMPARE(copy.ratings[0], 1500);
    QCOMPARE(copy.ranking, 12);
    QVERIFY(copy.name.isEmpty());

    const PlayerItem empty;
    QCOMPARE(empty.userid, quint32(0));
    QVERIFY(empty.name.isEmpty());
    QCOMPARE(int(empty.status), 0);
    QCOMPARE(empty.icon, qint16(0));
}

void TestPlayerItem::statusWidensWithoutSign_data()
{
    QTest::addColumn<int>("status");
    // 0x7FFF and 0x8000 lie on either side of the 16-bit sign bit. Widened with sign, 0x8000 would
    // become 0xFFFF8000 instead of 32768 and the comparison would fail.
    for (int s : {0, 16, 17, 18, 19, 20, 0x7FFF, 0x8000, 0xFFFF})
        QTest::newRow(qPrintable(QString::number(s))) << s;
}

void TestPlayerItem::statusWidensWithoutSign()
{
    QFETCH(int, status);
    const PlayerItem p(1, "a", "", ushort(status), 0, 0, 0, 0);
    QCOMPARE(quint32(p.status), quint32(status));
}

// The record needs no window system, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestPlayerItem)
#include "tst_playeritem.moc"
