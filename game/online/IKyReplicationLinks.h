#pragma once

#include <cstdint>

// What the replication reads of the level: the section being played (-1
// without a level). Snapshots carry it and are applied only in the same one.
class IKyReplicationLevel
{
public:
    virtual ~IKyReplicationLevel() = default;
    virtual int32_t GetActiveLevelSectionIndex() const = 0;
};

// What the replication reads of the objectives: the network ids of the
// entities the current objective tracks (a late joiner learns them).
class IKyReplicationObjectives
{
public:
    virtual ~IKyReplicationObjectives() = default;
    // Writes at most capacity ids; answers how many.
    virtual int32_t GetTrackedEntityIds(int32_t* out, int32_t capacity) const = 0;
};
