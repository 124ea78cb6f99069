// The file side of the transfer engine: names, temporary names, the swap, checksums and the piece codec.

#include "FileTransfer.h"
#include "QVL_CommClock.h"
#include "QVL_FileTransferTestKit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

// Counts the waits asked for by SwapFiles. Tests that check it reset it just before the call.
int g_Sleeps = 0;
// Stands in for the sleep hook: it checks that each wait is 500 ms and returns at once.
void CountSleep(int ms)
{
    QCOMPARE(ms, 500);
    ++g_Sleeps;
}

// Fixes the comm clock at a UTC wall time (the test runs with TZ=UTC).
void SetClock(int y, int mo, int d, int h, int mi, int s)
{
    int64_t secs = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    // The lambda holds its own copy of the seconds, so the clock stands still until the next
    // SetClock and a file name made from it can be foretold.
    QVL_SetMachineClock([secs] { return QVL_MachineTime{secs, 0}; });
}

} // namespace

// The tests call the engine's static functions directly, with no comm object and no transfer
// table. Where a function needs a transfer record the test builds one by hand, and so has to close
// its files and free its buffers itself.
class TestFileTransferFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // TZ must be set before tzset, which reads it. Local time then equals UTC, and the date
        // texts come out the same on each machine.
        qputenv("TZ", "UTC");
        tzset();
        FileTransfer::m_pSleepMs = CountSleep;
    }
    // Runs after each test, also a failed one, so a fixed clock does not carry over into the next.
    void cleanup() { QVL_SetMachineClock({}); }

    void plainNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("slash") << QByteArray("a/b") << false;
        QTest::newRow("dotdot") << QByteArray("..") << false;
        QTest::newRow("backslash") << QByteArray("x\\y") << false;
        QTest::newRow("dot") << QByteArray(".") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("leading slash") << QByteArray("/etc") << false;
        QTest::newRow("plain") << QByteArray("report.txt") << true;
        // Of the names made of dots only "." and ".." are refused. Three dots are an ordinary file
        // name.
        QTest::newRow("three dots") << QByteArray("...") << true;
        QTest::newRow("hidden") << QByteArray(".profile") << true;
        QTest::newRow("inner dots") << QByteArray("a..b") << true;
    }
    void plainNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, plain);
        QCOMPARE(FileTransfer::IsPlainFileName(name.constData()), plain);
        // A null name is answered with false, so callers need no check of their own.
        QVERIFY(!FileTransfer::IsPlainFileName(nullptr));
    }

    void dateText()
    {
        SetClock(2026, 12, 15, 0, 9, 33);
        // The date is added after the text already in the buffer, so the buffer needs room for
        // both: 7 characters, 19 for the date and the final zero.
        char text[64] = "report-";
        GenerateNewFileName(text);
        QCOMPARE(QByteArray(text), QByteArray("report-Dec-15-26--00-09-33"));
        char other[32];
        // Formats the time passed in and not the comm clock, which is still fixed at 2026.
        FileTransfer::DateText(QDateTime(QDate(2009, 3, 1), QTime(23, 5, 7), Qt::UTC).toSecsSinceEpoch(), other,
                               sizeof other);
        // Day, year, hour, minute and second each take two digits, with a leading zero where
        // needed.
        QCOMPARE(QByteArray(other), QByteArray("Mar-01-09--23-05-07"));
    }

    void stepping_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The last character before the extension counts through 0 to 9 and then A to Z, so 9 is
        // followed by A.
        QTest::newRow("9 to A") << QByteArray("report-Dec-15-26--00-09-39.txt")
                                << QByteArray("report-Dec-15-26--00-09-3A.txt");
        QTest::newRow("digit") << QByteArray("report-Dec-15-26--00-09-33.txt")
                               << QByteArray("report-Dec-15-26--00-09-34.txt");
        QTest::newRow("letter") << QByteArray("report-Dec-15-26--00-09-3A.txt")
                                << QByteArray("report-Dec-15-26--00-09-3B.txt");
        // After Z the last character returns to 0 and the one before it steps on, so 3Z becomes
        // 40.
        QTest::newRow("Z carries") << QByteArray("report-Dec-15-26--00-09-3Z.txt")
                                   << QByteArray("report-Dec-15-26--00-09-40.txt");
        // The carry follows the same order, so a 9 in the tens place becomes A.
        QTest::newRow("Z carries into 9")
            << QByteArray("r-Dec-15-26--00-09-9Z.txt") << QByteArray("r-Dec-15-26--00-09-A0.txt");
        // Without an extension the very last character is the one that steps.
        QTest::newRow("no extension") << QByteArray("report-Dec-15-26--00-09-39")
                                      << QByteArray("report-Dec-15-26--00-09-3A");
    }
    void stepping()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        char name[300];
        strcpy(name, before.constData());
        // Changes the name in place and keeps its length, as the rows show.
        FileTransfer::StepTempName(name);
        QCOMPARE(QByteArray(name), after);
    }

    void tempNameSkipsExisting()
    {
        QTemporaryDir dir;
        // The folder is passed with its slash, and the result in out is the bare file name without
        // it.
        QByteArray d = QFile::encodeName(dir.path()) + "/";
        char out[XFER_NAME_SIZE];

        // Second 39 makes the first step cross from digit to letter.
        SetClock(2026, 12, 15, 0, 9, 39);
        QCOMPARE(QByteArray(FileTransfer::GetTempFilename("report.txt", out, d.data())),
                 QByteArray("report-Dec-15-26--00-09-39.txt"));
        QVL_WriteFile(dir.filePath("report-Dec-15-26--00-09-39.txt"), "x");
        QCOMPARE(QByteArray(FileTransfer::GetTempFilename("report.txt", out, d.data())),
                 QByteArray("report-Dec-15-26--00-09-3A.txt"));

        // Every name from ...-3A to ...-3Z taken: the next is ...-40.
        for (char c = 'A'; c <= 'Z'; ++c)
            QVL_WriteFile(dir.filePath(QStringLiteral("report-Dec-15-26--00-09-3%1.txt").arg(QChar(c))), "x");
        // The search goes from 39 through all 26 letters and then carries, instead of giving up
        // when the letters run out.
        QCOMPARE(QByteArray(FileTransfer::GetTempFilename("report.txt", out, d.data())),
                 QByteArray("report-Dec-15-26--00-09-40.txt"));

        // Second 33 shows the plain case, where a taken name leads to the next digit.
        SetClock(2026, 12, 15, 0, 9, 33);
        QVL_WriteFile(dir.filePath("report-Dec-15-26--00-09-33.txt"), "x");
        QCOMPARE(QByteArray(FileTransfer::GetTempFilename("report.txt", out, d.data())),
                 QByteArray("report-Dec-15-26--00-09-34.txt"));
        // The name for "noext" is free, so it keeps 33 although the one for report.txt at that
        // second is taken.
        QCOMPARE(QByteArray(FileTransfer::GetTempFilename("noext", out, d.data())),
                 QByteArray("noext-Dec-15-26--00-09-33"));
        QVERIFY(!FileTransfer::GetTempFilename(nullptr, out, d.data()));

        // The whole path stays within 259 characters; the base gives way.
        QByteArray longName(300, 'n');
        longName += ".dat";
        QVERIFY(FileTransfer::GetTempFilename(longName.constData(), out, d.data()));
        QVERIFY(strlen(out) > 0);
        // The limit counts the folder too, so a longer folder leaves less room for the base name.
        QVERIFY(int(strlen(out) + d.size()) <= 259);
        // The date and the extension survive the cut. Without the date the name would lose what
        // sets it apart.
        QVERIFY(QByteArray(out).endsWith("-Dec-15-26--00-09-33.dat"));
    }

    void checksum()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("five");
        QVL_WriteFile(path, "ABCDE");
        QByteArray p = QFile::encodeName(path);

        // Worked by hand: words 0x44434241 and 0x00000045 (one byte, three zeros), XOR the count 5.
        uint32_t size = 4096;
        // 0x44434241 XOR 0x45 is 0x44434204, and XOR 5 makes that 0x44434201.
        QCOMPARE(FileTransfer::FileChecksum(p.constData(), &size), uint32_t(0x44434241u ^ 0x45u ^ 5u));
        QCOMPARE(size, uint32_t(5));

        // The size argument limits the bytes read: "AB" is the word 0x00004241, XOR 2.
        size = 2;
        QCOMPARE(FileTransfer::FileChecksum(p.constData(), &size), uint32_t(0x4241u ^ 2u));
        QCOMPARE(size, uint32_t(2));

        // Across a block boundary: 4100 bytes of 0x01 are 1025 words 0x01010101 (odd count) XOR 4100.
        QVL_WriteFile(path, QByteArray(4100, '\x01'));
        // A limit above the file's length does no harm: the whole file is read and size comes back
        // as 4100.
        size = 100000;
        QCOMPARE(FileTransfer::FileChecksum(p.constData(), &size), uint32_t(0x01010101u ^ 4100u));
        QCOMPARE(size, uint32_t(4100));

        size = 77;
        QByteArray missing = QFile::encodeName(dir.filePath("missing"));
        QCOMPARE(FileTransfer::FileChecksum(missing.constData(), &size), uint32_t(0));
        // A file that cannot be opened gives 0 and leaves size as it was. An unchanged size is
        // therefore a sign of failure.
        QCOMPARE(size, uint32_t(77));
    }

    void receiveDirectory()
    {
        QTemporaryDir home;
        QByteArray old = qgetenv("XDG_DATA_HOME");
        // Qt takes the application data folder from this variable on Linux, so the test works in a
        // temporary folder and leaves the user's own data alone.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const char* dir = FileTransfer::ReceiveDirectory();
        QVERIFY(dir);
        QString d = QFile::decodeName(dir);
        QVERIFY(d.endsWith('/'));
        QVERIFY(d.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QVERIFY(d.startsWith(home.path()));
        QVERIFY(QFileInfo(d).isDir());
        // The folder must not depend on where the program was started.
        QVERIFY(QDir(d).absolutePath() != QDir::currentPath());
        // QCOMPARE compares two char pointers by their text, not by their addresses.
        QCOMPARE(FileTransfer::ReceiveDirectory(), dir); // the same text, held safely across calls
        // Made again when it has gone.
        QVERIFY(QDir(d).removeRecursively());
        QVERIFY(FileTransfer::ReceiveDirectory());
        QVERIFY(QFileInfo(d).isDir());
        qputenv("XDG_DATA_HOME", old);
    }

    void swap_data()
    {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("oldExists");
        QTest::addColumn<int>("sleeps");
        // With the client flag and an old file in place the swap asks for two waits. The other
        // rows expect none, either without the flag or with nothing to move aside.
        QTest::newRow("client, old file") << true << true << 2;
        QTest::newRow("server, old file") << false << true << 0;
        QTest::newRow("client, no old file") << true << false << 0;
    }
    void swap()
    {
        QFETCH(bool, client);
        QFETCH(bool, oldExists);
        QFETCH(int, sleeps);
        SetClock(2026, 12, 15, 0, 9, 33);
        QTemporaryDir dir;
        QString first = dir.filePath("f.txt");
        // Stands for the received copy, under the kind of temporary name GetTempFilename makes.
        QString second = dir.filePath("f-Dec-15-26--00-09-33.txt");
        if (oldExists)
            QVL_WriteFile(first, "old");
        QVL_WriteFile(second, "new");
        g_Sleeps = 0;
        QCOMPARE(FileTransfer::SwapFiles(QFile::encodeName(first).constData(), QFile::encodeName(second).constData(),
                                         client),
                 1);
        QCOMPARE(QVL_ReadFile(first), QByteArray("new"));
        // The two files trade contents, so the old file ends up under the second name. With no old
        // file the second name is simply gone.
        QCOMPARE(QVL_ReadFile(second), oldExists ? QByteArray("old") : QByteArray("<missing>"));
        // The old file passes through this holding name during the swap, and nothing may stay
        // behind under it.
        QVERIFY(!QFile::exists(dir.filePath("Temp-Dec-15-26--00-09-33.tmp")));
        QCOMPARE(g_Sleeps, sleeps);
        // A missing name is refused with -1.
        QCOMPARE(FileTransfer::SwapFiles(nullptr, "x", true), -1);
    }

    void swapGivesUpAfterSixAttempts()
    {
        SetClock(2026, 12, 15, 0, 9, 33);
        QTemporaryDir dir;
        QString first = dir.filePath("f.txt");
        QString second = dir.filePath("new.txt");
        QVL_WriteFile(first, "old");
        QVL_WriteFile(second, "new");
        // The temporary name is taken by a directory, so renaming the old file onto it fails every time.
        QVERIFY(QDir(dir.path()).mkpath("Temp-Dec-15-26--00-09-33.tmp/inner"));
        g_Sleeps = 0;
        QCOMPARE(
            FileTransfer::SwapFiles(QFile::encodeName(first).constData(), QFile::encodeName(second).constData(), true),
            -1);
        // Six attempts have five waits between them, and no wait follows the last.
        QCOMPARE(g_Sleeps, 5);
        // A swap that gives up leaves both files where they were, so neither content is lost.
        QCOMPARE(QVL_ReadFile(first), QByteArray("old"));
        QCOMPARE(QVL_ReadFile(second), QByteArray("new"));
    }

    void pieces_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("pieces"); // -1: at least two
        QTest::newRow("10 bytes") << QByteArray("0123456789") << 1;
        QTest::newRow("100000 quarter") << QVL_QuarterBytes(100000, 7) << 1;
        QTest::newRow("100000 random") << QVL_RandomBytes(100000, 8) << -1;
        // Random bytes do not compress, so 32568 of them grow a little. The first read shrinks for
        // that, and a second piece carries the rest.
        QTest::newRow("32568 random") << QVL_RandomBytes(32568, 9) << 2;
        // Deflate shrinks by at most about 1032 to 1, so 3 MB of zeros still come to about 3 kB
        // and fit in one piece.
        QTest::newRow("3 MB zeros") << QByteArray(3 * 1024 * 1024, 0) << 1;
        QTest::newRow("600 kB quarter") << QVL_QuarterBytes(600000, 10) << -1;
        // At the same ratio 40 MB come to about 40 kB, more than one piece carries.
        QTest::newRow("40 MB zeros") << QByteArray(40 * 1024 * 1024, 0) << -1;
    }
    void pieces()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, pieces);
        QTemporaryDir dir;
        QString src = dir.filePath("src");
        QString dst = dir.filePath("dst");
        QVL_WriteFile(src, data);

        _Transfer_File out;
        // Zeroed records start with null buffers and no bytes done. ReadPiece and InflatePiece
        // fill in the buffers, which this test frees at the end.
        memset(&out, 0, sizeof out);
        strcpy(out.localName, "src");
        out.fileSize = uint32_t(data.size());
        out.file = open(QFile::encodeName(src).constData(), O_RDONLY);
        // Descriptor 0 would not do, because a record whose file is 0 counts as having no open
        // file.
        QVERIFY(out.file > 0);
        _Transfer_File in;
        memset(&in, 0, sizeof in);
        in.file = open(QFile::encodeName(dst).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(in.file > 0);

        QList<QByteArray> sent;
        // ReadPiece moves rawBytesDone on by what it read, which is what brings this loop to its
        // end.
        while (out.rawBytesDone < out.fileSize) {
            int64_t got = FileTransfer::ReadPiece(&out);
            QVERIFY(got > 0);
            QCOMPARE(uint64_t(got), out.rawLength);
            QVERIFY(out.compressedLength <= XFER_PIECE_MAX);
            // The lower limit holds for each piece but the last, which carries whatever is left.
            if (out.rawBytesDone < out.fileSize)
                QVERIFY2(out.compressedLength >= XFER_PIECE_MIN, qPrintable(QString::number(out.compressedLength)));
            // The position sent with a piece is the one after it, which the receiver can check
            // against its own count.
            QCOMPARE(out.readPosition, out.rawBytesDone);
            // Makes a copy, because the next ReadPiece may reuse or replace the buffer.
            sent.append(QByteArray(out.compressed, int(out.compressedLength)));
            // The receiving record only borrows the sender's buffer. That is why in.raw is freed
            // below but in.compressed is not.
            in.compressed = out.compressed;
            in.compressedLength = out.compressedLength;
            in.rawLength = out.rawLength;
            QCOMPARE(FileTransfer::InflatePiece(&in), 0);
            // Stops the loop if the pieces become absurdly small.
            QVERIFY(sent.size() < 10000);
        }
        if (pieces > 0)
            QCOMPARE(sent.size(), pieces);
        else
            QVERIFY(sent.size() >= 2);
        close(out.file);
        close(in.file);
        free(out.raw);
        free(out.compressed);
        free(in.raw);
        QVERIFY(QVL_ReadFile(dst) == data);

        // Each piece inflates with an outside zlib as well.
        if (data.size() <= 1000000)
            QVL_CheckPiecesWithPython(sent, data);
    }

    void incompressibleShrinksFirstRead()
    {
        // A first read of 32568 random bytes compresses to more than 32568: the read shrinks by the excess.
        QByteArray data = QVL_RandomBytes(50000, 11);
        // First the room in the probe buffer, then the compressed length that compress writes
        // back.
        uLongf bound = compressBound(32568);
        QByteArray probe(int(bound), 0);
        QCOMPARE(compress(reinterpret_cast<Bytef*>(probe.data()), &bound,
                          reinterpret_cast<const Bytef*>(data.constData()), 32568),
                 Z_OK);
        // The test means something only if the data really grew. The subtraction below also relies
        // on it, since the type is unsigned.
        QVERIFY(bound > 32568);
        QTemporaryDir dir;
        QVL_WriteFile(dir.filePath("src"), data);
        _Transfer_File t;
        memset(&t, 0, sizeof t);
        t.fileSize = uint32_t(data.size());
        t.file = open(QFile::encodeName(dir.filePath("src")).constData(), O_RDONLY);
        // If the 32568 bytes compressed to 32583, for example, the excess would be 15 and the read
        // 32553.
        QCOMPARE(FileTransfer::ReadPiece(&t), int64_t(32568 - (bound - 32568)));
        close(t.file);
        free(t.raw);
        free(t.compressed);
    }

    void upToDatePieceIsEmpty()
    {
        _Transfer_File t;
        memset(&t, 0, sizeof t);
        t.flags = XFER_FLAG_UP_TO_DATE;
        t.fileSize = 100;
        // The flag is looked at before the file, so the result is 0 although no file is open and
        // 100 bytes are still to be sent.
        QCOMPARE(FileTransfer::ReadPiece(&t), int64_t(0));
        QCOMPARE(t.rawLength, uint64_t(0));
        QCOMPARE(t.compressedLength, uint64_t(0));
        QCOMPARE(t.rawBytesDone, uint32_t(0));
        t.flags = 0;
        // Without the flag the same record fails, because its file field is still 0.
        QCOMPARE(FileTransfer::ReadPiece(&t), int64_t(-1)); // no open file
    }

    void brokenPieces_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<qulonglong>("rawLength");
        // The text is 17 bytes long, so claims of 18 and 16 below are each wrong by one.
        QByteArray good = qCompress(QByteArray("hello hello hello")).mid(4); // strip Qt's length prefix
        QTest::newRow("claims more") << good << qulonglong(18);
        QTest::newRow("claims less") << good << qulonglong(16);
        QTest::newRow("claims zero") << good << qulonglong(0);
        // Loses three of the four checksum bytes at the end of the stream. The text itself is all
        // there, but the stream never ends properly.
        QTest::newRow("truncated") << good.left(good.size() - 3) << qulonglong(17);
        QTest::newRow("garbage") << QByteArray("not zlib at all") << qulonglong(17);
        QTest::newRow("empty") << QByteArray() << qulonglong(17);
        // One byte over the limit, so it must be refused for its length, whatever the stream
        // holds.
        QTest::newRow("huge claim") << good << qulonglong(XFER_MAX_RAW_PIECE) + 1;
        QTest::newRow("enormous claim") << good << qulonglong(0xFFFFFFFFFFFFull);
    }
    void brokenPieces()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(qulonglong, rawLength);
        QTemporaryDir dir;
        _Transfer_File t;
        memset(&t, 0, sizeof t);
        t.file = open(QFile::encodeName(dir.filePath("dst")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Points into the test's own array, so it is not freed with t.raw.
        t.compressed = compressed.data();
        t.compressedLength = uint64_t(compressed.size());
        t.rawLength = rawLength;
        QCOMPARE(FileTransfer::InflatePiece(&t), -1);
        close(t.file);
        free(t.raw);
        // A broken piece writes nothing at all: the checks are done before the first byte goes to
        // the file.
        QCOMPARE(QFileInfo(dir.filePath("dst")).size(), qint64(0));
        // The buffer never grows past the limit plus one byte, so a claim of terabytes does not
        // lead to an allocation of that size.
        QVERIFY(t.rawCapacity <= XFER_MAX_RAW_PIECE + 1);
    }

    void offerOwnsItsStrings()
    {
        char name[] = "game.dat";
        auto* offer = new RequestFileTransferStruct(name, 7, 3, nullptr, nullptr, 1234, 9);
        // Changes the caller's array after the offer is made. The name in the offer stays as it
        // was, so the offer holds its own copy.
        name[0] = 'X';
        QCOMPARE(QByteArray(offer->fileName), QByteArray("game.dat"));
        // A null description stays null and does not become an empty string.
        QVERIFY(!offer->description);
        QCOMPARE(offer->fileSize, int64_t(1234));
        delete offer;
    }
};

// The tests need no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFileTransferFiles)
#include "tst_filetransfer_files.moc"
