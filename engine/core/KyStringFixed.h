#pragma once

#include <cstdarg>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

// Strings with an inline buffer of N characters. Short texts live inside the
// object; a text that outgrows the buffer moves to a heap block that grows by
// half its size and stays with the string until it is destroyed. Strings with
// N < 4 that have no heap block keep texts of up to 3 bytes (including the
// terminator: 4 bytes) in the heap-pointer word itself, so a default-constructed
// KyStringFixed<0> is all zero bytes and allocates nothing until it holds four
// characters. Text is always zero-terminated.
//
// Where the text lives is a function of its length alone:
//   length < N              -> inline buffer
//   length < heap capacity  -> heap block
//   otherwise               -> the pointer word (only N < 4 without a block)

// Writes printf-style formatted 16-bit text (Windows wide-format conventions:
// %s and %ls take const char16_t*, %hs and %S take const char* UTF-8 text,
// %c takes a 16-bit character) into dst, at most capacity - 1 characters plus a
// terminator. Returns the length of the whole result, or -1 on a bad format.
// dst may be null when capacity is 0 (measuring).
int32_t KyWideFormatV(char16_t* dst, int32_t capacity, const char16_t* format, va_list args);

template <typename CharT, int N>
class KyBasicStringFixed;

namespace KyStringFixedDetail
{
template <typename CharT>
inline int32_t TextLength(const CharT* text)
{
    if (text == nullptr)
        return 0;
    if constexpr (sizeof(CharT) == 1)
        return static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(text)));
    else
    {
        int32_t len = 0;
        while (text[len] != 0)
            ++len;
        return len;
    }
}

// In-object character buffer; empty for N = 0.
template <typename CharT, int N>
struct InlineStorage
{
    CharT m_chars[N];
    CharT* Chars() { return m_chars; }
    const CharT* Chars() const { return m_chars; }
};

template <typename CharT>
struct InlineStorage<CharT, 0>
{
    CharT* Chars() { return nullptr; }
    const CharT* Chars() const { return nullptr; }
};
} // namespace KyStringFixedDetail

template <typename CharT, int N>
class KyBasicStringFixed
{
    static_assert(N >= 0, "inline capacity must not be negative");
    template <typename, int>
    friend class KyBasicStringFixed;

public:
    using CharType = CharT;

    // Characters (terminator included) that fit in the pointer word: 3 + 1
    // bytes for 8-bit text, 1 + 1 characters for 16-bit text.
    static constexpr int32_t kWordNeed = 4 / static_cast<int32_t>(sizeof(CharT));
    static constexpr int32_t kWordChars = static_cast<int32_t>(sizeof(CharT*) / sizeof(CharT));
    static_assert(kWordChars >= kWordNeed, "pointer word too small");

    KyBasicStringFixed() { InitEmpty(); }

    KyBasicStringFixed(const CharT* text)
    {
        InitEmpty();
        const int32_t len = KyStringFixedDetail::TextLength(text);
        Reserve(len);
        AssignChars(text, len);
    }

    KyBasicStringFixed(const KyBasicStringFixed& other)
    {
        InitEmpty();
        CopyFrom(other);
    }

    template <int M>
    KyBasicStringFixed(const KyBasicStringFixed<CharT, M>& other)
    {
        InitEmpty();
        CopyFrom(other);
    }

    KyBasicStringFixed(KyBasicStringFixed&& other) noexcept
    {
        InitEmpty();
        MoveFrom(other);
    }

    template <int M>
    KyBasicStringFixed(KyBasicStringFixed<CharT, M>&& other) noexcept
    {
        InitEmpty();
        MoveFrom(other);
    }

    ~KyBasicStringFixed()
    {
        if (m_heapCapacity > 0)
            delete[] HeapBlock();
    }

    KyBasicStringFixed& operator=(const CharT* text)
    {
        if (text != nullptr && text == CStr())
            return *this;
        const int32_t len = KyStringFixedDetail::TextLength(text);
        Reserve(len);
        AssignChars(text, len);
        return *this;
    }

    KyBasicStringFixed& operator=(const KyBasicStringFixed& other)
    {
        AssignString(other);
        return *this;
    }

    template <int M>
    KyBasicStringFixed& operator=(const KyBasicStringFixed<CharT, M>& other)
    {
        AssignString(other);
        return *this;
    }

    KyBasicStringFixed& operator=(KyBasicStringFixed&& other) noexcept
    {
        if (static_cast<const void*>(&other) != static_cast<const void*>(this))
            MoveFrom(other);
        return *this;
    }

    template <int M>
    KyBasicStringFixed& operator=(KyBasicStringFixed<CharT, M>&& other) noexcept
    {
        MoveFrom(other);
        return *this;
    }

    template <int M>
    void AssignString(const KyBasicStringFixed<CharT, M>& other)
    {
        if (static_cast<const void*>(&other) == static_cast<const void*>(this))
            return;
        CopyFrom(other);
    }

    // Text address by the storage rule.
    const CharT* CStr() const { return DataFor(m_length); }
    int32_t Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

    // Introspection of the storage, for callers that tune buffers and for tests.
    int32_t GetHeapCapacity() const { return m_heapCapacity; }
    static constexpr int32_t GetInlineCapacity() { return N; }
    bool IsInline() const { return m_length < N; }
    bool IsOnHeap() const { return !IsInline() && m_length < m_heapCapacity; }
    bool IsInPointerWord() const { return !IsInline() && !IsOnHeap(); }

    // Makes room for len characters plus the terminator; the text is unchanged.
    // False only when the heap could not supply a block; the string is then
    // left as it was and the edit that asked for room does nothing.
    bool Reserve(int32_t len)
    {
        if (len < 0)
            return true;
        if (len >= INT32_MAX - 1)
            return false;
        const int32_t need = len + 1;
        if (need <= N || need <= kWordNeed || need <= m_heapCapacity)
            return true;
        const int32_t oldCapacity = m_heapCapacity;
        const int64_t grown = int64_t(oldCapacity) + oldCapacity / 2;
        const int32_t capacity = grown > need ? (grown > INT32_MAX ? INT32_MAX : int32_t(grown)) : need;
        CharT* block = new (std::nothrow) CharT[static_cast<size_t>(capacity)];
        if (block == nullptr)
            return false;
        // The current text may live in the pointer word: copy it before the
        // word is overwritten with the new block's address.
        const CharT* text = DataFor(m_length);
        // The length is never negative and always below the old capacity.
        const size_t kept = static_cast<size_t>(static_cast<uint32_t>(m_length));
        if (kept < static_cast<size_t>(capacity))
        {
            std::memcpy(block, text, kept * sizeof(CharT));
            block[kept] = 0;
        }
        else
        {
            block[0] = 0;
        }
        if (oldCapacity > 0)
            delete[] HeapBlock();
        SetHeapBlock(block);
        m_heapCapacity = capacity;
        return true;
    }

    // Copies len characters to the storage for len and terminates them.
    // The source may lie inside the string's own text.
    void AssignChars(const CharT* text, int32_t len)
    {
        if (text == nullptr || len < 0)
            len = 0;
        if (!Reserve(len))
            return;
        CharT* dst = DataFor(len);
        if (len > 0)
            std::memmove(dst, text, static_cast<size_t>(len) * sizeof(CharT));
        dst[len] = 0;
        m_length = len;
    }

    void Clear()
    {
        m_length = 0;
        DataFor(0)[0] = 0;
    }

    // Appends len characters; the source may be part of this string's text.
    void Append(const CharT* text, int32_t len)
    {
        if (text == nullptr || len <= 0)
            return;
        const CharT* current = DataFor(m_length);
        const bool inside = IsWithinText(text);
        const ptrdiff_t offset = inside ? text - current : 0;
        const int32_t oldLen = m_length;
        const int32_t newLen = oldLen + len;
        CharT* dst = PrepareLength(newLen);
        if (dst == nullptr)
            return;
        const CharT* src = inside ? dst + offset : text;
        std::memmove(dst + oldLen, src, static_cast<size_t>(len) * sizeof(CharT));
        dst[newLen] = 0;
        m_length = newLen;
    }

    void Append(const CharT* text) { Append(text, KyStringFixedDetail::TextLength(text)); }

    template <int M>
    void AppendString(const KyBasicStringFixed<CharT, M>& other)
    {
        Append(other.CStr(), other.Length());
    }

    void AppendChar(CharT c) { Append(&c, 1); }

    // Growing adds copies of fill (zero by default); shrinking truncates.
    void Resize(int32_t len, CharT fill = 0)
    {
        if (len < 0)
            return;
        const int32_t oldLen = m_length;
        CharT* dst = PrepareLength(len);
        if (dst == nullptr)
            return;
        for (int32_t i = oldLen; i < len; ++i)
            dst[i] = fill;
        dst[len] = 0;
        m_length = len;
    }

    // Removes count characters at pos; count < 0 truncates at pos.
    void Erase(int32_t pos, int32_t count)
    {
        if (pos < 0 || pos > m_length)
            return;
        if (count < 0)
        {
            Resize(pos);
            return;
        }
        if (count > m_length - pos)
            count = m_length - pos;
        if (count == 0)
            return;
        CharT* text = DataFor(m_length);
        std::memmove(text + pos, text + pos + count,
                     static_cast<size_t>(m_length - pos - count) * sizeof(CharT));
        const int32_t newLen = m_length - count;
        CharT* dst = PrepareLength(newLen);
        dst[newLen] = 0;
        m_length = newLen;
    }

    // Erase (pos, count), then inserts textLen characters at pos. Nothing at
    // all happens when pos is out of range.
    void Replace(int32_t pos, int32_t count, const CharT* text, int32_t textLen)
    {
        if (pos < 0 || pos > m_length)
            return;
        if (text != nullptr && textLen > 0 && IsWithinText(text))
        {
            // The inserted text is part of this string: insert from a copy.
            KyBasicStringFixed<CharT, 0> copy;
            copy.AssignChars(text, textLen);
            Replace(pos, count, copy.CStr(), textLen);
            return;
        }
        Erase(pos, count);
        if (text == nullptr || textLen < 1)
            return;
        const int32_t oldLen = m_length;
        const int32_t newLen = oldLen + textLen;
        CharT* dst = PrepareLength(newLen);
        if (dst == nullptr)
            return;
        for (int32_t i = oldLen - 1; i >= pos; --i)
            dst[i + textLen] = dst[i];
        std::memcpy(dst + pos, text, static_cast<size_t>(textLen) * sizeof(CharT));
        dst[newLen] = 0;
        m_length = newLen;
    }

    // Index of the first character at or after start that occurs in set.
    template <int M>
    int32_t FindFirstOf(const KyBasicStringFixed<CharT, M>& set, int32_t start = 0) const
    {
        return FindFirstOf(set.CStr(), start);
    }

    int32_t FindFirstOf(const CharT* set, int32_t start = 0) const
    {
        if (set == nullptr || set[0] == 0 || start < 0)
            return -1;
        const CharT* text = CStr();
        for (int32_t i = start; i < m_length; ++i)
        {
            for (const CharT* s = set; *s != 0; ++s)
            {
                if (*s == text[i])
                    return i;
            }
        }
        return -1;
    }

    template <int M>
    bool operator==(const KyBasicStringFixed<CharT, M>& other) const
    {
        return m_length == other.m_length &&
               std::memcmp(CStr(), other.CStr(), static_cast<size_t>(m_length) * sizeof(CharT)) == 0;
    }

    template <int M>
    bool operator!=(const KyBasicStringFixed<CharT, M>& other) const
    {
        return !(*this == other);
    }

    bool EqualsCString(const CharT* text) const
    {
        const int32_t len = KyStringFixedDetail::TextLength(text);
        if (len != m_length)
            return false;
        return len <= 0 || std::memcmp(CStr(), text, static_cast<size_t>(len) * sizeof(CharT)) == 0;
    }

protected:
    CharT* MutableData() { return DataFor(m_length); }

    // Reserves for newLen and carries the kept characters to the address the
    // storage rule gives for newLen. Returns that address; the caller writes
    // the rest, the terminator and the length. Null when no block could be had.
    CharT* PrepareLength(int32_t newLen)
    {
        if (!Reserve(newLen))
            return nullptr;
        CharT* dst = DataFor(newLen);
        CharT* src = DataFor(m_length);
        if (dst != src)
        {
            const int32_t keep = m_length < newLen ? m_length : newLen;
            std::memmove(dst, src, static_cast<size_t>(keep) * sizeof(CharT));
        }
        return dst;
    }

    // Substring into any string type; Substring of the derived classes wraps it.
    template <typename Out>
    void SubstringInto(Out& out, int32_t start, int32_t count) const
    {
        if (start < 0 || start >= m_length)
            return;
        if (count < 0 || count > m_length - start)
            count = m_length - start;
        out.Reserve(count);
        out.AssignChars(CStr() + start, count);
    }

private:
    void InitEmpty()
    {
        std::memset(m_heap, 0, sizeof(m_heap));
        m_inline = m_inlineStorage.Chars();
        m_length = 0;
        m_heapCapacity = 0;
        m_inlineCapacity = N;
        if constexpr (N > 0)
            m_inlineStorage.m_chars[0] = 0;
    }

    // True when p points at a character of the current text or its terminator.
    bool IsWithinText(const CharT* p) const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(CStr());
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        return address >= begin && address <= begin + static_cast<uintptr_t>(m_length) * sizeof(CharT);
    }

    CharT* HeapBlock() const
    {
        CharT* block;
        std::memcpy(&block, m_heap, sizeof(block));
        return block;
    }

    void SetHeapBlock(CharT* block) { std::memcpy(m_heap, &block, sizeof(block)); }

    CharT* DataFor(int32_t len)
    {
        if (len < N)
            return m_inline;
        if (len < m_heapCapacity)
            return HeapBlock();
        return m_heap;
    }

    const CharT* DataFor(int32_t len) const { return const_cast<KyBasicStringFixed*>(this)->DataFor(len); }

    template <int M>
    void CopyFrom(const KyBasicStringFixed<CharT, M>& other)
    {
        const CharT* text = other.CStr();
        const int32_t len = other.m_length;
        Reserve(len);
        AssignChars(text, len);
    }

    template <int M>
    void MoveFrom(KyBasicStringFixed<CharT, M>& other)
    {
        const bool sourceInline = other.m_length < M;
        const bool sourceOnHeap = !sourceInline && other.m_length < other.m_heapCapacity;
        if (sourceOnHeap)
        {
            // Take the block over; a text the block would not hold in this
            // string's inline buffer stays where it is.
            if (m_heapCapacity > 0)
                delete[] HeapBlock();
            SetHeapBlock(other.HeapBlock());
            m_heapCapacity = other.m_heapCapacity;
            m_length = other.m_length;
            CharT* dst = DataFor(m_length);
            CharT* block = HeapBlock();
            if (dst != block)
                std::memcpy(dst, block, static_cast<size_t>(m_length + 1) * sizeof(CharT));
            other.ForgetBlock();
            return;
        }
        // Inline or pointer-word text: copy it. The source keeps any block it
        // has (its text was not in it) and ends empty.
        CopyFrom(other);
        other.m_length = 0;
        other.DataFor(0)[0] = 0;
    }

    void ForgetBlock()
    {
        std::memset(m_heap, 0, sizeof(m_heap));
        m_heapCapacity = 0;
        m_length = 0;
        if constexpr (N > 0)
            m_inlineStorage.m_chars[0] = 0;
    }

    // Heap block address, or (N < 4 without a block) up to kWordNeed
    // characters of text. Read and written only through memcpy.
    alignas(CharT*) CharT m_heap[kWordChars];
    CharT* m_inline;
    int32_t m_length;
    int32_t m_heapCapacity;
    int32_t m_inlineCapacity;
    [[no_unique_address]] KyStringFixedDetail::InlineStorage<CharT, N> m_inlineStorage;
};

// 8-bit text (ASCII and UTF-8).
template <int N>
class KyStringFixed : public KyBasicStringFixed<char, N>
{
    using Base = KyBasicStringFixed<char, N>;

public:
    using Base::Base;
    using Base::operator=;
    KyStringFixed() = default;
    KyStringFixed(const KyStringFixed&) = default;
    KyStringFixed(KyStringFixed&&) noexcept = default;
    KyStringFixed& operator=(const KyStringFixed&) = default;
    KyStringFixed& operator=(KyStringFixed&&) noexcept = default;

    // Empty when start is out of range; count < 0 means to the end.
    KyStringFixed<0> Substring(int32_t start, int32_t count) const
    {
        KyStringFixed<0> out;
        this->SubstringInto(out, start, count);
        return out;
    }

    // printf-style formatting into the string; returns the new length. A null
    // format returns 0 and leaves the text alone; when the format cannot be
    // measured the text is left as it was. The arguments must not point into
    // this string's own text.
    __attribute__((format(printf, 2, 3))) int32_t Format(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int32_t result = FormatV(format, args);
        va_end(args);
        return result;
    }

    int32_t FormatV(const char* format, va_list args)
    {
        if (format == nullptr)
            return 0;
        va_list measureArgs;
        va_copy(measureArgs, args);
        const int len = std::vsnprintf(nullptr, 0, format, measureArgs);
        va_end(measureArgs);
        if (len < 0)
            return this->Length();
        this->Resize(len);
        if (this->Length() != len)
            return this->Length(); // no block to format into
        std::vsnprintf(this->MutableData(), static_cast<size_t>(len) + 1, format, args);
        return len;
    }
};

// 16-bit text (UTF-16, for display).
template <int N>
class KyWStringFixed : public KyBasicStringFixed<char16_t, N>
{
    using Base = KyBasicStringFixed<char16_t, N>;

public:
    using Base::Base;
    using Base::operator=;
    KyWStringFixed() = default;
    KyWStringFixed(const KyWStringFixed&) = default;
    KyWStringFixed(KyWStringFixed&&) noexcept = default;
    KyWStringFixed& operator=(const KyWStringFixed&) = default;
    KyWStringFixed& operator=(KyWStringFixed&&) noexcept = default;

    KyWStringFixed<0> Substring(int32_t start, int32_t count) const
    {
        KyWStringFixed<0> out;
        this->SubstringInto(out, start, count);
        return out;
    }

    // Wide printf-style formatting (see KyWideFormatV); a null format does nothing.
    int32_t Format(const char16_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int32_t result = FormatV(format, args);
        va_end(args);
        return result;
    }

    int32_t FormatV(const char16_t* format, va_list args)
    {
        if (format == nullptr)
            return 0;
        va_list measureArgs;
        va_copy(measureArgs, args);
        const int32_t len = KyWideFormatV(nullptr, 0, format, measureArgs);
        va_end(measureArgs);
        if (len < 0)
            return this->Length();
        this->Resize(len);
        if (this->Length() != len)
            return this->Length();
        KyWideFormatV(this->MutableData(), len + 1, format, args);
        return len;
    }
};
