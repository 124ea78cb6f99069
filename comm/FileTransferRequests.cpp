// The comm object's side of file transfer: the request commands, the generic handling of the file-transfer
// commands, the default hook bodies, directory listings and file checksums.

#include "FileTransfer.h"

#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_Conn.h"
#include "QVL_Packet.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kToUpstream = 0xFFFFFFFFu;
constexpr uint32_t kToTable = 0xFFFFFFFEu;

// Both 0 and -1 mark a closed file: HandleFileTransferComplete stores 0 and
// HandleFileTransferError stores -1.
bool IsOpen(int fd)
{
    return fd != 0 && fd != -1;
}

// directory + "/" (unless it ends in one) + name; empty when name is not one plain component.
QByteArray PathIn(const char* directory, const char* name)
{
    // Callers test the result with isEmpty, so a null directory and an unacceptable name look the
    // same to them.
    if (!directory || !FileTransfer::IsPlainFileName(name))
        return QByteArray();
    QByteArray path(directory);
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

} // namespace

// ---- default hook bodies ----

int QVL_Comm_Api::HandleNewFileTransfer(_Transfer_File*)
{
    // The default hooks for a new transfer, a piece and a deleted object do nothing and return 1.
    return 1;
}

int QVL_Comm_Api::HandleFileTransferPiece(_Transfer_File*)
{
    return 1;
}

int QVL_Comm_Api::HandleFileTransferDeleteObject(_Transfer_File*)
{
    return 1;
}

// Closes the finished file and marks it closed, so a second call cannot close a descriptor number
// that has since been given to another file.
int QVL_Comm_Api::HandleFileTransferComplete(_Transfer_File* t)
{
    if (t && IsOpen(t->file))
        close(t->file);
    if (t)
        t->file = 0;
    return 1;
}

// By default there is no folder. The request senders then answer with XFER_RESPONSE_NO_DIRECTORY,
// RequestFile returns null, and a listing holds just its closing entry. A derived class has to
// supply a folder before these can work.
const char* QVL_Comm_Api::HandleSetFilePath(bool, uint32_t)
{
    return nullptr;
}

// Closes the local file and then sends the peer a denial through the internal packet. Returns 1
// whether or not the message went out.
int QVL_Comm_Api::HandleFileTransferError(_Transfer_File* t)
{
    if (!t)
        return 1;
    if (IsOpen(t->file)) {
        close(t->file);
        t->file = -1;
    }
    // Tells the peer, so that it ends its half of the same file.
    QVL_Packet* p = m_pInternalPacket;
    // Without the internal packet the peer is not told, but the local file is already closed by
    // now.
    if (!p)
        return 1;
    const uint32_t peer = t->peerId;
    InitPacketTo(p, peer, BT_DIRECT, nullptr, 0);
    QVL_Cmd* cmd = p->NewCommand();
    if (!cmd || !cmd->SetCommandFileTransferDenied(t->remoteName, t->sending != 0))
        QVL_Comm_Errorf(0, "***Error!!! set_command_file_transfer to %x FAILED\n", peer);
    else if (SendPacket(p) > 0)
        QVL_Comm_Errorf(0, "***Error!!! sent file_transfer_error command to 0x%x\n", peer);
    else
        QVL_Comm_Errorf(0, "***Error!!! sending of file_transfer_error command to 0x%x FAILED\n", peer);
    // The directory listing uses this same packet, so it is reset after success and failure alike.
    p->Reset();
    return 1;
}

// Addresses the internal packet that the entries are then added to, so it has to run before the
// first Process_GetDirectoryEntry.
void QVL_Comm_Api::Initialize_GetDirectory(uint32_t, uint32_t to, const char*)
{
    if (m_pInternalPacket)
        InitPacketTo(m_pInternalPacket, to, BT_DIRECT, nullptr, 0);
}

// Called once per file with a name, and a last time with a null name. Named calls only add a
// command to the internal packet; the null name sends it.
void QVL_Comm_Api::Process_GetDirectoryEntry(uint32_t tag, uint32_t to, int number, const char* path, const char* name,
                                             int64_t fileTime)
{
    QVL_Packet* p = m_pInternalPacket;
    if (!p)
        return;
    QVL_Cmd* cmd = p->NewCommand();
    if (!cmd)
        return;
    if (name) {
        const char* base = HandleSetFilePath(true, tag);
        char* description = nullptr;
        if (base) {
            QByteArray full = QByteArray(base) + "/" + name;
            description = HandleGetFileDescription(tag, full.constData());
        }
        cmd->SetCommand_3S2LX(CM_DIRECTORY_ENTRY, path, name, description, tag, uint32_t(number), uint64_t(fileTime));
        // The text came from HandleGetFileDescription, so it goes back through HandleFreeMemory,
        // and only after the command has been built from it.
        if (description)
            HandleFreeMemory(tag, description);
        return;
    }
    // The closing entry carries the count and sends the whole listing as one packet.
    cmd->SetCommand_3S2LX(CM_DIRECTORY_ENTRY, path, nullptr, nullptr, tag, uint32_t(number), 0);
    (void)to;
    SendPacket(p);
    p->Reset();
}

// Lists the files below the base, or below one folder in it, and returns how many were found. Each
// file becomes one entry, followed by a closing entry.
int QVL_Comm_Api::Do_GetDirectory(uint32_t tag, uint32_t to, const char* directory)
{
    Initialize_GetDirectory(tag, to, directory);
    const char* base = HandleSetFilePath(true, tag);
    // The directory to list is one plain component inside the base, or the base itself.
    const bool plain = !directory || !*directory || FileTransfer::IsPlainFileName(directory);
    if (!base || !plain) {
        // A refusal still sends a closing entry with count 0, so the requester gets an answer.
        Process_GetDirectoryEntry(tag, to, 0, nullptr, nullptr, 0);
        return 0;
    }
    QString root = QFile::decodeName(base) + QLatin1Char('/');
    if (directory && *directory)
        root += QFile::decodeName(directory);
    // Paths are reported relative to the base, not to the listed folder. With base "/srv/files"
    // and directory "maps", the file "/srv/files/maps/old/a.txt" is sent as path "maps/old" and
    // name "a.txt".
    const QDir baseDir(QFile::decodeName(base));
    int n = 0;
    // Descends into subfolders but yields only files, hidden ones included. QDirIterator does not
    // sort, so the entry numbers follow no particular order.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The entry's folder, relative to the base.
        const QByteArray path = QFile::encodeName(baseDir.relativeFilePath(info.absolutePath()));
        const QByteArray name = QFile::encodeName(info.fileName());
        Process_GetDirectoryEntry(tag, to, n, path.constData(), name.constData(),
                                  info.lastModified().toSecsSinceEpoch());
        ++n;
    }
    // Entries are numbered from 0, so three files go out as 0, 1 and 2, and this closing entry
    // carries 3.
    Process_GetDirectoryEntry(tag, to, n, nullptr, nullptr, 0);
    return n;
}

uint32_t QVL_Comm_Api::GetFileChecksum(const char* path, uint32_t* size)
{
    return FileTransfer::FileChecksum(path, size);
}

// ---- request senders ----

namespace
{

// Destination rule of the request senders: 0xFFFFFFFF the upstream server, 0xFFFFFFFE the table named
// by the tag, anything else a player or server id.
void Destination(uint32_t to, uint32_t tag, uint32_t upstream, uint32_t* id, uint8_t* broadcast)
{
    if (to == kToUpstream) {
        *id = upstream;
        *broadcast = BT_DIRECT;
    } else if (to == kToTable) {
        *id = tag;
        *broadcast = BT_TABLE;
    } else {
        *id = to;
        *broadcast = BT_DIRECT;
    }
}

} // namespace

// Starts the sending half of a transfer; the true passed to InitializeNewFileTransfer marks the
// direction, where RequestFile passes false. Returns null when there is no engine or no name.
_Transfer_File* QVL_Comm_Api::StartSendingFile(uint32_t peer, uint32_t tag, char* name, char* text1, char* text2,
                                               QVL_Conn* conn)
{
    if (!m_pFileTransfer) {
        QVL_Comm_Error("***Error!!! StartSendingFile: File Transfer Capability not initialized.\n", 0);
        return nullptr;
    }
    if (!name || !*name) {
        QVL_Comm_Error("***Error!!! StartSendingFile: can't send a file without its name\n", 0);
        return nullptr;
    }
    return m_pFileTransfer->InitializeNewFileTransfer(peer, name, true, 0, tag, text1, text2, conn);
}

// Offers a file and starts no transfer. A receiver that accepts calls RequestFile, whose
// CM_SEND_FILE_TO_ME comes back here and leads to StartSendingFile. Returns the result of
// SendPacket, or 0 when nothing was sent.
int QVL_Comm_Api::Snd_AskToSendFileTo(uint32_t tag, uint32_t to, const char* name, char* description, int64_t size,
                                      uint32_t value)
{
    // Without a folder for this tag, a refusal goes to the same destination instead of the offer.
    if (!HandleSetFilePath(false, tag))
        return Snd_TransferResponse(tag, to, XFER_RESPONSE_NO_DIRECTORY, 0, name);
    if (to == m_MyId || !m_pOutPacket)
        return 0;
    uint32_t id;
    uint8_t broadcast;
    Destination(to, tag, m_UpstreamId, &id, &broadcast);
    InitPacketTo(m_pOutPacket, id, broadcast, nullptr, 0);
    // Our own id travels inside the command, because the receiver sends its request to that id.
    m_pOutPacket->NewCommand()->SetCommand_2S3LX(CM_ASK_TO_SEND_FILE_TO, name, description, tag, m_MyId, value,
                                                 uint64_t(size));
    int sent = SendPacket(m_pOutPacket);
    m_pOutPacket->Reset();
    return sent;
}

// Asks a peer for a file and creates the receiving half of the transfer. Without localName it
// sends the short CM_SEND_FILE; with one it sends CM_SEND_FILE_TO_ME, which also carries the tag,
// text and value. Returns null if the request could not be made or sent.
_Transfer_File* QVL_Comm_Api::RequestFile(uint32_t from, const char* name, char* localName, uint32_t tag, char* text,
                                          uint32_t value, QVL_Conn* conn)
{
    if (!m_pFileTransfer) {
        QVL_Comm_Error("***Error!!! RequestFile: File Transfer Capability not initialized.\n", 0);
        return nullptr;
    }
    if (!name || !*name) {
        QVL_Comm_Error("***Error!!! RequestFile: can't request a file without its name\n", 0);
        return nullptr;
    }
    if (!conn)
        conn = FindConn(from);
    const char* dir = HandleSetFilePath(false, tag);
    if (!dir) {
        QVL_Comm_Error("***Error!!! RequestFile: can't request a file - no file path specified\n", 0);
        return nullptr;
    }
    // Size of the copy already in the folder, or 0 if there is none. Only the short command
    // carries it.
    uint64_t have = 0;
    const QByteArray local = PathIn(dir, localName ? localName : name);
    struct stat st;
    if (!local.isEmpty() && stat(local.constData(), &st) == 0)
        have = uint64_t(st.st_size);

    if (!m_pOutPacket)
        return nullptr;
    InitPacketTo(m_pOutPacket, from, BT_DIRECT, nullptr, 0);
    QVL_Cmd* cmd = m_pOutPacket->NewCommand();
    if (!localName) {
        if (!cmd || !cmd->SetCommand_SX(CM_SEND_FILE, name, have)) {
            QVL_Comm_Error("***Error!!! RequestFile : SetCommandSendFile failed\n", 0);
            m_pOutPacket->Reset();
            return nullptr;
        }
    } else if (!cmd || !cmd->SetCommand_3S3L(CM_SEND_FILE_TO_ME, name, localName, text, tag, m_MyId, value)) {
        QVL_Comm_Error("***Error!!! RequestFile : SetCommandSendFileToMe failed\n", 0);
        m_pOutPacket->Reset();
        return nullptr;
    }
    int sent = SendPacket(m_pOutPacket);
    // The shared outgoing packet is reset before the result is examined, so a failed send leaves
    // nothing behind in it.
    m_pOutPacket->Reset();
    // The transfer is created only after this check, so a failed send leaves no receiving half
    // waiting for data.
    if (sent < 0) {
        QVL_Comm_Errorf(0, "***Error!!! RequestFile:Can not send the packet to request the file %s from %d", name,
                        int(from));
        return nullptr;
    }
    return m_pFileTransfer->InitializeNewFileTransfer(from, name, false, 0, tag, localName, text, conn);
}

// Reports a refused or impossible request. code gives the reason and kind the request concerned: 0
// from Snd_AskToSendFileTo, 1 from Snd_RequestFileFrom and for a declined offer, 2 for a deletion.
int QVL_Comm_Api::Snd_TransferResponse(uint32_t tag, uint32_t to, uint32_t code, uint32_t kind, const char* name)
{
    // A destination of 0 sends nothing and returns 0.
    if (to == 0 || !m_pOutPacket)
        return 0;
    uint32_t id;
    uint8_t broadcast;
    Destination(to, tag, m_UpstreamId, &id, &broadcast);
    InitPacketTo(m_pOutPacket, id, broadcast, nullptr, 0);
    m_pOutPacket->NewCommand()->SetCommand_S3L(CM_TRANSFER_RESPONSE, name, tag, code, kind);
    int sent = SendPacket(m_pOutPacket);
    m_pOutPacket->Reset();
    return sent;
}

// Asks a peer to offer a file. The peer answers CM_REQUEST_FILE_FROM with CM_ASK_TO_SEND_FILE_TO,
// and handling that offer here calls RequestFile, so the data flows only after a full round of
// messages.
int QVL_Comm_Api::Snd_RequestFileFrom(uint32_t tag, uint32_t to, const char* name, uint32_t value)
{
    if (!HandleSetFilePath(false, tag))
        return Snd_TransferResponse(tag, to, XFER_RESPONSE_NO_DIRECTORY, 1, name);
    if (!m_pOutPacket)
        return 0;
    // Only the upstream value is translated here, and the packet always goes out as BT_DIRECT.
    InitPacketTo(m_pOutPacket, to == kToUpstream ? m_UpstreamId : to, BT_DIRECT, nullptr, 0);
    m_pOutPacket->NewCommand()->SetCommand_S3L(CM_REQUEST_FILE_FROM, name, tag, m_MyId, value);
    int sent = SendPacket(m_pOutPacket);
    m_pOutPacket->Reset();
    return sent;
}

// ---- generic handling of the file-transfer commands ----

bool QVL_Comm_Api::HandleFileTransferCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    // False tells the caller that the command is not a file-transfer command; true means it was
    // dealt with, even if it was ignored or malformed.
    if (!packet || !cmd)
        return false;
    const uint16_t id = cmd->m_CmdId;
    // Apart from the two ids named, the commands are recognised as one inclusive range. An id
    // within it that has no case below still counts as handled, so a new command needs both an id
    // in the range and a case.
    if (id != CM_SEND_FILE && id != CM_RECEIVE_FILE_PIECE && (id < CM_REQUEST_FILE_FROM || id > CM_DELETE_FILE_FROM))
        return false;
    const uint32_t from = packet->m_FromId;
    // Our own packet has come back to us; it is swallowed so that we do not answer ourselves.
    if (from == m_MyId)
        return true;
    // An instance whose id carries the server bit acts only on packets addressed to it. Others are
    // reported as handled but have no effect.
    if ((m_MyId & QVL_ServerIdBit) && packet->m_ToId != m_MyId)
        return true;

    switch (id) {
    case CM_RECEIVE_FILE_PIECE: {
        QVL_Comm_Errorf(9, "Received file data from %d\n", int(from));
        int result = m_pFileTransfer ? m_pFileTransfer->XFer_ReceiveFile(packet, cmd) : -1;
        // Only 0 withholds the acknowledgement. Other results are acknowledged, including the -1
        // used when there is no engine.
        if (result == 0) {
            QVL_Comm_Errorf(0, "**Error!! Invalid filename in received file data from %d(%x)\n", int(from), from);
            break;
        }
        SendGeneralAck(from);
        break;
    }
    case CM_SEND_FILE:
    case CM_SEND_FILE_TO_ME: {
        char* name = nullptr;
        char* localName = nullptr;
        char* text = nullptr;
        uint32_t tag = 0;
        // The short command names no requester, so the packet's sender stands in. The long command
        // overwrites this with the id it carries.
        uint32_t requester = from;
        uint32_t value = 0;
        bool read;
        // The local size that RequestFile puts into CM_SEND_FILE is not read here.
        if (id == CM_SEND_FILE)
            read = cmd->GetCommand_SX(CM_SEND_FILE, &name, nullptr);
        else
            read = cmd->GetCommand_3S3L(CM_SEND_FILE_TO_ME, &name, &localName, &text, &tag, &requester, &value);
        if (!read) {
            QVL_Comm_Errorf(0,
                            id == CM_SEND_FILE ? "*** Error: Received request to send file data from %d\n"
                                               : "*** Error: Received request to send file data to me from %d\n",
                            int(from));
            break;
        }
        QVL_Comm_Errorf(0, "Info: Request to send file %s to %s (0x%x)\n", name ? name : "",
                        conn && conn->m_pPlayerName ? conn->m_pPlayerName : "", from);
        // The short form starts with tag 0 and no texts, matching what its command carries.
        if (id == CM_SEND_FILE)
            StartSendingFile(from, 0, name, nullptr, nullptr, conn);
        else
            StartSendingFile(requester, tag, name, localName, text, conn);
        break;
    }
    case CM_REQUEST_FILE_FROM: {
        char* name = nullptr;
        uint32_t tag = 0, requester = 0, value = 0;
        if (!cmd->GetCommand_S3L(CM_REQUEST_FILE_FROM, &name, &tag, &requester, &value))
            break;
        // PathIn gives an empty path when there is no folder or the name is not one plain
        // component.
        const QByteArray path = PathIn(HandleSetFilePath(true, tag), name);
        struct stat st;
        // Only an existing regular file is offered. In the other cases the request ends here and
        // no response is sent.
        if (path.isEmpty() || stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            break;
        char* description = HandleGetFileDescription(tag, path.constData());
        Snd_AskToSendFileTo(tag, requester, name, description, int64_t(st.st_size), value);
        // Released only after the offer has been built and sent, since the command is made from
        // this text.
        if (description)
            HandleFreeMemory(tag, description);
        break;
    }
    case CM_ASK_TO_SEND_FILE_TO: {
        char* name = nullptr;
        char* description = nullptr;
        uint32_t tag = 0, sender = 0, value = 0;
        uint64_t size = 0;
        if (!cmd->GetCommand_2S3LX(CM_ASK_TO_SEND_FILE_TO, &name, &description, &tag, &sender, &value, &size))
            break;
        // The hook decides whether to accept the offer: a local name accepts it, and null sends
        // XFER_RESPONSE_NO_LOCAL_NAME back to the sender.
        const char* local = HandleGetLocalFilename(tag, name, description, int64_t(size), sender);
        if (!local) {
            Snd_TransferResponse(tag, sender, XFER_RESPONSE_NO_LOCAL_NAME, 1, name);
            break;
        }
        // Passing a local name selects the long request, so the tag and value of the offer return
        // to the sender.
        RequestFile(sender, name, const_cast<char*>(local), tag, description, value, conn);
        // The name is released right after the request, so a transfer that still needs it must
        // hold its own copy.
        HandleFreeMemory(tag, const_cast<char*>(local));
        break;
    }
    case CM_DELETE_FILE_FROM: {
        char* name = nullptr;
        uint32_t tag = 0, requester = 0;
        if (!cmd->GetCommand_S2L(CM_DELETE_FILE_FROM, &name, &tag, &requester))
            break;
        // Only the upstream server may have a file deleted; anyone else is refused like a missing folder.
        if (!conn || !conn->m_Upstream || from != m_UpstreamId) {
            Snd_TransferResponse(tag, requester, XFER_RESPONSE_NO_DIRECTORY, 2, name);
            break;
        }
        // Reached only when the command arrived on the upstream connection and also carries the
        // upstream server's id; either one alone is refused.
        Do_DeleteFileFrom(tag, requester, name);
        break;
    }
    default:
        break;
    }
    return true;
}
