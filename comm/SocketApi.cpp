/*
 * Moves bytes between a caller's memory and a Qt socket, taking or giving only what the socket can
 * handle at the moment. The state that matters is the socket's own: its queued bytes, its
 * connection state and its last error. ReceiveHeader goes through Recv twice, peeking first and
 * reading second, so a packet's first 8 bytes stay queued until all of them have come. The bytes
 * after the header remain in the socket for later Recv calls.
 */
#include "SocketApi.h"

#include "QVL_Buffer.h"
#include "QVL_CommDiag.h"

#include <QTcpSocket>

#include <algorithm>

int SocketApi::Init_QVL_Comm()
{
    return 0;
}

int SocketApi::CloseSocket(QTcpSocket* s)
{
    if (s)
        s->close();
    return 0;
}

int SocketApi::Send(QTcpSocket* s, const char* data, int len, int /*flags*/)
{
    if (!s)
        return -1;
    int total = 0;
    while (len > 0) {
        const int piece = std::min(len, QVL_SendPieceSize);
        const qint64 written = s->write(data, piece);
        // A failure after some pieces were taken still reports those bytes. For 40000 bytes the
        // pieces are 16384, 16384 and 7232, so an error on the third returns 32768.
        if (written < 0)
            return total > 0 ? total : -1;
        if (written == 0) // an unbuffered socket that takes nothing more now
            break;
        total += int(written);
        data += written;
        len -= int(written);
    }
    return total;
}

int SocketApi::Recv(QTcpSocket* s, char* buf, int len, int flags)
{
    if (!s || len < 0)
        return -1;
    // The smaller value is picked in 64 bits and narrowed afterwards, so n cannot exceed len; an
    // empty socket gives n = 0.
    const int n = int(std::min<qint64>(s->bytesAvailable(), len));
    return int(flags == QVL_RecvPeek ? s->peek(buf, n) : s->read(buf, n));
}

int SocketApi::ReceiveHeader(QTcpSocket* s, QVL_Buffer* b)
{
    // A Qt socket stays "valid" after the peer has gone; once nothing is left to read it is unusable.
    if (!s || !s->isValid() || (s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0)) {
        QVL_Comm_Error("***Error!!! Bad Socket in ReceiveHeader\n", 0);
        return -2;
    }
    if (s->bytesAvailable() == 0)
        return 0;
    if (b->m_Capacity < 8 && !b->Reallocate(8)) {
        QVL_Comm_Error("**Error!!  Unable to allocate more memory for outbuf - and only needed 8 bytes!!!\n", 0);
        return 0;
    }
    int got = Recv(s, b->m_pData, 8, QVL_RecvPeek);
    if (got < 0) {
        if (s->error() == QVL_SocketWouldBlock) {
            QVL_Comm_Error("ReceiveHeader:PEEK: recv would block.\n", 9);
            return 0;
        }
        QVL_Comm_Errorf(0, "***Error!!! ReceiveHeader, error code from recv = %d.\n", int(s->error()));
        return -2;
    }
    // Nothing has been consumed yet: with 5 bytes queued, the next call sees the same 5 plus
    // whatever has come since.
    if (got < 8)
        return 0;
    got = Recv(s, b->m_pData, 8, 0);
    if (got < 0) {
        if (s->error() == QVL_SocketWouldBlock) {
            QVL_Comm_Error("receive_header:recv would block.\n", 9);
            return 0;
        }
        return -2;
    }
    if (got < 8)
        return 0;
    if (QVL_Read32(b->m_pData) != QVL_CommMagic) {
        QVL_Comm_Error("***HACK???  Bad magic in ReceiveHeader !!! Closing connection\n", 1);
        return -2;
    }
    // Read as signed, so 0xFFFFFFFF on the wire becomes -1 and is refused below.
    const int32_t length = int32_t(QVL_Read32(b->m_pData + 4));
    if (length < 0) {
        QVL_Comm_Errorf(0, "Bad length(%d) in ReceiveHeader", length);
        return -1;
    }
    return length;
}

bool SocketApi::IsDataAvailable(QTcpSocket* s)
{
    return s && s->isValid() && s->bytesAvailable() > 0;
}

bool SocketApi::IsReadable(QTcpSocket* s)
{
    // An ended connection counts as readable even when drained, which lets the caller go on to
    // ReceiveHeader and get its -2.
    return s && s->isValid() && (s->bytesAvailable() > 0 || s->state() != QAbstractSocket::ConnectedState);
}

int SocketApi::SetNonblockingSocket(int)
{
    return 1;
}

void SocketApi::SocketError(char* text)
{
    QVL_Comm_Error(text, 0);
}

void SocketApi::ProcessErrcode(QAbstractSocket::SocketError) {}
