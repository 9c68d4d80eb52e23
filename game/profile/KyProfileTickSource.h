#pragma once

#include <cstdint>

// What a profile's change stamp reads: the game's 64-bit tick count and the
// seconds elapsed since the current tick started. The game manager is to
// answer it once it records when each tick starts; until then a profile
// built without a source keeps the stamp it has.
class IKyProfileTickSource
{
public:
    virtual ~IKyProfileTickSource() = default;
    virtual uint64_t GetProfileTickCount() const = 0;
    virtual float GetSecondsSinceTickStart() const = 0;
};
