/*
 * Maps names to one-byte ids and back, with a separate table for each category. Registration
 * checks a pair first and then enters it in two maps, one by id and one by name hash, so both
 * directions agree. Id 0 is never stored, which lets lookups return it for "not found". An unknown
 * category is refused or gives an empty answer.
 */
#include "game/data/KyGameSessionIdRegistry.h"

#include <cstring>
#include <map>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

// The two maps must describe the same pairs, so any code that adds or removes an entry has to
// change both.
struct KyGameSessionIdRegistry::Category
{
    std::map<uint8_t, KyStringFixed<64>> m_byId;
    // Only the hash is kept as key: two names with equal hashes cannot share a category, and the
    // second is refused as already registered.
    std::map<uint32_t, uint8_t> m_byHash;
};

KyGameSessionIdRegistry::KyGameSessionIdRegistry() : m_categories(new Category[kCategoryCount]) {}

KyGameSessionIdRegistry::~KyGameSessionIdRegistry() { delete[] m_categories; }

namespace
{
bool IsKnown(int32_t category) { return category >= 0 && category < KyGameSessionIdRegistry::kCategoryCount; }
}

// Frees the ids for reuse, so ids kept from before may later stand for other names.
void KyGameSessionIdRegistry::ClearCategory(int32_t category)
{
    if (!IsKnown(category))
        return;
    m_categories[category].m_byId.clear();
    m_categories[category].m_byHash.clear();
}

// The text belongs to the registry: use it before the category is cleared. Registering more names
// does not move it, as std::map keeps its nodes in place.
const char* KyGameSessionIdRegistry::GetStringFromU8Id(int32_t category, uint8_t id) const
{
    if (!IsKnown(category))
        return nullptr;
    auto it = m_categories[category].m_byId.find(id);
    return it != m_categories[category].m_byId.end() ? it->second.CStr() : nullptr;
}

uint8_t KyGameSessionIdRegistry::GetU8IdFromString(int32_t category, const char* text) const
{
    if (!IsKnown(category))
        return 0;
    auto it = m_categories[category].m_byHash.find(KyHash::Compute(text));
    if (it != m_categories[category].m_byHash.end())
        return it->second;
    // The data writes "none" for a name it leaves out (a character without a
    // palette, an empty weapon slot): that, like an empty name, is id 0.
    if (text != nullptr && text[0] != '\0' && std::strcmp(text, "none") != 0)
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::GetU8IdFromString",
              "Failed to find registered id for string '%s'", text);
    return 0;
}

// Unlike the lookup by string, a miss here is not logged.
uint8_t KyGameSessionIdRegistry::GetU8IdFromHash(int32_t category, uint32_t hash) const
{
    if (!IsKnown(category))
        return 0;
    auto it = m_categories[category].m_byHash.find(hash);
    return it != m_categories[category].m_byHash.end() ? it->second : 0;
}

// Relies on 0 never being registered, and goes through the hash lookup so that asking about an
// absent name logs no error.
bool KyGameSessionIdRegistry::IsStringRegistered(int32_t category, const char* text) const
{
    return GetU8IdFromHash(category, KyHash::Compute(text)) != 0;
}

bool KyGameSessionIdRegistry::HasIds(int32_t category) const
{
    return IsKnown(category) && !m_categories[category].m_byId.empty();
}

// All checks come before the first insert, so a refused call leaves both maps unchanged. Repeating
// an identical registration is refused too.
bool KyGameSessionIdRegistry::RegisterU8Id(int32_t category, uint8_t id, const char* text)
{
    // Id 0 means "none": a list that wraps past 255 names reaches it, and it is
    // never given.
    if (id == 0)
        return false;
    if (!IsKnown(category))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::RegisterU8Id", "Unknown id category %d",
              category);
        return false;
    }
    const KyHash hash(text);
    Category& entries = m_categories[category];
    if (!hash.IsValid())
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::RegisterU8Id",
              "Registering an empty string under id %d", int32_t(id));
        return false;
    }
    if (entries.m_byId.count(id) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::RegisterU8Id",
              "Registering id %d that is already registered", int32_t(id));
        return false;
    }
    if (entries.m_byHash.count(hash.GetValue()) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::RegisterU8Id",
              "Registering string %s that is already registered", text);
        return false;
    }
    entries.m_byId.emplace(id, KyStringFixed<64>(text));
    entries.m_byHash.emplace(hash.GetValue(), id);
    return true;
}

bool KyGameSessionIdRegistry::RegisterSequentialId(int32_t category, uint32_t position, const char* text)
{
    // Position 0 becomes id 1 and 254 becomes 255. Position 255 would give 256, which the cast to
    // one byte turns into 0, so it is stopped and logged here.
    if (position >= 255)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionIdRegistry::RegisterSequentialId",
              "No one-byte id left in category %d for '%s'", category, text != nullptr ? text : "");
        return false;
    }
    return RegisterU8Id(category, static_cast<uint8_t>(position + 1), text);
}

// At most 255, since ids are one byte and 0 is never stored.
uint32_t KyGameSessionIdRegistry::GetCount(int32_t category) const
{
    return IsKnown(category) ? static_cast<uint32_t>(m_categories[category].m_byId.size()) : 0;
}
