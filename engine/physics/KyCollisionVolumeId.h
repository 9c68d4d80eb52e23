#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyCollisionVolume;
class KyComponentBase;

// An owner's first collision component as a caller found it, good while the
// owner's dispatch stamp (renewed with every change of its component list)
// is the one kept beside it.
struct KyCollisionComponentCache
{
    KyComponentBase* m_component = nullptr;
    uint64_t m_stamp = 0;  // entity stamps start at 1: an empty cache matches none
};

// Names one collision volume anywhere in the world: its owner entity, the
// serial of the owning component and the volume's index in the owner's
// collision interface (0 = none). The network id takes no part in comparisons.
struct KyCollisionVolumeId
{
    KyEntityHandle m_owner;
    uint32_t m_serial = 0;
    uint32_t m_volumeIndex = 0;

    bool IsEmpty() const { return m_volumeIndex == 0; }
    bool operator==(const KyCollisionVolumeId& other) const
    {
        return m_owner.GetIndex() == other.m_owner.GetIndex() && m_serial == other.m_serial &&
               m_volumeIndex == other.m_volumeIndex;
    }
    bool operator!=(const KyCollisionVolumeId& other) const { return !(*this == other); }

    // Asks the owner entity ("QueryCollisionVolume") for the volume; null when
    // the id is empty, the owner is gone, there is no entity manager or nobody
    // answers.
    KyCollisionVolume* Resolve() const;
    // The same, the owner's first collision component kept in the cache for
    // the next call (contact records resolve their other side every step).
    KyCollisionVolume* Resolve(KyCollisionComponentCache& cache) const;
};
