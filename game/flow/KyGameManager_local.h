#pragma once

// The game manager's private types that more than one of its source files
// needs complete.
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyDisplayNodeProxy.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "engine/render/KyRenderContext.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/components/KyGameLayerManager.h"

// The menu manager in the menu layer: ticked with the layers unless the pause
// state ticks it itself, drawn with them.
class KyGameManager::MenuManagerDisplayNodeProxy : public KyDisplayNodeProxy<KyMenuManager>
{
public:
    MenuManagerDisplayNodeProxy(KyMenuManager* menus, KyGameManager* game)
        : KyDisplayNodeProxy<KyMenuManager>(menus), m_game(game)
    {
    }
    void Tick(float dt) override
    {
        if (m_target != nullptr && !m_game->IsGameStateInStack(KyGameStateNames::kPause))
            m_target->Tick(dt);
    }
    // While a level runs the join monitor's slots draw over the level, in the
    // menus' camera, under the menus themselves.
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (m_target == nullptr)
            return;
        if (KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor(); monitor != nullptr && m_game->IsLevelRunning())
        {
            const bool pushed = m_target->ApplyCamera(context);
            monitor->Render(renderer, context);
            if (pushed)
                context->PopCamera();
        }
        m_target->Render(renderer, context);
    }

private:
    KyGameManager* m_game;
};
