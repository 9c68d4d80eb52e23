#pragma once

#include <cstddef>
#include <cstdint>

// Digests for signing and checking web requests and downloads (OpenSSL libcrypto).
namespace KyDigestUtils
{
constexpr size_t kSha256Size = 32;

// SHA-256 (FIPS 180-4) of length bytes into out. False only when the crypto
// library fails.
bool Sha256(const void* data, size_t length, uint8_t out[kSha256Size]);

// HMAC-SHA-256 (RFC 2104, 64-byte block: longer keys are first replaced by
// their SHA-256 digest). False only when the crypto library fails.
bool HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength,
                uint8_t out[kSha256Size]);

// Lowercase hexadecimal of count bytes into out, which holds count * 2 + 1 characters (the text ends
// with a zero).
void ToLowerHex(const uint8_t* bytes, size_t count, char* out);
}
