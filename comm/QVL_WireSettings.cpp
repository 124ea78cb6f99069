/*
 * Supplies the process-wide digest constant and the two scramble multipliers, starting from
 * built-in defaults that environment variables can override one by one. The environment is read
 * once, on the first use of the shared settings; SetCurrent replaces them afterwards.
 */
#include "QVL_WireSettings.h"

#include "QVL_CommDiag.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
bool parseMultiplier(const char* name, uint32_t* value)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    // The value is written only after every check passes, so a refused text leaves the default in
    // place. Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" gives 8. The minus
    // test is needed because strtoull accepts negative text and wraps it.
    if (errno != 0 || *end != 0 || parsed > 0xFFFFFFFFull || text[0] == '-') {
        QVL_Comm_Errorf(0, "*Warning! Ignoring %s: not a 32-bit number\n", name);
        return false;
    }
    *value = uint32_t(parsed);
    return true;
}

QVL_WireSettings& current()
{
    static QVL_WireSettings settings = QVL_WireSettings::FromEnvironment();
    return settings;
}
} // namespace

QVL_WireSettings QVL_WireSettings::Defaults()
{
    QVL_WireSettings s;
    std::memcpy(s.digestConstant, "QvLnet", 6);
    s.scrambleSeedMultiplier = 0x5BD1E995u;
    s.scrambleStepMultiplier = 0x01000193u;
    return s;
}

QVL_WireSettings QVL_WireSettings::FromEnvironment()
{
    QVL_WireSettings s = Defaults();
    if (const char* constant = std::getenv("QVL_DIGEST_CONSTANT")) {
        // An empty constant is refused with a warning, whereas an empty multiplier is skipped
        // silently.
        bool ascii = std::strlen(constant) == 6;
        for (int i = 0; ascii && i < 6; ++i)
            ascii = static_cast<unsigned char>(constant[i]) < 0x80;
        if (ascii)
            std::memcpy(s.digestConstant, constant, 6);
        else
            QVL_Comm_Errorf(0, "*Warning! Ignoring QVL_DIGEST_CONSTANT: it must be 6 ASCII characters\n");
    }
    parseMultiplier("QVL_SCRAMBLE_M1", &s.scrambleSeedMultiplier);
    parseMultiplier("QVL_SCRAMBLE_M2", &s.scrambleStepMultiplier);
    return s;
}

const QVL_WireSettings& QVL_WireSettings::Current()
{
    return current();
}

void QVL_WireSettings::SetCurrent(const QVL_WireSettings& settings)
{
    // This assigns into the same object, so references obtained earlier from Current see the new
    // values.
    current() = settings;
}
