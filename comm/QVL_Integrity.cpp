// Body CRC, header digest and body scrambling of a packed packet.
#include "QVL_Buffer.h"
#include "QVL_CommDiag.h"
#include "QVL_WireSettings.h"

#include <openssl/evp.h>

#include <array>

namespace
{

// CRC-16/X.25: reflected polynomial 0x1021 (0x8408), init 0xFFFF, final complement.
constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

// One MD5 context, reused: every caller runs on the event-loop thread.
class Md5
{
public:
    Md5()
    {
        m_ctx = EVP_MD_CTX_new();
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
        m_fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        m_md = m_fetched;
#endif
        if (!m_md)
            m_md = EVP_md5();
    }
    ~Md5()
    {
        EVP_MD_CTX_free(m_ctx);
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
        EVP_MD_free(m_fetched);
#endif
    }
    void begin()
    {
        EVP_DigestInit_ex(m_ctx, m_md, nullptr);
    }
    void add(const void* data, size_t n)
    {
        EVP_DigestUpdate(m_ctx, data, n);
    }
    void end(unsigned char* out)
    {
        unsigned int n = 0;
        EVP_DigestFinal_ex(m_ctx, out, &n);
    }

private:
    EVP_MD_CTX* m_ctx = nullptr;
    const EVP_MD* m_md = nullptr;
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    EVP_MD* m_fetched = nullptr;
#endif
};

Md5& md5Context()
{
    static Md5 md5;
    return md5;
}

// The digest covers the constant, the header up to the digest field and, from version 7, the group list.
// The group list must end within the first `limit` bytes; false (and no digest) when it does not, as when
// unscrambling a command start that points into the header has rewritten the command start itself.
bool headerDigest(const char* p, uint32_t limit, unsigned char out[QVL_Hdr::DigestLength])
{
    Md5& md5 = md5Context();
    const uint8_t version = GetBufVersion(p);
    md5.begin();
    md5.add(QVL_WireSettings::Current().digestConstant, 6);
    md5.add(p, version >= 7 ? QVL_Hdr::Digest7 : QVL_Hdr::Digest6);
    if (version >= 7) {
        const uint32_t headerEnd = uint8_t(p[QVL_Hdr::HeaderEnd7]);
        const uint32_t commandStart = GetBufCommandStart(p);
        if (commandStart > limit)
            return false;
        if (headerEnd != 0 && commandStart > headerEnd)
            md5.add(p + headerEnd, commandStart - headerEnd);
    }
    md5.end(out);
    return true;
}

inline uint32_t loadLE(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline void storeLE(char* p, uint32_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}

// Number of keystream words for a packet of length L starting at S (may be 0).
inline uint32_t scrambleWords(uint32_t length, uint32_t start)
{
    const int64_t n = int64_t(length / 4) - int64_t(start / 4);
    return n > 0 ? uint32_t(n) : 0;
}

// XORs the keystream over the body; its own inverse.
void scramble(char* p, uint8_t version, uint32_t length, uint32_t start, uint32_t key, uint16_t crc)
{
    const uint32_t words = scrambleWords(length, start);
    const QVL_WireSettings& settings = QVL_WireSettings::Current();
    const uint32_t m2 = settings.scrambleStepMultiplier;
    const uint32_t addend = version == 3 ? 0 : key;
    uint32_t s = (length + key + crc) * settings.scrambleSeedMultiplier;
    char* w = p + start;
    for (uint32_t i = 0; i < words; ++i, w += 4) {
        storeLE(w, loadLE(w) ^ s);
        s = ((s * m2) ^ s) + addend;
    }
}

uint32_t encryptionStart(const char* p)
{
    return GetBufVersion(p) >= 7 ? GetBufCommandStart(p) + 6 : 57;
}

} // namespace

void QVL_MD5(const char* data, uint32_t n, unsigned char out[16])
{
    Md5& md5 = md5Context();
    md5.begin();
    md5.add(data, n);
    md5.end(out);
}

uint16_t ComputeCRC(const char* data, uint32_t n)
{
    if (n == 0)
        return 0;
    uint16_t crc = 0xFFFF;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ kCrcTable[(crc ^ b[i]) & 0xFF]);
    crc = uint16_t(~crc);
    return uint16_t((crc << 8) | (crc >> 8));
}

uint32_t QVL_Buffer::GetEncryptionStart() const
{
    return m_pData ? encryptionStart(m_pData) : 0;
}

namespace
{
// The keystream of a version below 7 (or of an odd command start) may end up to 3 bytes past the packet;
// make sure that room exists rather than writing past the block.
bool roomForKeystream(QVL_Buffer* b, uint32_t start)
{
    const uint64_t end = uint64_t(start) + 4 * uint64_t(scrambleWords(b->m_UsedLength, start));
    return end <= b->m_Capacity || b->Reallocate(uint32_t(end));
}
} // namespace

void QVL_Buffer::Encrypt(uint32_t key)
{
    const uint32_t length = m_UsedLength;
    if (!m_pData || length > m_Capacity || length < QVL_Hdr::Size5 || length < QVL_FixedHeaderSize(GetVersion()) ||
        GetCommandStart() > length) {
        QVL_Comm_Errorf(0, "***Error - Encrypt called on a buffer without a whole packet (%u bytes)\n", length);
        return;
    }
    const uint32_t bodyStart = GetCommandStart();
    const uint16_t crc = ComputeCRC(m_pData + bodyStart, length - bodyStart);
    SetBufChecksum(m_pData, crc);
    headerDigest(m_pData, length,
                 reinterpret_cast<unsigned char*>(m_pData + (GetVersion() >= 7 ? QVL_Hdr::Digest7 : QVL_Hdr::Digest6)));
    if (GetIsEncrypted()) {
        const uint32_t start = encryptionStart(m_pData);
        if (roomForKeystream(this, start))
            scramble(m_pData, GetVersion(), length, start, key, crc);
    }
}

int QVL_Buffer::Decrypt(uint32_t key)
{
    const uint32_t length = m_UsedLength;
    // Every offset read below must lie within the bytes received: the fixed header first, then a command
    // start that does not point past the packet. A command start back inside the header is not this
    // check's to refuse (-2 boots a player as a forger): the packet reader refuses it.
    // The version byte itself is read only once the smallest header is there.
    const uint8_t version = length >= QVL_Hdr::Size5 ? GetVersion() : 0;
    const uint32_t fixed = QVL_FixedHeaderSize(version);
    if (!m_pData || length > m_Capacity || length < fixed || GetCommandStart() > length) {
        QVL_Comm_Errorf(0, "***Hack???  Packet Size too small, only %d bytes\n", int(length));
        return -2;
    }
    const uint32_t bodyStart = GetCommandStart();
    const uint16_t crc = GetThisChecksum();

    if (GetIsEncrypted()) {
        const uint32_t k = version >= 6 ? GetEncryptKey() : key;
        if (const int flags = IsNegotOnly()) {
            if (flags & 0x01)
                QVL_Comm_Error("Got a Hello.", 4);
            if (flags & 0x02)
                QVL_Comm_Error("Got Hello Reply.\n", 4);
            if (flags & 0x10)
                QVL_Comm_Error("Got an Ack.\n", 4);
            if (flags & 0x20)
                QVL_Comm_Error("Got a NACK !!!\n", 4);
        }
        const uint32_t start = encryptionStart(m_pData);
        if (!roomForKeystream(this, start)) {
            QVL_Comm_Errorf(0, "***Hack???  Packet Size too small, only %d bytes\n", int(length));
            return -2;
        }
        scramble(m_pData, version, length, start, k, crc);
    }

    const uint16_t computed = ComputeCRC(m_pData + bodyStart, length - bodyStart);
    if (computed != crc) {
        QVL_Comm_Errorf(0, "***Hack???  CRC mismatch - Expected %x but got %x - Packet Size: %d\n", crc, computed,
                        int(length));
        return -1;
    }

    unsigned char digest[QVL_Hdr::DigestLength];
    if (!headerDigest(m_pData, length, digest)) {
        QVL_Comm_Errorf(0, "***Hack???  Decrypt digest mismatch - command start %u past the packet\n",
                        GetCommandStart());
        return -2;
    }
    const auto* stored =
        reinterpret_cast<const unsigned char*>(m_pData + (version >= 7 ? QVL_Hdr::Digest7 : QVL_Hdr::Digest6));
    for (uint32_t i = 0; i < QVL_Hdr::DigestLength; ++i) {
        if (digest[i] != stored[i]) {
            QVL_Comm_Errorf(0, "***Hack???  Decrypt digest mismatch at char %d\n", int(i));
            return -2;
        }
    }
    return 0;
}
