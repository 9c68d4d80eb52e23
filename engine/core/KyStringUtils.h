#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/core/KyStringFixed.h"

// Free functions on zero-terminated texts and KyStringFixed strings.
namespace KyStringUtils
{

// -1, 0 or 1 in byte order.
int32_t Compare(const char* a, const char* b);
// Case-insensitive for A-Z only; -1, 0 or 1.
int32_t CompareNoCase(const char* a, const char* b);
int32_t CompareNoCaseN(const char* a, const char* b, int32_t n);
int32_t Length(const char* text);

// Copy or append, cutting the text so that the result and its terminator fit
// in size bytes. Nothing is written when size is 0.
void CopyTruncate(char* buffer, size_t size, const char* text);
void AppendTruncate(char* buffer, size_t size, const char* text);
// Replaces the text after the last dot of the file name (the part after the
// last "\" or "/") with the extension, or appends "." and the extension when
// the file name has no dot; the result is cut to the buffer. A null or empty
// extension changes nothing.
void SetExtension(char* path, size_t size, const char* extension);
// Copies at most count characters and always zeroes the last of the count places.
void CopyWideTruncate(char16_t* buffer, size_t count, const char16_t* text);

const char* FindCharPointer(const char* text, char c);
char* FindCharPointer(char* text, char c);
int32_t IndexOfChar(const char* text, char c);
// Index of the first c at or after start; -1 when none, for a null or empty
// text or a negative start.
int32_t FindChar(const char* text, char c, int32_t start);
// Index of the first character at or after start that is not c (same guards).
int32_t FindFirstNotOf(const char* text, char c, int32_t start);
void ToLowerInPlace(char* text);

// Decimal parsing with the C runtime's rules: leading blanks skipped, parsing
// stops at the first unusable character, 0 when nothing is read. ToInt clamps
// to the 32-bit range; ToUInt behaves as a 32-bit strtoul (a minus sign
// negates modulo 2^32, values beyond the range give 4294967295).
double ToFloat(const char* text);
int32_t ToInt(const char* text);
uint32_t ToUInt(const char* text);
int64_t ToInt64(const char* text);
// Base-16 text (an optional 0x prefix allowed) to an unsigned 32-bit value.
uint32_t ParseHex(const char* text);

// vsnprintf into the buffer: the number of characters written, or, when the
// text was cut or size is 0, the length the whole text needs.
__attribute__((format(printf, 3, 4))) int32_t FormatBuffer(char* buffer, size_t size, const char* format, ...);
int32_t FormatBufferV(char* buffer, size_t size, const char* format, va_list args);

// True for exactly "1" or "true" in any letter case.
bool ParseBool(const char* text);
// Blanks the caret of every button-glyph tag (^b( or ^B() in place.
void SanitizeGlyphMarkup(char* text);

// "1023B", "1.00KB", "1.00MB", "1.00GB". Returns its own string, so several
// calls may appear in one expression and on several threads.
KyStringFixed<64> FormatByteSize(uint64_t bytes);

// Play times from seconds (truncated toward zero): "00:00:59", "10:00:00",
// capped at "999:59:59"; and "09:59", "10:00", capped at "999:59".
void FormatHoursMinutesSecondsText(float seconds, char* buffer, size_t size);
void FormatMinutesSecondsText(float seconds, char* buffer, size_t size);

template <int N>
void FormatHoursMinutesSeconds(float seconds, KyStringFixed<N>& out)
{
    char text[32];
    FormatHoursMinutesSecondsText(seconds, text, sizeof(text));
    out = text;
}

template <int N>
void FormatMinutesSeconds(float seconds, KyStringFixed<N>& out)
{
    char text[32];
    FormatMinutesSecondsText(seconds, text, sizeof(text));
    out = text;
}

// Two lower-case hex digits per byte, nothing else.
template <int N>
void HexEncode(const void* bytes, int32_t count, KyStringFixed<N>& out)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    out.Clear();
    if (p == nullptr || count <= 0)
        return;
    out.Reserve(count * 2);
    for (int32_t i = 0; i < count; ++i)
    {
        out.AppendChar(kDigits[p[i] >> 4]);
        out.AppendChar(kDigits[p[i] & 0x0F]);
    }
}

// Exactly 2 * count hex digits of either case to count bytes, high digit
// first. False for a null text, another length or any other character; the
// bytes before a bad digit are already stored then.
bool HexDecode(const char* text, uint8_t* out, size_t count);

// The value with the user locale's digit grouping ("1,234,567" by default).
KyWStringFixed<64> FormatNumberLocalized(uint32_t value);
// The grouping work of FormatNumberLocalized with an explicit separator and a
// C-library grouping string (group sizes from the right, the last repeating,
// CHAR_MAX or a negative size ending the grouping); empty grouping means 3.
KyWStringFixed<64> FormatNumberGrouped(uint32_t value, const char16_t* separator, const char* grouping);

// Appends every maximal run of non-separator characters of text to out, in
// order; every character of separators is a separator. No empty pieces; an
// empty separator text appends nothing. out is any container of strings that
// can be built from (pointer, length), e.g. std::vector<KyStringFixed<0>>.
template <typename CharT, typename Container>
void Split(const CharT* text, Container& out, const CharT* separators)
{
    if (text == nullptr || separators == nullptr || separators[0] == 0)
        return;
    auto isSeparator = [separators](CharT c) {
        for (const CharT* s = separators; *s != 0; ++s)
        {
            if (*s == c)
                return true;
        }
        return false;
    };
    const CharT* p = text;
    while (*p != 0)
    {
        while (*p != 0 && isSeparator(*p))
            ++p;
        const CharT* start = p;
        while (*p != 0 && !isSeparator(*p))
            ++p;
        if (p > start)
        {
            typename Container::value_type piece;
            const int32_t len = static_cast<int32_t>(p - start);
            piece.Reserve(len);
            piece.AssignChars(start, len);
            out.push_back(std::move(piece));
        }
    }
}

// Appends one CSV field: the text in double quotes, inner quotes doubled.
void AppendCsvField(KyStringFixed<64>& line, const char* text);

namespace Detail
{
inline const char* FieldText(const char* text) { return text; }
template <int N>
const char* FieldText(const KyBasicStringFixed<char, N>& text)
{
    return text.CStr();
}
} // namespace Detail

// "a","b""c": each string quoted with inner quotes doubled, separated by
// commas; empty for an empty list.
template <typename Container>
KyStringFixed<64> JoinCsvFields(const Container& strings)
{
    KyStringFixed<64> line;
    bool first = true;
    for (const auto& s : strings)
    {
        if (!first)
            line.AppendChar(',');
        first = false;
        AppendCsvField(line, Detail::FieldText(s));
    }
    return line;
}

// UTF-8 to UTF-16: converts at most bytes bytes (stopping at a zero byte) into
// at most outCount characters, the terminator going at min(written,
// outCount - 1). Four-byte sequences become surrogate pairs; a byte 0x80-0xBF
// in lead position becomes '*'. A sequence cut by the byte count or by a zero
// byte ends the conversion. Returns the number of characters written.
int32_t Utf8ToUtf16(const char* text, int32_t bytes, char16_t* out, int32_t outCount);

// UTF-16 to UTF-8: converts up to count units (a negative count: up to the
// zero unit) while each character and a terminator fit in size bytes.
// Surrogate pairs become one four-byte sequence; a lone surrogate becomes
// U+FFFD. Returns the number of bytes written (terminator not counted).
int32_t Utf16ToUtf8(char* out, int32_t size, const char16_t* text, int32_t count);

// The address after n characters; stops at the terminator.
const char* Utf8Advance(const char* text, int32_t n);
char* Utf8Advance(char* text, int32_t n);
// Characters in a zero-terminated text, or between two addresses (0 for null
// or when start >= end).
int32_t Utf8CountChars(const char* text);
int32_t Utf8CountChars(const char* start, const char* end);
// Inserts text before the index-th character of the zero-terminated text in
// buffer (at the end when index is the character count, at the start when
// larger), cut at a character boundary to the free room of the size bytes.
void Utf8InsertAt(char* buffer, int32_t size, const char* text, int32_t index);
// Removes the characters [from, to); returns the number of bytes removed.
int32_t Utf8Erase(char* text, int32_t from, int32_t to);
// The 16-bit code of the character at the address: 0 for a continuation
// byte, U+FFFD for a four-byte or cut-off sequence.
char16_t Utf8DecodeChar(const char* text);

} // namespace KyStringUtils
