// The thin, stateless layer between the comm library and Qt's TCP socket. Nothing here ever waits: every
// operation returns at once with what the socket holds; data move while the event loop runs between polls.
#pragma once

#include <QAbstractSocket>

class QTcpSocket;
class QVL_Buffer;

// Qt's "would block": nothing can move now, try again later. Any other error is a real failure.
constexpr QAbstractSocket::SocketError QVL_SocketWouldBlock = QAbstractSocket::TemporaryError;

// Flags value of Recv that peeks instead of reading.
constexpr int QVL_RecvPeek = 2;

// Largest piece handed to the socket per write.
constexpr int QVL_SendPieceSize = 16384;

class SocketApi
{
public:
    static int Init_QVL_Comm();
    // Closes (does not destroy) the socket; the caller forgets it. 0 in every case.
    static int CloseSocket(QTcpSocket* s);
    // Writes len bytes in pieces; the count written, or -1 when the first piece already failed.
    static int Send(QTcpSocket* s, const char* data, int len, int flags);
    // Reads, or with flags QVL_RecvPeek peeks, up to len of the bytes available; what read/peek returns.
    static int Recv(QTcpSocket* s, char* buf, int len, int flags);
    // Reads the first 8 bytes of a packet into b's data. The total length (> 0); 0 when no whole header is
    // there yet; -1 for a negative length; -2 for an unusable socket or a wrong magic number.
    static int ReceiveHeader(QTcpSocket* s, QVL_Buffer* b);
    static bool IsDataAvailable(QTcpSocket* s);
    // Bytes are waiting, or the connection has ended (what a select() for reading reports): a read will tell.
    static bool IsReadable(QTcpSocket* s);
    static int SetNonblockingSocket(int);
    static void SocketError(char* text);
    static void ProcessErrcode(QAbstractSocket::SocketError);
};
