#pragma once

#include <cstdint>

// One-byte ids for names that network messages carry (stats, status effects,
// buffs, guns, ...), per id category, so that every machine that read the same
// design files names them by the same byte. The design loaders register their
// names as they load, the same way on every machine; senders and receivers
// translate. Id 0 means "none" and is never given. Names are keyed by their
// KyHash, so letter case and / against \ do not tell two names apart; the
// first registration of an id or a name is kept. Game thread only.
class KyGameSessionIdRegistry
{
public:
    static constexpr int32_t kCategoryCount = 12;

    KyGameSessionIdRegistry();
    ~KyGameSessionIdRegistry();
    KyGameSessionIdRegistry(const KyGameSessionIdRegistry&) = delete;
    KyGameSessionIdRegistry& operator=(const KyGameSessionIdRegistry&) = delete;

    // Removes every id of the category; an unknown category does nothing.
    void ClearCategory(int32_t category);
    // The text under the id, or null.
    const char* GetStringFromU8Id(int32_t category, uint8_t id) const;
    // The id of the text (looked up by its KyHash), or 0; a text that is not
    // registered is logged unless it is empty.
    uint8_t GetU8IdFromString(int32_t category, const char* text) const;
    // The id registered under a name hash, or 0; no message.
    uint8_t GetU8IdFromHash(int32_t category, uint32_t hash) const;
    // Whether the text (by its KyHash) has an id in the category; no message.
    bool IsStringRegistered(int32_t category, const char* text) const;
    // Whether the category holds at least one name.
    bool HasIds(int32_t category) const;
    // Refuses (false) id 0 silently; an unknown category, an empty text, and an
    // id or a text already registered in the category with a message.
    bool RegisterU8Id(int32_t category, uint8_t id, const char* text);

    // Registers the text under the id that follows position (0-based) in a
    // list: position + 1. A list longer than 255 names would wrap the byte: the
    // names past 255 get no id, with a message.
    bool RegisterSequentialId(int32_t category, uint32_t position, const char* text);

    uint32_t GetCount(int32_t category) const;

private:
    // The ids and names of one category (kept out of this header, which the
    // design loaders and the message code include).
    struct Category;
    Category* m_categories;
};
