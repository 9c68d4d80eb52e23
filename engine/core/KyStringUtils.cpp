/*
 * Collects the text helpers of the KyStringUtils namespace: comparing, copying, searching, number
 * parsing, formatting, and conversion and editing of UTF-8. Text is mostly held in zero-terminated
 * buffers owned by the caller, whose size counts the terminator, so output that does not fit is
 * cut. The UTF-8 stepping and editing functions share one rule for sequence length, which keeps
 * their character indexes consistent with each other. Grouped numbers are built by one routine
 * that takes separator and group sizes as arguments; the localized form feeds it from the user's
 * locale, read on first use and then kept for the life of the process.
 */
#include "engine/core/KyStringUtils.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>
#include <locale.h>

namespace
{

int32_t Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Folds ASCII letters only and ignores the C locale, so bytes of multibyte characters compare by
// their plain value.
int FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Bytes of the character that starts with lead: four for 0xF0 and above,
// three for 0xE0-0xEF, two for 0xC0-0xDF, one otherwise (ASCII and stray
// continuation bytes alike).
int32_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The next character after p (which is not the terminator); never steps over
// a zero byte inside a cut-off sequence, nor past limit when one is given.
const char* NextUtf8Char(const char* p, const char* limit)
{
    const int32_t len = Utf8SequenceLength(static_cast<unsigned char>(*p));
    ++p;
    for (int32_t i = 1; i < len; ++i)
    {
        // Checked before each step, so a sequence cut short by the terminator or by limit counts
        // as one shorter character and loops over p still stop in the right place.
        if ((limit != nullptr && p >= limit) || *p == 0)
            break;
        ++p;
    }
    return p;
}

// True when the count bytes at pos lie within the byte count and none of the
// bytes after the lead is the terminator.
bool SequenceAvailable(const unsigned char* s, int32_t pos, int32_t count, int32_t bytes)
{
    // Written as a subtraction because pos is already below bytes; pos + count could overflow near
    // the top of the int32_t range.
    if (count > bytes - pos)
        return false;
    for (int32_t i = 1; i < count; ++i)
    {
        if (s[pos + i] == 0)
            return false;
    }
    return true;
}

// Shared by both time formats. Fractions are dropped, not rounded: 3725.9 with hours becomes 3725
// and prints as 01:02:05, without hours as 62:05.
void FormatPlayTime(char* buffer, size_t size, float seconds, bool withHours)
{
    if (buffer == nullptr || size == 0)
        return;
    // Truncate toward zero; out-of-range and NaN inputs are kept away from the
    // integer conversion.
    const double value = std::isnan(seconds) ? 0.0 : static_cast<double>(seconds);
    // Converting a double outside the int64_t range is undefined, so the value is clamped first.
    // The bound of 1e12 lies far above both display caps and does not alter what is shown for long
    // times.
    const int64_t s = value >= 1e12 ? INT64_C(1000000000000)
                                    : (value <= -1e12 ? -INT64_C(1000000000000) : static_cast<int64_t>(value));
    if (withHours)
    {
        // 999:59:59 is 3599999 seconds, so that value and everything above it print as the cap.
        if (s > 3599998)
        {
            std::snprintf(buffer, size, "999:59:59");
            return;
        }
        const int h = static_cast<int>(s / 3600);
        const int m = static_cast<int>((s % 3600) / 60);
        const int r = static_cast<int>(s % 60);
        std::snprintf(buffer, size, h > 9 ? "%d:%02d:%02d" : "%02d:%02d:%02d", h, m, r);
    }
    else
    {
        // Same cap for minutes: 999 * 60 + 59 is 59999, the first value to take this branch.
        if (s > 59998)
        {
            std::snprintf(buffer, size, "999:59");
            return;
        }
        const int m = static_cast<int>(s / 60);
        const int r = static_cast<int>(s % 60);
        std::snprintf(buffer, size, m > 9 ? "%d:%02d" : "%02d:%02d", m, r);
    }
}

// The user locale's number format, read once.
struct LocaleNumberFormat
{
    // Set when the locale writes digits other than ASCII 0-9; FormatNumberLocalized then prints
    // plain digits without separators.
    bool m_otherDigits = false;
    // UTF-16, zero-terminated. The comma stays in place when the locale names no separator.
    char16_t m_separator[8] = {u','};
    // Group sizes counted from the rightmost digit, one per char; the zero after the last size
    // means that size repeats. The default gives groups of three.
    char m_grouping[16] = {3};
};

// Starts from the defaults and replaces just those parts the locale really supplies, so a failed
// newlocale or a locale with empty entries still yields a usable format.
LocaleNumberFormat ReadLocaleNumberFormat()
{
    LocaleNumberFormat format;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return format;

#if defined(__GLIBC__)
    for (int d = 0; d < 10; ++d)
    {
        // Each output digit must be exactly the one ASCII byte expected; a multibyte digit or a
        // different byte marks the locale as using other digits.
        const char* digit = nl_langinfo_l(static_cast<nl_item>(_NL_CTYPE_OUTDIGIT0_MB + d), loc);
        if (digit == nullptr || digit[0] != '0' + d || digit[1] != 0)
            format.m_otherDigits = true;
    }
#endif

    const char* separator = nl_langinfo_l(THOUSEP, loc);
    if (separator != nullptr && separator[0] != 0)
    {
        const char* codeset = nl_langinfo_l(CODESET, loc);
        const int32_t len = static_cast<int32_t>(std::strlen(separator));
        if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0)
            KyStringUtils::Utf8ToUtf16(separator, len, format.m_separator, 8);
        else
        {
            // Outside UTF-8 each byte becomes one UTF-16 unit. Stopping at seven leaves the eighth
            // place for the terminator.
            int32_t i = 0;
            for (; i < len && i < 7; ++i)
                format.m_separator[i] = static_cast<unsigned char>(separator[i]);
            format.m_separator[i] = 0;
        }
    }

    const char* grouping = nl_langinfo_l(GROUPING, loc);
    if (grouping != nullptr && grouping[0] != 0)
        KyStringUtils::CopyTruncate(format.m_grouping, sizeof(format.m_grouping), grouping);

    // The strings from nl_langinfo_l belong to loc, so it may be freed only after separator and
    // grouping have been copied into format.
    freelocale(loc);
    return format;
}

const LocaleNumberFormat& GetLocaleNumberFormat()
{
    // A function-local static is initialized once, even with several threads calling; a locale
    // change after the first call has no effect on the result.
    static const LocaleNumberFormat s_format = ReadLocaleNumberFormat();
    return s_format;
}

} // namespace

namespace KyStringUtils
{

// Reduces the result of strcmp, of which only the sign is specified, to exactly -1, 0 or 1.
// Neither argument may be null.
int32_t Compare(const char* a, const char* b) { return Sign(std::strcmp(a, b)); }

// Letters compare as lower case, so the order can differ from Compare: '_' (0x5F) sorts before 'A'
// here, since 'A' folds to 0x61, but after it there. Neither argument may be null.
int32_t CompareNoCase(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q)
    {
        const int x = FoldCase(*p);
        const int y = FoldCase(*q);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Looks at no more than n bytes and stops early where both strings end. "abc" and "abd" are equal
// for n = 2, and any two strings are equal for n of zero or less.
int32_t CompareNoCaseN(const char* a, const char* b, int32_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (int32_t i = 0; i < n; ++i)
    {
        const int x = FoldCase(p[i]);
        const int y = FoldCase(q[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

int32_t Length(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)); }

// Null text gives an empty string. The copy uses memmove, so text may lie inside buffer.
void CopyTruncate(char* buffer, size_t size, const char* text)
{
    if (buffer == nullptr || size == 0)
        return;
    size_t len = text == nullptr ? 0 : std::strlen(text);
    if (len > size - 1)
        len = size - 1;
    if (len > 0)
        std::memmove(buffer, text, len);
    buffer[len] = 0;
}

void AppendTruncate(char* buffer, size_t size, const char* text)
{
    if (buffer == nullptr || size == 0 || text == nullptr)
        return;
    // The search is bounded by size, so a buffer without a terminator is left unchanged instead of
    // being read past its end.
    const void* end = std::memchr(buffer, 0, size);
    if (end == nullptr)
        return; // not terminated within size: no room to append
    const size_t used = static_cast<size_t>(static_cast<const char*>(end) - buffer);
    size_t len = std::strlen(text);
    // The terminator at used is overwritten and a new one needs a place, hence the extra 1. With
    // "abc" in 6 bytes, used is 3 and 2 bytes remain, so appending "xyz" gives "abcxy".
    if (len > size - 1 - used)
        len = size - 1 - used;
    std::memmove(buffer + used, text, len);
    buffer[used + len] = 0;
}

void CopyWideTruncate(char16_t* buffer, size_t count, const char16_t* text)
{
    if (buffer == nullptr || count == 0)
        return;
    size_t i = 0;
    if (text != nullptr)
    {
        for (; i < count && text[i] != 0; ++i)
            buffer[i] = text[i];
    }
    if (i < count)
        buffer[i] = 0;
    // When text fills the whole buffer the loop leaves no terminator, and this store replaces the
    // last unit copied: "abcd" into count 4 becomes "abc".
    buffer[count - 1] = 0;
}

const char* FindCharPointer(const char* text, char c) { return text == nullptr ? nullptr : std::strchr(text, c); }

char* FindCharPointer(char* text, char c) { return text == nullptr ? nullptr : std::strchr(text, c); }

// Because strchr also matches the terminator, searching for a zero char returns the length of the
// text; FindChar returns -1 for it.
int32_t IndexOfChar(const char* text, char c)
{
    const char* p = FindCharPointer(text, c);
    return p == nullptr ? -1 : static_cast<int32_t>(p - text);
}

int32_t FindChar(const char* text, char c, int32_t start)
{
    if (text == nullptr || text[0] == 0 || start < 0)
        return -1;
    // Walks from the beginning instead of jumping to start, so a start beyond the end yields -1
    // without reading past the terminator.
    for (int32_t i = 0; text[i] != 0; ++i)
    {
        if (i >= start && text[i] == c)
            return i;
    }
    return -1;
}

// Returns the index in the whole text, not relative to start: for two spaces followed by "ab",
// skipping spaces from 0 gives 2. Text made up of c alone gives -1.
int32_t FindFirstNotOf(const char* text, char c, int32_t start)
{
    if (text == nullptr || text[0] == 0 || start < 0)
        return -1;
    for (int32_t i = 0; text[i] != 0; ++i)
    {
        if (i >= start && text[i] != c)
            return i;
    }
    return -1;
}

// Works byte by byte through std::tolower, so unlike FoldCase it follows the current C locale. The
// cast to unsigned char is needed because negative arguments other than EOF are undefined.
void ToLowerInPlace(char* text)
{
    if (text == nullptr)
        return;
    for (; *text != 0; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// Parses the longest numeric prefix and gives 0 when there is none. The accepted decimal point is
// that of the current C locale.
double ToFloat(const char* text) { return text == nullptr ? 0.0 : std::strtod(text, nullptr); }

int32_t ToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // Parsed in 64 bits so that the range can be checked afterwards: "3000000000" ends up as
    // INT32_MAX instead of wrapping to a negative number.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// strtoul with a 32-bit unsigned long: the magnitude saturates at 2^32 - 1,
// then a minus sign negates modulo 2^32.
static uint32_t ParseUnsigned32(const char* text, int base)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // strtoull would skip further blanks and signs; the digits must follow at once.
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p))))
        return 0;
    // strtoull sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // make a good number look too large.
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(p, &end, base);
    if (end == p)
        return 0;
    // Saturation comes before the sign is applied, so "-5000000000" gives 4294967295, just as
    // "5000000000" does.
    if (errno == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" has magnitude 1 and becomes 0 - 1 modulo 2^32, which is 4294967295.
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

uint32_t ToUInt(const char* text) { return ParseUnsigned32(text, 10); }

int64_t ToInt64(const char* text) { return text == nullptr ? 0 : static_cast<int64_t>(std::strtoll(text, nullptr, 10)); }

// An optional 0x prefix is accepted, since its 0 passes the digit check and strtoull skips the
// prefix in base 16: "0x1F" and "1F" both give 31.
uint32_t ParseHex(const char* text) { return ParseUnsigned32(text, 16); }

int32_t FormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t result = FormatBufferV(buffer, size, format, args);
    va_end(args);
    return result;
}

// Returns the length the full text would have, without the terminator, so a result of size or more
// means it was cut; a negative result is a formatting error. With size 0 it just measures. The
// call uses up args, so a caller that formats twice needs va_copy.
int32_t FormatBufferV(char* buffer, size_t size, const char* format, va_list args)
{
    if (format == nullptr)
        return 0;
    return std::vsnprintf(size == 0 ? nullptr : buffer, size, format, args);
}

// The text must be exactly two digits per output byte, with no prefix or blanks: "1aF0" with count
// 2 gives 0x1A, 0xF0. On a bad digit the bytes decoded before it have already been written to out,
// so its content counts only when the result is true.
bool HexDecode(const char* text, uint8_t* out, size_t count)
{
    if (text == nullptr || std::strlen(text) != 2 * count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t value = 0;
        for (size_t j = 0; j < 2; ++j)
        {
            const char c = text[2 * i + j];
            uint8_t nibble;
            if (c >= '0' && c <= '9')
                nibble = uint8_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                nibble = uint8_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                nibble = uint8_t(c - 'A' + 10);
            else
                return false;
            value = uint8_t((value << 4) | nibble);
        }
        out[i] = value;
    }
    return true;
}

// Accepts exactly "1" or "true" in any letter case; other text, including "2" or a value with
// blanks around it, is false.
bool ParseBool(const char* text)
{
    if (text == nullptr)
        return false;
    return std::strcmp(text, "1") == 0 || CompareNoCase(text, "true") == 0;
}

void SanitizeGlyphMarkup(char* text)
{
    if (text == nullptr)
        return;
    char* p = text;
    while (*p != 0)
    {
        // The tests run left to right and stop at the first mismatch, so p[1] and p[2] are not
        // read beyond the terminator. Replacing just the caret keeps the length unchanged: "a^B(x"
        // becomes "a B(x".
        if (p[0] == '^' && (p[1] == 'b' || p[1] == 'B') && p[2] == '(')
        {
            p[0] = ' ';
            p += 3;
        }
        else
            ++p;
    }
}

// The unit is chosen from the exact byte count, before rounding: 1536 gives 1.50KB, while 1048575
// is still below the MB limit and prints as 1024.00KB.
KyStringFixed<64> FormatByteSize(uint64_t bytes)
{
    KyStringFixed<64> out;
    const double value = static_cast<double>(bytes);
    if (bytes < 1024)
        out.Format("%" PRIu64 "B", bytes);
    else if (bytes < 0x100000)
        out.Format("%.2fKB", value / 1024.0);
    else if (bytes < 0x40000000)
        out.Format("%.2fMB", value / 1048576.0);
    else
        out.Format("%.2fGB", value / 1073741824.0);
    return out;
}

void FormatHoursMinutesSecondsText(float seconds, char* buffer, size_t size)
{
    FormatPlayTime(buffer, size, seconds, true);
}

void FormatMinutesSecondsText(float seconds, char* buffer, size_t size)
{
    FormatPlayTime(buffer, size, seconds, false);
}

// Places separators while walking the digits from the right. Grouping {3} turns 1234567 into
// 1,234,567; grouping {3, 2} turns 12345678 into 1,23,45,678. A null or empty separator leaves
// plain digits.
KyWStringFixed<64> FormatNumberGrouped(uint32_t value, const char16_t* separator, const char* grouping)
{
    char digits[16];
    const int digitCount = std::snprintf(digits, sizeof(digits), "%u", value);

    int32_t sepLen = 0;
    if (separator != nullptr)
    {
        while (separator[sepLen] != 0 && sepLen < 8)
            ++sepLen;
    }
    static const char kDefaultGrouping[] = {3, 0};
    if (grouping == nullptr || grouping[0] == 0)
        grouping = kDefaultGrouping;

    // Built from the right, then reversed.
    char16_t reversed[128];
    int32_t n = 0;
    int32_t groupIndex = 0;
    int32_t groupSize = static_cast<unsigned char>(grouping[0]);
    int32_t inGroup = 0;
    for (int i = digitCount - 1; i >= 0; --i)
    {
        // Tested before a digit is stored, so a separator is written only if another digit follows
        // it and the number cannot begin with one.
        if (groupSize > 0 && inGroup == groupSize)
        {
            // The separator goes in backwards because the final reversal turns it round again.
            for (int32_t k = sepLen - 1; k >= 0; --k)
                reversed[n++] = separator[k];
            inGroup = 0;
            const char next = grouping[groupIndex + 1];
            // CHAR_MAX or a negative size ends grouping for the remaining digits. A zero matches
            // neither branch, so groupIndex stays put and the last size repeats.
            if (next == CHAR_MAX || next < 0)
                groupSize = 0; // no further grouping
            else if (next != 0)
            {
                ++groupIndex;
                groupSize = next;
            }
        }
        reversed[n++] = static_cast<char16_t>(digits[i]);
        ++inGroup;
    }

    KyWStringFixed<64> out;
    char16_t text[128];
    for (int32_t i = 0; i < n; ++i)
        text[i] = reversed[n - 1 - i];
    out.AssignChars(text, n);
    return out;
}

KyWStringFixed<64> FormatNumberLocalized(uint32_t value)
{
    const LocaleNumberFormat& format = GetLocaleNumberFormat();
    if (format.m_otherDigits)
        return FormatNumberGrouped(value, nullptr, nullptr); // plain "%u"
    return FormatNumberGrouped(value, format.m_separator, format.m_grouping);
}

// Wraps the text in quotes and doubles each quote inside it, so a"b is written as "a""b". Null
// text gives an empty quoted field. The separator between fields is left to the caller.
void AppendCsvField(KyStringFixed<64>& line, const char* text)
{
    line.AppendChar('"');
    if (text != nullptr)
    {
        for (const char* p = text; *p != 0; ++p)
        {
            if (*p == '"')
                line.AppendChar('"');
            line.AppendChar(*p);
        }
    }
    line.AppendChar('"');
}

// Converts up to bytes bytes or the first zero, and returns the units written without the
// terminator. A sequence cut off at the end stops the conversion, keeping what came before it.
int32_t Utf8ToUtf16(const char* text, int32_t bytes, char16_t* out, int32_t outCount)
{
    if (out == nullptr || outCount <= 0)
        return 0;
    // One place is always left for the terminator.
    const int32_t room = outCount - 1;
    int32_t written = 0;
    if (text != nullptr)
    {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
        int32_t pos = 0;
        while (pos < bytes && written < room && s[pos] != 0)
        {
            const unsigned char b = s[pos];
            if (b >= 0xF0)
            {
                if (!SequenceAvailable(s, pos, 4, bytes))
                    break;
                const uint32_t cp = (uint32_t(b & 0x07) << 18) | (uint32_t(s[pos + 1] & 0x3F) << 12) |
                                    (uint32_t(s[pos + 2] & 0x3F) << 6) | uint32_t(s[pos + 3] & 0x3F);
                // Lead bytes from 0xF8, values that would fit in fewer bytes and values above
                // 0x10FFFF become a question mark.
                if (b < 0xF8 && cp >= 0x10000 && cp <= 0x10FFFF)
                {
                    // A surrogate pair is written whole or not at all, so the output cannot end in
                    // half a character.
                    if (room - written < 2)
                        break;
                    // U+1F600 minus 0x10000 is 0xF600; its upper ten bits give 0xD83D and its
                    // lower ten 0xDE00.
                    out[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    out[written++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                }
                else
                    out[written++] = 0x3F;
                pos += 4;
            }
            else if (b >= 0xE0)
            {
                if (!SequenceAvailable(s, pos, 3, bytes))
                    break;
                // The marker bits of the lead byte fall off in the cast to 16 bits: for E2 82 AC,
                // 0xE2 << 12 leaves 0x2000, and 0x80 and 0x2C complete it to 0x20AC.
                out[written++] = static_cast<char16_t>(((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F) | (b << 12));
                pos += 3;
            }
            else if (b >= 0xC0)
            {
                if (!SequenceAvailable(s, pos, 2, bytes))
                    break;
                // The mask 0x7FF drops the marker bits of the lead: C3 A9 gives 0xC0 | 0x29 =
                // 0xE9.
                out[written++] = static_cast<char16_t>(((b << 6) & 0x7FF) | (s[pos + 1] & 0x3F));
                pos += 2;
            }
            else if (b >= 0x80)
            {
                // A continuation byte without a lead becomes an asterisk, and reading resumes at
                // the very next byte.
                out[written++] = 0x2A;
                ++pos;
            }
            else
            {
                out[written++] = b;
                ++pos;
            }
        }
    }
    out[written] = 0;
    return written;
}

// A negative count means text is read up to its terminator. Returns the bytes written without the
// terminator; unpaired surrogates come out as U+FFFD.
int32_t Utf16ToUtf8(char* out, int32_t size, const char16_t* text, int32_t count)
{
    if (out == nullptr || size <= 0)
        return 0;
    int32_t written = 0;
    if (text != nullptr)
    {
        int32_t i = 0;
        while ((count < 0 || i < count) && text[i] != 0)
        {
            const uint32_t u = text[i];
            uint32_t cp = u;
            int32_t units = 1;
            if (u >= 0xD800 && u <= 0xDBFF)
            {
                // A high surrogate joins the low one after it, if the count
                // reaches that far; otherwise it stands alone.
                const bool haveNext = count < 0 || i + 1 < count;
                const uint32_t next = haveNext ? text[i + 1] : 0;
                if (next >= 0xDC00 && next <= 0xDFFF)
                {
                    cp = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                    units = 2;
                }
                else
                    cp = 0xFFFD;
            }
            else if (u >= 0xDC00 && u <= 0xDFFF)
                cp = 0xFFFD;

            const int32_t len = cp < 0x80 ? 1 : (cp < 0x800 ? 2 : (cp < 0x10000 ? 3 : 4));
            // Using >= keeps one byte for the terminator. The first character that does not fit
            // ends the conversion, so the output is always a prefix made of whole characters.
            if (written + len >= size)
                break;
            unsigned char* o = reinterpret_cast<unsigned char*>(out + written);
            switch (len)
            {
            case 1:
                o[0] = static_cast<unsigned char>(cp);
                break;
            case 2:
                o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
                o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                break;
            case 3:
                o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
                o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                break;
            default:
                o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
                o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                break;
            }
            written += len;
            i += units;
        }
    }
    out[written] = 0;
    return written;
}

// Stops at the terminator, so an n past the end returns a pointer to it; zero or negative n
// returns text itself.
const char* Utf8Advance(const char* text, int32_t n)
{
    if (text == nullptr)
        return nullptr;
    const char* p = text;
    for (int32_t i = 0; i < n && *p != 0; ++i)
        p = NextUtf8Char(p, nullptr);
    return p;
}

char* Utf8Advance(char* text, int32_t n)
{
    // The cast to const char* selects the other overload; without it this function would call
    // itself forever.
    return const_cast<char*>(Utf8Advance(static_cast<const char*>(text), n));
}

int32_t Utf8CountChars(const char* text)
{
    if (text == nullptr)
        return 0;
    int32_t count = 0;
    for (const char* p = text; *p != 0; p = NextUtf8Char(p, nullptr))
        ++count;
    return count;
}

int32_t Utf8CountChars(const char* start, const char* end)
{
    if (start == nullptr || end == nullptr || start >= end)
        return 0;
    int32_t count = 0;
    // Passing end as the limit keeps p from stepping over it, so a character that end cuts through
    // is counted once.
    for (const char* p = start; p < end && *p != 0; p = NextUtf8Char(p, end))
        ++count;
    return count;
}

void Utf8InsertAt(char* buffer, int32_t size, const char* text, int32_t index)
{
    if (buffer == nullptr || size <= 0 || text == nullptr || text[0] == 0)
        return;

    // Bytes in use (terminator included), and where the index-th character starts.
    int32_t used = 0;
    int32_t chars = 0;
    int32_t insertAt = -1;
    bool terminated = false;
    while (used < size)
    {
        // Checked before the terminator test, so an index equal to the character count is found
        // and appends the text.
        if (chars == index)
            insertAt = used;
        const unsigned char b = static_cast<unsigned char>(buffer[used]);
        if (b == 0)
        {
            ++used;
            terminated = true;
            break;
        }
        int32_t step = Utf8SequenceLength(b);
        for (int32_t k = 1; k < step; ++k)
        {
            if (used + k >= size || buffer[used + k] == 0)
            {
                step = k;
                break;
            }
        }
        used += step;
        ++chars;
    }
    if (!terminated)
        return; // no terminator within size: no free room
    if (insertAt < 0)
        insertAt = 0; // index beyond the text (or negative): insert at the start

    // Cut the inserted text to the free room, at a character boundary.
    const int32_t room = size - used;
    int32_t len = 0;
    const char* p = text;
    while (*p != 0)
    {
        const char* next = NextUtf8Char(p, nullptr);
        const int32_t charLen = static_cast<int32_t>(next - p);
        if (len + charLen > room)
            break;
        len += charLen;
        p = next;
    }
    if (len == 0)
        return;
    // The tail moves first, terminator included, to open the gap. The copy that follows is a
    // memcpy, so text must not point into buffer.
    std::memmove(buffer + insertAt + len, buffer + insertAt, static_cast<size_t>(used - insertAt));
    std::memcpy(buffer + insertAt, text, static_cast<size_t>(len));
}

// Removes the characters from index from up to but not including to, and returns the number of
// bytes removed, not characters. Indexes past the end stop at the terminator, and an empty or
// reversed range changes nothing.
int32_t Utf8Erase(char* text, int32_t from, int32_t to)
{
    if (text == nullptr)
        return 0;
    char* p = Utf8Advance(text, from);
    char* q = Utf8Advance(text, to);
    if (q <= p)
        return 0;
    std::memmove(p, q, std::strlen(q) + 1);
    return static_cast<int32_t>(q - p);
}

// Decodes one character into a single UTF-16 unit. Four-byte characters do not fit and give
// 0xFFFD, as do sequences cut short by the terminator; a stray continuation byte gives 0, the same
// as empty or null text.
char16_t Utf8DecodeChar(const char* text)
{
    if (text == nullptr)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char b = s[0];
    if (b < 0x80)
        return b;
    if (b < 0xC0)
        return 0;
    if (b >= 0xF0)
        return 0xFFFD;
    if (b >= 0xE0)
    {
        if (s[1] == 0 || s[2] == 0)
            return 0xFFFD;
        return static_cast<char16_t>(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    }
    if (s[1] == 0)
        return 0xFFFD;
    return static_cast<char16_t>(((b & 0x1F) << 6) | (s[1] & 0x3F));
}

// Takes the extension without its dot and replaces what follows the last dot of the file name:
// "shot.tar.gz" with "png" becomes "shot.tar.png". An empty or null extension leaves path
// unchanged.
void SetExtension(char* path, size_t size, const char* extension)
{
    if (extension == nullptr || extension[0] == '\0')
        return;
    char* fileName = path;
    for (char* p = path; *p != '\0'; ++p)
    {
        if (*p == '\\' || *p == '/')
            fileName = p + 1;
    }
    // Searching from fileName ignores dots in directory names, so "a.b/file" gains a new extension
    // instead of losing "b/file".
    char* dot = std::strrchr(fileName, '.');
    if (dot != nullptr)
        dot[1] = '\0';
    else
        AppendTruncate(path, size, ".");
    AppendTruncate(path, size, extension);
}


} // namespace KyStringUtils
