/*
 * Hashes the word, mixes it with the user id and spells the result in letters.
 */
#include "engine/core/KyCompletionCode.h"

namespace
{
constexpr char kCompletionAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Each step can be inverted on 64 bits, so different values never mix to the same result.
uint64_t CompletionMix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}
}  // namespace

std::string KyCompletionCode::Build(uint64_t platformUserId, const char* word)
{
    if (platformUserId == 0)
        return std::string();
    // The word's FNV-1a hash keys the mix.
    uint64_t key = 0xCBF29CE484222325ull;
    // A null word counts as empty.
    for (const char* c = word != nullptr ? word : ""; *c != 0; ++c)
        key = (key ^ uint8_t(*c)) * 0x100000001B3ull;
    // Two mixed words give 128 bits; 20 letters take 100 of them.
    const uint64_t high = CompletionMix(platformUserId ^ key);
    const uint64_t low = CompletionMix(high ^ platformUserId);
    std::string code;
    code.reserve(kLength);
    for (size_t i = 0; i < kLength; ++i)
    {
        // Letters 0 to 11 read bits 0 to 59 of high, letters 12 to 19 bits 0 to 39 of low; letter
        // 13 shifts low by 5.
        const uint64_t source = i < 12 ? high >> (i * 5) : low >> ((i - 12) * 5);
        code += kCompletionAlphabet[source & 31u];
    }
    return code;
}
