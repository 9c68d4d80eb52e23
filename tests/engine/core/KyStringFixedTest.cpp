/*
 * Exercises a string class that keeps its text in an inline buffer, in its own pointer word or in
 * a heap block, depending on length and on the capacity in its type. The tests cross the borders
 * between these places by growing, shrinking, editing, formatting, copying and moving, and check
 * the text as well as where it lives. Exact capacities are expected, so a change to the growth
 * rule shows up here. The last test fills the engine heap to show that a growth that fails leaves
 * the old text in place.
 */
#include "engine/core/KyStringFixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyHeapTestLog.h"

namespace
{

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// Turns a null pointer into an empty string, because building a std::u16string from null is
// undefined.
std::u16string FixedToU16(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

bool AllBytesZero(const void* p, size_t size)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
    {
        if (b[i] != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(KyStringFixedStorage, GrowsOntoTheHeapByHalves)
{
    // 63 characters and the terminator fill the 64 places exactly; one more character has to leave
    // the buffer.
    KyStringFixed<64> s(Repeat('a', 63).c_str());
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.GetHeapCapacity(), 0);

    s.AppendChar('b');
    EXPECT_TRUE(s.IsOnHeap());
    // There is no earlier block to grow by half, so the first one is just what is needed: 64
    // characters and a terminator.
    EXPECT_EQ(s.GetHeapCapacity(), 65);
    EXPECT_EQ(std::string(s.CStr()), Repeat('a', 63) + "b");

    s.AppendChar('c');
    // 66 places would do, but growth by half gives 65 + 32 = 97, so that repeated appends do not
    // allocate each time.
    EXPECT_EQ(s.GetHeapCapacity(), 97);

    s.Append(Repeat('d', 32).c_str()); // 97 characters need 98 bytes
    // Half of 97 rounds down to 48, and 97 + 48 = 145 exceeds the 98 needed.
    EXPECT_EQ(s.GetHeapCapacity(), 145);
    EXPECT_EQ(s.Length(), 97);

    s.Append(Repeat('e', 200).c_str()); // need beats growth
    // Growth by half would give 145 + 72 = 217, too little for 297 characters and a terminator, so
    // the need decides.
    EXPECT_EQ(s.GetHeapCapacity(), 298);
    EXPECT_EQ(s.Length(), 297);
    EXPECT_EQ(s.CStr()[297], '\0');
}

TEST(KyStringFixedStorage, ShrinkingKeepsTheBlockAndGrowingCarriesTheText)
{
    KyStringFixed<64> s(Repeat('x', 100).c_str());
    const int32_t capacity = s.GetHeapCapacity();
    const char* block = s.CStr();

    // The short text moves back inline while the string still owns its block. IsInline therefore
    // tells where the text is, not whether a block is held.
    s = "0123456789";
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.GetHeapCapacity(), capacity);

    s.Append(Repeat('y', 60).c_str());
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.CStr(), block); // the kept block is reused
    EXPECT_EQ(std::string(s.CStr()), "0123456789" + Repeat('y', 60));

    // Cutting the length moves the text back inline too, just as assigning a short text does.
    s.Resize(5);
    EXPECT_TRUE(s.IsInline());
    EXPECT_STREQ(s.CStr(), "01234");
}

TEST(KyStringFixedStorage, ZeroCapacityStringUsesThePointerWordUpToThreeCharacters)
{
    // Every field is zero; the pointer word doubles as the empty text.
    KyStringFixed<0> empty;
    EXPECT_TRUE(AllBytesZero(&empty, sizeof(void*)));
    // The text starts at the address of the object itself, so an empty string needs neither a
    // buffer nor an allocation.
    EXPECT_EQ(static_cast<const void*>(empty.CStr()), static_cast<const void*>(&empty));
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.GetHeapCapacity(), 0);
    EXPECT_STREQ(empty.CStr(), "");

    KyStringFixed<0> s;
    // Three characters and a terminator take four bytes, the most that this form holds; a fourth
    // character needs a block.
    s = "abc";
    EXPECT_TRUE(s.IsInPointerWord());
    EXPECT_EQ(s.GetHeapCapacity(), 0);
    EXPECT_STREQ(s.CStr(), "abc");

    s.AppendChar('d'); // carried from the pointer word into a 5-byte block
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.GetHeapCapacity(), 5);
    EXPECT_STREQ(s.CStr(), "abcd");

    KyStringFixed<0> four("wxyz");
    EXPECT_EQ(four.GetHeapCapacity(), 5);

    s.Clear();
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.Length(), 0);
}

TEST(KyStringFixedStorage, WideStringKeepsOneCharacterInThePointerWord)
{
    // Each char16_t takes two bytes, so the same four bytes hold only one character and its
    // terminator.
    KyWStringFixed<0> w(u"a");
    EXPECT_TRUE(w.IsInPointerWord());
    EXPECT_EQ(w.GetHeapCapacity(), 0);
    w.AppendChar(u'b');
    // The capacity counts characters and not bytes: two and the terminator make 3.
    EXPECT_EQ(w.GetHeapCapacity(), 3);
    EXPECT_EQ(FixedToU16(w.CStr()), u"ab");

    KyWStringFixed<64> inl(u"\u00e9t\u00e9");
    EXPECT_TRUE(inl.IsInline());
    EXPECT_EQ(inl.Length(), 3);
}

TEST(KyStringFixedEdits, SelfReferenceIsSafe)
{
    KyStringFixed<64> s("hello");
    const char* before = s.CStr();
    // Assigning a string its own text must not clear it first, or the source would be gone before
    // it is copied.
    s = s.CStr();
    EXPECT_EQ(s.CStr(), before);
    EXPECT_STREQ(s.CStr(), "hello");

    // The source is three characters from position 1, "ell", which lie in the very buffer that is
    // being extended.
    s.Append(s.CStr() + 1, 3);
    EXPECT_STREQ(s.CStr(), "helloell");

    // Appending the whole text to itself while it moves inline -> heap.
    KyStringFixed<64> big(Repeat('q', 40).c_str());
    // 80 characters do not fit inline, so the old buffer has to stay readable until its text is in
    // the new block.
    big.Append(big.CStr(), big.Length());
    EXPECT_EQ(std::string(big.CStr()), Repeat('q', 80));

    // Pointer word -> heap while the source is the pointer word itself.
    KyStringFixed<0> tiny("ab");
    // "abab" needs five bytes and so a block. Storing the block's address in the pointer word
    // before copying would overwrite the "ab" being read.
    tiny.Append(tiny.CStr(), 2);
    EXPECT_STREQ(tiny.CStr(), "abab");

    // Assigning a part of its own text.
    KyStringFixed<64> tail(Repeat('r', 70).c_str());
    tail.Replace(0, 1, "S", 1);
    // The last 10 of 70 characters fit inline, so the text leaves the block while the source still
    // points into it.
    tail = tail.CStr() + 60;
    EXPECT_EQ(std::string(tail.CStr()), Repeat('r', 10));

    // Inserting a piece of the string into itself.
    KyStringFixed<64> ins("abcd");
    // Making room at position 2 shifts "cd" to the right, and the inserted "ab" must still be what
    // it was before the shift.
    ins.Replace(2, 0, ins.CStr(), 2);
    EXPECT_STREQ(ins.CStr(), "ababcd");
}

TEST(KyStringFixedEdits, EraseReplaceAndSubstringTables)
{
    struct EraseCase
    {
        const char* text;
        int32_t pos;
        int32_t count;
        const char* expected;
    };
    // A count of -1 erases to the end, and a count past the end is clipped to it. A position
    // outside the text, before or behind, changes nothing.
    const EraseCase erases[] = {
        {"abcd", 1, -1, "a"},   {"abcd", 5, 1, "abcd"}, {"abcd", -1, 1, "abcd"},
        {"abcd", 1, 2, "ad"},   {"abcd", 2, 99, "ab"},  {"abcd", 4, 1, "abcd"},
        {"abcd", 0, 0, "abcd"}, {"abcd", 0, 4, ""},
    };
    for (const EraseCase& c : erases)
    {
        KyStringFixed<64> s(c.text);
        s.Erase(c.pos, c.count);
        EXPECT_STREQ(s.CStr(), c.expected) << c.pos << "," << c.count;
        EXPECT_EQ(s.Length(), static_cast<int32_t>(strlen(c.expected)));
    }

    struct ReplaceCase
    {
        int32_t pos;
        int32_t count;
        const char* insert;
        int32_t insertLen;
        const char* expected;
    };
    // Position 4 is the end of "abcd" and still valid, so replacing there appends; 5 and -1 leave
    // the text alone. A count of -1 replaces everything from the position on: "abcd" becomes "aZ".
    const ReplaceCase replaces[] = {
        {1, 1, "xyz", 3, "axyzcd"}, {5, 1, "xyz", 3, "abcd"}, {-1, 0, "x", 1, "abcd"},
        {4, 0, "ef", 2, "abcdef"},  {0, 0, "_", 1, "_abcd"},  {1, 2, "", 0, "ad"},
        {1, -1, "Z", 1, "aZ"},
    };
    for (const ReplaceCase& c : replaces)
    {
        KyStringFixed<64> s("abcd");
        s.Replace(c.pos, c.count, c.insert, c.insertLen);
        EXPECT_STREQ(s.CStr(), c.expected) << c.pos << "," << c.count;
    }

    struct SubCase
    {
        int32_t start;
        int32_t count;
        const char* expected;
    };
    // The same rules for counts hold here, but a start outside the text gives an empty string and
    // not the whole one.
    const SubCase subs[] = {
        {5, -1, ""}, {1, 100, "bc"}, {0, -1, "abc"}, {3, 1, ""}, {-1, 2, ""}, {1, 1, "b"}, {0, 0, ""},
    };
    const KyStringFixed<64> abc("abc");
    for (const SubCase& c : subs)
    {
        KyStringFixed<0> sub = abc.Substring(c.start, c.count);
        EXPECT_STREQ(sub.CStr(), c.expected) << c.start << "," << c.count;
    }
}

TEST(KyStringFixedEdits, EditsAcrossTheInlineBoundaryKeepTheText)
{
    // Replace that pushes an inline text onto the heap, and Erase that brings
    // it back, with a string whose inline buffer is tiny.
    KyStringFixed<8> s("abcdef");
    s.Replace(3, 0, "0123456789", 10);
    EXPECT_STREQ(s.CStr(), "abc0123456789def");
    EXPECT_TRUE(s.IsOnHeap());
    // Twelve characters from position 2 take out "c", the ten digits and "d", leaving "ab" and
    // "ef".
    s.Erase(2, 12);
    EXPECT_STREQ(s.CStr(), "abef");
    EXPECT_TRUE(s.IsInline());
    s.Resize(12, '-');
    EXPECT_STREQ(s.CStr(), "abef--------");
    // A negative size is ignored and does not empty the string.
    s.Resize(-1);
    EXPECT_EQ(s.Length(), 12);

    KyStringFixed<64> z("ab");
    // Without a fill character the new places hold zeros that count towards the length, so Length
    // gives 4 while strlen on the same text would give 2.
    z.Resize(4);
    EXPECT_EQ(z.Length(), 4);
    EXPECT_EQ(z.CStr()[2], '\0');
    EXPECT_EQ(z.CStr()[3], '\0');
}

TEST(KyStringFixedQueries, FindFirstOfAndEquality)
{
    const KyStringFixed<64> s("hello, world");
    EXPECT_EQ(s.FindFirstOf(",w", 0), 5);
    EXPECT_EQ(s.FindFirstOf(",w", 6), 7);
    EXPECT_EQ(s.FindFirstOf("xyz", 0), -1);
    EXPECT_EQ(s.FindFirstOf("", 0), -1);
    // A negative start finds nothing, even though the 'h' stands at position 0.
    EXPECT_EQ(s.FindFirstOf("h", -1), -1);
    EXPECT_EQ(s.FindFirstOf(KyStringFixed<16>("d"), 0), 11);

    // Equality goes by the text alone: these two have other capacities and one of them lives on
    // the heap, yet both equal s.
    const KyStringFixed<16> same("hello, world");
    const KyStringFixed<0> heap("hello, world");
    EXPECT_TRUE(s == same);
    EXPECT_TRUE(s == heap);
    EXPECT_TRUE(s != KyStringFixed<64>("Hello, world"));
    EXPECT_TRUE(s != KyStringFixed<64>("hello"));
    EXPECT_TRUE(s.EqualsCString("hello, world"));
    EXPECT_FALSE(s.EqualsCString("hello, worl"));
    // A null pointer compares as empty text.
    EXPECT_TRUE(KyStringFixed<64>().EqualsCString(nullptr));
    EXPECT_TRUE(KyStringFixed<0>().EqualsCString(""));
}

TEST(KyStringFixedFormat, MeasuresAndFormats)
{
    KyStringFixed<64> s("keep");
    const char* nullFormat = nullptr;
    // A null format returns 0 and leaves the old text, unlike assigning a null pointer, which
    // empties the string.
    EXPECT_EQ(s.Format(nullFormat, 1), 0);
    EXPECT_STREQ(s.CStr(), "keep");

    EXPECT_EQ(s.Format("unset %i", 7), 7);
    EXPECT_STREQ(s.CStr(), "unset 7");

    EXPECT_EQ(s.Format("%.2x%.2x%.2x", 1, 0xab, 0x10), 6);
    EXPECT_STREQ(s.CStr(), "01ab10");

    const std::string longText = Repeat('L', 500);
    // The 502 characters are far beyond the inline buffer; the result is the full length, with
    // nothing cut off.
    EXPECT_EQ(s.Format("[%s]", longText.c_str()), 502);
    EXPECT_EQ(std::string(s.CStr()), "[" + longText + "]");
    EXPECT_EQ(s.Format("%d", 42), 2);
    EXPECT_STREQ(s.CStr(), "42");

    KyStringFixed<0> h;
    h.Format("%s-%s", "ab", "cd");
    EXPECT_STREQ(h.CStr(), "ab-cd");
    h.Format("%c", 'z');
    EXPECT_STREQ(h.CStr(), "z");
}

TEST(KyStringFixedFormat, WideFormatting)
{
    KyWStringFixed<64> w(u"keep");
    const char16_t* nullFormat = nullptr;
    EXPECT_EQ(w.Format(nullFormat), 0);
    EXPECT_EQ(FixedToU16(w.CStr()), u"keep");

    // Here %s takes wide text and %hs takes UTF-8, so the two bytes after the 'd' become one
    // character. 3.25 lies exactly between 3.2 and 3.3 and goes to the even digit, then zeros pad
    // it to five places.
    w.Format(u"%d|%5s|%-4s|%hs|%c|%05.1f|%x", -12, u"ab", u"c", "d\xc3\xa9", u'\u20ac', 3.25, 255u);
    EXPECT_EQ(FixedToU16(w.CStr()), u"-12|   ab|c   |d\u00e9|\u20ac|003.2|ff");

    w.Format(u"%hs", "\xf0\x9f\x98\x80"); // four-byte UTF-8 becomes a surrogate pair
    EXPECT_EQ(FixedToU16(w.CStr()), u"\U0001F600");

    // The I64 and ll prefixes both read 64-bit arguments: 1 << 40 is 1099511627776, which a 32-bit
    // read would lose.
    w.Format(u"%I64u %llu %%", static_cast<unsigned long long>(1) << 40, 5ull);
    EXPECT_EQ(FixedToU16(w.CStr()), u"1099511627776 5 %");

    // The precision cuts the text to "ab", and the star takes its width of 4 from the arguments,
    // so 7 gets three spaces in front.
    w.Format(u"%.2s%*d", u"abcdef", 4, 7);
    EXPECT_EQ(FixedToU16(w.CStr()), u"ab   7");

    const std::u16string longText(300, u'W');
    EXPECT_EQ(w.Format(u"<%s>", longText.c_str()), 302);
    EXPECT_EQ(FixedToU16(w.CStr()), u"<" + longText + u">");

    KyWStringFixed<0> sub = w.Substring(1, 3);
    EXPECT_EQ(FixedToU16(sub.CStr()), u"WWW");
}

TEST(KyStringFixedLifetime, CopyAndMoveBetweenCapacities)
{
    KyStringFixed<0> heapSource(Repeat('m', 80).c_str());
    const char* block = heapSource.CStr();
    // The block changes hands without a copy, which the unchanged address shows. The source is
    // read afterwards on purpose, as it must be left a valid empty string.
    KyStringFixed<64> moved(std::move(heapSource));
    EXPECT_EQ(moved.CStr(), block); // block taken over
    EXPECT_EQ(heapSource.Length(), 0);
    EXPECT_EQ(heapSource.GetHeapCapacity(), 0);
    EXPECT_STREQ(heapSource.CStr(), "");

    // Moving a short heap-held text into a larger inline buffer.
    KyStringFixed<0> shortHeap("short text");
    KyStringFixed<64> target(Repeat('t', 70).c_str());
    // A text that fits the target's inline buffer is put there, even though the source held it in
    // a block.
    target = std::move(shortHeap);
    EXPECT_STREQ(target.CStr(), "short text");
    EXPECT_TRUE(target.IsInline());
    EXPECT_EQ(shortHeap.Length(), 0);

    // Inline sources are copied; the source ends empty.
    KyStringFixed<64> inlineSource("inline");
    KyStringFixed<16> fromInline(std::move(inlineSource));
    EXPECT_STREQ(fromInline.CStr(), "inline");
    EXPECT_EQ(inlineSource.Length(), 0);

    // Pointer-word sources are copied.
    KyStringFixed<0> word("ab");
    KyStringFixed<0> fromWord(std::move(word));
    EXPECT_STREQ(fromWord.CStr(), "ab");
    EXPECT_STREQ(word.CStr(), "");

    KyStringFixed<16> copy(moved);
    EXPECT_TRUE(copy == moved);
    // Copying a string onto itself must not free the block that it is about to read.
    copy = copy;
    EXPECT_TRUE(copy == moved);
    KyStringFixed<0> assigned;
    assigned.AssignString(copy);
    EXPECT_TRUE(assigned == moved);
    // The cast gives the null pointer the type of a C string; assigning it empties the text.
    assigned = static_cast<const char*>(nullptr);
    EXPECT_STREQ(assigned.CStr(), "");

    KyWStringFixed<64> w(u"wide text that is longer than nothing");
    KyWStringFixed<0> wm(std::move(w));
    EXPECT_EQ(FixedToU16(wm.CStr()), u"wide text that is longer than nothing");
}

namespace
{
// Takes all of the process-wide engine heap but for 64 to 128 KiB, for the
// life of the object.
class ExhaustedEngineHeap
{
public:
    ExhaustedEngineHeap() : m_heap(KyEngineHeap::GetInstance())
    {
        // The list gets its room first, since growing it while the heap is being filled could
        // itself fail.
        m_blocks.reserve(1024);
        // Large blocks first keep the list short; the smaller sizes then fill what the larger ones
        // could not use, until not even 64 KiB can be had.
        for (size_t chunk : {size_t(64) << 20, size_t(1) << 20, size_t(64) << 10})
        {
            while (void* p = m_heap.TryAlloc(chunk))
                m_blocks.push_back(p);
        }
        // Room for the out-of-memory message itself.
        if (!m_blocks.empty())
        {
            // The last block taken is given back so that the log has memory to work with, yet far
            // less than the growths in the test ask for.
            m_heap.Free(m_blocks.back());
            m_blocks.pop_back();
        }
    }
    ~ExhaustedEngineHeap()
    {
        for (void* p : m_blocks)
            m_heap.Free(p);
    }

private:
    KyEngineHeap& m_heap;
    std::vector<void*> m_blocks;
};

bool EngineHeapServesGlobalAllocation()
{
    // Probes where a plain new takes its memory. If that is not the engine heap, filling that heap
    // does not serve this test, and the test is skipped.
    char* probe = new char[16];
    bool served = KyEngineHeap::GetInstance().Owns(probe);
    delete[] probe;
    return served;
}
} // namespace

TEST(KyStringFixedGrowthFailure, AFailedGrowthLeavesTheStringUnchanged)
{
    if (!EngineHeapServesGlobalAllocation())
        GTEST_SKIP() << "global allocation is served by the system allocator in this build";

    KyHeapTestLog log;
    // Both large sources are built before the heap is filled, as they could not be allocated
    // afterwards.
    const std::string big(1 << 20, 'g');  // more than the exhausted heap has left
    const std::u16string bigWide(1 << 20, u'w');
    KyStringFixed<64> inlineText("short");
    KyStringFixed<64> heapText(Repeat('h', 100).c_str());
    KyStringFixed<0> pointerWord("abc");
    KyStringFixed<0> heapOnly(Repeat('z', 40).c_str());
    KyWStringFixed<64> wide(u"wide text");
    // Capacity and address are noted so that the test can tell a block left alone from one
    // replaced by an equal copy.
    const int32_t heapCapacity = heapText.GetHeapCapacity();
    const char* heapBlock = heapText.CStr();
    {
        // The inner scope gives the memory back before the checks, which allocate strings of their
        // own.
        ExhaustedEngineHeap exhausted;
        inlineText.Append(big.c_str());
        heapText.Append(big.c_str());
        heapText.Replace(0, 0, big.c_str(), int32_t(big.size()));
        heapText.Resize(1 << 20, 'r');
        pointerWord.Append(big.c_str());
        // Assignment needs the new block before it may drop the old text; otherwise this failure
        // would leave the string empty.
        heapOnly = big.c_str();
        wide.Append(bigWide.c_str());
    }

    EXPECT_STREQ(inlineText.CStr(), "short");
    EXPECT_TRUE(inlineText.IsInline());
    EXPECT_EQ(std::string(heapText.CStr()), Repeat('h', 100));
    EXPECT_EQ(heapText.Length(), 100);
    EXPECT_EQ(heapText.GetHeapCapacity(), heapCapacity);
    EXPECT_EQ(heapText.CStr(), heapBlock);
    EXPECT_STREQ(pointerWord.CStr(), "abc");
    EXPECT_EQ(std::string(heapOnly.CStr()), Repeat('z', 40));
    EXPECT_EQ(FixedToU16(wide.CStr()), u"wide text");

    // Each failure was the heap's, and reported as such.
    std::vector<std::string> messages = log.Messages();
    // Seven growths were tried above, and each must have reported at least once.
    EXPECT_GE(messages.size(), 7u);
    for (const std::string& message : messages)
        EXPECT_NE(message.find("OUT OF MEMORY!!"), std::string::npos) << message;

    // With the room back, the same growth goes through.
    heapText.Append(big.c_str());
    EXPECT_EQ(heapText.Length(), 100 + (1 << 20));
}
