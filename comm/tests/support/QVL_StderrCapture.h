#pragma once
// Captures what the comm diagnostics write to the standard error stream, for tests that check exact lines.
// While an object lives, file descriptor 2 points at a temporary file.

#include <QByteArray>

#include <cstdio>

class QVL_StderrCapture
{
public:
    QVL_StderrCapture();
    ~QVL_StderrCapture();
    QVL_StderrCapture(const QVL_StderrCapture&) = delete;
    QVL_StderrCapture& operator=(const QVL_StderrCapture&) = delete;

    // Everything written since the capture started or since the last take().
    QByteArray take();

private:
    FILE* m_file = nullptr;
    int m_saved = -1;
    long m_read = 0;
};
