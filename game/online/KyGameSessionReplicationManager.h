#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEntityCreationData.h"

struct KyNetPeerId;

// The session's entity replication. Placeholder: keeps the entities handed to
// it with a copy of their creation data and authority peer; sending to the
// other machines comes with the session issue.
class KyGameSessionReplicationManager
{
public:
    struct Entry
    {
        KyEntityHandle handle;
        KyEntityCreationData data;
        uint64_t peer = 0;
    };

    virtual ~KyGameSessionReplicationManager() = default;

    // Refuses an entity without a network id ("Adding a replicated entity
    // requires a valid network id.").
    virtual bool AddReplicatedEntity(const KyEntityHandle& handle, const KyEntityCreationData& data,
                                     const KyNetPeerId* peer);

    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
