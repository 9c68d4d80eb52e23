#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyStringFixed.h"

// Byte-to-text encodings: Base64 (RFC 4648, standard alphabet, '=' padding) and
// Crockford base-32, and the completion code shown at the end of play.
namespace KyEncodingUtils
{
// out is emptied, then receives the Base64 text of the count bytes.
void Base64Encode(const void* bytes, size_t count, KyStringFixed<0>& out);

// out is emptied, then receives the decoded bytes as characters (zero bytes
// included; use the string's length, not its terminator). Decoding stops at the
// first '=' or the first character outside the alphabet; a last group of 2 or 3
// characters gives 1 or 2 bytes, a last single character gives nothing.
void Base64Decode(const char* text, KyStringFixed<0>& out);

// Crockford base-32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), five bits per character
// from the most significant bit of the first byte, the last group filled with zero
// bits; ceil(8 x count / 5) characters, no padding or check character.
KyStringFixed<64> Base32Encode(const void* bytes, size_t count);

// The 20-character completion code of a player id and a word; empty when the word
// is null. The same id and word always give the same code.
KyStringFixed<64> BuildCompletionCode(uint64_t playerId, const char* word);
}
