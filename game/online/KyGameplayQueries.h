#pragma once

#include <cstdint>

#include "engine/core/KyVector3.h"

class KyEntityHandle;

// Answers that the health and game-flow code give the message
// senders and gameplay utilities. Stand-in for those subsystems: only the
// questions asked so far are here, and each has a neutral answer without an
// implementation installed (see KyGameServices::m_gameplayQueries).
class KyGameplayQueries
{
public:
    virtual ~KyGameplayQueries() = default;

    // The game's play mode; 1 is the trade-show mode.
    virtual uint32_t GetPlayMode() const = 0;
    // Whether the game is paused (player input then reads as "away").
    virtual bool IsGamePaused() const { return false; }
    // Whether the loading screen shows (player input is then ignored).
    virtual bool IsLoadingScreenShowing() const { return false; }
    // Screen pixels of a world point through the active camera (the
    // replication's debug overlay places its labels so); (0, 0, 0) without
    // a camera.
    virtual Math::KyVector3 ProjectToScreen(const Math::KyVector3& world) const
    {
        static_cast<void>(world);
        return Math::KyVector3(0.0f, 0.0f, 0.0f);
    }
};
