// Marks the bytes of a buffer past what was received as unreadable under AddressSanitizer, so that a read
// beyond the used length is reported even though it stays inside the block. Without ASan it does nothing.
#pragma once

#include "QVL_Buffer.h"

#if defined(__SANITIZE_ADDRESS__)
#define QVL_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVL_HAS_ASAN 1
#endif
#endif

#if defined(QVL_HAS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

class QVL_PoisonTail
{
public:
    // slack: bytes past the used length that stay readable (the older versions' keystream may touch 3).
    explicit QVL_PoisonTail(QVL_Buffer* b, uint32_t slack = 0) : m_b(b) { poison(slack); }
    ~QVL_PoisonTail() { unpoison(); }
    QVL_PoisonTail(const QVL_PoisonTail&) = delete;
    QVL_PoisonTail& operator=(const QVL_PoisonTail&) = delete;

    void poison(uint32_t slack)
    {
        unpoison();
#if defined(QVL_HAS_ASAN)
        const uint64_t from = uint64_t(m_b->m_UsedLength) + slack;
        if (m_b->m_pData && from < m_b->m_Capacity) {
            m_from = uint32_t(from);
            m_data = m_b->m_pData;
            m_size = m_b->m_Capacity - m_from;
            ASAN_POISON_MEMORY_REGION(m_data + m_from, m_size);
        }
#else
        (void)slack;
#endif
    }
    void unpoison()
    {
#if defined(QVL_HAS_ASAN)
        // A block that was grown meanwhile has been released; only the live block is unpoisoned.
        if (m_data && m_data == m_b->m_pData)
            ASAN_UNPOISON_MEMORY_REGION(m_data + m_from, m_size);
#endif
        m_data = nullptr;
    }

private:
    // Read only under ASan.
    [[maybe_unused]] QVL_Buffer* m_b;
    [[maybe_unused]] char* m_data = nullptr;
    [[maybe_unused]] uint32_t m_from = 0;
    [[maybe_unused]] uint32_t m_size = 0;
};
