#pragma once
// The device identification field that logins carry, and its 48-bit form for peers older than comm version 8.

#include <cstdint>

// '0'-'9' give 0-9, 'A'-'F' and 'a'-'f' give 10-15, anything else 0.
int HexDigitToBinVal(char c);

// Turns a field of size bytes (at least 12) that still holds text (its seventh byte is not 0) into the 6-byte
// machine id read from its first 12 characters as hex pairs, high digit first, and clears the rest of the field.
// A field already in that form is left alone, so a second login sends the same id.
void ConvertFieldToMachineId(char* field, int size);

// The six bytes at the start of the field read as a little-endian number (byte 0 lowest, bits 48-63 zero).
uint64_t MachineIdValue(const char* field);
