#pragma once

#include <cstdint>

// What the override package loader needs of the game's session manager, which
// lives above the engine and implements this interface.
class IKyGameSessionManager
{
public:
    virtual ~IKyGameSessionManager() = default;

    // Announces the id of the active override package (0: none) in three
    // steps: 1 and 3 on the game thread, 2 on the background job's worker
    // thread. context is the value the loader's owner passed when it began.
    virtual void ApplyOverridePackage(int32_t context, int32_t packageId, int32_t step) = 0;
    // The network version the running program speaks; selects the store keys.
    virtual uint32_t GetNetworkVersion() const = 0;
};
