/*
 * Writes leveled diagnostics to stderr and turns a fatal condition into a stored number and a
 * thrown int. QVL_Comm_Errorf formats a line and passes it to QVL_Comm_Error, which tests the
 * level again.
 */
#include "QVL_CommDiag.h"

#include <clocale>
#include <cstdarg>
#include <locale.h>

int8_t QVL_Comm_Debug = 0;
int32_t QVL_CommErrorNumber = 0;
FILE* fpQVL_PacketLogfile = nullptr;

int QVL_Comm_Error(const char* text, int level)
{
    if (QVL_Comm_Debug >= level && text)
        std::fputs(text, stderr);
    std::fflush(stderr);
    return level;
}

int QVL_Comm_Errorf(int level, const char* format, ...)
{
    if (QVL_Comm_Debug < level) {
        std::fflush(stderr);
        return level;
    }
    // The application may have switched LC_NUMERIC; diagnostics always use the C locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale affects the calling thread alone; the former locale returns before the line is
    // written.
    locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (cLocale)
        uselocale(previous);
    return QVL_Comm_Error(line, level);
}

void Terminate_Program(int code)
{
    if (code == 0)
        return;
    QVL_Comm_Errorf(0, "Terminate Program Signal Caught - Code = %d\n", code);
    QVL_CommErrorNumber = code;
    throw code;
}
