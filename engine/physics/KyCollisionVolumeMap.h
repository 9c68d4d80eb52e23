#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/physics/KyCollisionVolume.h"

class b2Fixture;

// The volumes of one collision interface by index (creation order). Indices
// start at 1 and are never reused while the map lives, even across Clear.
class KyCollisionVolumeMap
{
public:
    using Map = std::map<uint32_t, KyCollisionVolume*>;

    KyCollisionVolumeMap() = default;
    ~KyCollisionVolumeMap() { Clear(nullptr); }
    KyCollisionVolumeMap(const KyCollisionVolumeMap&) = delete;
    KyCollisionVolumeMap& operator=(const KyCollisionVolumeMap&) = delete;

    // Takes ownership; returns the new index.
    uint32_t Insert(KyCollisionVolume* volume)
    {
        ++m_lastIndex;
        m_volumes[m_lastIndex] = volume;
        return m_lastIndex;
    }
    KyCollisionVolume* Find(uint32_t index) const
    {
        const auto it = m_volumes.find(index);
        return it != m_volumes.end() ? it->second : nullptr;
    }
    KyCollisionVolume* FindByFixture(const b2Fixture* fixture) const
    {
        for (const auto& entry : m_volumes)
        {
            if (entry.second->GetFixture() == fixture)
                return entry.second;
        }
        return nullptr;
    }
    // Deletes every volume, or hands them to the graveyard when one is given
    // (for removals while the volumes may still be running); keeps the last index.
    void Clear(std::vector<KyCollisionVolume*>* graveyard)
    {
        for (auto& entry : m_volumes)
        {
            if (graveyard != nullptr)
                graveyard->push_back(entry.second);
            else
                delete entry.second;
        }
        m_volumes.clear();
    }

    uint32_t GetLastIndex() const { return m_lastIndex; }
    size_t Count() const { return m_volumes.size(); }
    Map::const_iterator begin() const { return m_volumes.begin(); }
    Map::const_iterator end() const { return m_volumes.end(); }

private:
    Map m_volumes;
    uint32_t m_lastIndex = 0;
};
