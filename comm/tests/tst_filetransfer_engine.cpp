// The transfer engine without a network: its table, the checks on received pieces, names, denials,
// disconnects and reconnects. Pieces are fed to XFer_ReceiveFile as commands built by the accessor.

#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_Conn.h"
#include "QVL_Packet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace
{

// Takes the place of the engine's sleep hook, so a wait that goes through the hook costs no test
// time. initTestCase installs it for the whole run.
void NoSleep(int) {}

// Counts calls made through CountSleep. It is shared by the whole run, so a test that reads it
// sets it to zero first.
int g_Sleeps = 0;
void CountSleep(int)
{
    ++g_Sleeps;
}

// A fake machine clock the test moves on by hand.
struct StepClock {
    // Microseconds since the epoch. The clock hook reads this at each call, so changing it moves
    // the comm clock without installing the hook again.
    int64_t micros;
    explicit StepClock(const QDateTime& start) : micros(start.toMSecsSinceEpoch() * 1000)
    {
        // The hook captures this, so the object must stay in place and alive while the hook is
        // installed. A value of 1500000 micros splits into 1 second and 500000 microseconds.
        QVL_SetMachineClock([this] { return QVL_MachineTime{micros / 1000000, int32_t(micros % 1000000)}; });
    }
    // Replaces the hook with an empty function, so that no later clock read reaches into this
    // object once it is gone.
    ~StepClock() { QVL_SetMachineClock({}); }
    // The cast comes before the multiplication so that it is done in 64 bits. In 32 bits, anything
    // above 2147483 ms would overflow.
    void advanceMs(int ms) { micros += int64_t(ms) * 1000; }
};

// A comm object that gives fixed folders and records its file hooks.
class EngineComm : public QVL_Comm_Api
{
public:
    // HandleSetFilePath hands out a pointer into these two arrays, so changing or clearing one
    // ends the life of a pointer given out earlier.
    QByteArray sendDir;
    QByteArray recvDir;
    // Hook calls in the order they came, as "new", "error" or "complete" followed by the remote
    // name. init makes a new comm object for each test, so the list starts empty.
    QStringList events;

    int Do_DeleteFileFrom(uint32_t, uint32_t, const char*) override { return 0; }
    char* HandleGetFileDescription(uint32_t, const char*) override { return nullptr; }
    // Releases with free, so memory given to this hook has to come from the malloc family.
    void HandleFreeMemory(uint32_t, char* memory) override { free(memory); }
    const char* HandleGetLocalFilename(uint32_t, const char*, const char*, int64_t, uint32_t) override
    {
        return nullptr;
    }
    const char* HandleSetFilePath(bool sending, uint32_t) override
    {
        const QByteArray& d = sending ? sendDir : recvDir;
        // An unset folder is reported as null and not as an empty string. emptyFileIsNotSent
        // clears sendDir to reach this case.
        return d.isEmpty() ? nullptr : d.constData();
    }
    int HandleNewFileTransfer(_Transfer_File* t) override
    {
        // The entry is made before the base handler runs, so it does not depend on what the base
        // does with the record. The other two hooks keep the same order.
        events << QStringLiteral("new %1").arg(t->remoteName);
        return QVL_Comm_Api::HandleNewFileTransfer(t);
    }
    int HandleFileTransferError(_Transfer_File* t) override
    {
        events << QStringLiteral("error %1").arg(t->remoteName);
        return QVL_Comm_Api::HandleFileTransferError(t);
    }
    int HandleFileTransferComplete(_Transfer_File* t) override
    {
        events << QStringLiteral("complete %1").arg(t->remoteName);
        return QVL_Comm_Api::HandleFileTransferComplete(t);
    }
};

// The claims about one piece, kept apart from its data. Nothing here checks that they agree, which
// lets a test send lengths that contradict the bytes.
struct Piece {
    QByteArray compressed;
    uint32_t fileSize;
    // The file position after this piece, not before it: two pieces of 600 and 450 bytes carry 600
    // and then 1050.
    uint32_t readPosition;
    // The length the piece claims to have once inflated. The broken-piece rows set it apart from
    // the true length.
    uint32_t rawLength;
    uint16_t flags;
};

// Returns raw as one complete zlib stream, the form a good piece carries.
QByteArray Deflate(const QByteArray& raw)
{
    // Before the call n is the room in the buffer, sized for the worst case. compress then
    // overwrites it with the length used, and the resize cuts the array to that.
    uLongf n = compressBound(uLong(raw.size()));
    QByteArray out(int(n), 0);
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    out.resize(int(n));
    return out;
}

// A piece command as a peer would send it, in a packet from `from`.
QVL_Packet* PiecePacket(uint32_t from, const char* name, const Piece& piece, uint64_t fileTime = 1500000000)
{
    auto* p = new QVL_Packet;
    p->InitThisPacketTo(0x101, 0, nullptr, from, 0, 0);
    _Transfer_File t;
    // Fields not set below go into the command as zero or null.
    memset(&t, 0, sizeof t);
    // The name must fit in remoteName with its terminating zero.
    strcpy(t.remoteName, name);
    // The record only borrows these bytes from piece and must not free them. The cast is needed
    // because the field is not const.
    t.compressed = const_cast<char*>(piece.compressed.constData());
    t.compressedLength = uint64_t(piece.compressed.size());
    t.fileTime = fileTime;
    t.fileSize = piece.fileSize;
    t.readPosition = piece.readPosition;
    t.rawLength = piece.rawLength;
    t.flags = piece.flags;
    p->NewCommand()->SetCommandReceiveFilePiece(&t);
    return p;
}

// Hidden files are listed too, so a leftover with a leading dot would show. Folders are not, so a
// folder under the swap's holding name does not count. Sorting by name lets a test compare whole
// lists.
QStringList Entries(const QByteArray& dir)
{
    return QDir(QFile::decodeName(dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Each test starts with a new comm object and an empty receive folder, opens transfers with
// Request and gives them pieces with Feed. The results are read in three places: the number of
// records in the table, the files left in the receive folder and the events recorded by
// EngineComm.
class TestFileTransferEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_Send;
    QTemporaryDir m_Recv;
    // Owned by the fixture between init and cleanup. A test that deletes it early must set it to
    // null, or cleanup would delete it a second time.
    EngineComm* m_Comm = nullptr;

    FileTransfer* Engine() const { return m_Comm->GetFileTransfer(); }
    QVL_Conn* Conn(int i) const { return m_Comm->GetConn(i); }

    // Opens the receiving side of a transfer, on connection 0 unless another is given. The
    // temporary file exists as soon as this succeeds, before the first piece arrives. The result
    // is null when the start is refused.
    _Transfer_File* Request(uint32_t peer, const char* name, QVL_Conn* conn = nullptr)
    {
        return Engine()->InitializeNewFileTransfer(peer, name, false, 0, 0, nullptr, nullptr, conn ? conn : Conn(0));
    }
    // Delivers one piece and checks the engine's result: 1 for taken, -1 for refused. A mismatch
    // returns from Feed alone, so the calling test runs on, already marked as failed.
    void Feed(uint32_t from, const char* name, const Piece& piece, int expect, uint64_t fileTime = 1500000000)
    {
        QVL_Packet* p = PiecePacket(from, name, piece, fileTime);
        QCOMPARE(Engine()->XFer_ReceiveFile(p, p->HasTheCommand(CM_RECEIVE_FILE_PIECE)), expect);
        delete p;
    }

private slots:
    // The hook is a static member, so setting it once covers the engine of every comm object made
    // later.
    void initTestCase() { FileTransfer::m_pSleepMs = NoSleep; }

    void init()
    {
        QVERIFY(m_Send.isValid() && m_Recv.isValid());
        // Removes the whole folder, with any subfolders a swap test has made, and creates it again
        // under the same path. The send folder is not emptied, so tests that send use file names
        // of their own.
        QDir(m_Recv.path()).removeRecursively();
        QDir().mkpath(m_Recv.path());
        m_Comm = new EngineComm;
        m_Comm->sendDir = QFile::encodeName(m_Send.path());
        // This folder ends in a slash while sendDir does not. sendingRecordReadsTheFile checks
        // that the engine adds the slash there.
        m_Comm->recvDir = QFile::encodeName(m_Recv.path()) + "/";
        QCOMPARE(m_Comm->Initialize(0x1234, 2), 0);
        QVERIFY(Engine());
    }
    void cleanup()
    {
        // Also runs after a failed check. After a test that deleted the object itself the pointer
        // is null, and deleting null does nothing.
        delete m_Comm;
        m_Comm = nullptr;
    }

    void goodPiecesSaveTheFile()
    {
        // 21 bytes repeated 50 times make 1050, which the split below turns into pieces of 600 and
        // 450.
        QByteArray data = QByteArray("hello, file transfer ").repeated(50);
        QVERIFY(Request(7, "f.dat"));
        QCOMPARE(Entries(m_Comm->recvDir).size(), 1); // the temporary file
        QByteArray a = data.left(600), b = data.mid(600);
        // Position 600 is short of the size 1050, so the record stays in the table and waits for
        // more.
        Feed(7, "f.dat", {Deflate(a), uint32_t(data.size()), 600, 600, 0}, 1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(1));
        // 600 + 450 reaches 1050. No older f.dat is in the way, so the file takes its name and the
        // record leaves the table within this call.
        Feed(7, "f.dat", {Deflate(b), uint32_t(data.size()), uint32_t(data.size()), uint32_t(b.size()), 0}, 1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList{"f.dat"});
        QFile f(m_Recv.filePath("f.dat"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
        // The time comes from the piece command, where PiecePacket sets it by default, and not
        // from the moment of saving.
        QCOMPARE(QFileInfo(f).lastModified().toSecsSinceEpoch(), qint64(1500000000));
        QCOMPARE(m_Comm->events, (QStringList{"new f.dat", "complete f.dat"}));
    }

    void replacesAnOlderFile_data()
    {
        QTest::addColumn<bool>("swapFails");
        QTest::newRow("swapped") << false;
        // A folder under the swap's holding name (the comm date is fixed) makes every rename of the old file
        // fail: the save fails, the old file stays and the received copy goes with the record.
        QTest::newRow("old file cannot move") << true;
    }
    void replacesAnOlderFile()
    {
        QFETCH(bool, swapFails);
        // The holding name is made from this time, so the folder name below has to spell the same
        // date and time.
        StepClock clock(QDateTime(QDate(2026, 12, 15), QTime(0, 9, 33)));
        if (swapFails)
            QVERIFY(QDir(m_Recv.path()).mkpath("Temp-Dec-15-26--00-09-33.tmp/inner"));
        QFile old(m_Recv.filePath("f.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        QVERIFY(Request(7, "f.dat"));
        // The result is 1 in both rows: it says the piece was taken, not that the file has been
        // saved.
        Feed(7, "f.dat", {Deflate("new"), 3, 3, 3, 0}, 1);
        // The swap's waits are steps of later polls, each due 500 ms after the one before.
        for (int poll = 0; poll < 20 && Engine()->GetNumTransfers() > 0; ++poll) {
            // The loop allows 20 steps of 500 ms, so a swap that never ends fails the count below
            // and does not hang the test.
            clock.advanceMs(500);
            Engine()->XFer_SendFiles();
        }
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(m_Comm->events.last(), swapFails ? QStringLiteral("error f.dat") : QStringLiteral("complete f.dat"));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList{"f.dat"}); // the other copy went with the record
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), swapFails ? QByteArray("old contents") : QByteArray("new"));
    }

    void brokenPiecesEndTheTransfer_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<uint>("fileSize");
        QTest::addColumn<uint>("readPosition");
        QTest::addColumn<uint>("rawLength");
        QTest::addColumn<int>("result"); // -1: refused on its lengths; 1: taken (and acknowledged), not saved
        // Ten bytes once inflated. The rows built on it differ from a good first piece in their
        // claims or in a cut stream.
        QByteArray ten = Deflate("0123456789");
        // Claims of 11 and 9 fit the file size and start at 0, so the lengths alone look right.
        // The error shows only when the ten bytes are inflated, hence the result 1.
        QTest::newRow("raw length too long") << ten << 20u << 11u << 11u << 1;
        QTest::newRow("raw length too short") << ten << 20u << 9u << 9u << 1;
        // The piece would end at 10 in a file of 5 bytes.
        QTest::newRow("more than the file") << ten << 5u << 10u << 10u << -1;
        // With nothing received yet, ten bytes must end at 10, so 15 would leave a gap of 5.
        QTest::newRow("position skips") << ten << 20u << 15u << 10u << -1;
        QTest::newRow("not zlib") << QByteArray("0123456789") << 20u << 10u << 10u << 1;
        // A zlib stream ends in a four-byte checksum. Cutting it off leaves all the data but no
        // end of stream.
        QTest::newRow("truncated stream") << ten.left(ten.size() - 4) << 20u << 10u << 10u << 1;
        QTest::newRow("no data") << QByteArray() << 20u << 10u << 10u << 1;
        // The position matches the length and fits the file size, so the refusal comes from the
        // length of 67108865, one byte over the limit. The + binds tighter than the stream
        // operator, so the 1 belongs to the column value.
        QTest::newRow("over 64 MiB") << ten << 0xF0000000u << (64u << 20) + 1 << (64u << 20) + 1 << -1;
        QTest::newRow("huge claim") << ten << 0xFFFFFFFFu << 0xFFFFFFF0u << 0xFFFFFFF0u << -1;
    }
    void brokenPiecesEndTheTransfer()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(uint, fileSize);
        QFETCH(uint, readPosition);
        QFETCH(uint, rawLength);
        QFETCH(int, result);
        QVERIFY(Request(7, "f.dat"));
        Feed(7, "f.dat", {compressed, fileSize, readPosition, rawLength, 0}, result);
        // The transfer ends whether the piece was refused or was taken and then failed to inflate.
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList()); // temporary file removed
        QCOMPARE(m_Comm->events.last(), QStringLiteral("error f.dat"));
    }

    void sizeMayNotChange()
    {
        QVERIFY(Request(7, "f.dat"));
        // The first piece fixes the size at 10.
        Feed(7, "f.dat", {Deflate("abcde"), 10, 5, 5, 0}, 1);
        // The position is right, 5 + 5 = 10, and so is the length. The size of 12 is the one wrong
        // value.
        Feed(7, "f.dat", {Deflate("fghij"), 12, 10, 5, 0}, -1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList());
    }

    void randomPiecesNeverCrash()
    {
        // Lengths and data drawn at random around the edges: every piece is either taken whole or ends the
        // transfer with its temporary file.
        QRandomGenerator gen(12345);
        for (int round = 0; round < 300; ++round) {
            // A new request is made only when the last transfer has ended. After a good piece the
            // next round meets a transfer already part way through.
            if (Engine()->GetNumTransfers() == 0)
                QVERIFY(Request(7, "f.dat"));
            // Lengths run from 0 to 199, so an empty piece can occur.
            QByteArray raw(int(gen.bounded(200)), 0);
            for (char& c : raw)
                c = char(gen.bounded(4) + 'a');
            QByteArray z = Deflate(raw);
            // One piece in three has a byte overwritten. The new value can equal the old one, so
            // such a piece may still be good.
            if (gen.bounded(3) == 0 && !z.isEmpty())
                z[int(gen.bounded(z.size()))] = char(gen.bounded(256));
            // The + 1 lets the cut length be anything from nothing to the full stream.
            if (gen.bounded(4) == 0)
                z.truncate(int(gen.bounded(z.size() + 1)));
            // In order: the true length, a random one below 400, zero, the largest 32-bit value
            // and one byte over 64 MiB. The bound of 5 on the next statement must follow the
            // number of entries.
            const uint32_t lengths[] = {uint32_t(raw.size()), uint32_t(gen.bounded(400)), 0u, 0xFFFFFFFFu,
                                        (64u << 20) + 1};
            uint32_t rawLength = lengths[gen.bounded(5)];
            uint32_t fileSize = gen.bounded(2) ? 1000u : uint32_t(gen.generate());
            // A position equal to the length is right for a first piece only. Later in a file the
            // same value tests a position that has fallen behind.
            uint32_t position = gen.bounded(2) ? rawLength : uint32_t(gen.generate());
            QVL_Packet* p = PiecePacket(7, "f.dat", {z, fileSize, position, rawLength, uint16_t(gen.bounded(2) * 2)});
            int r = Engine()->XFer_ReceiveFile(p, p->HasTheCommand(CM_RECEIVE_FILE_PIECE));
            // A result of 0 is left out because it belongs to a command without a name, and each
            // piece here has one.
            QVERIFY(r == 1 || r == -1);
            delete p;
            if (Engine()->GetNumTransfers() == 0)
                QVERIFY(Entries(m_Comm->recvDir).size() <= 1); // at most a completed f.dat
        }
    }

    void unrequestedPieceOpensNothing()
    {
        // The error hook is called although no record existed, so the application hears of the
        // stray piece.
        Feed(9, "stray.dat", {Deflate("abc"), 3, 3, 3, 0}, -1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList());
        QCOMPARE(m_Comm->events, QStringList{"error stray.dat"});
        // A piece for a requested name but from another peer is just as unrequested.
        QVERIFY(Request(7, "f.dat"));
        // Both peer and name must match. The request made to peer 7 stays open and untouched.
        Feed(8, "f.dat", {Deflate("abc"), 3, 3, 3, 0}, -1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(1));
    }

    void pieceWithoutName()
    {
        QVL_Packet p;
        p.InitThisPacketTo(1, 0, nullptr, 7, 0, 0);
        QVL_Cmd* cmd = p.NewCommand();
        // The command carries a number and no file name. The result is 0, which tells it apart
        // from a refused piece with -1.
        cmd->SetCommand_L(CM_RECEIVE_FILE_PIECE, 3);
        QCOMPARE(Engine()->XFer_ReceiveFile(&p, cmd), 0);
    }

    void upToDatePieceCompletes()
    {
        QVERIFY(Request(7, "f.dat"));
        // The flag alone ends the transfer as complete, with no data and a size of 0. The
        // temporary file goes and no f.dat appears.
        Feed(7, "f.dat", {QByteArray(), 0, 0, 0, XFER_FLAG_UP_TO_DATE}, 1);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(m_Comm->events.last(), QStringLiteral("complete f.dat"));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList());
    }

    void peerNamesAreOneComponent_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("sending");
        QTest::newRow("a/b receive") << QByteArray("a/b") << false;
        QTest::newRow(".. receive") << QByteArray("..") << false;
        // Linux allows a backslash inside a file name, but the engine refuses it like a slash.
        QTest::newRow("x\\y receive") << QByteArray("x\\y") << false;
        QTest::newRow("a/b send") << QByteArray("a/b") << true;
        QTest::newRow(".. send") << QByteArray("..") << true;
        QTest::newRow("x\\y send") << QByteArray("x\\y") << true;
        QTest::newRow("../escape send") << QByteArray("../escape") << true;
    }
    void peerNamesAreOneComponent()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, sending);
        QVERIFY(Engine()->InitializeNewFileTransfer(7, name.constData(), sending, 0, 0, nullptr, nullptr, Conn(0)) ==
                nullptr);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        // The error is the only event: a refused name never reaches the "new" hook.
        QCOMPARE(m_Comm->events, QStringList{"error " + QString::fromLatin1(name)});
        QCOMPARE(Entries(m_Comm->recvDir), QStringList());
    }

    void longNamesFailAsOpenFailures_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("localName");
        // 300 characters, well over the limit of 259.
        const QByteArray longName(300, 'n');
        QTest::newRow("long name") << longName << QByteArray();
        QTest::newRow("long local name") << QByteArray("f.dat") << longName;
    }
    void longNamesFailAsOpenFailures()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, localName);
        // A name over 259 characters is never cut to fit: the start fails as an open failure and makes nothing.
        QVERIFY(!Engine()->InitializeNewFileTransfer(
            7, name.constData(), false, 0, 0, localName.isEmpty() ? nullptr : localName.data(), nullptr, Conn(0)));
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(m_Comm->events.size(), 1);
        // Only the start is compared, so the test does not depend on how much of an overlong name
        // the event carries.
        QVERIFY(m_Comm->events.first().startsWith("error "));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList());
    }

    void emptyFileIsNotSent()
    {
        // The temporary QFile closes at the end of the statement and leaves a file of zero bytes.
        QFile(m_Send.filePath("empty")).open(QIODevice::WriteOnly);
        QVERIFY(!Engine()->InitializeNewFileTransfer(7, "empty", true, 0, 0, nullptr, nullptr, Conn(0)));
        QVERIFY(!Engine()->InitializeNewFileTransfer(7, "missing", true, 0, 0, nullptr, nullptr, Conn(0)));
        // From here the hook returns null for the send folder, so the start has no place to look
        // for the file.
        m_Comm->sendDir.clear();
        QVERIFY(!Engine()->InitializeNewFileTransfer(7, "any", true, 0, 0, nullptr, nullptr, Conn(0)));
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
    }

    void sendingRecordReadsTheFile()
    {
        QFile f(m_Send.filePath("ten"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        // The bytes must reach the file before its time is set, because a later write at close
        // would change the modification time again.
        f.flush();
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(1400000000), QFileDevice::FileModificationTime));
        f.close();
        _Transfer_File* t = Engine()->InitializeNewFileTransfer(7, "ten", true, 0, 3, nullptr, nullptr, Conn(0));
        QVERIFY(t);
        QCOMPARE(t->fileSize, uint32_t(10));
        QCOMPARE(t->rawLength, uint64_t(10));
        QCOMPARE(t->fileTime, uint64_t(1400000000));
        QCOMPARE(QByteArray(t->directory), m_Comm->sendDir + "/");
        QCOMPARE(Engine()->XFer_ReadFileData(0), 10);
        QCOMPARE(t->rawBytesDone, uint32_t(10));
        // Index 5 lies past the one record in the table.
        QCOMPARE(Engine()->XFer_ReadFileData(5), -1);
    }

    void denialEndsTheMatchingHalf()
    {
        // The table now holds peer 7 with "a", peer 8 with "a" and peer 7 with "b", at indexes 0,
        // 1 and 2.
        QVERIFY(Request(7, "a"));
        QVERIFY(Request(8, "a"));
        QVERIFY(Request(7, "b"));
        char a[] = "a";
        Engine()->XFer_FileTransferDenied(7, a, true); // our sending half: none
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(3));
        // Takes out index 0, since peer, name and direction all have to match. The record for "b"
        // moves from index 2 to 0, and peer 8 stays at 1.
        Engine()->XFer_FileTransferDenied(7, a, false);
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(2));
        QCOMPARE(QByteArray(Engine()->GetTransfer(0)->remoteName), QByteArray("b")); // the last took its place
        QCOMPARE(Engine()->GetTransfer(1)->peerId, uint32_t(8));
        QCOMPARE(Entries(m_Comm->recvDir).size(), 2);
    }

    void disconnectEndsEveryTransferOfThatPeerAndConnection()
    {
        QVERIFY(Request(7, "a", Conn(0)));
        QVERIFY(Request(7, "b", Conn(0)));
        QVERIFY(Request(7, "c", Conn(1)));
        QVERIFY(Request(8, "d", Conn(0)));
        // Only "a" and "b" match both peer and connection. "c" is on another connection and "d"
        // belongs to another peer.
        Engine()->XFer_CheckFileTransferDisconnects(7, Conn(0));
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(2));
        QStringList left;
        for (int i = 0; i < Engine()->GetNumTransfers(); ++i)
            left << QString::fromLatin1(Engine()->GetTransfer(uint16_t(i))->remoteName);
        // Removing a record moves the last one into its place, so the order of those left is not
        // fixed.
        left.sort();
        QCOMPARE(left, (QStringList{"c", "d"}));
        QCOMPARE(Entries(m_Comm->recvDir).size(), 2);
    }

    void reconnectMovesTransfers()
    {
        QVERIFY(Request(7, "a", Conn(0)));
        QVERIFY(Request(8, "b", Conn(1)));
        // The first argument is the connection that takes over and the second the one replaced.
        // "a" moves, and "b" was already there.
        Engine()->XFer_NowReconnected(Conn(1), Conn(0));
        QCOMPARE(Engine()->GetTransfer(0)->conn, Conn(1));
        QCOMPARE(Engine()->GetTransfer(1)->conn, Conn(1));
    }

    void destructionRemovesTemporaryFiles()
    {
        QVERIFY(Request(7, "a"));
        QVERIFY(Request(7, "b"));
        QCOMPARE(Entries(m_Comm->recvDir).size(), 2);
        delete m_Comm;
        m_Comm = nullptr;
        // The path comes from m_Recv because the comm object and its recvDir are gone.
        QCOMPARE(Entries(QFile::encodeName(m_Recv.path())), QStringList());
    }

    // The old file cannot move aside at first: the poll that saves the last piece returns at once with
    // the swap pending, polls before the retry is due change nothing, and a later poll completes it.
    void swapRetriesAreStepsOfLaterPolls()
    {
        StepClock clock(QDateTime(QDate(2026, 12, 15), QTime(0, 9, 33)));
        const QString holding = m_Recv.filePath("Temp-Dec-15-26--00-09-33.tmp");
        // The inner folder keeps the holding folder from being empty, and a file cannot be renamed
        // onto a folder.
        QVERIFY(QDir().mkpath(holding + "/inner"));
        QFile old(m_Recv.filePath("f.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        g_Sleeps = 0;
        // From here a call through the sleep hook is counted, so the test can show that the polls
        // return without waiting.
        FileTransfer::m_pSleepMs = CountSleep;

        QVERIFY(Request(7, "f.dat"));
        Feed(7, "f.dat", {Deflate("new"), 3, 3, 3, 0}, 1);
        // The piece was taken, but the record stays in the table until the swap has ended.
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(1));
        QVERIFY(Engine()->HasPendingSwap());
        m_Comm->Poll();
        // One millisecond short of the 500 ms after which the next attempt is due.
        clock.advanceMs(499);
        m_Comm->Poll();
        QVERIFY(Engine()->HasPendingSwap());
        QCOMPARE(m_Comm->events, QStringList{"new f.dat"});

        // Clears the way, so the next attempt that is due can move the old file.
        QVERIFY(QDir(holding).removeRecursively());
        for (int poll = 0; poll < 10 && Engine()->GetNumTransfers() > 0; ++poll) {
            clock.advanceMs(500);
            m_Comm->Poll();
        }
        // The hook is static and would otherwise stay in place for the tests that follow.
        FileTransfer::m_pSleepMs = NoSleep;
        QCOMPARE(g_Sleeps, 0); // nothing ever slept
        QCOMPARE(Engine()->GetNumTransfers(), uint16_t(0));
        QCOMPARE(m_Comm->events, (QStringList{"new f.dat", "complete f.dat"}));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("new"));
        QCOMPARE(Entries(m_Comm->recvDir), QStringList{"f.dat"});
    }

    // A comm object deleted while a swap waits finishes the renames: no file stays under the holding name.
    void pendingSwapFinishesOnDestruction()
    {
        StepClock clock(QDateTime(QDate(2026, 12, 15), QTime(0, 9, 33)));
        QFile old(m_Recv.filePath("f.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        QVERIFY(Request(7, "f.dat"));
        Feed(7, "f.dat", {Deflate("new"), 3, 3, 3, 0}, 1);
        // Nothing blocks the renames here. The swap is pending because its waits are left to later
        // polls, and this test never polls.
        QVERIFY(Engine()->HasPendingSwap());
        delete m_Comm;
        m_Comm = nullptr;
        QCOMPARE(Entries(QFile::encodeName(m_Recv.path())), QStringList{"f.dat"});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("new"));
    }

    void checksumThroughTheCommObject()
    {
        QFile f(m_Send.filePath("five"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ABCDE");
        f.close();
        // On entry the most bytes to read, on return the number read.
        uint32_t size = 4096;
        // "ABCD" read as a little-endian word is 0x44434241 and "E" is 0x45. XOR with the count 5
        // gives 0x44434201.
        QCOMPARE(QVL_Comm_Api::GetFileChecksum(QFile::encodeName(f.fileName()).constData(), &size),
                 uint32_t(0x44434241u ^ 0x45u ^ 5u));
        QCOMPARE(size, uint32_t(5));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The generated moc file is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileTransferEngine)
#include "tst_filetransfer_engine.moc"
