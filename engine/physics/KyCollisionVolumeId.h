#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyCollisionVolume;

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
};
