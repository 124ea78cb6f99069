// Comm diagnostics, the comm clock behind its machine-clock seam, and the shared wire settings.
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_WireSettings.h"
#include "support/QVL_StderrCapture.h"

#include <QtTest>

#include <cstdlib>
#include <time.h>

namespace
{
// 17 September 2007 00:00:00 UTC, the bogus-date cut-off when the local zone is UTC.
constexpr int64_t kCutOffUtc = 1189987200;
// A Monday, 00:00:00 UTC.
constexpr int64_t kMidnight = 1700438400;

// The reading that the installed clock returns. Tests move time by assigning to it, and nothing
// advances it on its own, so results are exact to the millisecond.
QVL_MachineTime g_now;
} // namespace

class TstCommClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cut-off and ctime use local time; pin the zone before the first call computes it.
        qputenv("TZ", "UTC");
        tzset();
        // The lambda reads g_now at each call, so a later assignment takes effect without
        // installing the clock again.
        QVL_SetMachineClock([] { return g_now; });
    }
    void cleanupTestCase() { QVL_SetMachineClock({}); }
    void init()
    {
        // Qt Test calls init before every test function and every data row. The offsets are
        // globals that the setter tests change, so without this reset one row's offset would shift
        // the next row's times.
        g_now = {kMidnight, 0};
        QVL_CommDateOffset = 0;
        QVL_CommTimeOffset = 0;
    }

    void errorLinesFollowTheDebugLevel()
    {
        QVL_StderrCapture capture;
        // The expectations below depend on debug level 0, where only level 0 text is printed. The
        // return value is the level passed in, whether or not the line appeared.
        QCOMPARE(QVL_Comm_Debug, int8_t(0));
        QCOMPARE(QVL_Comm_Error("level one\n", 1), 1);
        QCOMPARE(capture.take(), QByteArray());
        QCOMPARE(QVL_Comm_Error("level zero, no newline", 0), 0);
        QCOMPARE(capture.take(), QByteArray("level zero, no newline"));
        QCOMPARE(QVL_Comm_Errorf(0, "%d-%x %.1f\n", -2, 255u, 1.5), 0);
        QCOMPARE(capture.take(), QByteArray("-2-ff 1.5\n"));
        QCOMPARE(QVL_Comm_Errorf(5, "hidden %d\n", 5), 5);
        QCOMPARE(capture.take(), QByteArray());
    }

    void terminateProgram()
    {
        QVL_StderrCapture capture;
        Terminate_Program(0);
        QCOMPARE(QVL_CommErrorNumber, 0);
        QCOMPARE(capture.take(), QByteArray());
        // Zero is not the code passed below, so a call that returns without throwing fails the
        // comparison.
        int thrown = 0;
        try {
            Terminate_Program(-2);
        } catch (int code) {
            thrown = code;
        }
        QCOMPARE(thrown, -2);
        QCOMPARE(QVL_CommErrorNumber, -2);
        QCOMPARE(capture.take(), QByteArray("Terminate Program Signal Caught - Code = -2\n"));
        // The error number is a global that init does not reset, so it is put back here for the
        // tests that follow.
        QVL_CommErrorNumber = 0;
    }

    void timeStampNow_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("micros");
        QTest::addColumn<uint>("expected");
        QTest::newRow("midnight") << qint64(kMidnight) << 0 << 0u;
        // 86399 s gives 86399000 ms and 999999 µs adds 999, the highest value a day can reach.
        QTest::newRow("last ms of the day") << qint64(kMidnight + 86399) << 999999 << 86399999u;
        QTest::newRow("sub-ms truncated") << qint64(kMidnight + 1) << 1999 << 1001u;
        // Second -1 is 23:59:59 of the previous day, so the result is 86399000 + 500. A plain
        // remainder of a negative count would not land in the day's range.
        QTest::newRow("before 1970") << qint64(-1) << 500000 << 86399500u;
    }
    void timeStampNow()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, micros);
        QFETCH(uint, expected);
        g_now = {seconds, micros};
        QCOMPARE(TimeStampNow(), expected);
    }

    void setCommTime_data()
    {
        QTest::addColumn<qint64>("machineSeconds");
        QTest::addColumn<uint>("wanted");
        QTest::newRow("later than the machine") << qint64(kMidnight + 3600) << 7200000u;
        // The machine stands at 80000123 ms, so the plain difference is 5 - 80000123 = -80000118.
        // Adding a day of 86400000 ms brings the offset to 6399882, inside the range checked
        // below.
        QTest::newRow("earlier than the machine") << qint64(kMidnight + 80000) << 5u;
        QTest::newRow("zero") << qint64(kMidnight + 1) << 0u;
        QTest::newRow("last ms") << qint64(kMidnight) << 86399999u;
    }
    void setCommTime()
    {
        QFETCH(qint64, machineSeconds);
        QFETCH(uint, wanted);
        g_now = {machineSeconds, 123000};
        SetQVL_CommTime(wanted);
        QVERIFY(QVL_CommTimeOffset >= 0 && QVL_CommTimeOffset < 86400000);
        QCOMPARE(GetQVL_CommTime(), wanted);
    }

    void commTimeWrapsAtItsMidnight()
    {
        // At noon the offset becomes 86399999 - 43200000 = 43199999. One millisecond later the sum
        // is exactly 86400000, which must read as 0 although the machine's own day is only half
        // over.
        g_now = {kMidnight + 43200, 0};
        SetQVL_CommTime(86399999);
        QCOMPARE(GetQVL_CommTime(), 86399999u);
        g_now.micros = 1000; // one millisecond later
        QCOMPARE(GetQVL_CommTime(), 0u);
        g_now.micros = 2000;
        QCOMPARE(GetQVL_CommTime(), 1u);
    }

    void setCommDate()
    {
        g_now = {kMidnight + 17, 0};
        // The setter returns the machine's date, not the comm date. Only the difference is kept,
        // so the comm date runs on with the machine clock, as the ten-second step shows.
        QCOMPARE(SetQVL_CommDate(1234567890), kMidnight + 17);
        QCOMPARE(GetQVL_CommDate(), int64_t(1234567890));
        g_now.seconds += 10;
        QCOMPARE(GetQVL_CommDate(), int64_t(1234567900));
    }

    void dateAndTimeFromOneReading()
    {
        int readings = 0;
        // Each reading differs from the last by a millisecond: the first has 998999 µs, hence
        // 86399998 ms, and a second would give 86399997. Date and time taken from separate
        // readings could fall on either side of midnight.
        QVL_MachineClock previous = QVL_SetMachineClock([&readings] {
            ++readings;
            return QVL_MachineTime{kMidnight + 86399, 999999 - 1000 * readings};
        });
        int64_t date = 0;
        uint32_t ms = 0;
        GetQVL_CommDateAndTime(&date, &ms);
        // The clock is restored before the comparisons because a failing QCOMPARE returns at once,
        // and the lambda refers to the local counter.
        QVL_SetMachineClock(previous);
        QCOMPARE(readings, 1);
        QCOMPARE(date, kMidnight + 86399);
        QCOMPARE(ms, 86399998u);
    }

    void bogusDate_data()
    {
        QTest::addColumn<qint64>("date");
        QTest::addColumn<bool>("bogus");
        QTest::newRow("zero") << qint64(0) << true;
        // The cut-off second itself is accepted; only dates strictly before it are bogus.
        QTest::newRow("cut-off") << qint64(kCutOffUtc) << false;
        QTest::newRow("one second earlier") << qint64(kCutOffUtc - 1) << true;
        QTest::newRow("one second later") << qint64(kCutOffUtc + 1) << false;
        QTest::newRow("2008") << qint64(1199145600) << false;
        QTest::newRow("negative") << qint64(-86400) << true;
    }
    void bogusDate()
    {
        QFETCH(qint64, date);
        QFETCH(bool, bogus);
        QCOMPARE(IsClearlyBogusDate(date), bogus);
    }

    void timeZoneName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("kept");
        // At most three letters of a name are kept, and a longer name is cut rather than refused.
        QTest::newRow("four letters") << QByteArray("CEST") << QByteArray("CES");
        QTest::newRow("three letters") << QByteArray("PST") << QByteArray("PST");
        QTest::newRow("one letter") << QByteArray("Z") << QByteArray("Z");
    }
    void timeZoneName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, kept);
        SetQVL_CommTimeZone(-28800, name.constData());
        QCOMPARE(QVL_CommTimeZone, int16_t(-28800));
        QCOMPARE(QByteArray(QVL_CommTimeZoneName), kept);
        SetQVL_CommTimeZone(0, nullptr);
        QCOMPARE(QByteArray(QVL_CommTimeZoneName), QByteArray());
    }

    void timeZoneFromPlatform()
    {
        // Values unlike UTC go in first, so the checks cannot pass on what an earlier test left
        // behind. The expected zone is the one pinned in initTestCase.
        SetQVL_CommTimeZone(1, "XYZ");
        InitQVL_CommTimeZone();
        QCOMPARE(QVL_CommTimeZone, int16_t(0));
        QCOMPARE(QByteArray(QVL_CommTimeZoneName), QByteArray("UTC"));
    }

    void timestringIsOneSharedBuffer()
    {
        g_now = {kMidnight, 0};
        char* first = GetQVL_CommTimestring();
        QCOMPARE(QByteArray(first), QByteArray("Mon Nov 20 00:00:00 2023\n"));
        g_now.seconds += 86400 + 3661;
        char* second = GetQVL_CommTimestring();
        QCOMPARE(second, first);
        // The pointer from the first call now shows the later time, one day, one hour, one minute
        // and one second on. A caller that needs the text beyond the next call must copy it.
        QCOMPARE(QByteArray(first), QByteArray("Tue Nov 21 01:01:01 2023\n"));
        // A date that ctime cannot render must not crash a log line.
        QCOMPARE(QByteArray(QVL_CommCtime(INT64_MAX)), QByteArray("\n"));
    }

    void wireSettingsFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("constant");
        QTest::addColumn<QByteArray>("m1");
        QTest::addColumn<QByteArray>("m2");
        QTest::addColumn<QByteArray>("expectedConstant");
        QTest::addColumn<uint>("expectedM1");
        QTest::addColumn<uint>("expectedM2");
        QTest::addColumn<bool>("warns");
        QTest::newRow("defaults") << QByteArray() << QByteArray() << QByteArray() << QByteArray("QvLnet") << 0x5BD1E995u
                                  << 0x01000193u << false;
        QTest::newRow("overridden") << QByteArray("abcdef") << QByteArray("0x10") << QByteArray("7")
                                    << QByteArray("abcdef") << 16u << 7u << false;
        // Each value fails differently: five characters where six are needed, a number wider than
        // 32 bits, and a trailing letter. Each falls back to its own default with its own warning,
        // hence the count of three.
        QTest::newRow("unusable") << QByteArray("short") << QByteArray("0x1FFFFFFFF") << QByteArray("12z")
                                  << QByteArray("QvLnet") << 0x5BD1E995u << 0x01000193u << true;
    }
    void wireSettingsFromEnvironment()
    {
        QFETCH(QByteArray, constant);
        QFETCH(QByteArray, m1);
        QFETCH(QByteArray, m2);
        QFETCH(QByteArray, expectedConstant);
        QFETCH(uint, expectedM1);
        QFETCH(uint, expectedM2);
        QFETCH(bool, warns);
        // An empty value removes the variable, so the defaults row tests unset variables rather
        // than empty ones, whatever the surrounding environment holds.
        const auto set = [](const char* name, const QByteArray& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("QVL_DIGEST_CONSTANT", constant);
        set("QVL_SCRAMBLE_M1", m1);
        set("QVL_SCRAMBLE_M2", m2);
        QVL_StderrCapture capture;
        const QVL_WireSettings s = QVL_WireSettings::FromEnvironment();
        // The length is given explicitly, so the comparison does not rely on a terminator after
        // the six bytes.
        QCOMPARE(QByteArray(s.digestConstant, 6), expectedConstant);
        QCOMPARE(s.scrambleSeedMultiplier, expectedM1);
        QCOMPARE(s.scrambleStepMultiplier, expectedM2);
        QCOMPARE(capture.take().count("*Warning! Ignoring"), warns ? 3 : 0);
        qunsetenv("QVL_DIGEST_CONSTANT");
        qunsetenv("QVL_SCRAMBLE_M1");
        qunsetenv("QVL_SCRAMBLE_M2");
    }
};

QTEST_GUILESS_MAIN(TstCommClock)
#include "tst_comm_clock.moc"
