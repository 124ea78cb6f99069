/*
 * Turns a machine id from hex text into six raw bytes in place, and reads such bytes back as one
 * number.
 */
#include "QVL_MachineId.h"

#include <cstring>

int HexDigitToBinVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

void ConvertFieldToMachineId(char* field, int size)
{
    if (field[6] == 0)
        return;
    // Decoded into a separate array first, because the result overwrites the characters it is read
    // from.
    unsigned char bytes[6];
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<unsigned char>(HexDigitToBinVal(field[2 * i]) << 4 | HexDigitToBinVal(field[2 * i + 1]));
    std::memset(field, 0, size_t(size));
    std::memcpy(field, bytes, sizeof bytes);
}

uint64_t MachineIdValue(const char* field)
{
    uint64_t value = 0;
    for (int i = 5; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(field[i]);
    return value;
}
