// The file side of FileTransfer: names, the piece codec, the swap, file checksums. Nothing here talks to
// the comm object, so it is usable and testable on its own; the engine (table, sends, hooks) is in
// FileTransfer.cpp.

#include "FileTransfer.h"
#include "QVL_CommHelpers.h"

#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace
{
using QVL_Helpers::copyText;


// Default target of m_pSleepMs below. It blocks the calling thread for the whole pause.
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Any stat failure counts as missing, not just an absent file. stat follows symbolic links, so a
// link whose target is gone also reads as missing.
bool Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// Grows a malloc block to at least size bytes.
bool Grow(char** block, uint64_t* capacity, uint64_t size)
{
    // A null block goes on to realloc whatever the recorded capacity says, and realloc then acts
    // as malloc.
    if (*block && *capacity >= size)
        return true;
    // A size of 0 is raised to 1 because realloc with 0 may free the block or return null. On
    // failure the old block and its capacity stay as they were, so the caller still owns them.
    char* p = static_cast<char*>(realloc(*block, size ? size : 1));
    if (!p)
        return false;
    *block = p;
    *capacity = size;
    return true;
}

// Reads exactly n bytes at offset; the count read, or -1.
int64_t ReadAt(int fd, char* dst, uint64_t n, uint64_t offset)
{
    uint64_t done = 0;
    while (done < n) {
        // pread leaves the descriptor's own offset alone, so the position comes only from the
        // offset argument. It may return fewer bytes than asked, hence the loop.
        ssize_t r = pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file is not an error: the short count goes back. ReadPiece treats that as a
        // failure, FileChecksum as the last block.
        if (r == 0)
            break;
        done += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(done);
}

// Writes at the descriptor's current offset, so successive calls append one after the other. After
// a false return, part of the data may already be in the file.
bool WriteAll(int fd, const char* src, uint64_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, src, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the data; the next round continues with the rest.
        src += w;
        n -= static_cast<uint64_t>(w);
    }
    return true;
}

// rename(from, to); on failure the system's error text, then line (which names from and to).
bool RenameOrReport(const char* from, const char* to, const char* line)
{
    if (rename(from, to) == 0)
        return true;
    // errno is read before anything else runs, since the reporting calls could change it.
    QVL_Comm_Errorf(0, "rename: %s\n", strerror(errno));
    // line serves as the format string itself, so it must hold exactly two %s, for from and then
    // to.
    QVL_Comm_Errorf(0, line, from, to);
    return false;
}

// Indexed by tm_mon, which runs from 0 for January to 11.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// SwapFiles pauses through this pointer, so replacing it changes the waiting without touching
// FileSwap. It must not be null when a swap has to wait.
void (*FileTransfer::m_pSleepMs)(int ms) = SleepMs;

RequestFileTransferStruct::RequestFileTransferStruct(const char* name, uint32_t sender, uint32_t tag_, const char* desc,
                                                     QVL_Conn* connection, int64_t size, uint32_t value_)
    : fileName(copyText(name)), senderId(sender), tag(tag_), description(copyText(desc)), conn(connection),
      fileSize(size), value(value_)
{
}

// Both texts go to free, so the two fields must hold either null or blocks from the malloc family.
RequestFileTransferStruct::~RequestFileTransferStruct()
{
    free(fileName);
    free(description);
}

// Accepts a single path component only, so joining it to a folder cannot lead out of that folder.
// "a.txt" passes; "../a.txt" fails on the slash, and a backslash is refused as well. Null and
// empty names fail too.
bool FileTransfer::IsPlainFileName(const char* name)
{
    if (!name || !*name)
        return false;
    if (strchr(name, '/') || strchr(name, '\\'))
        return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Creates the folder if needed and returns its path with a closing slash, so a file name can be
// appended directly. Null means there is no usable location, the folder could not be made, or the
// path is too long.
const char* FileTransfer::ReceiveDirectory()
{
    // Static so that the returned pointer outlives the call.
    static QByteArray dir;
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return nullptr;
    QString path = base + QStringLiteral("/ReceivedFiles/");
    if (!QDir().mkpath(path))
        return nullptr;
    // Set on every call, so a folder that already existed is also narrowed to its owner. The
    // owner's execute bit is what allows entering it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Callers may hold the text across calls: it only moves when the folder itself changes.
    const QByteArray fresh = QFile::encodeName(path);
    if (fresh != dir)
        dir = fresh;
    // The path and its closing zero must fit in a buffer of XFER_NAME_SIZE bytes.
    if (dir.size() >= int(XFER_NAME_SIZE))
        return nullptr;
    return dir.constData();
}

// XORs the file's content as little-endian 32-bit words and then XORs in the byte count. size is
// both input and output: the most bytes to cover, then the number covered. Bytes 01 02 03 form the
// word 0x00030201, and with the count 3 the result is 0x00030202. If the file cannot be opened or
// the buffer allocated, the result is 0 and *size is unchanged.
uint32_t FileTransfer::FileChecksum(const char* path, uint32_t* size)
{
    if (!path || !size)
        return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const uint32_t block = 4096;
    unsigned char* buf = static_cast<unsigned char*>(malloc(block));
    if (!buf) {
        close(fd);
        return 0;
    }
    uint32_t limit = *size;
    uint32_t total = 0;
    uint32_t sum = 0;
    while (total < limit) {
        uint32_t want = std::min(block, limit - total);
        // Pads a short block with zeros. Without this, bytes left from the previous block would
        // enter the sum.
        memset(buf, 0, block);
        int64_t n = ReadAt(fd, reinterpret_cast<char*>(buf), want, total);
        if (n < 0)
            break;
        // The whole block is summed even after a short read, because zero words do not change an
        // XOR.
        for (uint32_t i = 0; i < block; i += 4)
            sum ^=
                uint32_t(buf[i]) | uint32_t(buf[i + 1]) << 8 | uint32_t(buf[i + 2]) << 16 | uint32_t(buf[i + 3]) << 24;
        total += static_cast<uint32_t>(n);
        // Fewer bytes than a block means the end of the file or of the limit. A read error above
        // also ends the loop, and *size then shows how far the sum reached.
        if (static_cast<uint32_t>(n) < block)
            break;
    }
    free(buf);
    close(fd);
    *size = total;
    return sum ^ total;
}

// Writes local time as month name, day, two-digit year, hour, minute and second. With an ordinary
// date that is 19 characters, so the 32-byte buffers used here have room for the closing zero.
// tm_year counts from 1900, so 124 prints as 24.
void FileTransfer::DateText(int64_t date, char* out, int size)
{
    time_t t = static_cast<time_t>(date);
    struct tm tmv;
    // Should localtime_r fail, the zeroed fields still give a valid month index.
    memset(&tmv, 0, sizeof tmv);
    localtime_r(&t, &tmv);
    snprintf(out, static_cast<size_t>(size), "%s-%02d-%02d--%02d-%02d-%02d", kMonths[tmv.tm_mon % 12], tmv.tm_mday,
             tmv.tm_year % 100, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

// Appends to text rather than replacing it. text must already be terminated and have room for the
// date text and its closing zero.
void GenerateNewFileName(char* text)
{
    char date[32];
    FileTransfer::DateText(GetQVL_CommDate(), date, sizeof date);
    strcat(text, date);
}

// Steps the character before the last dot through 0 to 9 and then A to Z, in place and without
// changing the length. "x-58.txt" becomes "x-59.txt", then "x-5A.txt"; after "x-5Z.txt" comes
// "x-60.txt". The carry reaches one character to the left and no further.
void FileTransfer::StepTempName(char* name)
{
    size_t len = strlen(name);
    if (len == 0)
        return;
    const char* dot = strrchr(name, '.');
    size_t p = dot ? static_cast<size_t>(dot - name) : len;
    // A name whose only dot comes first has no character in front of it to step, so it stays as it
    // is.
    if (p == 0)
        return;
    --p;
    char& c = name[p];
    if (c == '9') {
        c = 'A';
    } else if (c == 'Z') {
        c = '0';
        if (p > 0) {
            char& before = name[p - 1];
            before = before == '9' ? 'A' : static_cast<char>(before + 1);
        }
    } else {
        c = static_cast<char>(c + 1);
    }
}

// Builds "base-date.ext" and steps it until no such file exists in directory. out must hold
// XFER_NAME_SIZE bytes and receives the name without the directory. Null comes back only for a
// null name; other failures leave out empty, so callers have to test out[0] as well.
char* FileTransfer::GetTempFilename(const char* name, char* out, char* directory)
{
    if (!name) {
        QVL_Comm_Error("***ERROR!!!  GetTempFilename: NULL filename\n", 0);
        return nullptr;
    }
    out[0] = 0;
    const char* dir = directory ? directory : "";
    const char* dot = strrchr(name, '.');
    const char* ext = dot ? dot : "";
    size_t baseLen = dot ? static_cast<size_t>(dot - name) : strlen(name);
    char date[32];
    DateText(GetQVL_CommDate(), date, sizeof date);

    // The whole path stays within 259 characters: the base part gives way.
    long room = long(XFER_NAME_SIZE - 1) - long(strlen(dir)) - 1 - long(strlen(date)) - long(strlen(ext));
    // The directory, date and extension alone already exceed the limit, so shortening the base
    // cannot help; out is still empty here.
    if (room < 0)
        return out;
    // With a 40-character directory, a 19-character date and ".txt", 259 - 40 - 1 - 19 - 4 leaves
    // 195 characters for the base.
    baseLen = std::min(baseLen, static_cast<size_t>(room));
    snprintf(out, XFER_NAME_SIZE, "%.*s-%s%s", static_cast<int>(baseLen), name, date, ext);

    char path[2 * XFER_NAME_SIZE];
    // Bounded: 36 x 36 steps cover both stepped characters; past that the name stays empty.
    for (int step = 0; step < 36 * 36; ++step) {
        // The two parts are joined without a separator, so directory must end in a slash, as the
        // text from ReceiveDirectory does.
        snprintf(path, sizeof path, "%s%s", dir, out);
        if (!Exists(path))
            return out;
        StepTempName(out);
    }
    out[0] = 0;
    return out;
}

// Prepares a swap without touching any file. Both names are copied into the object, so the
// caller's texts need not outlive this call.
bool FileSwap::Start(const char* firstName, const char* secondName, bool clientSide)
{
    if (!firstName || !secondName) {
        QVL_Comm_Error("***ERROR!!!  SwapFilenames: invalid NULL filename\n", 0);
        return false;
    }
    snprintf(first, sizeof first, "%s", firstName);
    snprintf(second, sizeof second, "%s", secondName);
    const char* slash = strrchr(first, '\\');
    if (!slash)
        slash = strrchr(first, '/');
    // The temporary file goes into the folder of the first name, so moving there stays a plain
    // rename. For "/data/a.cfg" the slash is at index 5, dirLen is 6, and temp begins
    // "/data/Temp-". Without a separator dirLen is 0 and the name is relative.
    const int dirLen = slash ? static_cast<int>(slash - first) + 1 : 0;
    char date[32];
    FileTransfer::DateText(GetQVL_CommDate(), date, sizeof date);
    snprintf(temp, sizeof temp, "%.*sTemp-%s.tmp", dirLen, first, date);
    client = clientSide;
    // Resetting the progress fields lets one object run several swaps in turn.
    stage = 0;
    attempts = 0;
    return true;
}

// Runs the swap as a state machine: first to temp, second to first, temp to second. On Waiting the
// caller pauses for *waitMs and calls again; stage remembers where to go on. Files that do not
// exist are skipped, so with only the second present it just takes the first name.
int FileSwap::Step(int* waitMs)
{
    *waitMs = 0;
    for (;;) {
        switch (stage) {
        case 0: // the old file moves aside, up to six attempts 500 ms apart
            if (!Exists(first)) {
                stage = 1;
                break;
            }
            if (rename(first, temp) == 0) {
                stage = 1;
                // The client side pauses after the move before the new file takes the name. stage
                // is already 1, so the next call does not repeat the rename.
                if (client) {
                    *waitMs = 500;
                    return Waiting;
                }
                break;
            }
            // The rename failed but the file has gone meanwhile, so nothing is left to move aside.
            if (!Exists(first)) {
                stage = 1;
                break;
            }
            // Failures one to five each ask for a pause and the sixth gives up, so the waiting
            // adds up to at most 2500 ms.
            if (++attempts < 6) {
                *waitMs = 500;
                return Waiting;
            }
            QVL_Comm_Errorf(0,
                            "SwapFilenames: Can not rename the current file %s to a temporary file %s. Losing the "
                            "current file\n",
                            first, temp);
            return Failed;
        case 1: // the new file into place
            // A missing second file is no error; stage 2 then simply gives the old file the second
            // name. If the rename fails, the old file stays under temp.
            if (Exists(second) &&
                !RenameOrReport(second, first,
                                "***ERROR!!!  SwapFilenames: Can not rename the second file %s to firstfile %s. Losing "
                                "the current file\n"))
                return Failed;
            // Advanced before the possible wait, so the next call goes on with the old file.
            stage = 2;
            if (client && Exists(temp)) {
                *waitMs = 500;
                return Waiting;
            }
            break;
        case 2: // the old file under the second name
            if (Exists(temp) &&
                !RenameOrReport(temp, second,
                                "***ERROR!!!  SwapFilenames: Can not rename the temp file %s to second %s. Losing the "
                                "current file\n"))
                return Failed;
            stage = 3;
            return Done;
        // Calling again after the end does nothing and reports Done.
        default:
            return Done;
        }
    }
}

// Blocking driver for FileSwap: it steps and sleeps until the swap ends. Returns -1 for a null
// name, otherwise Done or Failed.
int FileTransfer::SwapFiles(const char* first, const char* second, bool client)
{
    FileSwap swap;
    if (!swap.Start(first, second, client))
        return -1;
    for (;;) {
        int waitMs = 0;
        const int result = swap.Step(&waitMs);
        if (result != FileSwap::Waiting)
            return result;
        m_pSleepMs(waitMs);
    }
}

// Reads and compresses the next piece, varying the raw size until the compressed size falls
// between XFER_PIECE_MIN and XFER_PIECE_MAX. Returns the raw byte count, 0 when there is nothing
// to send, or -1. On success the compressed bytes and both lengths are left in t.
int64_t FileTransfer::ReadPiece(_Transfer_File* t)
{
    if (t->flags & XFER_FLAG_UP_TO_DATE) {
        t->rawLength = 0;
        t->compressedLength = 0;
        return 0;
    }
    // Either value beyond fileSize would make the unsigned subtractions below wrap to a huge
    // count.
    if (t->readPosition > t->fileSize || t->rawBytesDone > t->fileSize)
        return -1;
    uint64_t r = std::min<uint64_t>(t->fileSize - t->readPosition, XFER_PIECE_MAX);
    if (t->file == 0 || t->file == -1) {
        QVL_Comm_Errorf(0, "***ERROR!!! File %s not open. Can not read\n", t->localName);
        return -1;
    }
    // A buffer that t does not own is dropped, neither freed nor grown, and Grow then allocates
    // one that t does own.
    if (!t->ownsCompressed) {
        t->compressed = nullptr;
        t->compressedCapacity = 0;
    }
    t->ownsCompressed = 1;
    const uint64_t remaining = t->fileSize - t->rawBytesDone;
    const uint64_t rawCap = std::min<uint64_t>(remaining, XFER_MAX_RAW_PIECE);
    r = std::min(r, rawCap);

    uint64_t c = 0;
    for (int attempt = 0;; ++attempt) {
        // deflateBound gives zlib's worst case, so incompressible data still fits. The extra byte
        // keeps the size above zero when r is 0.
        uLong bound = deflateBound(nullptr, static_cast<uLong>(r + 1)) + 1;
        if (!Grow(&t->raw, &t->rawCapacity, r + 1) || !Grow(&t->compressed, &t->compressedCapacity, bound)) {
            QVL_Comm_Errorf(0, "***ERROR!!!  Can not malloc/realloc for file data. cant send the file %s\n",
                            t->localName);
            return -1;
        }
        // Each attempt reads again from the same position, since readPosition moves only once a
        // piece is accepted.
        int64_t got = ReadAt(t->file, t->raw, r, t->readPosition);
        if (got < 0 || static_cast<uint64_t>(got) != r) {
            // The file changed under us; a short piece would desynchronise the receiver.
            QVL_Comm_Errorf(0, "***ERROR!!! Can not read file %s\n", t->localName);
            return -1;
        }
        // compress takes the buffer's capacity in clen and returns the size it used there.
        uLongf clen = bound;
        if (compress(reinterpret_cast<Bytef*>(t->compressed), &clen, reinterpret_cast<const Bytef*>(t->raw),
                     static_cast<uLong>(r)) != Z_OK) {
            QVL_Comm_Errorf(0, "***ERROR!!!  Can not malloc/realloc for file data. cant send the file %s\n",
                            t->localName);
            return -1;
        }
        c = clen;
        uint64_t next;
        if (c >= XFER_PIECE_MIN && c <= XFER_PIECE_MAX)
            break;
        if (c > XFER_PIECE_MAX) {
            // Shrink by the excess; where that alone would still overshoot (data that compresses well),
            // scale the read to land in the middle of the window instead, which converges at once.
            uint64_t excess = c - XFER_PIECE_MAX;
            // Suppose a window of 10000 to 20000 and 100000 raw bytes that gave 30000. Removing
            // the excess leaves 90000, which would still give about 27000, so the scaled size
            // 100000 * 15000 / 30000 = 50000 is used instead.
            next = excess < r ? r - excess : 0;
            if (next == 0 || attempt >= 8 || double(c) * double(next) / double(r) > XFER_PIECE_MAX)
                next = static_cast<uint64_t>(double(r) * (XFER_PIECE_MIN + XFER_PIECE_MAX) / 2.0 / double(c));
            // Always at least one byte less than before and never zero, so this branch keeps
            // making progress.
            next = std::max<uint64_t>(1, std::min(next, r - 1));
        } else {
            if (r == remaining)
                break; // the file's last piece
            // Raises the read by the compression ratio just seen: 20000 bytes that shrank to 5000
            // suggest 80000, which should compress to about 20000.
            double grown = double(r) * double(r) / double(c);
            next = grown >= double(rawCap) ? rawCap : static_cast<uint64_t>(grown);
            next = std::min(next, rawCap);
            // No growth possible (the raw cap is reached), or no convergence after many tries: a short
            // piece is harmless to the receiver, an endless loop is not.
            if (next <= r || attempt >= 32)
                break;
        }
        r = next;
    }
    // Positions and lengths change only here, so a failed call leaves the transfer where it was.
    t->rawLength = r;
    t->compressedLength = c;
    t->rawBytesDone += static_cast<uint32_t>(r);
    t->readPosition += static_cast<uint32_t>(r);
    return static_cast<int64_t>(r);
}

// Receiving counterpart of ReadPiece: expands t->compressed and appends the result to t->file.
// rawLength and compressedLength must be set beforehand. Returns 0 or -1.
int FileTransfer::InflatePiece(_Transfer_File* t)
{
    // Checked before Grow, so a stated length above the limit never reaches the allocation.
    if (t->rawLength > XFER_MAX_RAW_PIECE)
        return -1;
    if (!Grow(&t->raw, &t->rawCapacity, t->rawLength + 1)) {
        QVL_Comm_Errorf(0, "***ERROR!!!  Can not malloc/realloc for file data. cant send the file %s\n", t->localName);
        return -1;
    }
    if (t->compressedLength == 0 || !t->compressed)
        return -1;
    uLongf out = static_cast<uLongf>(t->rawLength);
    int rc = uncompress(reinterpret_cast<Bytef*>(t->raw), &out, reinterpret_cast<const Bytef*>(t->compressed),
                        static_cast<uLong>(t->compressedLength));
    // The stream must expand to exactly rawLength bytes. A longer one makes uncompress fail for
    // lack of room, and a shorter one shows up in out.
    if (rc != Z_OK || out != t->rawLength)
        return -1;
    // Goes to the descriptor's current offset, so pieces have to be inflated in file order.
    if (!WriteAll(t->file, t->raw, t->rawLength)) {
        QVL_Comm_Errorf(0, "write: %s\n", strerror(errno));
        return -1;
    }
    return 0;
}
