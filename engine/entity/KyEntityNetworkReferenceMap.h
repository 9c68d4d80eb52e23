#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KySingleton.h"

class KyEntity;

// Entities by network id, for handles built from the ids that other machines
// send. Holds plain pointers (no references): an entry lives from the id's
// assignment until the entity's table slot is released. Game thread only,
// except for the lookups a network id range makes under its own lock.
class KyEntityNetworkReferenceMap : public KySingleton<KyEntityNetworkReferenceMap>
{
public:
    // False, with an error, when the id is taken; the existing entry stays.
    bool Add(int32_t networkId, KyEntity* entity);
    // False when the id is not entered.
    bool Remove(int32_t networkId);
    KyEntity* Find(int32_t networkId) const;
    size_t GetCount() const { return m_entities.size(); }

private:
    // Entries come and go with the level's entities: their nodes are kept for the next.
    std::map<int32_t, KyEntity*, std::less<int32_t>, KyRecycledAllocator<std::pair<const int32_t, KyEntity*>>> m_entities;
};
