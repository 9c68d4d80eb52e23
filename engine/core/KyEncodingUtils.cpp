/*
 * Turns bytes into printable text and back by moving bits through an integer, six at a time for
 * Base64 and five for base-32. BuildCompletionCode hashes the id and word, interleaves the hash
 * with the masked id and passes the twelve bytes to Base32Encode. The functions share only
 * constant tables, so calls do not affect each other.
 */
#include "engine/core/KyEncodingUtils.h"

#include <cinttypes>
#include <cstring>

#include "engine/core/KyHash.h"

namespace
{
// A character's position is its value; Base64Value must follow the same order or decoding no
// longer reverses encoding.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase32Alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Masks that hide the player id's halves inside the completion code.
constexpr uint32_t kCompletionMaskLow = 0x5A3C96E1u;
// XOR undoes itself: applying the same mask again gives the half of the id back.
constexpr uint32_t kCompletionMaskHigh = 0xC3A5E78Bu;

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
}

namespace KyEncodingUtils
{
void Base64Encode(const void* bytes, size_t count, KyStringFixed<0>& out)
{
    out.Clear();
    if (bytes == nullptr || count == 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.Reserve(static_cast<int32_t>((count + 2) / 3 * 4));
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        const char chars[4] = {kBase64Alphabet[(group >> 18) & 63], kBase64Alphabet[(group >> 12) & 63],
                               kBase64Alphabet[(group >> 6) & 63], kBase64Alphabet[group & 63]};
        out.Append(chars, 4);
    }
    const size_t rest = count - i;
    if (rest > 0)
    {
        // The missing bytes count as zero bits. The single byte 0x4D becomes 0x4D0000, whose top
        // two sextets are 19 and 16, giving "TQ==".
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2)
            group |= uint32_t(in[i + 1]) << 8;
        const char chars[4] = {kBase64Alphabet[(group >> 18) & 63], kBase64Alphabet[(group >> 12) & 63],
                               rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=', '='};
        out.Append(chars, 4);
    }
}

void Base64Decode(const char* text, KyStringFixed<0>& out)
{
    out.Clear();
    if (text == nullptr)
        return;
    const size_t length = strlen(text);
    out.Reserve(static_cast<int32_t>((length + 3) / 4 * 3));
    uint32_t group = 0;
    int filled = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const int value = Base64Value(text[i]);
        if (value < 0)
            break;  // '=' or a character outside the alphabet ends the data
        group = (group << 6) | uint32_t(value);
        if (++filled == 4)
        {
            const char chars[3] = {char(group >> 16), char(group >> 8), char(group)};
            out.Append(chars, 3);
            group = 0;
            filled = 0;
        }
    }
    if (filled >= 2)
    {
        // k characters carry 6k bits, of which the first 8(k-1) form whole bytes.
        group <<= 6 * (4 - filled);
        // The shift above lines a short group up as if it were full. "TWE=" leaves three values,
        // 19, 22 and 4; shifted they make 0x4D6100, and the first two bytes are "Ma".
        const char chars[2] = {char(group >> 16), char(group >> 8)};
        out.Append(chars, filled - 1);
    }
}

KyStringFixed<64> Base32Encode(const void* bytes, size_t count)
{
    KyStringFixed<64> out;
    if (bytes == nullptr || count == 0)
        return out;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    out.Reserve(static_cast<int32_t>((count * 8 + 4) / 5));
    uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // At most 4 bits are left over from the previous byte, so the buffer never holds more than
        // 12.
        buffer = (buffer << 8) | in[i];
        bits += 8;
        while (bits >= 5)
        {
            bits -= 5;
            out.AppendChar(kBase32Alphabet[(buffer >> bits) & 31]);
        }
        buffer &= (1u << bits) - 1;  // keep only the bits not yet written
    }
    // The byte 0xFF first writes 31 ('Z'); its last three bits, shifted up by two, give 28 ('W').
    if (bits > 0)
        out.AppendChar(kBase32Alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

KyStringFixed<64> BuildCompletionCode(uint64_t playerId, const char* word)
{
    if (word == nullptr)
        return KyStringFixed<64>();

    KyStringFixed<64> text;
    // The id is written in lower-case hex without leading zeros, so id 255 with the word "ab" is
    // hashed as "ffab".
    text.Format("%" PRIx64 "%s", playerId, word);
    const uint32_t hash = KyHash(text.CStr()).GetValue();
    const uint32_t low = static_cast<uint32_t>(playerId) ^ kCompletionMaskLow;
    const uint32_t high = static_cast<uint32_t>(playerId >> 32) ^ kCompletionMaskHigh;

    // Layout: the three words interleaved byte by byte, most significant byte
    // first: hash, low, high, hash, low, high, ...
    uint8_t packed[12];
    for (int i = 0; i < 4; ++i)
    {
        const int shift = 24 - 8 * i;
        packed[3 * i] = static_cast<uint8_t>(hash >> shift);
        packed[3 * i + 1] = static_cast<uint8_t>(low >> shift);
        packed[3 * i + 2] = static_cast<uint8_t>(high >> shift);
    }
    // Twelve bytes are 96 bits: 19 full characters and a twentieth that carries the last bit.
    return Base32Encode(packed, sizeof(packed));
}
}
