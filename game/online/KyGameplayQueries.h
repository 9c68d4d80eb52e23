#pragma once

#include <cstdint>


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
};
