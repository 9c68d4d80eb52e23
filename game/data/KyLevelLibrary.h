#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

struct KyLevelTint
{
    float lerp = 0.0f;
    Math::KyVector3 color;
};

struct KyLevelChunkSet
{
    KyStringFixed<64> name;
    std::vector<KyStringFixed<64>> chunkNames;
    std::vector<KyLevelTint> tints;
};

struct KyLevelChunkMetadata
{
    KyStringFixed<64> name;
    KyStringFixed<64> chunkFile;
    Math::KyVector2 min;
    Math::KyVector2 max;
    uint32_t leftTags = 0;
    uint32_t rightTags = 0;
    uint32_t maxInstances = 1;
    float weightScale = 1.0f;
    std::vector<KyStringFixed<64>> prefabIds;
};

struct KyLevelPrefabMetadata
{
    KyStringFixed<64> id;
    KyStringFixed<64> name;
    KyStringFixed<64> prefabFile;
    uint32_t nextSerial = 0;
    bool locked = false;
    Math::KyVector2 hotspot;
    std::vector<KyStringFixed<64>> anims;
};

// The catalogue levels are assembled from: the chunk and prefab files, the
// metadata of every chunk (by name) and prefab (by id), the chunk sets, valid
// animations and the names of the 32 chunk tags and tints. Filled by the
// design readers at start-up; every clear and add takes the library's lock.
class KyLevelLibrary
{
public:
    static constexpr uint32_t kNameCount = 32;

    KyLevelLibrary() = default;
    ~KyLevelLibrary() { SetOwnerCheck(true); }

    void ClearValidAnims();
    void ClearChunkSets();
    void ClearChunkFiles();
    void ClearPrefabFiles();
    // Each appends unless an equal name is listed; true when appended.
    bool AddValidAnim(const char* name);
    bool AddChunkFile(const char* name);
    bool AddPrefabFile(const char* name);
    void AddChunkSet(const KyLevelChunkSet& set);
    // False and no change for an index above 31.
    bool SetChunkTagName(uint32_t index, const char* name);
    bool SetTintName(uint32_t index, const char* name);
    const char* GetChunkTagName(uint32_t index) const;
    static constexpr uint32_t GetChunkTagCount() { return kNameCount; }
    // The first chunk set of exactly that name; null when none.
    const KyLevelChunkSet* FindChunkSet(const char* name) const;
    const char* GetTintName(uint32_t index) const;

    const std::vector<KyStringFixed<64>>& GetChunkFiles() const { return m_chunkFiles; }
    const std::vector<KyStringFixed<64>>& GetPrefabFiles() const { return m_prefabFiles; }
    const std::vector<KyStringFixed<64>>& GetValidAnims() const { return m_validAnims; }
    const std::vector<KyLevelChunkSet>& GetChunkSets() const { return m_chunkSets; }

    void ClearChunkMetadata();
    // Refuses (false, logged) a chunk name already held.
    bool AddChunkMetadata(const KyLevelChunkMetadata& chunk);
    void ClearPrefabMetadata();
    // Refuses (false, logged) a prefab id already held.
    bool AddPrefabMetadata(const KyLevelPrefabMetadata& prefab);
    const KyLevelChunkMetadata* FindChunkMetadata(uint32_t key) const;
    const KyLevelPrefabMetadata* FindPrefabMetadata(uint32_t key) const;
    uint32_t GetChunkMetadataCount() const { return static_cast<uint32_t>(m_chunks.size()); }
    uint32_t GetPrefabMetadataCount() const { return static_cast<uint32_t>(m_prefabs.size()); }

    // Set while a start-up job fills the library and before it is destroyed.
    void SetOwnerCheck(bool on) { m_ownerCheck.store(on ? 1 : 0); }
    bool IsOwnerCheckSet() const { return m_ownerCheck.load() != 0; }

private:
    std::vector<KyStringFixed<64>> m_validAnims;
    std::vector<KyLevelChunkSet> m_chunkSets;
    std::vector<KyStringFixed<64>> m_prefabFiles;
    std::vector<KyStringFixed<64>> m_chunkFiles;
    KyStringFixed<64> m_chunkTagNames[kNameCount];
    KyStringFixed<64> m_tintNames[kNameCount];
    std::map<uint32_t, KyLevelChunkMetadata> m_chunks;
    std::map<uint32_t, KyLevelPrefabMetadata> m_prefabs;
    KyCriticalSection m_lock;
    std::atomic<uint8_t> m_ownerCheck{1};
};
