/*
 * Stores the level catalogue and answers lookups in it. File and animation names and chunk sets
 * sit in lists, tag and tint names in fixed arrays, and chunk and prefab metadata in maps keyed by
 * a hash of the name or id. Clears and adds hold the lock for their whole body, while the setters
 * by index and the lookups do not take it. Lookups return pointers into these containers, so a
 * result must not be kept across a clear of the same data.
 */
#include "game/data/KyLevelLibrary.h"

#include <cstring>

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

namespace
{
// Holds the lock from construction to the end of the scope, so each early return also releases it.
// Copying is deleted because a copy would leave the lock a second time.
class ScopedLock
{
public:
    explicit ScopedLock(KyCriticalSection& lock) : m_lock(lock) { m_lock.Enter(); }
    ~ScopedLock() { m_lock.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    KyCriticalSection& m_lock;
};

// Takes no lock itself; the callers hold it. Null is treated as empty text, and the name is
// converted before the search so that it is compared in the form in which it is stored.
bool AppendUnique(std::vector<KyStringFixed<64>>& names, const char* name)
{
    const KyStringFixed<64> text(name != nullptr ? name : "");
    if (std::find(names.begin(), names.end(), text) != names.end())
        return false;
    names.push_back(text);
    return true;
}
}  // namespace

void KyLevelLibrary::ClearValidAnims()
{
    ScopedLock lock(m_lock);
    m_validAnims.clear();
}

void KyLevelLibrary::ClearChunkSets()
{
    ScopedLock lock(m_lock);
    m_chunkSets.clear();
}

void KyLevelLibrary::ClearChunkFiles()
{
    ScopedLock lock(m_lock);
    m_chunkFiles.clear();
}

void KyLevelLibrary::ClearPrefabFiles()
{
    ScopedLock lock(m_lock);
    m_prefabFiles.clear();
}

bool KyLevelLibrary::AddValidAnim(const char* name)
{
    ScopedLock lock(m_lock);
    return AppendUnique(m_validAnims, name);
}

bool KyLevelLibrary::AddChunkFile(const char* name)
{
    ScopedLock lock(m_lock);
    return AppendUnique(m_chunkFiles, name);
}

bool KyLevelLibrary::AddPrefabFile(const char* name)
{
    ScopedLock lock(m_lock);
    return AppendUnique(m_prefabFiles, name);
}

// Unlike the name lists, sets are not checked for duplicates; with two of the same name,
// FindChunkSet returns the earlier one. Growing the list can move the sets and so invalidate
// pointers that FindChunkSet gave out.
void KyLevelLibrary::AddChunkSet(const KyLevelChunkSet& set)
{
    ScopedLock lock(m_lock);
    m_chunkSets.push_back(set);
}

bool KyLevelLibrary::SetChunkTagName(uint32_t index, const char* name)
{
    if (index >= kNameCount)
        return false;
    m_chunkTagNames[index] = name != nullptr ? name : "";
    return true;
}

bool KyLevelLibrary::SetTintName(uint32_t index, const char* name)
{
    if (index >= kNameCount)
        return false;
    m_tintNames[index] = name != nullptr ? name : "";
    return true;
}

const char* KyLevelLibrary::GetChunkTagName(uint32_t index) const
{
    return index < kNameCount ? m_chunkTagNames[index].CStr() : "";
}

const KyLevelChunkSet* KyLevelLibrary::FindChunkSet(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const KyLevelChunkSet& set : m_chunkSets)
        if (std::strcmp(set.name.CStr(), name) == 0)
            return &set;
    return nullptr;
}

const char* KyLevelLibrary::GetTintName(uint32_t index) const
{
    return index < kNameCount ? m_tintNames[index].CStr() : "";
}

void KyLevelLibrary::ClearChunkMetadata()
{
    ScopedLock lock(m_lock);
    m_chunks.clear();
}

bool KyLevelLibrary::AddChunkMetadata(const KyLevelChunkMetadata& chunk)
{
    ScopedLock lock(m_lock);
    // emplace keeps the entry already held when the hash is taken, so the first chunk wins and the
    // later one is refused.
    if (!m_chunks.emplace(KyHash::Compute(chunk.name.CStr()), chunk).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelLibrary::AddChunkMetadata",
              "Trying to add a duplicate entry in chunk metadata for chunk name %s", chunk.name.CStr());
        return false;
    }
    return true;
}

void KyLevelLibrary::ClearPrefabMetadata()
{
    ScopedLock lock(m_lock);
    m_prefabs.clear();
}

bool KyLevelLibrary::AddPrefabMetadata(const KyLevelPrefabMetadata& prefab)
{
    ScopedLock lock(m_lock);
    if (!m_prefabs.emplace(KyHash::Compute(prefab.id.CStr()), prefab).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelLibrary::AddPrefabMetadata",
              "Trying to add a duplicate entry in prefab metadata for prefab id %s", prefab.id.CStr());
        return false;
    }
    return true;
}

// The key must be KyHash::Compute of the chunk name, as used when it was added.
const KyLevelChunkMetadata* KyLevelLibrary::FindChunkMetadata(uint32_t key) const
{
    auto it = m_chunks.find(key);
    return it != m_chunks.end() ? &it->second : nullptr;
}

const KyLevelPrefabMetadata* KyLevelLibrary::FindPrefabMetadata(uint32_t key) const
{
    auto it = m_prefabs.find(key);
    return it != m_prefabs.end() ? &it->second : nullptr;
}
