#pragma once

#include <set>

#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyGameplayQueries.h"

// Installs itself as the gameplay queries for its lifetime; answers what the
// test sets.
class KyFakeGameplayQueries : public KyGameplayQueries
{
public:
    KyFakeGameplayQueries() { KyGameServices::Get().m_gameplayQueries = this; }
    ~KyFakeGameplayQueries() override { KyGameServices::Get().m_gameplayQueries = nullptr; }

    bool GetActiveCameraView(KyBounds2D& view) const override
    {
        view = m_view;
        return m_hasCamera;
    }
    bool IsAlive(const KyEntityHandle& handle) const override { return m_dead.count(handle.GetIndex()) == 0; }
    uint32_t GetPlayMode() const override { return m_playMode; }
    bool IsGamePaused() const override { return m_paused; }
    bool IsLoadingScreenShowing() const override { return m_loading; }

    bool m_hasCamera = true;
    KyBounds2D m_view{0.0f, 0.0f, 100.0f, 50.0f, true};
    std::set<int32_t> m_dead;
    uint32_t m_playMode = 0;
    bool m_paused = false;
    bool m_loading = false;
};
