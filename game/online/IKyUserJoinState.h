#pragma once

#include <cstdint>

// What the session side asks of the local players' joining (the user join
// monitor, which lives above it and is installed by the game manager):
// whether it listens for players who want to join, and whether a local slot
// is done joining.
class IKyUserJoinState
{
public:
    virtual bool IsActive() const = 0;
    // True when the local slot is -1, is in no join slot, or its join slot is "Idle".
    virtual bool IsUserJoinIdle(int32_t localSlot) const = 0;

protected:
    ~IKyUserJoinState() = default;
};
