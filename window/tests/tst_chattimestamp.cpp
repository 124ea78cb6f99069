// Chat time stamps in Los Angeles time, checked against the system's tz database through date(1).
#include "ChatTracker.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace
{

// What date(1) prints for the instant, in the stamp's own layout.
QString referenceStamp(quint32 instant, bool withDate)
{
    // Runs date(1) as a child process and returns its one line, or an empty string when it fails.
    // The instant is unsigned, so the reference covers the range 0 to 4294967295.
    QProcess date;
    // setProcessEnvironment replaces the child's whole environment, so it starts from a copy of
    // ours and changes just two variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "America/Los_Angeles");
    // The C locale keeps %p as AM or PM whatever the machine's language is.
    env.insert("LC_ALL", "C");
    date.setProcessEnvironment(env);
    const QString format = withDate ? "+[%Y-%m-%d %I:%M:%S %p %Z]" : "+[%I:%M:%S %p %Z]";
    // GNU date reads "@N" as N seconds since the epoch, in UTC; TZ then only affects how it is
    // printed.
    date.start("date", {"-d", QStringLiteral("@%1").arg(instant), format});
    // waitForFinished also returns false if the program never started, so that case, a timeout of
    // ten seconds and an error exit all give the empty string.
    if (!date.waitForFinished(10000) || date.exitCode() != 0)
        return QString();
    return QString::fromLatin1(date.readAllStandardOutput()).trimmed();
}

} // namespace

class TestChatTimeStamp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesTheTzDatabase_data();
    void matchesTheTzDatabase();
    void optionBits_data();
    void optionBits();
    void knownStamps_data();
    void knownStamps();
    void zoneLetters_data();
    void zoneLetters();
};

// A skip here skips every test in the class, including those that compare with fixed strings and
// never run date(1).
void TestChatTimeStamp::initTestCase()
{
    if (QStandardPaths::findExecutable("date").isEmpty())
        QSKIP("date(1) is not installed");
    if (!QFile::exists("/usr/share/zoneinfo/America/Los_Angeles"))
        QSKIP("no tz database (scripts/install-deps.sh installs tzdata)");
}

void TestChatTimeStamp::matchesTheTzDatabase_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<quint32>("instant");
    // The expected instant is the low 32 bits of the time, read as unsigned: -1 becomes
    // 4294967295, and 2^32 + 1690000000 becomes 1690000000.
    auto row = [](const char* name, qint64 time) { QTest::newRow(name) << time << quint32(quint64(time)); };
    row("epoch", 0);
    row("summer 2023", 1690000000);
    // One second before the clock jumps: 01:59:59 PST, followed in the next row by 03:00:00 PDT.
    row("before spring forward 2024", 1710064799);
    row("spring forward 2024", 1710064800);
    // The hour from one to two comes twice that night: this is 01:59:59 PDT and the next row is
    // 01:00:00 PST, so only the zone letters tell the two hours apart.
    row("last PDT second 2024", 1730624399);
    row("fall back 2024", 1730624400);
    // In 2006 daylight time began on the first Sunday of April, from 2007 on the second Sunday of
    // March. A formatter with just one of the rules fails one of these rows.
    row("old rule spring 2006", 1143972000);
    row("new rule spring 2007", 1173607200);
    row("noon and midnight", 1704096000); // 2024-01-01 00:00 PST
    row("one PM", 1704142800);
    row("leap day", 1709236800);
    row("int32 max", 0x7FFFFFFF);
    // Fails if the time passes through a signed 32-bit value, which would turn it into a date in
    // 1901.
    row("int32 max + 1", 0x80000000LL);
    row("minus one is 2^32-1", -1);
    row("uint32 max", 0xFFFFFFFFLL);
    row("high bits ignored", 0x100000000LL + 1690000000);
    row("summer 2100", 4118918400LL);
}

void TestChatTimeStamp::matchesTheTzDatabase()
{
    QFETCH(qint64, time);
    QFETCH(quint32, instant);
    const QString withDate = referenceStamp(instant, true);
    const QString timeOnly = referenceStamp(instant, false);
    // An empty reference is a failure of date(1), not a wrong stamp, so the row is skipped.
    if (withDate.isEmpty())
        QSKIP("date(1) could not format the instant");
    QCOMPARE(ChatTracker::formatDateTime(long(time), 0x100), withDate);
    QCOMPARE(ChatTracker::formatDateTime(long(time), 0x200), timeOnly);
}

void TestChatTimeStamp::optionBits_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("0x100") << 0x100 << "[2023-07-21 09:26:40 PM PDT]";
    QTest::newRow("0x200") << 0x200 << "[09:26:40 PM PDT]";
    QTest::newRow("0x300 date wins") << 0x300 << "[2023-07-21 09:26:40 PM PDT]";
    // Every one of the 16 bits except 0x100 and 0x200, so no stamp is due.
    QTest::newRow("other bits only") << 0xFCFF << QString();
    QTest::newRow("0x200 with other bits") << 0x021F << "[09:26:40 PM PDT]";
}

void TestChatTimeStamp::optionBits()
{
    QFETCH(int, options);
    QFETCH(QString, stamp);
    // 1690000000 is 04:26:40 UTC on 22 July 2023. Los Angeles is seven hours behind in summer,
    // which gives 09:26:40 PM on the 21st.
    QCOMPARE(ChatTracker::formatDateTime(1690000000L, ushort(options)), stamp);
}

void TestChatTimeStamp::knownStamps_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("epoch date") << qint64(0) << 0x100 << "[1969-12-31 04:00:00 PM PST]";
    QTest::newRow("epoch time") << qint64(0) << 0x200 << "[04:00:00 PM PST]";
    QTest::newRow("before DST") << qint64(1710064799) << 0x100 << "[2024-03-10 01:59:59 AM PST]";
    QTest::newRow("DST starts") << qint64(1710064800) << 0x100 << "[2024-03-10 03:00:00 AM PDT]";
    // Read as 4294967295, which is 06:28:15 UTC on 7 February 2106, eight hours ahead of PST.
    QTest::newRow("minus one") << qint64(-1) << 0x100 << "[2106-02-06 10:28:15 PM PST]";
    QTest::newRow("midnight is 12 AM") << qint64(1704096000) << 0x200 << "[12:00:00 AM PST]";
}

void TestChatTimeStamp::knownStamps()
{
    QFETCH(qint64, time);
    QFETCH(int, options);
    QFETCH(QString, stamp);
    QCOMPARE(ChatTracker::formatDateTime(long(time), ushort(options)), stamp);
}

// The rows pin down the rules: GMT names of a zone with daylight rules become PST or PDT, lower
// case letters and spaces are dropped, and a zone without such rules keeps its letters.
void TestChatTimeStamp::zoneLetters_data()
{
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<bool>("observes");
    QTest::addColumn<bool>("inDaylight");
    QTest::addColumn<QString>("letters");
    QTest::newRow("PST winter") << "PST" << true << false << "PST";
    QTest::newRow("PST summer") << "PST" << true << true << "PDT";
    QTest::newRow("GMT-8 winter") << "GMT-8" << true << false << "PST";
    QTest::newRow("GMT-8 summer") << "GMT-8" << true << true << "PDT";
    QTest::newRow("GMT-08:00 winter") << "GMT-08:00" << true << false << "PST";
    QTest::newRow("lower case dropped") << "Pacific ST" << true << false << "PST";
    QTest::newRow("no daylight rules") << "PDT" << false << false << "PDT";
    QTest::newRow("empty") << "" << true << true << "";
}

void TestChatTimeStamp::zoneLetters()
{
    QFETCH(QString, abbreviation);
    QFETCH(bool, observes);
    QFETCH(bool, inDaylight);
    QFETCH(QString, letters);
    QCOMPARE(ChatTracker::zoneLetters(abbreviation, observes, inDaylight), letters);
}

// Needs no display: the formatter and QProcess work with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestChatTimeStamp)
#include "tst_chattimestamp.moc"
