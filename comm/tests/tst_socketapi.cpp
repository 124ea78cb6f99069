// The socket layer over a real loopback connection: pieces of a send, peeking, and the packet header read.
#include "QVL_Buffer.h"
#include "SocketApi.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace
{
// Records the size of every write the socket is handed.
class CountingSocket : public QTcpSocket
{
public:
    // One entry per call, in call order, so a test can compare the size of each piece and not just
    // the total.
    QVector<qint64> writes;

protected:
    // The length is noted before the real write, so a write that fails or is cut short is still
    // listed with the size that was asked for.
    qint64 writeData(const char* data, qint64 len) override
    {
        writes << len;
        return QTcpSocket::writeData(data, len);
    }
};

// Members are destroyed in reverse order, so both sockets go before the server that accepted the
// connection.
struct Pair {
    QTcpServer server;
    std::unique_ptr<CountingSocket> sender{new CountingSocket};
    std::unique_ptr<QTcpSocket> receiver;

    Pair()
    {
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        sender->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // No event loop runs here, so both waits are needed: the first completes the connect, the
        // second lets the server accept it before nextPendingConnection() is asked.
        sender->waitForConnected(3000);
        server.waitForNewConnection(3000);
        receiver.reset(server.nextPendingConnection());
        // The server is the parent of the sockets it hands out. Detached, the receiver belongs to
        // the unique_ptr alone.
        receiver->setParent(nullptr);
    }
    // Sends bytes and waits until the receiver holds at least that many.
    void deliver(const QByteArray& bytes)
    {
        // Bytes still unread from an earlier call are counted, so this call waits for its own.
        const qint64 before = receiver->bytesAvailable();
        sender->write(bytes);
        sender->flush();
        while (receiver->bytesAvailable() < before + bytes.size())
            QVERIFY(receiver->waitForReadyRead(3000));
    }
};
} // namespace

class TestSocketApi : public QObject
{
    Q_OBJECT

private slots:
    void sendGoesInPieces()
    {
        Pair pair;
        const QByteArray data(40000, 'x');
        QCOMPARE(SocketApi::Send(pair.sender.get(), data.constData(), data.size(), 0), 40000);
        // 16384 + 16384 + 7232 = 40000: full pieces first, the rest last.
        QCOMPARE(pair.sender->writes, (QVector<qint64>{16384, 16384, 7232}));
    }

    void sendOnClosedSocketFails()
    {
        QTcpSocket closed;
        const char byte = 1;
        QCOMPARE(SocketApi::Send(&closed, &byte, 1, 0), -1);
        QCOMPARE(SocketApi::Send(nullptr, &byte, 1, 0), -1);
    }

    void peekLeavesBytes()
    {
        Pair pair;
        pair.deliver("abcdef");
        char a[8] = {}, b[8] = {};
        // The peek comes first: the plain read after it can return the same six bytes only if the
        // peek left them in the socket.
        QCOMPARE(SocketApi::Recv(pair.receiver.get(), a, 6, QVL_RecvPeek), 6);
        QCOMPARE(SocketApi::Recv(pair.receiver.get(), b, 6, 0), 6);
        QCOMPARE(QByteArray(a, 6), QByteArray("abcdef"));
        QCOMPARE(QByteArray(b, 6), QByteArray("abcdef"));
        QCOMPARE(pair.receiver->bytesAvailable(), qint64(0));
        QVERIFY(!SocketApi::IsDataAvailable(pair.receiver.get()));
    }

    void receiveHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("left");
        // Five bytes are fewer than the eight of a header, so the result is 0 and they stay in the
        // socket.
        QTest::newRow("partial") << QByteArray::fromHex("520B4CEE00") << 0 << 5;
        // The second four bytes are the length, high byte first: 0x4A is 74.
        QTest::newRow("good") << QByteArray::fromHex("520B4CEE0000004A") << 74 << 0;
        // A wrong magic gives -2, yet the eight bytes are consumed.
        QTest::newRow("bad magic") << QByteArray::fromHex("520B4CEF0000004A") << -2 << 0;
        QTest::newRow("negative length") << QByteArray::fromHex("520B4CEEFFFFFFFF") << -1 << 0;
        // A length of 5, shorter than the header itself, is returned unchanged.
        QTest::newRow("short length") << QByteArray::fromHex("520B4CEE00000005") << 5 << 0;
    }

    void receiveHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(int, left);
        Pair pair;
        pair.deliver(bytes);
        QVL_Buffer buffer(64);
        QCOMPARE(SocketApi::ReceiveHeader(pair.receiver.get(), &buffer), result);
        QCOMPARE(int(pair.receiver->bytesAvailable()), left);
        if (result > 0)
            QCOMPARE(QByteArray(buffer.m_pData, 8), bytes);
    }

    void receiveHeaderOnNothing()
    {
        Pair pair;
        QVL_Buffer buffer(64);
        // An open but silent connection gives 0; a null socket gives -2, the same result as a bad
        // magic.
        QCOMPARE(SocketApi::ReceiveHeader(pair.receiver.get(), &buffer), 0);
        QCOMPARE(SocketApi::ReceiveHeader(nullptr, &buffer), -2);
    }
};

QTEST_GUILESS_MAIN(TestSocketApi)
#include "tst_socketapi.moc"
