/*
 * Holds the region as one packed atomic integer, so a reader never sees one letter of an old code
 * beside one of a new. Set and FromLocale both validate through Pack, where 0 means no region;
 * FromLocale leaves the stored region alone.
 */
#include "engine/core/KyPlatformRegion.h"

#include <atomic>
#include <cstring>

namespace
{
// Two letters packed into the low bytes; 0 while unknown.
std::atomic<uint32_t> g_region{0};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The packed form of exactly two letters at the text; 0 otherwise.
uint32_t Pack(const char* text, size_t length)
{
    if (text == nullptr || length != 2 || !IsAsciiLetter(text[0]) || !IsAsciiLetter(text[1]))
        return 0;
    // The first letter goes in the low byte: "de" becomes 0x44 | 0x45 << 8 = 0x4544.
    return uint32_t(uint8_t(Upper(text[0]))) | (uint32_t(uint8_t(Upper(text[1]))) << 8);
}

void Unpack(uint32_t packed, char (&out)[3])
{
    out[0] = char(packed & 0xFF);
    out[1] = char((packed >> 8) & 0xFF);
    out[2] = '\0';
}
}  // namespace

namespace KyPlatformRegion
{
void Set(const char* code) { g_region = Pack(code, code != nullptr ? std::strlen(code) : 0); }

void Get(char (&out)[3]) { Unpack(g_region, out); }

bool FromLocale(const char* locale, char (&out)[3])
{
    out[0] = '\0';
    const char* underscore = locale != nullptr ? std::strchr(locale, '_') : nullptr;
    if (underscore == nullptr)
        return false;
    const char* begin = underscore + 1;
    // Stops at the codeset or modifier, so "AT.UTF-8" measures 2.
    const size_t length = std::strcspn(begin, ".@");
    const uint32_t packed = Pack(begin, length);
    if (packed == 0)
        return false;
    Unpack(packed, out);
    return true;
}

bool IsGoreOffByDefault()
{
    // One load, so both comparisons test the same value.
    const uint32_t region = g_region;
    return region == Pack("AU", 2) || region == Pack("DE", 2);
}
}  // namespace KyPlatformRegion
