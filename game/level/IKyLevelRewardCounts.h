#pragma once

#include <cstdint>

// The rewards the level's item creator has made, as the level manager reads
// them for the level's statistics without the creator's class. The item
// creator on the level's utility entity implements it.
class IKyLevelRewardCounts
{
public:
    // The three created-reward counters: items, special items, coins.
    virtual const int32_t* GetRewardCounts() const = 0;

protected:
    ~IKyLevelRewardCounts() = default;
};
