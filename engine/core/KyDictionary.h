#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"

// A dictionary of localised texts: key hash (KyHash of the key name) to the
// text's bytes as the ".dct" file stores them. Texts are handed out as they are
// (the files end each text with a zero byte that its size counts); a stored
// text always ends with a zero byte: one missing from a damaged file is added
// (logged) and counted in the size.
//
// File layout (little-endian u32s, no padding): a count word whose bit 31 says
// that a flags word follows (bit 0: every entry carries a universal length);
// then per entry key length, text size, [universal length], key bytes, text
// bytes. Every size is checked against the bytes that remain: an entry that
// does not fit ends loading, and the entries before it stay.
//
// Defined in KyLocalizationManager.cpp beside the manager that holds it.
class KyDictionary
{
public:
    static constexpr uint32_t kFlagsFollow = 0x80000000u;
    static constexpr uint32_t kFlagUniversalLength = 1u;

    // Reads a file of the folder "loc" whole; false when it cannot. Core code
    // cannot reach the resource manager, so the resource layer installs this
    // at start-up (KyLocalizationResourceReader).
    using ResourceReader = bool (*)(const char* fileName, std::vector<uint8_t>& bytes);

    // A bounded sequential reader over the file: a read that would pass the
    // end reads nothing and fails.
    class Reader
    {
    public:
        Reader(const uint8_t* data, uint32_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}
        bool Read(void* destination, uint32_t count);
        bool ReadU32(uint32_t& value);
        uint32_t GetRemaining() const { return m_size - m_position; }

    private:
        const uint8_t* m_data;
        uint32_t m_size;
        uint32_t m_position = 0;
    };

    KyDictionary() = default;
    ~KyDictionary();

    KyDictionary(const KyDictionary&) = delete;
    KyDictionary& operator=(const KyDictionary&) = delete;

    static void SetResourceReader(ResourceReader reader);
    static ResourceReader GetResourceReader();

    // Clears the dictionary and reads the file "loc\<fileName>" through the
    // resource reader. Failures are logged; what was read before stays.
    void LoadFromResource(const char* fileName);
    // Clears the dictionary and reads a file held in memory (the resource
    // loader's second half); name is used in messages.
    void LoadFromMemory(const char* name, const uint8_t* bytes, uint32_t size);
    // Reads entry number index; false (logged) when it does not fit.
    bool LoadEntry(Reader& reader, int32_t index);
    // Stores a copy of the text under KyHash(key), replacing an entry of an
    // equal hash; a text whose last byte is not zero is stored terminated. A
    // null text or size 0 stores an empty entry. False (logged, entry left
    // empty) when the copy cannot be allocated.
    bool Write(const char* key, const uint8_t* text, uint32_t textSize, uint32_t universalLength);
    void Clear();

    // The text of a key hash, or null (both outs 0) when there is none.
    const char* Find(uint32_t keyHash, uint32_t* textSize, uint32_t* universalLength) const;
    const char* FindByName(const char* key, uint32_t* textSize, uint32_t* universalLength) const;

    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetEntryCount() const { return uint32_t(m_entries.size()); }

private:
    struct Entry
    {
        std::unique_ptr<uint8_t[]> m_text;
        uint32_t m_textSize = 0;
        uint32_t m_universalLength = 0;
        KyStringFixed<64> m_key;
    };

    uint32_t m_flags = 0;
    std::map<uint32_t, Entry> m_entries;
};
