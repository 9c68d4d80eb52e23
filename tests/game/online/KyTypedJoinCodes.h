#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/KyGameSessionUtils.h"

// Join codes as a player types them, for every screen that takes one: the
// session's code "AHCAKA" (its places of the first symbol, 'A', are where a
// decoder that reads unknown characters as the first symbol would be fooled),
// in either case; a character outside the code's alphabet in each place; too
// few characters; and another session's code.
struct KyTypedJoinCode
{
    enum Reading
    {
        kTheCode,      // the session's code: it joins
        kAnotherCode,  // a code, of another session
        kNotACode,     // refused as no code at all
    };
    std::string m_typed;
    Reading m_reading;
};

inline constexpr const char* kTypedJoinCodeText = "AHCAKA";
inline constexpr const char* kTypedOtherJoinCodeText = "AHCAKC";

// The number of the session's code (or of another code of the alphabet).
inline uint32_t TypedJoinCodeNumber(const char* code = kTypedJoinCodeText)
{
    uint32_t number = 0;
    KyGameSessionUtils::DecodeJoinCode(code, number);
    return number;
}

// Refusals first, then the codes that are read (the session's in upper case,
// another session's, and the session's in lower case last).
inline std::vector<KyTypedJoinCode> TypedJoinCodes()
{
    std::vector<KyTypedJoinCode> codes;
    // B, O and 0, 8 are left out of the alphabet as look-alikes; lower case
    // of a left-out letter is no symbol either.
    const char outside[] = "+0o8B-";
    for (size_t i = 0; i < 6; ++i)
    {
        std::string typed = kTypedJoinCodeText;
        typed[i] = outside[i];
        codes.push_back({typed, KyTypedJoinCode::kNotACode});
    }
    codes.push_back({std::string(kTypedJoinCodeText).substr(0, 5), KyTypedJoinCode::kNotACode});
    codes.push_back({"AHC", KyTypedJoinCode::kNotACode});
    codes.push_back({kTypedJoinCodeText, KyTypedJoinCode::kTheCode});
    codes.push_back({kTypedOtherJoinCodeText, KyTypedJoinCode::kAnotherCode});
    codes.push_back({"ahcaka", KyTypedJoinCode::kTheCode});
    return codes;
}
