#include "engine/core/KyHashUtils.h"

#include <cmath>
#include <cstring>

// lookup3 "hashlittle", from Bob Jenkins' public-domain description: the key
// is consumed in 12-byte blocks as three little-endian 32-bit words that are
// mixed into the state (a, b, c); the last 0 to 12 bytes are added into the
// same words and followed by a final avalanche. Reading the key bytewise
// gives the same result as the published word-aligned fast paths.
namespace
{
inline uint32_t Rot(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c)
{
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

inline uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}

uint32_t KyHashUtils::HashLittle(const void* data, size_t length, uint32_t initval)
{
    const uint8_t* k = static_cast<const uint8_t*>(data);
    // The published function takes a 32-bit length into the initial state.
    uint32_t a = 0xDEADBEEFu + uint32_t(length) + initval;
    uint32_t b = a;
    uint32_t c = a;

    while (length > 12)
    {
        a += Load32(k);
        b += Load32(k + 4);
        c += Load32(k + 8);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }

    switch (length)
    {
    case 12: c += uint32_t(k[11]) << 24; [[fallthrough]];
    case 11: c += uint32_t(k[10]) << 16; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 8; [[fallthrough]];
    case 9:  c += k[8]; [[fallthrough]];
    case 8:  b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7:  b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6:  b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5:  b += k[4]; [[fallthrough]];
    case 4:  a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3:  a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2:  a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1:  a += k[0]; break;
    case 0:  return c;  // nothing left: no final mixing
    }
    Final(a, b, c);
    return c;
}

uint32_t KyHashUtils::HashString(const char* text)
{
    return text != nullptr ? HashLittle(text, std::strlen(text), 0) : 0;
}

uint32_t KyHashUtils::HashBytes(const void* data, size_t length)
{
    return data != nullptr ? HashLittle(data, length, 0) : 0;
}

uint32_t KyHashUtils::HashBytesSeeded(uint32_t seed, const void* data, size_t length)
{
    return data != nullptr ? HashLittle(data, length, seed) : 0;
}

int32_t KyHashUtils::FloatGridValue(float value)
{
    float scaled = value * 4096.0f;
    scaled += 0.5f;
    if (std::isnan(scaled))
        return 0;
    // Converting an out-of-range float is undefined: saturate instead.
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(scaled);  // truncation toward zero
}

uint32_t KyHashUtils::HashFloat(float value)
{
    return HashFloatSeeded(0, value);
}

uint32_t KyHashUtils::HashFloatSeeded(uint32_t seed, float value)
{
    uint32_t v = uint32_t(FloatGridValue(value));
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return HashLittle(bytes, sizeof(bytes), seed);
}
