/*
 * Recognises the inline codes of a text and applies them to the style that the caller carries
 * along while walking it. Both Parse overloads lead to ParseCode, which picks the code by its
 * letter and leaves button and colour parameters to their own parsers. Colour changes go through
 * SetColour, which keeps the current colour, the outline and the explicit-colour flag in step. The
 * colour switch and the emphasis outline are shared by all styles, and changing them does not
 * update styles already set.
 */
#include "engine/render/KyTextCodes.h"

#include "engine/core/KyFlashTextColors.h"

namespace
{
bool s_colourCodesEnabled = true;
uint32_t s_emphasisOutline = KyTextCodes::kDarkOutline;

// Wide characters from 128 up give '\0' instead of being narrowed; otherwise 0x0142 would lose its
// high byte and pass for 'B'.
template <class CharT>
char Upper(CharT c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : (c < 128 ? char(c) : '\0');
}

// Appends a character of a button parameter (UTF-8 for wide characters).
template <class CharT>
void AppendParameter(KyStringFixed<64>& out, CharT c)
{
    // The mask undoes sign extension where char is signed: the byte 0xE9 stays 0xE9 instead of
    // becoming 0xFFFFFFE9.
    const uint32_t code = uint32_t(c) & (sizeof(CharT) == 1 ? 0xFFu : 0xFFFFu);
    char bytes[4];
    int32_t count = 0;
    // Single-byte text is copied byte for byte; only wide characters are encoded. For example,
    // 0x00E9 becomes the two bytes C3 A9.
    if (sizeof(CharT) == 1 || code < 0x80)
        bytes[count++] = char(code);
    else if (code < 0x800)
    {
        bytes[count++] = char(0xC0 | (code >> 6));
        bytes[count++] = char(0x80 | (code & 0x3F));
    }
    else
    {
        bytes[count++] = char(0xE0 | (code >> 12));
        bytes[count++] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = char(0x80 | (code & 0x3F));
    }
    // A wide character is dropped whole when its bytes do not all fit, so its sequence is not
    // split: at length 62 a two-byte character would reach 64 and is left out.
    if (out.Length() + count > KyTextCodes::kMaxParameterLength)
        return;
    for (int32_t i = 0; i < count; ++i)
        out.AppendChar(bytes[i]);
}

template <class CharT>
bool ParseButton(const CharT* text, const CharT** position, KyTextStyle& style)
{
    if (position == nullptr)
        return true;
    const CharT* p = text + 2;
    if (*p != '(')
        return false;
    ++p;
    const CharT* firstBegin = p;
    while (*p != 0 && *p != ',' && *p != ')')
        ++p;
    const CharT* firstEnd = p;
    // Without a comma the second parameter stays an empty range, which leaves the argument string
    // empty.
    const CharT* secondBegin = p;
    const CharT* secondEnd = p;
    if (*p == ',')
    {
        secondBegin = ++p;
        // Only the closing bracket ends the second parameter, so further commas belong to it.
        while (*p != 0 && *p != ')')
            ++p;
        secondEnd = p;
    }
    if (*p != ')')
        return false;
    // The style is touched only once the closing bracket is found; an unterminated code leaves the
    // previous button's parameters in place.
    style.m_glyphName.Clear();
    style.m_glyphArgument.Clear();
    for (const CharT* c = firstBegin; c < firstEnd; ++c)
        AppendParameter(style.m_glyphName, *c);
    for (const CharT* c = secondBegin; c < secondEnd; ++c)
        AppendParameter(style.m_glyphArgument, *c);
    *position = p + 1;
    return true;
}

template <class CharT>
bool ParseColour(const CharT* text, const CharT** position, KyTextStyle& style)
{
    const CharT* p = text + 2;
    int32_t number = 0;
    if (*p == '(')
    {
        ++p;
        int32_t digits = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The limit of three digits keeps the number at 999 or less, so it cannot overflow
            // before the range check.
            if (++digits > 3)
                return false;
            number = number * 10 + int32_t(*p - '0');
            ++p;
        }
        if (digits == 0 || *p != ')')
            return false;
        ++p;
    }
    else
    {
        if (*p == 0)
            return false;
        // Any character is accepted here and judged by the range check below: '7' gives 7, while a
        // space gives -16 and is refused.
        number = int32_t(*p) - int32_t('0');
        ++p;
    }
    if (number < 0 || number >= KyFlashTextColors::kColorCount)
        return false;
    // With colour codes switched off the code is still consumed, so it does not show up as text.
    if (s_colourCodesEnabled)
    {
        // A table colour takes its alpha from the default colour: 0xFF0000FF with a default of
        // 0x00000080 gives 0xFF000080.
        if (number == 0)
            KyTextCodes::SetColour(style, style.m_defaultColor);
        else
            KyTextCodes::SetColour(style, (KyFlashTextColors::GetColor(uint32_t(number)) & 0xFFFFFF00u) |
                                              (style.m_defaultColor & 0xFFu));
    }
    if (position != nullptr)
        *position = p;
    return true;
}

void ToggleEmphasis(KyTextStyle& style)
{
    style.m_flags ^= KyTextStyle::kFlagEmphasis;
    const bool explicitColour = (style.m_flags & KyTextStyle::kFlagExplicitColor) != 0;
    if (style.m_flags & KyTextStyle::kFlagEmphasis)
    {
        // An explicit colour outranks the emphasis grey, so in that case emphasis changes only the
        // outline.
        if (!explicitColour)
            style.m_currentColor = KyTextCodes::kEmphasisColor;
        style.m_outlineColor = s_emphasisOutline;
    }
    else
    {
        if (!explicitColour)
            style.m_currentColor = style.m_defaultColor;
        style.m_outlineColor = 0;
    }
}

template <class CharT>
bool ParseCode(const CharT* text, const CharT** position, KyTextStyle& style, bool wide)
{
    if (text == nullptr || text[0] != '^')
        return false;
    switch (Upper(text[1]))
    {
        case 'B': return ParseButton(text, position, style);
        case 'C': return ParseColour(text, position, style);
        case 'E':
            // Only wide text ignores emphasis while colour codes are off; the code is consumed all
            // the same.
            if (!wide || s_colourCodesEnabled)
                ToggleEmphasis(style);
            break;
        case 'I': style.m_flags ^= KyTextStyle::kFlagItalic; break;
        case 'S': style.m_flags ^= KyTextStyle::kFlagShake; break;
        case 'W': style.m_flags ^= KyTextStyle::kFlagWave; break;
        default: return false;
    }
    if (position != nullptr)
        *position = text + 2;
    return true;
}
}  // namespace

namespace KyTextCodes
{
bool Parse(const char* text, const char** position, KyTextStyle& style)
{
    return ParseCode(text, position, style, false);
}

bool Parse(const char16_t* text, const char16_t** position, KyTextStyle& style)
{
    return ParseCode(text, position, style, true);
}

void SetColour(KyTextStyle& style, uint32_t colour)
{
    style.m_currentColor = colour;
    if (colour == style.m_defaultColor)
    {
        // The flag is cleared by comparing values, so a table colour that happens to equal the
        // default also counts as no explicit colour.
        style.m_flags &= uint8_t(~KyTextStyle::kFlagExplicitColor);
        if (style.m_flags & KyTextStyle::kFlagEmphasis)
        {
            style.m_currentColor = kEmphasisColor;
            style.m_outlineColor = s_emphasisOutline;
        }
        else
        {
            style.m_outlineColor = 0;
        }
        return;
    }
    style.m_flags |= KyTextStyle::kFlagExplicitColor;
    // Pure red sums to 255 and gets the dark outline; pure blue counts 255 / 3 = 85, below 128,
    // and gets the light one.
    const uint32_t r = colour >> 24;
    const uint32_t g = (colour >> 16) & 0xFFu;
    const uint32_t b = (colour >> 8) & 0xFFu;
    // The brightness test of the colour table's authors: red and green in
    // full, a third of blue.
    style.m_outlineColor = (r + g + b / 3) < 128 ? kLightOutline : kDarkOutline;
}

void SetColourCodesEnabled(bool enabled) { s_colourCodesEnabled = enabled; }
bool AreColourCodesEnabled() { return s_colourCodesEnabled; }
void SetEmphasisOutlineColor(uint32_t colour) { s_emphasisOutline = colour; }
uint32_t GetEmphasisOutlineColor() { return s_emphasisOutline; }
}  // namespace KyTextCodes
