// File transfer end to end on 127.0.0.1: the lobby protocol role as the client and the loopback test server
// (in-process), each with its own temporary folders. Both are polled from the test's loop.

#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_Conn.h"
#include "QVL_FileTransferTestKit.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_TestServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace
{

constexpr uint32_t kServerId = 0x90000001u;
constexpr uint32_t kClientId = 0x00001234u;

void NoSleep(int) {}

// One command as a side received it.
struct Seen {
    uint16_t id = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    int commandsInPacket = 0;
    QList<QByteArray> strings; // null strings as a null QByteArray
    QList<uint32_t> longs;
};

Seen Record(QVL_Packet* p, QVL_Cmd* c)
{
    Seen s;
    s.id = c->m_CmdId;
    s.from = p->m_FromId;
    s.commandsInPacket = p->HasCommands();
    if (c->m_CmdId != CM_RECEIVE_FILE_PIECE)
        for (uint16_t i = 0; i < c->GetNumBuffers(); ++i) {
            const char* d = c->GetBufferData(i);
            s.strings << (d ? QByteArray(d) : QByteArray());
        }
    for (uint16_t i = 0; i < c->GetNumLongs(); ++i)
        s.longs << c->GetLong(i);
    return s;
}

// Records pieces on both sides: compressed sizes sent, compressed bytes received.
struct PieceLog {
    QList<uint64_t> sentSizes;
    QList<QByteArray> received;
    void add(_Transfer_File* t)
    {
        if (t->sending)
            sentSizes << t->compressedLength;
        else
            received << QByteArray(t->compressed, int(t->compressedLength));
    }
};

// The test server, serving files from one folder and saving received ones in another.
class FileServer : public QVL_TestServer
{
public:
    using QVL_TestServer::QVL_TestServer;
    QByteArray sendDir;
    QByteArray recvDir;
    PieceLog pieces;

    QVL_Packet* OutPacket() const { return m_pOutPacket; }
    int Received(const char* name) const { return Commands(QLatin1String(name)).size(); }
    // The commands the server logged, in the form the client side records.
    QList<Seen> seen() const
    {
        QList<Seen> out;
        for (const QJsonObject& e : log) {
            if (e.value("event").toString() != QLatin1String("command"))
                continue;
            Seen s;
            s.id = uint16_t(e.value("id").toString().mid(2).toUInt(nullptr, 16));
            s.from = uint32_t(e.value("from").toDouble());
            s.to = uint32_t(e.value("to").toDouble());
            for (const QJsonValue& v : e.value("strings").toArray())
                s.strings << (v.isNull() ? QByteArray() : v.toString().toLatin1());
            for (const QJsonValue& v : e.value("longs").toArray())
                s.longs << uint32_t(v.toDouble());
            out << s;
        }
        return out;
    }
    const char* HandleSetFilePath(bool sending, uint32_t) override
    {
        return sending ? sendDir.constData() : recvDir.constData();
    }
    int HandleFileTransferPiece(_Transfer_File* t) override
    {
        pieces.add(t);
        return QVL_TestServer::HandleFileTransferPiece(t);
    }
};

// Grants the login with the client's own id, so that ids stay as the handshake gave them.
const char* kScenario = R"({ "rules": [ { "on": "CM_LOGIN", "send": [
    { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Files", "$from", 0, 3, 10, 2, 50] } ] } ] })";

// The lobby role; the only change is a folder to send from, which this client's roles never give.
class ClientComm : public QVL_LobbyComm
{
public:
    explicit ClientComm(QVL_LobbyCallback* cb) : QVL_LobbyComm(cb) {}
    QByteArray sendDir;
    QList<Seen> seen;
    PieceLog pieces;

    const char* HandleSetFilePath(bool sending, uint32_t tag) override
    {
        if (sending && tag == 0)
            return sendDir.isEmpty() ? nullptr : sendDir.constData();
        return QVL_LobbyComm::HandleSetFilePath(sending, tag);
    }
    int HandleCommand(QVL_Packet* p, QVL_Cmd* c, QVL_Conn* conn) override
    {
        if (c)
            seen << Record(p, c);
        return QVL_LobbyComm::HandleCommand(p, c, conn);
    }
    int HandleFileTransferPiece(_Transfer_File* t) override
    {
        pieces.add(t);
        return QVL_LobbyComm::HandleFileTransferPiece(t);
    }
};

QStringList Files(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestFileTransferE2E : public QObject
{
    Q_OBJECT

    // Everything the suite writes stays in one folder of its own, removed at the end: the files
    // "beside the send folder" included.
    QTemporaryDir m_Root;
    QTemporaryDir m_ClientHome{m_Root.filePath("home-XXXXXX")}; // XDG_DATA_HOME of the client
    QTemporaryDir m_ClientSend{m_Root.filePath("send-XXXXXX")};
    QTemporaryDir m_ServerSend;
    QTemporaryDir m_ServerRecv;
    FileServer* m_Server = nullptr;
    std::optional<QVL_RecordingLobbyCallback> m_Callback;
    ClientComm* m_Client = nullptr;

    QString ClientRecv() const { return QFile::decodeName(FileTransfer::ReceiveDirectory()); }

    void PollBoth()
    {
        if (m_Server)
            m_Server->Poll();
        if (m_Client)
            m_Client->Poll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    bool Pump(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            PollBoth();
        }
        return true;
    }
    // Polls the server alone; the client's socket still moves its bytes in the event loop.
    bool PumpServer(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            m_Server->Poll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }
    void PumpFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            PollBoth();
    }
    QVL_Conn* ServerSlot() const
    {
        for (int i = 0; i < m_Server->GetNumConnections(); ++i) {
            QVL_Conn* c = m_Server->GetConn(i);
            if (c->m_PlayerId == kClientId && QVL_IsWorkingState(c->m_State))
                return c;
        }
        return nullptr;
    }
    QVL_Conn* ClientSlot() const { return m_Client->FindUpstreamConn(-1); }
    FileTransfer* ServerEngine() const { return m_Server->GetFileTransfer(); }
    FileTransfer* ClientEngine() const { return m_Client->GetFileTransfer(); }
    bool BothIdle() const { return ServerEngine()->GetNumTransfers() == 0 && ClientEngine()->GetNumTransfers() == 0; }
    int CountSeen(const QList<Seen>& list, uint16_t id) const
    {
        int n = 0;
        for (const Seen& s : list)
            n += s.id == id;
        return n;
    }

private slots:
    void initTestCase()
    {
        FileTransfer::m_pSleepMs = NoSleep;
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_ClientHome.path()));
    }

    void init()
    {
        for (QTemporaryDir* d : {&m_ClientSend, &m_ServerSend, &m_ServerRecv}) {
            QDir(d->path()).removeRecursively();
            QDir().mkpath(d->path());
        }
        QDir(ClientRecv()).removeRecursively();

        QVL_TestScenario scenario;
        QString error;
        QVERIFY2(QVL_TestScenario::Parse(kScenario, &scenario, &error), qPrintable(error));
        m_Server = new FileServer(scenario);
        m_Server->sendDir = QFile::encodeName(m_ServerSend.path());
        m_Server->recvDir = QFile::encodeName(m_ServerRecv.path());
        QVERIFY(m_Server->Start(0));
        QCOMPARE(m_Server->GetListenServer()->serverAddress(), QHostAddress(QHostAddress::LocalHost));

        m_Callback.emplace();
        m_Client = new ClientComm(&*m_Callback);
        m_Client->sendDir = QFile::encodeName(m_ClientSend.path());
        QCOMPARE(m_Client->InitComm("tester", "not-a-secret", kClientId, "127.0.0.1", m_Server->Port(), "id", 1), 0);
        QVERIFY(Pump([&] { return ServerSlot() && ClientSlot() && m_Client->Get_LobbyName(); }));
        QCOMPARE(m_Client->GetMyId(), kClientId);
    }

    void cleanup()
    {
        delete m_Client;
        m_Client = nullptr;
        m_Callback.reset();
        delete m_Server;
        m_Server = nullptr;
    }

    void bothDirections_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("upload");
        QTest::newRow("compressible down") << QVL_QuarterBytes(100000, 1) << false;
        QTest::newRow("random down") << QVL_RandomBytes(100000, 2) << false;
        QTest::newRow("compressible up") << QVL_QuarterBytes(100000, 3) << true;
        QTest::newRow("random up") << QVL_RandomBytes(100000, 4) << true;
        QTest::newRow("large compressible down") << QVL_QuarterBytes(700000, 5) << false;
    }
    void bothDirections()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, upload);
        const qint64 mtime = 1000000000; // 2001-09-09
        QString from = upload ? m_ClientSend.filePath("f.bin") : m_ServerSend.filePath("f.bin");
        QString to = upload ? m_ServerRecv.filePath("f.bin") : ClientRecv() + "f.bin";
        QVL_WriteFile(from, data, mtime);
        if (upload)
            QVERIFY(m_Server->RequestFile(kClientId, "f.bin", nullptr, 0, nullptr, 0, ServerSlot()));
        else
            QVERIFY(m_Client->RequestFile(m_Client->GetUpstreamId(), "f.bin", nullptr, 0, nullptr, 0, ClientSlot()));
        QVERIFY(Pump([&] { return BothIdle() && QFile::exists(to); }));

        QCOMPARE(QVL_ReadFile(to), data);
        QCOMPARE(QFileInfo(to).lastModified().toSecsSinceEpoch(), mtime);
        QCOMPARE(Files(QFileInfo(to).path()), QStringList{"f.bin"}); // no temporary file left

        const PieceLog& sender = upload ? m_Client->pieces : m_Server->pieces;
        const PieceLog& receiver = upload ? m_Server->pieces : m_Client->pieces;
        QVERIFY(!sender.sentSizes.isEmpty());
        QCOMPARE(receiver.received.size(), sender.sentSizes.size());
        for (int i = 0; i < sender.sentSizes.size(); ++i) {
            QVERIFY(sender.sentSizes[i] <= XFER_PIECE_MAX);
            if (i + 1 < sender.sentSizes.size())
                QVERIFY2(sender.sentSizes[i] >= XFER_PIECE_MIN, qPrintable(QString::number(sender.sentSizes[i])));
            QCOMPARE(uint64_t(receiver.received[i].size()), sender.sentSizes[i]);
        }
        // Each piece was acknowledged.
        const QList<Seen> senderSeen = upload ? m_Client->seen : m_Server->seen();
        QVERIFY(Pump([&] {
            return CountSeen(upload ? m_Client->seen : m_Server->seen(), CM_GENERAL_ACK) >= sender.sentSizes.size();
        }));
        QVL_CheckPiecesWithPython(receiver.received, data);

        if (!upload) {
            // An untagged download tells the window and the server.
            QVERIFY(m_Callback->log.count("Msg_FileTransferComplete") == 1);
            QVERIFY(Pump([&] { return m_Server->Received("CM_FILE_TRANSFER_DONE") == 1; }));
        }
    }

    void receivedFileReplacesTheOldCopy()
    {
        QDir().mkpath(ClientRecv());
        QVL_WriteFile(ClientRecv() + "f.bin", "old copy", 1200000000);
        QVL_WriteFile(m_ServerSend.filePath("f.bin"), "new copy", 1300000000);
        QVERIFY(m_Client->RequestFile(kServerId, "f.bin", nullptr, 0, nullptr, 0, ClientSlot()));
        QVERIFY(Pump([&] { return BothIdle(); }));
        QCOMPARE(QVL_ReadFile(ClientRecv() + "f.bin"), QByteArray("new copy"));
        QCOMPARE(Files(ClientRecv()), QStringList{"f.bin"});
    }

    void localNameIsWhereTheFileGoes()
    {
        // With a local name the request is 0x118 and the copy is saved under that name.
        QVL_WriteFile(m_ServerSend.filePath("f.bin"), "contents", 1300000000);
        char local[] = "copy.bin";
        char text[] = "why";
        QVERIFY(m_Client->RequestFile(kServerId, "f.bin", local, 0, text, 5, ClientSlot()));
        QVERIFY(Pump([&] { return BothIdle() && QFile::exists(ClientRecv() + "copy.bin"); }));
        QCOMPARE(QVL_ReadFile(ClientRecv() + "copy.bin"), QByteArray("contents"));
        QCOMPARE(Files(ClientRecv()), QStringList{"copy.bin"});
        const QList<Seen> got = m_Server->seen();
        bool asked = false;
        for (const Seen& s : got)
            asked |= s.id == CM_SEND_FILE_TO_ME && s.strings == QList<QByteArray>{"f.bin", "copy.bin", "why"} &&
                     s.longs == QList<uint32_t>{0u, kClientId, 5u};
        QVERIFY(asked);
    }

    void missingFileIsDenied()
    {
        QVERIFY(m_Client->RequestFile(kServerId, "missing.bin", nullptr, 0, nullptr, 0, ClientSlot()));
        QCOMPARE(ClientEngine()->GetNumTransfers(), uint16_t(1));
        QVERIFY(Pump([&] { return BothIdle(); }));
        QCOMPARE(Files(ClientRecv()), QStringList());
        QCOMPARE(m_Client->pieces.received.size(), 0);
    }

    void denialEndsTheOtherSide_data()
    {
        QTest::addColumn<bool>("receiverGivesUp");
        QTest::newRow("receiver denies the sender") << true;
        QTest::newRow("sender denies the receiver") << false;
    }
    void denialEndsTheOtherSide()
    {
        QFETCH(bool, receiverGivesUp);
        const QByteArray data = QVL_RandomBytes(3000000, 6);
        QVL_WriteFile(m_ServerSend.filePath("big.bin"), data, 1000000000);
        QVERIFY(m_Client->RequestFile(kServerId, "big.bin", nullptr, 0, nullptr, 0, ClientSlot()));
        QVERIFY(Pump([&] { return m_Client->pieces.received.size() >= 2; }));
        QCOMPARE(Files(ClientRecv()).size(), 1); // the temporary file
        char name[] = "big.bin";
        // Each side ends its half as a denial from the other would, and its error hook tells the other.
        if (receiverGivesUp)
            ClientEngine()->XFer_FileTransferDenied(kServerId, name, false);
        else
            ServerEngine()->XFer_FileTransferDenied(kClientId, name, true);
        QVERIFY(Pump([&] { return BothIdle(); }));
        const int pieces = m_Client->pieces.received.size();
        const int sent = m_Server->pieces.sentSizes.size();
        PumpFor(300);
        // Both stopped far from the whole file (the pieces on the way when the denial came may be more
        // on a busy machine), and nothing is sent once the transfer ended.
        QVERIFY(pieces < 90);
        QVERIFY(sent < 90);
        QCOMPARE(m_Server->pieces.sentSizes.size(), sent);
        QCOMPARE(Files(ClientRecv()), QStringList());
        // Whoever gave up was told by the other side: a denial arrived for "big.bin".
        const QList<Seen> told = receiverGivesUp ? m_Server->seen() : m_Client->seen;
        bool denied = false;
        for (const Seen& s : told)
            denied |= s.id == CM_GENERAL_NACK && !s.strings.isEmpty() && s.strings[0] == "big.bin";
        QVERIFY(denied);
    }

    void disconnectMidTransferRemovesIt()
    {
        const QByteArray data = QVL_RandomBytes(3000000, 7);
        QVL_WriteFile(m_ClientSend.filePath("up.bin"), data, 1000000000);
        QVERIFY(m_Server->RequestFile(kClientId, "up.bin", nullptr, 0, nullptr, 0, ServerSlot()));
        QVERIFY(Pump([&] { return m_Server->pieces.received.size() >= 2; }));
        QCOMPARE(ServerEngine()->GetNumTransfers(), uint16_t(1));
        QCOMPARE(Files(m_ServerRecv.path()).size(), 2); // the empty final file and the temporary file
        // Both ends share this thread, so the server reads nothing while the client goes: what the client has
        // queued and what its socket holds reach the server first (the client starting no more pieces), else
        // its goodbye could wait behind them past the half second it is given, and the server would rightly
        // keep the transfer of a lost connection for a reconnection.
        QVERIFY(PumpServer([&] {
            QVL_Conn* c = ClientSlot();
            if (c->m_pOutQueue)
                c->DrainOutputQueue(0);
            return !c->m_pOutQueue && !c->HasPendingPacket() && c->m_pSocket->bytesToWrite() == 0;
        }));
        delete m_Client; // says goodbye
        m_Client = nullptr;
        QVERIFY(Pump([&] { return ServerEngine()->GetNumTransfers() == 0; }));
        QCOMPARE(Files(m_ServerRecv.path()), QStringList{"up.bin"});
        QCOMPARE(QFileInfo(m_ServerRecv.filePath("up.bin")).size(), qint64(0));
    }

    void namesOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a/b") << QByteArray("a/b");
        QTest::newRow("..") << QByteArray("..");
        QTest::newRow("x\\y") << QByteArray("x\\y");
        QTest::newRow("../secret.txt") << QByteArray("../secret.txt");
    }
    void namesOutsideTheFolderAreRefused()
    {
        QFETCH(QByteArray, name);
        // A file beside the client's send folder, and one in a subfolder of it.
        QVL_WriteFile(QFileInfo(m_ClientSend.path()).dir().filePath("secret.txt"), "secret", 1000000000);
        QDir(m_ClientSend.path()).mkpath("a");
        QVL_WriteFile(m_ClientSend.filePath("a/b"), "inner", 1000000000);
        // The server asks the client for it directly (0x1A): the client sends nothing but a denial.
        QVL_Packet* p = m_Server->OutPacket();
        m_Server->InitPacketTo(p, kClientId, BT_DIRECT, nullptr, 0);
        p->NewCommand()->SetCommand_SX(CM_SEND_FILE, name.constData(), 0);
        QVERIFY(m_Server->SendPacket(p) > 0);
        QVERIFY(Pump([&] { return m_Server->Received("CM_GENERAL_NACK") == 1; }));
        PumpFor(200);
        const Seen denial = m_Server->seen().last();
        QCOMPARE(denial.id, CM_GENERAL_NACK);
        QCOMPARE(denial.strings.value(0), name);
        QCOMPARE(denial.longs.value(0), uint32_t(27)); // the client's sending half refused
        QCOMPARE(m_Server->Received("CM_RECEIVE_FILE_PIECE"), 0);
        QCOMPARE(ClientEngine()->GetNumTransfers(), uint16_t(0));
    }

    void emptyListingIsOneCommand()
    {
        m_Server->Do_GetDirectory(5, kClientId, "");
        QVERIFY(Pump([&] { return CountSeen(m_Client->seen, CM_DIRECTORY_ENTRY) > 0; }));
        PumpFor(100);
        QCOMPARE(CountSeen(m_Client->seen, CM_DIRECTORY_ENTRY), 1);
        const Seen& s = m_Client->seen.last();
        QCOMPARE(s.id, CM_DIRECTORY_ENTRY);
        QCOMPARE(s.commandsInPacket, 1);
        QCOMPARE(s.longs.value(0), uint32_t(5)); // tag
        QCOMPARE(s.longs.value(1), uint32_t(0)); // count
        QVERIFY(s.strings.value(1).isNull());    // no name: the end of the listing
        QCOMPARE(m_Callback->log.count("OnGetDirectory"), 1);
    }

    void listingIsOnePacket()
    {
        QVL_WriteFile(m_ServerSend.filePath("one"), "1", 1100000000);
        QDir(m_ServerSend.path()).mkpath("sub");
        QVL_WriteFile(m_ServerSend.filePath("sub/two"), "22", 1100000001);
        m_Server->Do_GetDirectory(5, kClientId, "");
        QVERIFY(Pump([&] { return CountSeen(m_Client->seen, CM_DIRECTORY_ENTRY) == 3; }));
        QStringList names;
        for (const Seen& s : m_Client->seen)
            if (s.id == CM_DIRECTORY_ENTRY) {
                QCOMPARE(s.commandsInPacket, 3);
                names << QString::fromLatin1(s.strings.value(1));
            }
        QCOMPARE(names.last(), QString());
        names.removeLast();
        names.sort();
        QCOMPARE(names, (QStringList{"one", "two"}));
        QCOMPARE(m_Client->seen.last().longs.value(1), uint32_t(2));
    }

    void requestsAndOffersRoundTrip()
    {
        // The client asks the upstream server for a file (0x116); the server, which has it, offers it (0x117)
        // and the lobby role hands the offer to the window.
        QVL_WriteFile(m_ServerSend.filePath("f.bin"), QByteArray(1234, 'x'), 1000000000);
        QVERIFY(m_Client->Snd_RequestFileFrom(0, 0xFFFFFFFFu, "f.bin", 77) >= 0);
        QVERIFY(Pump([&] { return !m_Callback->fileRequests.empty(); }));
        const Seen ask = m_Server->seen().last();
        QCOMPARE(ask.id, CM_REQUEST_FILE_FROM);
        QCOMPARE(ask.to, kServerId);
        QCOMPARE(ask.strings, QList<QByteArray>{"f.bin"});
        QCOMPARE(ask.longs, (QList<uint32_t>{0u, kClientId, 77u}));
        const RequestFileTransferStruct& offer = *m_Callback->fileRequests.front();
        QCOMPARE(QByteArray(offer.fileName), QByteArray("f.bin"));
        QCOMPARE(offer.senderId, kServerId);
        QCOMPARE(offer.tag, 0u);
        QCOMPARE(offer.fileSize, int64_t(1234));
        QCOMPARE(offer.value, 77u);

        // The client offers a file (0x117); the server gives no local name and refuses with 1002, kind 1.
        char description[] = "notes";
        QVERIFY(m_Client->Snd_AskToSendFileTo(0, 0xFFFFFFFFu, "g.bin", description, 55, 9) >= 0);
        QVERIFY(Pump([&] { return m_Callback->log.count("OnFileXferComplete") == 1; }));
        const Seen offered = m_Server->seen().last();
        QCOMPARE(offered.id, CM_ASK_TO_SEND_FILE_TO);
        QCOMPARE(offered.strings, (QList<QByteArray>{"g.bin", "notes"}));
        QCOMPARE(offered.longs, (QList<uint32_t>{0u, kClientId, 9u}));
        QCOMPARE(m_Callback->log.last("OnFileXferComplete")->toString(),
                 QStringLiteral("OnFileXferComplete(0, %1, 1002, 1, \"g.bin\", \"g.bin\", null, 0)").arg(kServerId));
    }

    void deleteOnlyFromUpstream_data()
    {
        QTest::addColumn<uint32_t>("from");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint32_t>("code");
        QTest::newRow("upstream server") << kServerId << QByteArray("gone.txt") << 0u;
        QTest::newRow("another player") << 0x55u << QByteArray("gone.txt") << 1001u;
        QTest::newRow("upstream, path") << kServerId << QByteArray("../gone.txt") << 1001u;
    }
    void deleteOnlyFromUpstream()
    {
        QFETCH(uint32_t, from);
        QFETCH(QByteArray, name);
        QFETCH(uint32_t, code);
        QDir().mkpath(ClientRecv());
        QVL_WriteFile(ClientRecv() + "gone.txt", "x", 1000000000);
        QVL_Packet* p = m_Server->OutPacket();
        m_Server->InitPacketTo(p, kClientId, BT_DIRECT, nullptr, from);
        p->NewCommand()->SetCommand_S2L(CM_DELETE_FILE_FROM, name.constData(), 0, kServerId);
        QVERIFY(m_Server->SendPacket(p) > 0);
        QVERIFY(Pump([&] { return m_Server->Received("CM_TRANSFER_RESPONSE") == 1; }));
        const Seen r = m_Server->seen().last();
        QCOMPARE(r.strings.value(0), name);
        QCOMPARE(r.longs, (QList<uint32_t>{0u, code, 2u})); // tag 0: the receive folder
        QCOMPARE(QFile::exists(ClientRecv() + "gone.txt"), code != 0);
    }
};

QTEST_GUILESS_MAIN(TestFileTransferE2E)
#include "tst_filetransfer_e2e.moc"
