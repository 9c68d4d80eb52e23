#pragma once

#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"

// Installs itself as the gameplay queries for its lifetime; answers what the
// test sets.
class KyFakeGameplayQueries : public KyGameplayQueries
{
public:
    KyFakeGameplayQueries() { KyGameServices::Get().m_gameplayQueries = this; }
    ~KyFakeGameplayQueries() override { KyGameServices::Get().m_gameplayQueries = nullptr; }

    uint32_t GetPlayMode() const override { return m_playMode; }
    bool IsGamePaused() const override { return m_paused; }
    bool IsLoadingScreenShowing() const override { return m_loading; }

    uint32_t m_playMode = 0;
    bool m_paused = false;
    bool m_loading = false;
};
