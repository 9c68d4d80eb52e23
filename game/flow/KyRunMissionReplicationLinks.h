#pragma once

#include <cstdint>

#include "game/online/IKyReplicationLinks.h"

class KyGameSessionReplicationManager;
class KyLevelManager;

// What the session's replication reads of a running mission: the level
// section being played (snapshots carry it and are applied only in the same
// one) and the entities the current objective tracks (a late joiner learns
// them). The run-mission state hands it to the replication while it lives.
class KyRunMissionReplicationLinks final : public IKyReplicationLevel, public IKyReplicationObjectives
{
public:
    explicit KyRunMissionReplicationLinks(const KyLevelManager* level) : m_level(level) {}

    int32_t GetActiveLevelSectionIndex() const override;
    int32_t GetTrackedEntityIds(int32_t* out, int32_t capacity) const override;

    void Attach(KyGameSessionReplicationManager* replication);
    // Takes back only what the replication still has of this object.
    void Detach(KyGameSessionReplicationManager* replication);

private:
    const KyLevelManager* m_level;
};
