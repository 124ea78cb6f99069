// Device identification: hardware addresses as the kernel lists them, the serial text cleaning,
// and the notification property.
#include "NotificationClient.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots in the order declared, and cleanIdentText() once for each row
// that cleanIdentText_data() adds.
class tst_NotificationClient : public QObject
{
    Q_OBJECT

private slots:
    void macIdMatchesSysfs();
    void cleanIdentText_data();
    void cleanIdentText();
    void serialFromFile();
    void notificationAlwaysSignals();
};

// A file that can't be opened gives an empty array. In the caller that becomes an address of
// length 0, so an interface that disappears between listing and reading is skipped.
static QByteArray readSysFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

void tst_NotificationClient::macIdMatchesSysfs()
{
    const QDir net("/sys/class/net");
    if (!net.exists())
        QSKIP("no /sys/class/net on this machine");

    // Interface order is the kernel's index order; loopback (IFF_LOOPBACK) and all-zero addresses are no hardware.
    QMap<int, QString> byIndex;
    const QStringList names = net.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString dir = net.filePath(name);
        // Base 16 accepts the kernel's 0x prefix: "0x9" reads as 9, and 9 & 0x8 is non-zero, so
        // that interface is left out, while 0x1003 has the bit clear and stays.
        const int flags = readSysFile(dir + "/flags").toInt(nullptr, 16);
        const QString address = QString::fromLatin1(readSysFile(dir + "/address")).toLower();
        // Six two-digit bytes and five colons make 17 characters, so shorter or longer link
        // addresses drop out here.
        if ((flags & 0x8) || address.size() != 17 || address == "00:00:00:00:00:00")
            continue;
        // QMap sorts by the numeric key, so index 10 comes after index 2, which the directory's
        // name order would not guarantee.
        byIndex.insert(readSysFile(dir + "/ifindex").toInt(), address);
    }
    const QString expected = QStringList(byIndex.values()).join(QString());

    NotificationClient client;
    const QString macId = client.getMacID();
    QCOMPARE(macId, expected);
    // There is no separator between addresses: two interfaces give 34 characters, and none gives
    // an empty text that still passes.
    QCOMPARE(macId.size(), 17 * byIndex.size());
    QVERIFY(!macId.contains("00:00:00:00:00:00"));
}

void tst_NotificationClient::cleanIdentText_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");

    QTest::newRow("quoted with newline") << QByteArray("\"C02XK1ZZJG5H\"\n") << "C02XK1ZZJG5H";
    QTest::newRow("backslash-n sequences") << QByteArray("AB\\nCD\\n") << "ABCD";
    QTest::newRow("lines run together") << QByteArray("aa:bb\ncc:dd\n") << "aa:bbcc:dd";
    // The explicit length of 9 carries the NUL and "junk" into the array; without it the
    // constructor would stop after "SER1" and the row would prove nothing.
    QTest::newRow("NUL ends the text") << QByteArray("SER1\0junk", 9) << "SER1";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("lone backslash kept") << QByteArray("a\\b") << "a\\b";
}

void tst_NotificationClient::cleanIdentText()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(NotificationClient::cleanIdentText(raw), text);
}

void tst_NotificationClient::serialFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("product_serial");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"VMW-4242 X\"\n");
    f.close();
    QCOMPARE(NotificationClient::serialFromFile(path), QString("VMW-4242 X"));
    QCOMPARE(NotificationClient::serialFromFile(dir.filePath("absent")), QString());

    // On the real machine the file is often root-only: then the serial is empty, never an error.
    NotificationClient client;
    // Comparing with serialFromFile() on the same path lets the test pass whether or not this user
    // can read the file.
    QCOMPARE(client.getSerialID("Backgammon"), NotificationClient::serialFromFile(NotificationClient::serialPath));
}

void tst_NotificationClient::notificationAlwaysSignals()
{
    NotificationClient client;
    QSignalSpy spy(&client, &NotificationClient::notificationChanged);
    // setProperty() returns true only for a declared property that accepted the value. The direct
    // call then sets the same text again, so a count of 2 shows that an unchanged value signals
    // too.
    QVERIFY(client.setProperty("notification", "hello"));
    client.setNotification("hello");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(client.property("notification").toString(), QString("hello"));
}

QTEST_GUILESS_MAIN(tst_NotificationClient)
#include "tst_notificationclient.moc"
