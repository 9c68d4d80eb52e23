#pragma once

#include <cstddef>
#include <cstdint>

// Lookup hashes for tables keyed by text or bytes: Bob Jenkins' lookup3
// (hashlittle), which gives the same value on every machine for the same bytes.
namespace KyHashUtils
{
// lookup3 hashlittle of length bytes with the given initial value.
uint32_t HashLittle(const void* data, size_t length, uint32_t initval);

// The text's bytes without the terminator, initial value 0; null gives 0.
uint32_t HashString(const char* text);
// Initial value 0; null data gives 0.
uint32_t HashBytes(const void* data, size_t length);
uint32_t HashBytesSeeded(uint32_t seed, const void* data, size_t length);

// Floats are hashed on a 1/4096 grid: the 4 little-endian bytes of the 32-bit
// integer trunc(x * 4096 + 0.5) (in single precision), so 0.25 and 0.2501 hash
// alike. Values beyond the 32-bit range saturate; NaN hashes as 0.
uint32_t HashFloat(float value);
uint32_t HashFloatSeeded(uint32_t seed, float value);
// The integer the float forms hash.
int32_t FloatGridValue(float value);
}
