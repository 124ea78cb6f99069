// The transfer engine: the table of transfers, one piece per sending transfer and poll, received pieces
// into a temporary file, and the endings (denial, disconnect, reconnect). The file side (names, pieces,
// swap) is in FileTransferFiles.cpp.

#include "FileTransfer.h"
#include "QVL_CommHelpers.h"

#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Comm_Api.h"
#include "QVL_Conn.h"
#include "QVL_Packet.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using QVL_Helpers::copyText;
using QVL_Helpers::msSince;

// Records are zero-filled at creation, so 0 in the file field means no file was opened yet, and -1
// is what a failed open or a finished close leaves. Both count as none.
bool IsOpen(int fd)
{
    return fd != 0 && fd != -1;
}

// Joins directory and name; false when the path would pass 259 characters.
bool JoinPath(char* out, const char* directory, const char* name)
{
    // snprintf returns the length it needed, so a directory of 250 characters and a name of 10
    // give 260 and are refused: only 259 fit before the terminator. The buffer must hold
    // XFER_NAME_SIZE bytes.
    int n = snprintf(out, XFER_NAME_SIZE, "%s%s", directory, name);
    return n >= 0 && n < int(XFER_NAME_SIZE);
}

// Always terminates dst, which must hold XFER_NAME_SIZE bytes. A longer source is cut to its first
// 259 characters and reported as false; a caller that ignores the result goes on with the cut
// name.
bool CopyName(char* dst, const char* src)
{
    size_t n = strlen(src);
    if (n >= XFER_NAME_SIZE) {
        memcpy(dst, src, XFER_NAME_SIZE - 1);
        dst[XFER_NAME_SIZE - 1] = 0;
        return false;
    }
    memcpy(dst, src, n + 1);
    return true;
}

const char* PeerName(const QVL_Conn* conn)
{
    return conn && conn->m_pPlayerName ? conn->m_pPlayerName : "";
}

} // namespace

FileTransfer::FileTransfer(QVL_Comm_Api* owner) : m_NumTransfers(0), m_pTransfers(nullptr), m_pOwner(owner) {}

FileTransfer::~FileTransfer()
{
    // Deleting from the end means no record has to move into a freed slot. Each removal still runs
    // the delete hook and finishes a pending swap.
    while (m_NumTransfers > 0)
        XFer_DeleteFileTransferObject(uint16_t(m_NumTransfers - 1));
    free(m_pTransfers);
}

// Compares addresses and never reads through t, so it can be asked about a record that a hook may
// already have freed. 0xFFFF means not found and can't be a real index, because the table stops at
// 0xFFFE records.
uint16_t FileTransfer::IndexOf(const _Transfer_File* t) const
{
    for (uint16_t i = 0; i < m_NumTransfers; ++i)
        if (m_pTransfers[i] == t)
            return i;
    return 0xFFFF;
}

int64_t FileTransfer::OwnId() const
{
    // The cast makes an id with the top bit set negative, for example 0x80000001 becomes
    // -2147483647. Callers take 0 and above as a client and below 0 as a server; without an owner
    // the answer is 0, a client.
    return m_pOwner ? int32_t(m_pOwner->GetMyId()) : 0;
}

// The error ending of a record: the error hook, then its removal. The hook may call back into the comm
// object, so the record is found again by address before it goes.
int FileTransfer::Fail(uint16_t index)
{
    // An index outside the table gives null, which End ignores, so callers may pass the 0xFFFF of
    // a failed IndexOf and still get -1.
    End(GetTransfer(index), true);
    return -1;
}

void FileTransfer::End(_Transfer_File* t, bool failed)
{
    if (!t || t->ending)
        return;
    // Set before the hook runs: if the hook closes the connection, the disconnect handling skips
    // this record and a nested End returns at once, so the hooks run once per record.
    t->ending = 1;
    if (m_pOwner) {
        if (failed)
            m_pOwner->HandleFileTransferError(t);
        else
            m_pOwner->HandleFileTransferComplete(t);
    }
    uint16_t at = IndexOf(t);
    if (at != 0xFFFF)
        XFer_DeleteFileTransferObject(at);
}

// Adds a record, fills it and opens its file. Once the record is in the table, a failed check ends
// it through Fail, so the error hook hears of it. The result is null when the start failed or when
// the record is no longer in the table at the end.
_Transfer_File* FileTransfer::InitializeNewFileTransfer(uint32_t peer, const char* name, bool sending,
                                                        uint64_t fileTime, uint32_t tag, char* text1, char* text2,
                                                        QVL_Conn* conn)
{
    if (m_NumTransfers == 0xFFFE) {
        QVL_Comm_Error("*****ERROR!!! InitializeNewFileTransfer: malloc failure. not sending\n", 0);
        return nullptr;
    }
    // The result goes into its own variable because a failed realloc leaves the old table valid,
    // and m_pTransfers must keep pointing to it. With no table yet, realloc acts as malloc.
    auto** table =
        static_cast<_Transfer_File**>(realloc(m_pTransfers, sizeof(_Transfer_File*) * (m_NumTransfers + 1u)));
    if (!table) {
        QVL_Comm_Error("*****ERROR!!! InitializeNewFileTransfer: malloc failure. not sending\n", 0);
        return nullptr;
    }
    m_pTransfers = table;
    auto* t = static_cast<_Transfer_File*>(calloc(1, sizeof(_Transfer_File)));
    if (!t) {
        QVL_Comm_Errorf(0, "*****ERROR!!! InitializeNewFileTransfer: malloc fail. not sending file %s\n",
                        name ? name : "");
        return nullptr;
    }
    // Counted only now, so a failed calloc above leaves just a spare slot that the next start
    // reuses.
    m_pTransfers[m_NumTransfers++] = t;
    const uint16_t index = uint16_t(m_NumTransfers - 1);

    t->peerId = peer;
    t->tag = tag;
    t->sending = sending ? 1 : 0;
    t->fileTime = fileTime;
    t->text1 = copyText(text1);
    t->text2 = copyText(text2);
    t->flags = 0;

    if (!name || !*name) {
        QVL_Comm_Errorf(0, "*****ERROR!!! InitializeNewFileTransfer: No Public Name. not sending file %s\n",
                        name ? name : "");
        Fail(index);
        return nullptr;
    }
    CopyName(t->remoteName, name);

    const char* dir = m_pOwner ? m_pOwner->HandleSetFilePath(sending, tag) : nullptr;
    if (!dir) {
        QVL_Comm_Error("*****ERROR!!! InitializeNewFileTransfer: can't request a file - no file path specified\n", 0);
        Fail(index);
        return nullptr;
    }
    // A directory that does not fit, with its "/", fails like a file that cannot be opened.
    bool dirFits = CopyName(t->directory, dir);
    // Later paths are plain joins of directory and name, so the slash has to be there. "/data/in"
    // becomes "/data/in/". A directory without a slash may have up to 258 characters; at 259 there
    // is no room for it.
    size_t dl = strlen(t->directory);
    if (dl == 0 || t->directory[dl - 1] != '/') {
        if (dl + 1 < XFER_NAME_SIZE) {
            t->directory[dl] = '/';
            t->directory[dl + 1] = 0;
        } else {
            dirFits = false;
        }
    }
    // The sender reads the file under its public name. A receiver saves under text1 when one was
    // given, while remoteName stays the key that arriving pieces are matched by.
    CopyName(t->localName, (sending || !t->text1) ? t->remoteName : t->text1);

    // The connection is checked before anything is opened, so a piece nobody asked for (no connection
    // here) never creates a file.
    if (!conn) {
        if (sending)
            QVL_Comm_Errorf(0, "***ERROR!!! Can not find connect to %d, Can not send file %s\n", int(peer), name);
        else
            QVL_Comm_Errorf(0,
                            "***ERROR!!! Can not find connect connection for %d who just sent us a file. "
                            "Not saving\n",
                            int(peer));
        Fail(index);
        return nullptr;
    }
    if (!dirFits || XFer_OpenFile(index) < 0) {
        QVL_Comm_Errorf(0, "*****ERROR!!! InitializeNewFileTransfer: Unable to Open File. not sending file %s\n", name);
        Fail(index);
        return nullptr;
    }
    // Set only after the file is open, so a record that fails earlier reaches its error hook with
    // a null connection.
    t->conn = conn;
    if (m_pOwner)
        m_pOwner->HandleNewFileTransfer(t);
    QVL_Comm_Errorf(0, "Starting File Transfer: %s %s: %s (0x%x)\n", t->localName, sending ? "to" : "from",
                    PeerName(conn), conn->m_PlayerId);
    return IndexOf(t) != 0xFFFF ? t : nullptr;
}

int FileTransfer::XFer_OpenFile(int index)
{
    _Transfer_File* t = GetTransfer(uint16_t(index));
    // The sign needs its own test because the cast wraps: -65535 would become index 1 and pick a
    // real record.
    if (!t || index < 0)
        return -1;
    const char* component = t->localName[0] ? t->localName : t->remoteName;
    char path[XFER_NAME_SIZE];
    // Names come from peers: one plain component inside the directory the hook gave, nothing else.
    if (!IsPlainFileName(component) || !JoinPath(path, t->directory, component)) {
        QVL_Comm_Errorf(0, "***ERROR! Opening the receiving file %s\n", component);
        return -1;
    }

    if (t->sending) {
        struct stat st;
        if (stat(path, &st) != 0) {
            QVL_Comm_Errorf(0, "***ERROR!!! Can not stat file %s\n", path);
            QVL_Comm_Errorf(0, "stat: %s\n", strerror(errno));
            return -1;
        }
        // Sizes travel in 32 bits, so a file above 4294967295 bytes is refused, as are empty files
        // and anything that is not a regular file.
        if (!S_ISREG(st.st_mode) || st.st_size < 1 || uint64_t(st.st_size) > 0xFFFFFFFFull) {
            fprintf(stderr, "wrong file size\n");
            return -1;
        }
        t->fileSize = uint32_t(st.st_size);
        t->rawBytesDone = 0;
        t->readPosition = 0;
        // First guess at how many raw bytes to read: the whole file if it is small, else 32568. A
        // file of 100000 bytes starts with 32568, one of 500 bytes with 500.
        t->rawLength = std::min<uint64_t>(t->fileSize, XFER_PIECE_MAX);
        t->file = open(path, O_RDONLY | O_CLOEXEC);
        t->fileTime = uint64_t(st.st_mtime);
    } else {
        GetTempFilename(t->localName, t->tempName, t->directory);
        if (!t->tempName[0]) {
            QVL_Comm_Errorf(0,
                            "***Warning!!!: XFer_OpenFile:can not get a temporary filename to save the file. "
                            "Overwriting the actual file %s\n",
                            t->localName);
            CopyName(t->tempName, t->localName);
        }
        // On a server the final name is created too if it is missing. There is no O_TRUNC, so a
        // file already there keeps its content, and a failure here does not stop the transfer.
        if (OwnId() < 0) {
            int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                close(fd);
        }
        char temp[XFER_NAME_SIZE];
        if (JoinPath(temp, t->directory, t->tempName))
            t->file = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        else
            t->file = -1;
    }
    // A failed open in either branch above is caught here. An up-to-date copy needs no open file,
    // since no data will move.
    if (IsOpen(t->file) || (t->flags & XFER_FLAG_UP_TO_DATE))
        return 1;
    QVL_Comm_Errorf(0, "***ERROR! Opening the receiving file %s\n", path);
    return -1;
}

int FileTransfer::XFer_ReadFileData(uint16_t index)
{
    _Transfer_File* t = GetTransfer(index);
    if (!m_pTransfers || !t) {
        QVL_Comm_Error("***ERROR!!! Transfer_File structure not initialized. Call XFer_SendFiles() first\n", 0);
        return -1;
    }
    int64_t n = ReadPiece(t);
    return n < 0 ? -1 : int(n);
}

// One pass over the table, at most one piece per sending record. Removing a record moves the last
// one into its slot, so the index advances only when the record at i stays; otherwise the moved
// record would miss its turn.
void FileTransfer::XFer_SendFiles()
{
    ContinueSwaps();
    if (fpQVL_PacketLogfile)
        fprintf(fpQVL_PacketLogfile, "Sending %d files.\n", int(m_NumTransfers));
    uint16_t i = 0;
    while (i < m_NumTransfers) {
        _Transfer_File* t = m_pTransfers[i];
        QVL_Conn* conn = t->conn;
        // A connection with packets still queued gets no new piece. When two files go to one peer
        // and the first piece has to queue, the second file waits for a later pass.
        if (!t->sending || !conn || conn->m_pOutQueue || !m_pOwner) {
            ++i;
            continue;
        }
        t->savedActivityTime = uint64_t(conn->m_ActivityTime);
        conn->m_ActivityTime -= 1;
        QVL_Comm_Errorf(9, "XFer_SendFiles: Sending file to player 0x%x, Now at %d of %d.\n", conn->m_PlayerId,
                        int(t->readPosition), int(t->fileSize));
        if (fpQVL_PacketLogfile)
            fprintf(fpQVL_PacketLogfile, "Sending data to: 0x%x on slot %d - sent %d of %d bytes - ", t->peerId,
                    int(conn->m_SlotIndex), int(t->readPosition), int(t->fileSize));

        // 0 is not a failure: it is the empty piece for an up-to-date copy, and it still has to be
        // sent so that the receiver can end its side.
        int got = XFer_ReadFileData(i);
        if (got < 0) {
            Fail(i);
            continue;
        }
        if (fpQVL_PacketLogfile)
            fprintf(fpQVL_PacketLogfile, "%d bytes read - sending - ", got);
        m_pOwner->HandleFileTransferPiece(t);
        if (IndexOf(t) != i) {
            continue; // the hook ended the transfer
        }

        QVL_Packet* p = m_pOwner->m_pInternalPacket;
        m_pOwner->InitPacketTo(p, t->peerId, BT_DIRECT, nullptr, 0);
        QVL_Cmd* cmd = p->NewCommand();
        if (!cmd || !cmd->SetCommandReceiveFilePiece(t)) {
            p->Reset();
            QVL_Comm_Error("***ERROR!!!  SetCommandReceiveFilePiece error\n", 0);
            Fail(i);
            continue;
        }
        // 0 also means queued behind other packets; the connection delivers queued pieces in order (and
        // after a reconnection), so only a failed send holds the transfer back for a pass.
        int sent = m_pOwner->SendPacket(p);
        p->Reset();
        if (IndexOf(t) != i)
            continue; // a failed send closed the connection, which ended the transfer
        if (sent < 0) {
            ++i;
            continue;
        }
        if (fpQVL_PacketLogfile)
            fprintf(fpQVL_PacketLogfile, "sent - \n --- File Data Sent -- \n ");
        // An up-to-date transfer ends after its single empty piece, although rawBytesDone has not
        // reached the file size.
        if (t->rawBytesDone >= t->fileSize || (t->flags & XFER_FLAG_UP_TO_DATE)) {
            if (t->flags & XFER_FLAG_UP_TO_DATE)
                QVL_Comm_Errorf(0, "Did not send file %s to player %d because theirs is up to date.\n", t->localName,
                                int(t->peerId));
            else
                QVL_Comm_Errorf(0, "Sent file %s to player (0x%x)\n", t->localName, t->peerId);
            End(t, false);
            continue;
        }
        // The next piece aims at what is left, up to the maximum: with 80000 of 100000 bytes done
        // it is 20000. The subtraction can't wrap, because a finished file ended above.
        t->rawLength = std::min<uint64_t>(t->fileSize - t->rawBytesDone, XFER_PIECE_MAX);
        ++i;
    }
}

// Returns 0 for a command without a usable name, -1 when the piece has no matching transfer or is
// refused, and 1 once it has been passed to XFer_SaveFile, whose own result is not reported.
int FileTransfer::XFer_ReceiveFile(QVL_Packet* packet, QVL_Cmd* cmd)
{
    if (!packet || !cmd || cmd->GetNumBuffers() < 1)
        return 0;
    const char* name = cmd->GetBufferData(0);
    if (!name || cmd->GetBufferSize(0) == 0 || !*name)
        return 0;
    const uint32_t sender = packet->m_FromId;

    _Transfer_File* t = nullptr;
    for (uint16_t i = 0; i < m_NumTransfers; ++i) {
        _Transfer_File* r = m_pTransfers[i];
        if (!r->remoteName[0])
            break;
        // A record waiting for its swap already has all its data, so it takes no further pieces
        // even if the name and peer match.
        if (!r->sending && !r->swap && r->peerId == sender && strcmp(r->remoteName, name) == 0) {
            t = r;
            break;
        }
    }
    if (!t) {
        // Nobody asked for this file: the start fails for want of a connection, and tells the sender.
        InitializeNewFileTransfer(sender, name, false, 0, 0, nullptr, nullptr, nullptr);
        return -1;
    }

    // Taken before the command is decoded into the same record, which overwrites these fields. On
    // the first piece both are 0, so any announced size is accepted; later pieces must repeat it.
    const bool sizeKnown = t->fileSize != 0 || t->rawBytesDone != 0;
    const uint32_t sizeBefore = t->fileSize;
    const uint32_t doneBefore = t->rawBytesDone;
    if (!cmd->GetCommandReceiveFilePiece(t)) {
        QVL_Comm_Errorf(0, "***ERROR!!!  GetCommandReceiveFilePiece from %d(%x) failed\n", int(sender), sender);
        Fail(IndexOf(t));
        return -1;
    }
    // The announced lengths must agree with what came before: the piece continues the file exactly and
    // never claims more than the file has left (nor more than any honest piece can hold).
    if (!(t->flags & XFER_FLAG_UP_TO_DATE)) {
        // With 30000 of 100000 bytes done, a piece of 40000 must announce position 70000.
        // doneBefore is compared with the size first, so that the subtraction after it can't wrap.
        const bool ok = (!sizeKnown || t->fileSize == sizeBefore) && doneBefore <= t->fileSize &&
                        t->rawLength <= uint64_t(t->fileSize - doneBefore) && t->rawLength <= XFER_MAX_RAW_PIECE &&
                        uint64_t(t->readPosition) == uint64_t(doneBefore) + t->rawLength;
        if (!ok) {
            QVL_Comm_Errorf(0, "***ERROR!!! Bad file piece for %s from %d(%x)\n", t->remoteName, int(sender), sender);
            Fail(IndexOf(t));
            return -1;
        }
    }
    t->rawBytesDone = uint32_t(doneBefore + t->rawLength);
    // The compressed bytes belong to the received command, so deleting the record must not free
    // them.
    t->ownsCompressed = 0;
    t->sending = 0;
    t->peerId = sender;
    XFer_SaveFile(IndexOf(t));
    return 1;
}

int FileTransfer::XFer_SaveFile(uint16_t index)
{
    _Transfer_File* t = GetTransfer(index);
    if (!t)
        return -1;
    if (!IsOpen(t->file)) {
        QVL_Comm_Errorf(0, "file open: %s\n", strerror(errno));
        QVL_Comm_Errorf(0, "***ERROR!!!  Can not open file %s. Does the file exist? Do you have permissions??\n",
                        t->remoteName);
        return Fail(index);
    }
    if (t->flags & XFER_FLAG_UP_TO_DATE) {
        End(t, false);
        return 1;
    }
    if (InflatePiece(t) != 0) {
        QVL_Comm_Errorf(0, "***ERROR!!! Bad file piece for %s from %d(%x)\n", t->remoteName, int(t->peerId), t->peerId);
        return Fail(index);
    }
    if (m_pOwner)
        m_pOwner->HandleFileTransferPiece(t);
    // The hook may have ended this transfer or another one, which can move this record. With three
    // records and ours at 2, ending number 0 puts ours at 0.
    index = IndexOf(t);
    if (index == 0xFFFF)
        return 1;

    // The checks on receipt tie readPosition to the bytes done, so equality means the last piece
    // has been written. The file is closed before any rename, and -1 keeps the removal from
    // closing it again.
    if (t->readPosition == t->fileSize) {
        if (close(t->file) != 0)
            QVL_Comm_Error("***ERROR!!!  Error closing file in XFer_SaveFile\n", 0);
        t->file = -1;
        char first[XFER_NAME_SIZE];
        char second[XFER_NAME_SIZE];
        if (!JoinPath(first, t->directory, t->localName) || !JoinPath(second, t->directory, t->tempName))
            return Fail(index);
        // The swap's waits are steps of later polls: the record stays until its swap is over.
        t->swap = new FileSwap;
        // first is the real name and second the temporary one with the new content. A swap that
        // did not start is deleted before Fail, because removing the record would otherwise step
        // it.
        if (!t->swap->Start(first, second, OwnId() >= 0)) {
            delete t->swap;
            t->swap = nullptr;
            return Fail(index);
        }
        return StepSwap(t);
    }
    return 1;
}

int FileTransfer::StepSwap(_Transfer_File* t)
{
    int waitMs = 0;
    const int result = t->swap->Step(&waitMs);
    if (result == FileSwap::Waiting) {
        t->swapSince = GetQVL_CommTime();
        t->swapWaitMs = waitMs;
        return 1;
    }
    // Access and modification time both get the sender's file time. This must happen before the
    // swap is deleted, since the path of the finished file is taken from it.
    struct timespec times[2];
    times[0].tv_sec = time_t(t->fileTime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (result == FileSwap::Done)
        utimensat(AT_FDCWD, t->swap->first, times, 0);
    // Cleared before the ending below, so that the removal finds no swap and does not run its
    // steps a second time.
    delete t->swap;
    t->swap = nullptr;
    if (result != FileSwap::Done)
        return Fail(IndexOf(t));
    QVL_Comm_Errorf(0, "Received file %s and saved it\n", t->remoteName);
    End(t, false);
    return 1;
}

// Pending swaps advance only in XFer_SendFiles, so polling has to go on while this is true, even
// when nothing is being sent.
bool FileTransfer::HasPendingSwap() const
{
    for (uint16_t i = 0; i < m_NumTransfers; ++i)
        if (m_pTransfers[i]->swap)
            return true;
    return false;
}

void FileTransfer::ContinueSwaps()
{
    uint16_t i = 0;
    while (i < m_NumTransfers) {
        _Transfer_File* t = m_pTransfers[i];
        if (t->swap && msSince(t->swapSince) >= t->swapWaitMs) {
            StepSwap(t);
            if (IndexOf(t) != i)
                continue; // ended: another record took its place
        }
        ++i;
    }
}

int FileTransfer::SwapFilenames(char* first, char* second)
{
    return SwapFiles(first, second, OwnId() >= 0);
}

void FileTransfer::XFer_FileTransferDenied(uint32_t peer, char* name, bool sending)
{
    if (!name)
        return;
    uint16_t i = 0;
    while (i < m_NumTransfers) {
        _Transfer_File* t = m_pTransfers[i];
        if (!t->remoteName[0])
            break;
        // Records already ending must be skipped: Fail would do nothing for them, the index would
        // stay the same and the loop would never finish. The direction counts too, as the same
        // name may be travelling both ways.
        if (!t->ending && !t->swap && bool(t->sending) == sending && t->peerId == peer &&
            strcmp(t->remoteName, name) == 0) {
            Fail(i);
            continue;
        }
        ++i;
    }
}

void FileTransfer::XFer_CheckFileTransferDisconnects(uint32_t peer, QVL_Conn* conn)
{
    // Every transfer with that peer on that connection ends, not only the first.
    uint16_t i = 0;
    while (i < m_NumTransfers) {
        _Transfer_File* t = m_pTransfers[i];
        // A received file waiting for its swap needs the connection no more.
        if (!t->ending && !t->swap && t->peerId == peer && t->conn == conn) {
            Fail(i);
            continue;
        }
        ++i;
    }
}

// Repoints every record of the old connection, sending or receiving. File positions stay as they
// are, so the transfers carry on from where they stood.
void FileTransfer::XFer_NowReconnected(QVL_Conn* newConn, QVL_Conn* oldConn)
{
    for (uint16_t i = 0; i < m_NumTransfers; ++i)
        if (m_pTransfers[i]->conn == oldConn)
            m_pTransfers[i]->conn = newConn;
}

void FileTransfer::XFer_DeleteFileTransferObject(uint16_t index)
{
    _Transfer_File* t = GetTransfer(index);
    if (!t)
        return;
    // The hook runs first, while the strings, buffers and file are still intact. It may delete the
    // record itself, hence the new search by address afterwards.
    if (m_pOwner)
        m_pOwner->HandleFileTransferDeleteObject(t);
    index = IndexOf(t);
    if (index == 0xFFFF)
        return;
    if (t->swap) {
        // Removed before its swap is over (the comm object goes): the renames finish now, without
        // their waits, so that neither file is left under the holding name.
        int waitMs = 0;
        while (t->swap->Step(&waitMs) == FileSwap::Waiting) {
        }
        delete t->swap;
        t->swap = nullptr;
    }
    if (IsOpen(t->file) && close(t->file) != 0)
        QVL_Comm_Error("***ERROR!!!  Error closing file in XFer_DeleteFileTransferObject\n", 0);
    t->file = 0;
    free(t->raw);
    if (t->ownsCompressed)
        free(t->compressed);
    free(t->text1);
    free(t->text2);
    // On the receiving side the temporary name holds the unfinished file (or, after a swap, the old one).
    // When no temporary name could be had it is the real name, which must stay.
    if (!t->sending && t->tempName[0] && strcmp(t->tempName, t->localName) != 0) {
        char path[XFER_NAME_SIZE];
        if (JoinPath(path, t->directory, t->tempName))
            unlink(path);
    }
    free(t);
    // The last record fills the gap, so an index is good only until the next removal: with four
    // records, deleting 1 moves record 3 to 1 and leaves three. Code that calls hooks keeps the
    // pointer and looks the index up again.
    m_pTransfers[index] = m_pTransfers[m_NumTransfers - 1];
    --m_NumTransfers;
    if (m_NumTransfers == 0) {
        free(m_pTransfers);
        m_pTransfers = nullptr;
    }
}
