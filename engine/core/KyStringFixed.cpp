/*
 * Turns a printf-style 16-bit format and its arguments into UTF-16 text in one left-to-right pass.
 * Plain characters go straight to a WideWriter. Each conversion is parsed into flags, width,
 * precision and length; numbers are then handed to the C library through a rebuilt narrow format,
 * while strings and characters are padded and converted here. All output goes through
 * WideWriter::Put, so the count is the same whether the text is stored, cut short or only
 * measured. That lets a caller run the formatter once with no buffer for the length and again with
 * one of the right size.
 */
#include "engine/core/KyStringFixed.h"

#include <cstdlib>

namespace
{

// Collects formatted characters; counts everything, stores what fits.
struct WideWriter
{
    // Not touched while m_capacity is 0, so it may then be null.
    char16_t* m_dst;
    int32_t m_capacity;
    // Length of the whole text so far, which may pass m_capacity; it doubles as the next write
    // position.
    int32_t m_count;

    // The last slot is kept for the terminator: with capacity 5, "hello" stores "hell" and counts
    // 5. With capacity 0 the limit is -1 and nothing is stored.
    void Put(char16_t c)
    {
        if (m_count < m_capacity - 1)
            m_dst[m_count] = c;
        ++m_count;
    }

    // A negative n adds nothing, so callers pass width minus length without checking whether the
    // text is wider.
    void Pad(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            Put(u' ');
    }
};

// Decodes one UTF-8 sequence at text; never steps past the terminator.
// Malformed bytes decode as U+FFFD one byte at a time.
uint32_t DecodeUtf8(const unsigned char*& text)
{
    // The lead byte is consumed before any check, so every call advances and a decoding loop ends.
    // Callers stop at the zero byte themselves and must not call with text already on it.
    const unsigned char lead = *text++;
    int extra;
    uint32_t cp;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = lead & 0x07;
    }
    else
        return 0xFFFD;
    // All continuation bytes are checked before one is consumed. After a broken sequence, text
    // therefore stands just behind the lead byte and decoding resumes there.
    for (int i = 0; i < extra; ++i)
    {
        if ((text[i] & 0xC0) != 0x80)
            return 0xFFFD; // includes the terminator: stop before it
    }
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    for (int i = 0; i < extra; ++i)
        cp = (cp << 6) | (text[i] & 0x3F);
    text += extra;
    // A complete sequence that gives a surrogate or a value above U+10FFFF has already been
    // consumed whole, so it yields a single U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// Must agree with PutCodePoint on the number of units, since PutNarrowString measures with this
// and writes with that.
int32_t Utf16Units(uint32_t cp) { return cp >= 0x10000 ? 2 : 1; }

void PutCodePoint(WideWriter& w, uint32_t cp)
{
    if (cp >= 0x10000)
    {
        // Splits the 20 bits left after the subtraction into a surrogate pair: 0x1F600 becomes
        // 0xF600, whose high bits 0x3D give 0xD83D and whose low bits 0x200 give 0xDE00.
        cp -= 0x10000;
        w.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        w.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    else
        w.Put(static_cast<char16_t>(cp));
}

void PutWideString(WideWriter& w, const char16_t* s, int32_t width, int32_t precision, bool left)
{
    if (s == nullptr)
        s = u"(null)";
    // Precision and width count 16-bit units here, not code points.
    int32_t len = 0;
    while (s[len] != 0 && (precision < 0 || len < precision))
        ++len;
    if (!left)
        w.Pad(width - len);
    for (int32_t i = 0; i < len; ++i)
        w.Put(s[i]);
    if (left)
        w.Pad(width - len);
}

void PutNarrowString(WideWriter& w, const char* s, int32_t width, int32_t precision, bool left)
{
    if (s == nullptr)
        s = "(null)";
    // Measure in UTF-16 units first so that padding goes on the right side.
    int32_t len = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0)
    {
        const int32_t units = Utf16Units(DecodeUtf8(p));
        // A surrogate pair is taken whole or not at all: with precision 1, a character that needs
        // two units ends the text before it.
        if (precision >= 0 && len + units > precision)
            break;
        len += units;
    }
    if (!left)
        w.Pad(width - len);
    int32_t written = 0;
    p = reinterpret_cast<const unsigned char*>(s);
    // The second pass decodes the same bytes as the first, which stopped between code points, so
    // written reaches len exactly.
    while (written < len)
    {
        const uint32_t cp = DecodeUtf8(p);
        PutCodePoint(w, cp);
        written += Utf16Units(cp);
    }
    if (left)
        w.Pad(width - len);
}

// Formats one number through the C library and copies the result out. The type T must be the one
// the conversion string names, as snprintf reads its argument by that string. Width padding is
// already part of the result.
template <typename T>
bool PutNumber(WideWriter& w, const char* conversion, T value)
{
    char small[128];
    int len = std::snprintf(small, sizeof(small), conversion, value);
    if (len < 0)
        return false;
    const char* text = small;
    char* big = nullptr;
    // The returned length leaves out the terminator, so 127 characters still fit in the small
    // buffer and 128 do not. Long results come from a large width or precision, or from %f with a
    // huge value.
    if (static_cast<size_t>(len) >= sizeof(small))
    {
        big = new char[static_cast<size_t>(len) + 1];
        std::snprintf(big, static_cast<size_t>(len) + 1, conversion, value);
        text = big;
    }
    for (int i = 0; i < len; ++i)
        w.Put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    delete[] big;
    return true;
}

// For numbers this selects the type read from the argument list. For characters and strings, Short
// selects narrow text and Long selects wide text, whichever case the conversion letter has.
enum class LengthMod
{
    None,
    Char,     // hh
    Short,    // h
    Long,     // l, w
    LongLong, // ll, I64
    Size,     // z, I
    IntMax,   // j
    PtrDiff,  // t
    LongDouble, // L
    Int32,    // I32
};

} // namespace

int32_t KyWideFormatV(char16_t* dst, int32_t capacity, const char16_t* format, va_list args)
{
    if (format == nullptr)
        return -1;
    WideWriter w{dst, dst == nullptr ? 0 : capacity, 0};
    va_list ap;
    // Arguments are read from a copy, which needs its va_end. Errors inside the loop therefore
    // clear ok and fall through to the end instead of returning.
    va_copy(ap, args);
    bool ok = true;

    const char16_t* f = format;
    while (ok && *f != 0)
    {
        if (*f != u'%')
        {
            w.Put(*f++);
            continue;
        }
        ++f;
        if (*f == u'%')
        {
            w.Put(u'%');
            ++f;
            continue;
        }

        // Flags, width, precision and length, collected into a narrow conversion
        // for the C library's number formatting.
        char flags[8];
        int flagCount = 0;
        bool left = false;
        while (*f == u'-' || *f == u'+' || *f == u' ' || *f == u'#' || *f == u'0')
        {
            if (*f == u'-')
                left = true;
            // Keeps at most seven flags, leaving room for the terminator. The minus sign is also
            // noted in left, because strings and characters are padded here and not by the C
            // library.
            if (flagCount < 7)
                flags[flagCount++] = static_cast<char>(*f);
            ++f;
        }
        flags[flagCount] = 0;

        int32_t width = 0;
        if (*f == u'*')
        {
            width = va_arg(ap, int);
            if (width < 0)
            {
                left = true;
                // A negative width argument means left alignment, so -5 acts as width 5 on the
                // left. INT32_MIN has no positive counterpart and becomes INT32_MAX.
                width = width == INT32_MIN ? INT32_MAX : -width;
            }
            ++f;
        }
        else
        {
            while (*f >= u'0' && *f <= u'9')
            {
                // Digits are ignored once the value reaches 100000000, so the largest result is
                // 999999999, which fits in 32 bits.
                width = width < 100000000 ? width * 10 + (*f - u'0') : width;
                ++f;
            }
        }

        int32_t precision = -1;
        if (*f == u'.')
        {
            ++f;
            // A dot without digits means precision 0, which differs from -1, no precision given.
            precision = 0;
            if (*f == u'*')
            {
                precision = va_arg(ap, int);
                if (precision < 0)
                    precision = -1;
                ++f;
            }
            else
            {
                while (*f >= u'0' && *f <= u'9')
                {
                    precision = precision < 100000000 ? precision * 10 + (*f - u'0') : precision;
                    ++f;
                }
            }
        }

        LengthMod mod = LengthMod::None;
        if (*f == u'h')
        {
            ++f;
            mod = LengthMod::Short;
            if (*f == u'h')
            {
                ++f;
                mod = LengthMod::Char;
            }
        }
        else if (*f == u'l')
        {
            ++f;
            mod = LengthMod::Long;
            if (*f == u'l')
            {
                ++f;
                mod = LengthMod::LongLong;
            }
        }
        else if (*f == u'w')
        {
            ++f;
            mod = LengthMod::Long;
        }
        else if (*f == u'I')
        {
            ++f;
            // The second character is read only when the first one matched, so the test does not
            // look past the terminator.
            if (f[0] == u'6' && f[1] == u'4')
            {
                f += 2;
                mod = LengthMod::LongLong;
            }
            else if (f[0] == u'3' && f[1] == u'2')
            {
                f += 2;
                mod = LengthMod::Int32;
            }
            else
                mod = LengthMod::Size;
        }
        else if (*f == u'z')
        {
            ++f;
            mod = LengthMod::Size;
        }
        else if (*f == u'j')
        {
            ++f;
            mod = LengthMod::IntMax;
        }
        else if (*f == u't')
        {
            ++f;
            mod = LengthMod::PtrDiff;
        }
        else if (*f == u'L')
        {
            ++f;
            mod = LengthMod::LongDouble;
        }

        const char16_t conv = *f;
        // The format ended inside a conversion. This must be caught before the step below, which
        // would move f beyond the terminator.
        if (conv == 0)
        {
            ok = false;
            break;
        }
        ++f;

        char conversion[64];
        // Rebuilds the conversion in narrow form with the length the argument is actually passed
        // as: "%-8.3hd" becomes "%-8.3d". Seven flags and two ten-digit numbers stay well within
        // the 64 characters.
        auto makeSpec = [&](const char* lengthText, char c) {
            if (precision >= 0)
                std::snprintf(conversion, sizeof(conversion), "%%%s%d.%d%s%c", flags, width, precision, lengthText, c);
            else
                std::snprintf(conversion, sizeof(conversion), "%%%s%d%s%c", flags, width, lengthText, c);
        };

        // Each case must take its argument with the exact type the caller passed, or the arguments
        // after it are misread.
        switch (conv)
        {
        case u'd':
        case u'i':
        {
            const char c = static_cast<char>(conv);
            switch (mod)
            {
            case LengthMod::Long:
                makeSpec("l", c);
                ok = PutNumber(w, conversion, va_arg(ap, long));
                break;
            case LengthMod::LongLong:
            case LengthMod::IntMax:
                makeSpec("ll", c);
                ok = PutNumber(w, conversion, static_cast<long long>(va_arg(ap, long long)));
                break;
            case LengthMod::Size:
            case LengthMod::PtrDiff:
                makeSpec("ll", c);
                // Read at pointer size, then widened, so that "ll" fits on 32-bit and 64-bit
                // targets alike.
                ok = PutNumber(w, conversion, static_cast<long long>(va_arg(ap, ptrdiff_t)));
                break;
            case LengthMod::Char:
                makeSpec("", c);
                // Small integers arrive promoted to int; the cast cuts them back to their own
                // size, so %hhd with 300 prints 44.
                ok = PutNumber(w, conversion, static_cast<int>(static_cast<signed char>(va_arg(ap, int))));
                break;
            case LengthMod::Short:
                makeSpec("", c);
                ok = PutNumber(w, conversion, static_cast<int>(static_cast<short>(va_arg(ap, int))));
                break;
            default:
                makeSpec("", c);
                ok = PutNumber(w, conversion, va_arg(ap, int));
                break;
            }
            break;
        }
        case u'u':
        case u'o':
        case u'x':
        case u'X':
        {
            const char c = static_cast<char>(conv);
            switch (mod)
            {
            case LengthMod::Long:
                makeSpec("l", c);
                ok = PutNumber(w, conversion, va_arg(ap, unsigned long));
                break;
            case LengthMod::LongLong:
            case LengthMod::IntMax:
                makeSpec("ll", c);
                ok = PutNumber(w, conversion, static_cast<unsigned long long>(va_arg(ap, unsigned long long)));
                break;
            case LengthMod::Size:
            case LengthMod::PtrDiff:
                makeSpec("ll", c);
                ok = PutNumber(w, conversion, static_cast<unsigned long long>(va_arg(ap, size_t)));
                break;
            case LengthMod::Char:
                makeSpec("", c);
                // The cut also drops sign extension: %hhx with -1 prints ff.
                ok = PutNumber(w, conversion, static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned))));
                break;
            case LengthMod::Short:
                makeSpec("", c);
                ok = PutNumber(w, conversion, static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned))));
                break;
            default:
                makeSpec("", c);
                ok = PutNumber(w, conversion, va_arg(ap, unsigned));
                break;
            }
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            if (mod == LengthMod::LongDouble)
            {
                makeSpec("L", static_cast<char>(conv));
                ok = PutNumber(w, conversion, va_arg(ap, long double));
            }
            else
            {
                makeSpec("", static_cast<char>(conv));
                // A float argument arrives as a double, so every length except L reads a double.
                ok = PutNumber(w, conversion, va_arg(ap, double));
            }
            break;
        case u'p':
            makeSpec("", 'p');
            ok = PutNumber(w, conversion, va_arg(ap, void*));
            break;
        case u'c':
        case u'C':
        {
            const int value = va_arg(ap, int);
            // Narrow characters keep only the low byte, which is not decoded as UTF-8.
            const bool narrow = mod == LengthMod::Short || (conv == u'C' && mod != LengthMod::Long);
            const char16_t c = narrow ? static_cast<char16_t>(static_cast<unsigned char>(value))
                                      : static_cast<char16_t>(value);
            if (!left)
                w.Pad(width - 1);
            // A zero character is written and counted like any other, so the returned length can
            // exceed what a scan for the terminator finds.
            w.Put(c);
            if (left)
                w.Pad(width - 1);
            break;
        }
        case u's':
        case u'S':
        {
            const bool narrow = mod == LengthMod::Short || (conv == u'S' && mod != LengthMod::Long);
            if (narrow)
                PutNarrowString(w, va_arg(ap, const char*), width, precision, left);
            else
                PutWideString(w, va_arg(ap, const char16_t*), width, precision, left);
            break;
        }
        case u'n':
            // Writing the count back is not supported; the argument is skipped.
            (void)va_arg(ap, void*);
            break;
        default:
            // The type of an unknown conversion's argument cannot be told, so the arguments after
            // it could not be found either; formatting stops.
            ok = false;
            break;
        }
    }
    va_end(ap);

    if (!ok)
        return -1;
    // Terminates at the end of the text, or in the last slot when it was cut. A result of capacity
    // or more tells the caller that characters were dropped.
    if (w.m_capacity > 0)
        w.m_dst[w.m_count < w.m_capacity - 1 ? w.m_count : w.m_capacity - 1] = 0;
    return w.m_count;
}
