#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// The state that inline text codes change while a text is walked.
struct KyTextStyle
{
    static constexpr uint8_t kFlagEmphasis = 0x01;
    static constexpr uint8_t kFlagItalic = 0x02;
    static constexpr uint8_t kFlagShake = 0x04;
    static constexpr uint8_t kFlagWave = 0x08;
    static constexpr uint8_t kFlagExplicitColor = 0x10;

    uint32_t m_defaultColor = 0x000000FFu;  // 0xRRGGBBAA
    uint32_t m_currentColor = 0x000000FFu;
    uint32_t m_outlineColor = 0;  // 0: none
    uint8_t m_flags = 0;
    // The parameters of the last button code (^B(name,argument)).
    KyStringFixed<64> m_glyphName;
    KyStringFixed<64> m_glyphArgument;
};

// Inline codes in displayed strings, each starting with "^" (either case):
//   ^B(first,second) or ^B(first)  a button glyph; its parameters go to the style
//   ^Cn or ^C(nn)                  colour n of the text colour table (0: default)
//   ^E                             emphasis on/off (light grey with an outline)
//   ^I ^S ^W                       italic, shake, wave on/off
// Anything else after "^" is no code and the "^" is drawn as a character.
// The settings are process-wide and changed by the game thread only.
namespace KyTextCodes
{
constexpr uint32_t kEmphasisColor = 0xDCDCDCFFu;
constexpr uint32_t kDarkOutline = 0x222222FFu;
constexpr uint32_t kLightOutline = 0xCCCCCCFFu;
// Button parameters longer than this are cut (the style's strings stay inline).
constexpr int32_t kMaxParameterLength = 63;

// text points at "^". True when a code was recognised and applied; position
// then receives the character after it. Without a position a button code is
// only recognised, not stored.
bool Parse(const char* text, const char** position, KyTextStyle& style);
bool Parse(const char16_t* text, const char16_t** position, KyTextStyle& style);

// Makes colour the current colour and picks the outline that contrasts with it;
// the default colour clears the explicit-colour flag (and brings emphasis back).
void SetColour(KyTextStyle& style, uint32_t colour);

void SetColourCodesEnabled(bool enabled);
bool AreColourCodesEnabled();
void SetEmphasisOutlineColor(uint32_t colour);
uint32_t GetEmphasisOutlineColor();
}  // namespace KyTextCodes
