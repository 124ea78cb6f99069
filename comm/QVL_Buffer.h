// Wire primitives, the packet header layout by comm version, and the wire buffer that holds one packet.
#pragma once

#include <cstdint>
#include <cstring>

class QVL_Packet;

// Opens every packet (bytes 52 0B 4C EE).
constexpr uint32_t QVL_CommMagic = 0x520B4CEE;
// The comm version a new packet carries until its connection sets its own.
constexpr uint8_t QVL_CommCurrentVersion = 8;
// Allocation tags: set at construction, and while handed out by a pool.
constexpr uint32_t QVL_AllocTagConstructed = 0x9876;
constexpr uint32_t QVL_AllocTagHandedOut = 0x1234;
// A buffer with storage never holds fewer bytes than this.
constexpr uint32_t QVL_MinBufferSize = 2048;
// Largest packet a peer may announce. A 32 KiB file piece is the biggest thing the protocol sends, so
// anything this large is a broken or hostile peer; it is refused before any allocation.
constexpr uint32_t QVL_MaxPacketLength = 4u * 1024u * 1024u;

// Section bitmask bits of the header.
enum QVL_SectionBits : uint8_t {
    QVL_SECTION_COMMANDS = 0x01,
    QVL_SECTION_NEGOTS = 0x02,
    QVL_SECTION_SCRAMBLED = 0x08,
};

// Broadcast kind (low 4 bits of the broadcast byte) that carries a group list.
constexpr uint8_t QVL_GroupBroadcastKind = 10;

// Header offsets. Versions 3-5 and 6 share the first block; versions 7 and 8 move it by 5 bytes.
namespace QVL_Hdr
{
constexpr uint32_t Magic = 0;
constexpr uint32_t TotalLength = 4;
constexpr uint32_t Version = 8;
constexpr uint32_t Bitmask = 9;
constexpr uint32_t HeaderEnd7 = 10;    // v7+: one byte
constexpr uint32_t CommandStart7 = 11; // v7+: u32
constexpr uint32_t From6 = 10, From7 = 15;
constexpr uint32_t To6 = 14, To7 = 19;
constexpr uint32_t Broadcast6 = 18, Broadcast7 = 23;
constexpr uint32_t Date6 = 19, Date7 = 24;
constexpr uint32_t Time6 = 27, Time7 = 32;
constexpr uint32_t Crc6 = 31, Crc7 = 36;
constexpr uint32_t Digest6 = 33, Digest7 = 38;
constexpr uint32_t LastCrc6 = 49, LastCrc7 = 54;
constexpr uint32_t Key6 = 51, Key7 = 56;
constexpr uint32_t PacNum7 = 60;
constexpr uint32_t SigAck7 = 62;
constexpr uint32_t Size5 = 51, Size6 = 55, Size7 = 66; // end of the fixed header
constexpr uint32_t DigestLength = 16;
constexpr uint32_t TrailerLength = 4;
} // namespace QVL_Hdr

// Fixed header size of a version: 51 (3-5), 55 (6), 66 (7 and up).
inline uint32_t QVL_FixedHeaderSize(uint8_t version)
{
    return version < 6 ? QVL_Hdr::Size5 : (version == 6 ? QVL_Hdr::Size6 : QVL_Hdr::Size7);
}

// Primitive conversions, big-endian, unaligned. Each returns the number of bytes written or read.
inline int int16tobuf(uint16_t value, char* dst)
{
    dst[0] = char(value >> 8);
    dst[1] = char(value);
    return 2;
}
inline int int32tobuf(uint32_t value, char* dst)
{
    dst[0] = char(value >> 24);
    dst[1] = char(value >> 16);
    dst[2] = char(value >> 8);
    dst[3] = char(value);
    return 4;
}
inline int int64tobuf(uint64_t value, char* dst)
{
    int32tobuf(uint32_t(value >> 32), dst);
    int32tobuf(uint32_t(value), dst + 4);
    return 8;
}
inline int buftoint16(const char* src, uint16_t* value)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    *value = uint16_t((s[0] << 8) | s[1]);
    return 2;
}
inline int buftoint32(const char* src, uint32_t* value)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    *value = (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | uint32_t(s[3]);
    return 4;
}
inline int buftoint64(const char* src, uint64_t* value)
{
    uint32_t hi, lo;
    buftoint32(src, &hi);
    buftoint32(src + 4, &lo);
    *value = (uint64_t(hi) << 32) | lo;
    return 8;
}
inline int floattobuf(float value, char* dst)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return int32tobuf(bits, dst);
}
inline int doubletobuf(double value, char* dst)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return int64tobuf(bits, dst);
}
inline int buftofloat(const char* src, float* value)
{
    uint32_t bits;
    buftoint32(src, &bits);
    std::memcpy(value, &bits, 4);
    return 4;
}
inline int buftodouble(const char* src, double* value)
{
    uint64_t bits;
    buftoint64(src, &bits);
    std::memcpy(value, &bits, 8);
    return 8;
}

// Value-returning reads for code that does not need the byte count.
inline uint16_t QVL_Read16(const char* src)
{
    uint16_t v;
    buftoint16(src, &v);
    return v;
}
inline uint32_t QVL_Read32(const char* src)
{
    uint32_t v;
    buftoint32(src, &v);
    return v;
}
inline uint64_t QVL_Read64(const char* src)
{
    uint64_t v;
    buftoint64(src, &v);
    return v;
}

// Copies at most n - 1 characters and always terminates; no source gives "", n = 0 writes nothing.
char* QVL__strncpy(char* dst, const char* src, unsigned long n);

// Accessors on a raw packet. Their offsets follow the version byte.
uint8_t GetBufVersion(const char* packet);
void SetBufVersion(char* packet, uint8_t version);
uint8_t GetBufBitmask(const char* packet);
void SetBufBitmask(char* packet, uint8_t bitmask);
uint32_t GetBufHeaderEnd(const char* packet);
uint32_t GetBufCommandStart(const char* packet);
uint32_t GetBufGroupBroadcastStart(const char* packet);
uint8_t GetBufBroadcast(const char* packet);
void SetBufBroadcast(char* packet, uint8_t broadcast);
uint16_t GetBufChecksum(const char* packet);
void SetBufChecksum(char* packet, uint16_t crc);
// Flags of the single negotiation record of a negotiation-only packet of version 7 or more, else 0.
// length is the number of valid bytes at packet; nothing past it is read.
int IsBufNegotOnly(const char* packet, uint32_t length);

// MD5 (RFC 1321) of n bytes: the digest the header protection is built on.
void QVL_MD5(const char* data, uint32_t n, unsigned char out[16]);

// CRC-16/X.25 of n bytes with its two bytes swapped (the value the body-CRC field holds big-endian); 0 for n 0.
uint16_t ComputeCRC(const char* data, uint32_t n);

// One packet, built for sending or received.
class QVL_Buffer
{
public:
    explicit QVL_Buffer(uint32_t size = 0);
    ~QVL_Buffer();
    QVL_Buffer(const QVL_Buffer&) = delete;
    QVL_Buffer& operator=(const QVL_Buffer&) = delete;

    bool Reallocate(uint32_t n);
    // Moves the used bytes to a block of exactly their size, below the minimum: a packet that waits long
    // holds no more than itself. The block stays as it is when no new one can be had.
    void ShrinkToUsed();
    bool is_allocated() const { return m_AllocTag == QVL_AllocTagHandedOut; }

    void InitHeader(uint32_t length, char version, char bitmask, uint32_t key);
    // groupList: none, or [n, id1 .. idn]. Versions 7 and up, and version 6, carry a group list for kind 10.
    void SetAddress(uint32_t from, uint32_t to, char broadcast, uint32_t* groupList);
    void SetDateTime(int64_t date, uint32_t time);
    int64_t GetDate() const;

    uint8_t GetVersion() const;
    uint8_t GetIsEncrypted() const;
    void SetIsEncrypted(bool on);
    uint32_t GetHeaderEnd() const;
    uint32_t GetCommandStart() const;
    uint8_t GetBroadcast() const;
    void SetBroadcast(uint8_t broadcast);
    uint16_t GetThisChecksum() const;
    void SetThisChecksum(uint16_t crc);
    uint16_t GetLastCRC() const;
    void SetLastCRC(uint16_t crc);
    uint32_t GetEncryptKey() const;
    void SetEncryptKey(uint32_t key);
    uint16_t GetBufPacNum() const;
    void SetBufPacNum(uint16_t number);
    uint32_t GetBufSigAck() const;
    void SetBufSigAck(uint32_t signature);
    uint32_t GetThisSignature() const;
    // Flags of the single record of a negotiation-only packet; 0 unless handed out by a pool.
    int IsNegotOnly() const;

    // Integrity: body CRC, header digest and, with bit 0x08 set, the body scramble.
    void Encrypt(uint32_t key);
    // 0 passes, -1 CRC mismatch, -2 shorter than its header or digest mismatch.
    int Decrypt(uint32_t key);
    uint32_t GetEncryptionStart() const;

    // Reads the header into packet; returns the body start, 0 when the header is refused.
    uint32_t InitPacketFromBuffer(QVL_Packet* packet);

    char* m_pData = nullptr;       // owned byte block
    uint32_t m_SendPos = 0;        // bytes already written to the socket (receiving: bytes received so far)
    uint32_t m_UsedLength = 0;     // valid bytes: the packet's total length once packed or received
    QVL_Buffer* m_pNext = nullptr; // chain link of the connection's queues
    uint32_t m_Capacity = 0;       // size of m_pData
    uint32_t m_AllocTag = QVL_AllocTagConstructed;
};
