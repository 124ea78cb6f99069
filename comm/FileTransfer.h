#pragma once

// File transfer over an existing comm connection: one engine per comm object keeps the transfers in
// progress, sends files in zlib pieces, writes received pieces under a temporary name and swaps the
// finished file into place.

#include <cstdint>

class QVL_Comm_Api;
class QVL_Conn;
class QVL_Packet;
class QVL_Cmd;

// Interface of a file-transfer progress dialog. Nothing in this client implements it; a role asks its
// window whether the dialog still lives and calls TransferFailed (the third operation) on an error.
class QVL_TransferFileDlgCallback
{
public:
    virtual void TransferStarted() {}
    virtual void TransferProgress() {}
    virtual void TransferFailed() = 0;

protected:
    virtual ~QVL_TransferFileDlgCallback() = default;
};

enum : uint16_t {
    XFER_FLAG_UP_TO_DATE = 0x02, // the receiver's copy is current: one empty piece is sent
};

// Piece-size window of the sender: a compressed piece holds at most XFER_PIECE_MAX bytes and, unless it
// ends the file, at least XFER_PIECE_MIN bytes.
enum : uint32_t {
    XFER_PIECE_MIN = 28672,
    XFER_PIECE_MAX = 32568,
    // Upper bound of one piece's raw bytes, on both sides. zlib's best ratio (about 1:1032) keeps a
    // legitimate piece near 33 MB, so anything above 64 MiB is a lie and is never allocated.
    XFER_MAX_RAW_PIECE = 64u * 1024u * 1024u,
    XFER_NAME_SIZE = 260,
};

// Response codes of CM_TRANSFER_RESPONSE.
enum : uint32_t {
    XFER_RESPONSE_DONE = 0,
    XFER_RESPONSE_NO_DIRECTORY = 1001,
    XFER_RESPONSE_NO_LOCAL_NAME = 1002,
    XFER_RESPONSE_FAILED = 1004,
};

struct FileSwap;

// One transfer in progress; zero-filled at creation and owned by the engine's table.
struct _Transfer_File {
    uint8_t sending;            // 1 when this side sends the file
    uint64_t savedActivityTime; // the connection's activity time before the latest piece went out
    int file;                   // open descriptor; 0 or -1 mean none
    char remoteName[XFER_NAME_SIZE];
    char localName[XFER_NAME_SIZE];
    char directory[XFER_NAME_SIZE]; // always ends in "/"
    char tempName[XFER_NAME_SIZE];
    char* text1; // owned copies (malloc), or null
    char* text2;
    char* compressed;       // the current compressed piece
    char* raw;              // the current raw piece
    uint8_t ownsCompressed; // 1 on the sending side; 0 when it points into a received command
    uint32_t readPosition;  // file offset after the latest piece
    uint32_t fileSize;
    uint64_t fileTime; // modification time, seconds since 1970
    uint32_t rawBytesDone;
    uint64_t rawLength;        // raw bytes of the current piece
    uint64_t compressedLength; // bytes of the current compressed piece
    uint32_t peerId;
    uint32_t tag; // the application's number for the transfer, 0 for none
    QVL_Conn* conn;
    uint16_t flags;
    QVL_TransferFileDlgCallback* dialog;
    // Capacities of the two buffers above.
    uint64_t rawCapacity;
    uint64_t compressedCapacity;
    // Set while the record is being completed or failed: a hook that sends can close the connection, whose
    // disconnect handling must then leave this record to the ending already under way.
    uint8_t ending;
    // The received file's swap into place while it waits between two steps (owned), else null; the
    // comm time its wait started and how long it is.
    FileSwap* swap;
    uint32_t swapSince;
    int swapWaitMs;
};

// The exchange of SwapFilenames as steps, so that none of its waits blocks: Step does what can be done
// now and, when a rename has to be retried or a client lets the file system settle, asks for a wait of
// so many milliseconds before the next step.
struct FileSwap {
    enum Result { Failed = -1, Waiting = 0, Done = 1 };

    // False (with the error line written) for a missing name.
    bool Start(const char* firstName, const char* secondName, bool clientSide);
    // Done, Failed, or Waiting with the wait in waitMs.
    int Step(int* waitMs);

    char first[2 * XFER_NAME_SIZE];
    char second[2 * XFER_NAME_SIZE];
    char temp[2 * XFER_NAME_SIZE];
    bool client = false;
    int stage = 0;
    int attempts = 0;
};

// A peer's offer to send a file, handed to the lobby window, which owns it (and its strings) from then on:
// deleting it releases the strings.
struct RequestFileTransferStruct {
    RequestFileTransferStruct(const char* name, uint32_t sender, uint32_t tag, const char* description, QVL_Conn* conn,
                              int64_t size, uint32_t value);
    ~RequestFileTransferStruct();
    RequestFileTransferStruct(const RequestFileTransferStruct&) = delete;
    RequestFileTransferStruct& operator=(const RequestFileTransferStruct&) = delete;

    char* fileName; // owned copy, or null
    uint32_t senderId;
    uint32_t tag;
    char* description; // owned copy, or null
    QVL_Conn* conn;
    int64_t fileSize;
    uint32_t value;
};

class FileTransfer
{
public:
    explicit FileTransfer(QVL_Comm_Api* owner);
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    _Transfer_File* InitializeNewFileTransfer(uint32_t peer, const char* name, bool sending, uint64_t fileTime,
                                              uint32_t tag, char* text1, char* text2, QVL_Conn* conn);
    void XFer_SendFiles();
    int XFer_ReceiveFile(QVL_Packet* packet, QVL_Cmd* cmd);
    void XFer_FileTransferDenied(uint32_t peer, char* name, bool sending);
    void XFer_CheckFileTransferDisconnects(uint32_t peer, QVL_Conn* conn);
    void XFer_NowReconnected(QVL_Conn* newConn, QVL_Conn* oldConn);
    void XFer_DeleteFileTransferObject(uint16_t index);

    int XFer_OpenFile(int index);
    int XFer_ReadFileData(uint16_t index);
    int XFer_SaveFile(uint16_t index);
    static char* GetTempFilename(const char* name, char* out, char* directory);
    int SwapFilenames(char* first, char* second);

    uint16_t GetNumTransfers() const { return m_NumTransfers; }
    _Transfer_File* GetTransfer(uint16_t index) const { return index < m_NumTransfers ? m_pTransfers[index] : nullptr; }

    // A name that a peer supplies is used as one file-name component only: no '/' or '\\', not "." or
    // "..", not empty.
    static bool IsPlainFileName(const char* name);
    // The folder for received (and deleted) files under the user's application data location, ending in
    // "/"; created when missing. Null when it cannot be made.
    static const char* ReceiveDirectory();
    // The XOR checksum of a file's leading bytes (see GetFileChecksum of the comm object).
    static uint32_t FileChecksum(const char* path, uint32_t* size);
    // The date text Mmm-DD-YY--HH-MM-SS of a comm date, local time.
    static void DateText(int64_t date, char* out, int size);
    // Steps a temporary name: the character before the extension (or the last one) moves on, '9' to 'A'
    // and 'Z' to '0' with a carry into the character before it.
    static void StepTempName(char* name);

    // The swap of SwapFilenames in one call, its waits through m_pSleepMs; a client (not a server) waits
    // 500 ms after each rename. The engine itself runs the swap as steps of later polls instead.
    static int SwapFiles(const char* first, const char* second, bool client);
    // True while a received file waits for its swap into place.
    bool HasPendingSwap() const;
    // XFer_ReadFileData's piece loop on one record: reads the next raw piece and compresses it into the
    // piece-size window. Returns the raw bytes read, 0 for the empty piece of an up-to-date copy, -1.
    static int64_t ReadPiece(_Transfer_File* t);
    // Inflates the record's compressed piece to exactly its raw length and appends it to the open file.
    // 0 on success, -1 when the piece lies about its length, does not inflate or cannot be written.
    static int InflatePiece(_Transfer_File* t);

    // Seam for the 500 ms waits of SwapFilenames, so tests need not sleep.
    static void (*m_pSleepMs)(int ms);

private:
    // The due steps of pending swaps; XFer_SendFiles runs it first on every poll.
    void ContinueSwaps();
    // One step of a record's swap; on its end the completion (or failure) of the record. 1, or -1 failed.
    int StepSwap(_Transfer_File* t);
    int Fail(uint16_t index);
    // The ending of a record: the error or complete hook, then its removal.
    void End(_Transfer_File* t, bool failed);
    uint16_t IndexOf(const _Transfer_File* t) const;
    int64_t OwnId() const;

    uint16_t m_NumTransfers;
    _Transfer_File** m_pTransfers;
    QVL_Comm_Api* m_pOwner;
};

// Appends the comm date as Mmm-DD-YY--HH-MM-SS to text.
void GenerateNewFileName(char* text);
