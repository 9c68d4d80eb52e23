#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Writes localisation dictionaries (".dct") for tests and data/: a count word
// (bit 31: a flags word follows), the flags, then per entry key length, text
// size, [universal length], key bytes and text bytes; all integers
// little-endian u32.
class KyDictionaryWriter
{
public:
    struct Entry
    {
        std::string m_key;
        std::string m_text;  // stored as given; Add appends the zero byte
        uint32_t m_universalLength = 0;
    };

    // withFlags: write the flags word; universalLengths: flag bit 0, so that
    // every entry carries its universal length.
    explicit KyDictionaryWriter(bool withFlags = true, bool universalLengths = true)
        : m_withFlags(withFlags), m_universalLengths(universalLengths && withFlags)
    {
    }

    // A text as the game stores it: its bytes and a zero byte, with the
    // number of UTF-8 characters as its universal length.
    void Add(const std::string& key, const std::string& text)
    {
        Entry entry;
        entry.m_key = key;
        entry.m_text = text;
        entry.m_text.push_back('\0');
        entry.m_universalLength = CountUtf8(text);
        m_entries.push_back(entry);
    }
    // The keys added so far.
    std::set<std::string> Keys() const
    {
        std::set<std::string> keys;
        for (const Entry& entry : m_entries)
            keys.insert(entry.m_key);
        return keys;
    }
    // An entry whose bytes are written exactly as given.
    void AddRaw(const Entry& entry) { m_entries.push_back(entry); }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        uint32_t count = uint32_t(m_entries.size());
        if (m_withFlags)
            count |= 0x80000000u;
        Put32(out, count);
        if (m_withFlags)
            Put32(out, m_universalLengths ? 1u : 0u);
        for (const Entry& entry : m_entries)
        {
            Put32(out, uint32_t(entry.m_key.size()));
            Put32(out, uint32_t(entry.m_text.size()));
            if (m_universalLengths)
                Put32(out, entry.m_universalLength);
            out.insert(out.end(), entry.m_key.begin(), entry.m_key.end());
            out.insert(out.end(), entry.m_text.begin(), entry.m_text.end());
        }
        return out;
    }

    // Where entry index begins in Build's bytes (for tests that cut files).
    size_t EntryOffset(size_t index) const
    {
        size_t offset = m_withFlags ? 8 : 4;
        for (size_t i = 0; i < index && i < m_entries.size(); ++i)
            offset += (m_universalLengths ? 12 : 8) + m_entries[i].m_key.size() + m_entries[i].m_text.size();
        return offset;
    }

    static uint32_t CountUtf8(const std::string& text)
    {
        uint32_t count = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80)
                ++count;
        return count;
    }

    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }

private:
    bool m_withFlags;
    bool m_universalLengths;
    std::vector<Entry> m_entries;
};
