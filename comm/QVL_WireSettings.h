// Values the comm library shares with the servers: the header-digest constant and the scramble multipliers.
// Defaults below; each can be overridden from the environment (read once, at first use):
//   QVL_DIGEST_CONSTANT  exactly 6 ASCII characters
//   QVL_SCRAMBLE_M1      32-bit seed multiplier (decimal or 0x-prefixed hex)
//   QVL_SCRAMBLE_M2      32-bit step multiplier (decimal or 0x-prefixed hex)
// An unusable value is reported at level 0 and the default kept.
#pragma once

#include <cstdint>

struct QVL_WireSettings {
    char digestConstant[6];
    uint32_t scrambleSeedMultiplier; // M1
    uint32_t scrambleStepMultiplier; // M2

    static QVL_WireSettings Defaults();
    // Defaults with the environment's overrides applied.
    static QVL_WireSettings FromEnvironment();
    // The settings in force (FromEnvironment on first use).
    static const QVL_WireSettings& Current();
    // Replaces the settings in force; tests use it to try other values.
    static void SetCurrent(const QVL_WireSettings& settings);
};
