/*
 * Points descriptor 2 at an unnamed temporary file while the object lives, and take() hands out
 * the bytes added beyond a remembered read position.
 */
#include "QVL_StderrCapture.h"

#include <sys/stat.h>
#include <unistd.h>

QVL_StderrCapture::QVL_StderrCapture()
{
    std::fflush(stderr);
    m_file = std::tmpfile();
    if (!m_file)
        return;
    // The duplicate keeps the former stderr reachable for the destructor, since dup2 closes
    // descriptor 2 before it reuses the number.
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(m_file), STDERR_FILENO);
}

QVL_StderrCapture::~QVL_StderrCapture()
{
    std::fflush(stderr);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    if (m_file)
        std::fclose(m_file);
}

QByteArray QVL_StderrCapture::take()
{
    QByteArray out;
    if (!m_file)
        return out;
    std::fflush(stderr);
    // pread and fstat leave the file offset alone: descriptor 2 shares it and keeps appending there.
    struct stat st;
    if (::fstat(::fileno(m_file), &st) != 0 || st.st_size <= m_read)
        return out;
    out.resize(int(st.st_size - m_read));
    const ssize_t got = ::pread(::fileno(m_file), out.data(), size_t(out.size()), m_read);
    out.resize(got > 0 ? int(got) : 0);
    m_read += out.size();
    return out;
}
