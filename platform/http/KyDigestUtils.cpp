/*
 * Computes SHA-256 and HMAC-SHA-256 through OpenSSL and writes bytes out as hexadecimal text. Both
 * digest functions take a null pointer with length 0 as empty input and refuse null with any other
 * length. They report success only when OpenSSL wrote all 32 bytes.
 */
#include "platform/http/KyDigestUtils.h"

#include <climits>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace
{
// OpenSSL may treat a null pointer as "no input" differently from an empty buffer.
const unsigned char kEmpty[1] = {0};
}

bool KyDigestUtils::Sha256(const void* data, size_t length, uint8_t out[kSha256Size])
{
    if (data == nullptr)
    {
        if (length != 0)
            return false;
        data = kEmpty;
    }
    unsigned int written = 0;
    return EVP_Digest(data, length, out, &written, EVP_sha256(), nullptr) == 1 && written == kSha256Size;
}

bool KyDigestUtils::HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength,
                               uint8_t out[kSha256Size])
{
    if ((key == nullptr && keyLength != 0) || (message == nullptr && messageLength != 0))
        return false;
    // HMAC takes the key length as an int, so a larger size_t would change value in the cast
    // below.
    if (keyLength > size_t(INT_MAX))
        return false;
    unsigned int written = 0;
    const unsigned char* result =
        HMAC(EVP_sha256(), key != nullptr ? key : kEmpty, int(keyLength),
             message != nullptr ? static_cast<const unsigned char*>(message) : kEmpty, messageLength, out, &written);
    return result != nullptr && written == kSha256Size;
}

void KyDigestUtils::ToLowerHex(const uint8_t* bytes, size_t count, char* out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        // High half first: byte 0xAF gives 'a' (10), then 'f' (15).
        out[i * 2] = kDigits[bytes[i] >> 4];
        out[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    out[count * 2] = '\0';
}
