#pragma once

#include <cstdint>

// Where the level queues achievement evaluations: event bits that ask for an
// evaluation of every eligible local user. The achievement manager
// implements it.
class IKyAchievementQueue
{
public:
    virtual ~IKyAchievementQueue() = default;
    // Dropped while the achievements are disabled.
    virtual void QueueUpdate(uint32_t eventMask) = 0;
};
