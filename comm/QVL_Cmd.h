// A command of the wire protocol: a 16-bit id and up to six typed sections of parameters.
#pragma once

#include <cstdint>

struct _Transfer_File;

// Kind mask bits, one per section, in wire order.
enum QVL_CmdKind : uint16_t {
    QVL_KIND_SHORTS = 0x01,
    QVL_KIND_LONGS = 0x02,
    QVL_KIND_LONG64S = 0x04,
    QVL_KIND_FLOATS = 0x08,
    QVL_KIND_DOUBLES = 0x10,
    QVL_KIND_BUFFERS = 0x20,
};

class QVL_Cmd
{
public:
    // Inline rooms. A section that fits uses its room inside the object; a larger one goes to the heap.
    static constexpr uint16_t InlineShorts = 10;
    static constexpr uint16_t InlineLongs = 8;
    static constexpr uint16_t InlineLong64s = 2;
    static constexpr uint16_t InlineFloats = 2;
    static constexpr uint16_t InlineDoubles = 2;
    static constexpr uint16_t InlineBuffers = 10;
    static constexpr uint32_t StringPoolSize = 512;

    QVL_Cmd();
    ~QVL_Cmd();
    QVL_Cmd(const QVL_Cmd&) = delete;
    QVL_Cmd& operator=(const QVL_Cmd&) = delete;

    bool is_allocated() const;
    void Reset();

    bool SetShorts(uint16_t n, const uint16_t* values);
    bool SetLongs(uint16_t n, const uint32_t* values);
    bool SetLong64s(uint16_t n, const uint64_t* values);
    bool SetFloats(uint16_t n, const float* values);
    bool SetDoubles(uint16_t n, const double* values);
    // Strings travel with their NUL (size = length + 1); a null string is an item of size 0 without data.
    bool SetStrings(uint16_t n, const char* const* strings);
    // Raw byte runs; a null data pointer gives an item of size 0.
    bool SetBuffers(uint16_t n, const char* const* data, const uint32_t* sizes);

    uint16_t GetNumShorts() const;
    uint16_t GetNumLongs() const;
    uint16_t GetNumLong64s() const;
    uint16_t GetNumFloats() const;
    uint16_t GetNumDoubles() const;
    uint16_t GetNumBuffers() const;

    // Item i of a section; past the count: 0 (or no data) and an out-of-range line at level 0.
    uint16_t GetShort(uint16_t i) const;
    uint32_t GetLong(uint16_t i) const;
    uint64_t GetLong64(uint16_t i) const;
    float GetFloat(uint16_t i) const;
    double GetDouble(uint16_t i) const;
    uint32_t GetBufferSize(uint16_t i) const;
    char* GetBufferData(uint16_t i) const;

    // Bytes of the encoding; stored as the length.
    uint32_t CalculateBufferSize();
    // Writes the encoding at dst (the caller has sized it with CalculateBufferSize); returns its length.
    uint32_t Pack(char* dst);
    // Decodes the command at data + offset, never reading at or past data + total. Returns the length
    // field (the caller advances by it), 0 on failure.
    uint32_t Unpack(const char* data, uint32_t offset, uint32_t total);

    // Sets the id and nothing else.
    bool SetSimpleCommand(uint16_t id)
    {
        m_CmdId = id;
        return true;
    }

    // Typed accessors SetCommand_<sig> / GetCommand_<sig> and the special accessors.
#include "QVL_CmdAccessorDecls.inc"

    // True when p points into this command's string pool (such items are not separately owned).
    bool InStringPool(const char* p) const
    {
        return p >= m_StringPool && p < m_StringPool + StringPoolSize;
    }
    // Releases one section's storage and clears its count and bit; bit is one QVL_CmdKind value.
    void ClearSection(uint16_t bit);

    // Section data. Invariant: a section's pointer is null, its inline room or a heap array owned by the
    // command; a count is 0 whenever its bit is clear. An accessor that fills a fresh (or Reset) command
    // within an inline room may write the values into m_Inline*, point the section at it and set the count
    // and the bit itself.
    uint32_t m_Length = 0;
    uint16_t m_CmdId = 0;
    uint16_t m_KindMask = 0;
    uint16_t m_NumShorts = 0;
    uint16_t m_NumLongs = 0;
    uint16_t m_NumLong64s = 0;
    uint16_t m_NumFloats = 0;
    uint16_t m_NumDoubles = 0;
    uint16_t m_NumBuffers = 0;
    uint16_t* m_pShorts = nullptr;
    uint32_t* m_pLongs = nullptr;
    uint64_t* m_pLong64s = nullptr;
    float* m_pFloats = nullptr;
    double* m_pDoubles = nullptr;
    char** m_ppBuffers = nullptr;       // item pointers: into m_StringPool, or heap blocks owned here
    uint32_t* m_pBufferSizes = nullptr; // item sizes

    uint16_t m_InlineShorts[InlineShorts];
    uint32_t m_InlineLongs[InlineLongs];
    uint64_t m_InlineLong64s[InlineLong64s];
    float m_InlineFloats[InlineFloats];
    double m_InlineDoubles[InlineDoubles];
    char* m_InlineBuffers[InlineBuffers];
    uint32_t m_InlineBufferSizes[InlineBuffers];
    char m_StringPool[StringPoolSize];

    QVL_Cmd* m_pNext = nullptr; // next command of the packet's list
    uint32_t m_AllocTag;

private:
    bool FillBuffers(uint16_t n, const char* const* data, const uint32_t* sizes, bool strings);
    void ReleaseBuffers();
};
